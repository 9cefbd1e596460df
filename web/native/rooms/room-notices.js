// The room limit notice and the refusal and removal notice; names, tiers and reasons from the server
// go in as text, the bold parts as elements of their own.
import { button, el } from '../ui/elements.js';
import { byId } from '../util/dom.js';
import { channelOf } from './room-registry.js';
import { text } from '../messages/message-basics.js';

const ACCESS_AUTO_CLOSE_MS = 10000;

const ACCESS = {
  invisible: { icon: '🕶️', title: "You can't be in rooms while your status is Invisible." },
  ban: { icon: '🔨', title: 'You have been banned from this room.' },
  kick: { icon: '🚪', title: 'You have been kicked from this room.' },
};

// A line of text pieces; a piece { strong } is set in bold.
function line(...pieces) {
  const p = el('p', 'modal-text room-notice-line');
  for (const piece of pieces) p.append(typeof piece === 'string' ? piece : el('strong', '', piece.strong));
  return p;
}

// onClose runs once, whichever way the notice goes.
function openNotice(id, icon, title, { onClose } = {}) {
  byId(id)?.remove();
  const overlay = el('div', 'modal-overlay room-notice-overlay');
  overlay.id = id;
  overlay.style.display = 'flex';
  const card = el('div', 'modal-card room-notice-card');
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-modal', 'true');
  card.append(el('div', 'room-notice-icon', icon), el('h2', 'modal-title room-notice-title', title));
  overlay.append(card);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    overlay.remove();
    onClose?.();
  };
  overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
  document.body.appendChild(overlay);
  return { overlay, card, close, actions: () => card.appendChild(el('div', 'modal-actions room-notice-actions')) };
}

// payload: "room-join-limit-reached". onDismiss: Cancel, OK or the backdrop; onCloseAndOpen(other room code).
export function showRoomLimitNotice(payload, { onDismiss, onCloseAndOpen } = {}) {
  const p = payload && typeof payload === 'object' ? payload : {};
  const limit = text(p.roomLimit);
  const target = text(p.channelName) || 'this room';
  const current = (Array.isArray(p.currentRooms) ? p.currentRooms : []).filter((r) => r && typeof r === 'object');
  const one = current.length === 1 ? current[0] : null;
  let leaving = false;
  const n = openNotice('room-limit-modal', '🚪', 'Room Limit Reached', { onClose: () => { if (!leaving) onDismiss?.(); } });
  n.card.append(p.subTier
    ? line('Your ', { strong: text(p.subTier) }, ` subscription allows ${limit} room(s) open at once.`)
    : line(`Without a color subscription you can only have ${limit} room open at a time.`));
  n.card.append(one
    ? line('You need to close ', { strong: `# ${text(one.name)}` }, ' in order to open ', { strong: `# ${target}` }, '.')
    : line('Close a room to open ', { strong: `# ${target}` }, '.'));
  const actions = n.actions();
  if (one) {
    actions.append(button('btn btn-primary', 'Close & Open', { onClick: () => {
      leaving = true;
      n.close();
      onCloseAndOpen?.(text(one.code));
    } }), button('btn btn-secondary', 'Cancel', { onClick: n.close }));
  } else {
    actions.append(button('btn btn-primary', 'OK', { onClick: n.close }));
  }
  return n.overlay;
}

// kind: "ban", "kick" or "invisible"; code and reason optional. onClose: however it closes.
export function showRoomAccessNotice(kind, { code = '', reason = '', onClose } = {}) {
  const k = ACCESS[kind] || ACCESS.kick;
  let timer = null;
  const n = openNotice('room-access-denied-modal', k.icon, k.title, { onClose: () => { clearTimeout(timer); onClose?.(); } });
  if (code) n.card.append(line(`# ${text(channelOf(code)?.name) || code}`));
  if (reason !== null && reason !== undefined && text(reason) !== '') n.card.append(line(`Reason: ${text(reason)}`));
  n.actions().append(button('btn btn-primary', 'OK', { onClick: n.close }));
  timer = setTimeout(n.close, ACCESS_AUTO_CLOSE_MS);
  return n.overlay;
}
