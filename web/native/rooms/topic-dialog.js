// "Set Room Topic": the topic of a room edited and sent, for those who may set it. Offline, the
// dialog stays open with its text and says so.
import { isConnected, OFFLINE } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { setStatus, statusLine, toggleModal } from '../ui/modal.js';
import { roomRights } from './rights.js';
import { channelOf } from './room-registry.js';

const TOPIC_MODAL_ID = 'room-set-topic-modal';

export function toggleTopicDialog(code) {
  if (!roomRights(code).setTopic) return null;
  const m = toggleModal(TOPIC_MODAL_ID, { title: 'Set Room Topic', className: 'room-topic-modal' });
  if (!m) return null;
  const area = el('textarea', 'room-topic-input');
  area.rows = 4;
  area.placeholder = 'Enter a topic for this room…';
  const topic = channelOf(code)?.topic;
  area.value = typeof topic === 'string' ? topic : '';
  const hint = el('div', 'room-dialog-hint', 'Ctrl+Enter to save · Esc to cancel');
  const status = statusLine();
  const save = () => {
    if (!isConnected()) {
      setStatus(status, OFFLINE.error, 'warning');
      return;
    }
    clientState.socket.emit('set-channel-topic', { code, topic: area.value.trim() });
    m.close();
  };
  area.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      save();
    }
  });
  const actions = el('div', 'modal-actions');
  actions.append(
    button('btn btn-secondary room-topic-clear', 'Clear', { onClick: () => { area.value = ''; area.focus(); } }),
    button('btn btn-secondary room-topic-cancel', 'Cancel', { onClick: m.close }),
    button('btn btn-primary room-topic-save', 'Save', { onClick: save }),
  );
  m.body.append(area, hint, status, actions);
  area.focus();
  area.select();
  return m;
}
