// The Disabled, Banned and Kicked tabs of Room Options: one row per user with who did it, when and
// why, and the button that undoes it. Names and reasons are other users' text.
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { isRecord } from '../util/records.js';
import { dateText } from './room-logs.js';
import { text } from '../messages/message-basics.js';

export const LISTS = {
  disabled: { key: 'disabled', by: 'disabled_by_name', noReason: 'No reason given', empty: 'No disabled users', label: 'Re-enable',
    send: (code, id) => ['room-disable-user', { userId: id, channelCode: code, remove: true }] },
  banned: { key: 'bans', by: 'banned_by_name', noReason: 'No reason', empty: 'No banned users', label: 'Unban',
    send: (code, id) => ['room-unban-user', { userId: id, channelCode: code }] },
  kicked: { key: 'kicks', by: 'banned_by_name', noReason: 'No reason', empty: 'No kicked users', label: 'Unkick',
    send: (code, id) => ['unkick-user', { userId: id, channelCode: code }] },
};

export function loadingList(box) {
  box.replaceChildren(el('div', 'room-options-loading', 'Loading…'));
}

// items: the list of the options data; not a list counts as empty.
export function fillUserList(box, kind, code, items) {
  const spec = LISTS[kind];
  const rows = (Array.isArray(items) ? items : []).filter(isRecord);
  box.replaceChildren();
  if (!rows.length) {
    box.append(el('div', 'room-options-empty', spec.empty));
    return;
  }
  for (const item of rows) {
    const row = el('div', 'room-options-user');
    const info = el('div', 'room-options-user-info');
    info.append(el('div', 'room-options-user-name', text(item.username)));
    const when = dateText(item.created_at);
    info.append(el('div', 'room-options-user-meta', `By ${text(item[spec.by] || item.disabled_by_name || item.banned_by_name) || 'Unknown'}${when ? ` · ${when}` : ''}`));
    info.append(el('div', 'room-options-user-reason', text(item.reason) || spec.noReason));
    const undo = el('button', 'btn btn-small room-options-undo', spec.label);
    undo.type = 'button';
    undo.addEventListener('click', () => {
      if (!isConnected()) return;
      const [event, payload] = spec.send(code, item.user_id);
      clientState.socket.emit(event, payload);
    });
    row.append(info, undo);
    box.append(row);
  }
}
