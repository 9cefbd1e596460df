// NotificationCenter's operations on the notice list: server notifications arriving, read, mark all,
// clear and dismiss, with the events that tell the server; the panel draws what they leave.
import { clientState } from '../state/client-state.js';
import { notifications, refreshBell } from '../state/notifications.js';
import { isPopout } from '../host/window-kind.js';
import { seams } from '../core/seams.js';
import { isRecord } from '../util/records.js';
import { MENTION_VOLUME_KEY, playNotificationSound, soundsEnabled, VOLUME_KEY } from './notification-sounds.js';

const LIMIT = 100;

const SOUND_KINDS = { dm: 'msg', mention: 'mention', voice_join: 'join', voice_leave: 'leave', voice_activity: 'join' };
const soundKindOf = (type) => SOUND_KINDS[type] || 'msg';

const hasId = (v) => (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v));
export const isUnread = (n) => !n.readAt;

// Without a socket the server is simply not told; local changes apply anyway.
function tell(event, payload) {
  const s = clientState.socket;
  if (!s?.connected) return;
  notifications.told += 1;
  if (payload === undefined) s.emit(event);
  else s.emit(event, payload);
}

function changed() {
  refreshBell();
  seams.notificationsChanged();
}

// The server's list minus direct messages (they have windows of their own), and nothing malformed.
export const withoutDirectMessages = (list) => list.filter((n) => isRecord(n) && n.type !== 'dm');

// A server notification: kept and sounded unless sounds are off or it is a direct message. Sounds come
// from the main window only: every window with a socket receives the same event.
export function receiveNotification(record) {
  if (!isRecord(record) || !hasId(record.id)) return false;
  if (!soundsEnabled() || record.type === 'dm') return false;
  notifications.list.unshift(record);
  if (notifications.list.length > LIMIT) notifications.list.length = LIMIT;
  notifications.unread += 1;
  if (!isPopout()) {
    const kind = soundKindOf(record.type);
    playNotificationSound(kind, kind === 'mention' ? MENTION_VOLUME_KEY : VOLUME_KEY);
  }
  changed();
  return true;
}

export const findNotification = (id) => notifications.list.find((n) => String(n.id) === String(id)) || null;

export function markRead(item) {
  if (!item || !isUnread(item)) return false;
  item.readAt = new Date().toISOString();
  notifications.unread = Math.max(0, notifications.unread - 1);
  changed();
  if (!item.local) tell('mark-notification-read', { id: item.id });
  return true;
}

export function markAllRead() {
  const now = new Date().toISOString();
  for (const n of notifications.list) if (isUnread(n)) n.readAt = now;
  notifications.unread = 0;
  changed();
  tell('mark-all-notifications-read');
}

// A server that mirrors "mark-all-notifications-read" back as "notification:clear" would loop if
// every clear were answered; only a clear that finds something unread tells the server again.
export function serverClear() {
  if (!notifications.list.some(isUnread)) {
    if (notifications.unread !== 0) {
      notifications.unread = 0;
      changed();
    }
    return false;
  }
  markAllRead();
  return true;
}

export function clearAll() {
  notifications.list = [];
  notifications.unread = 0;
  changed();
  tell('clear-all-notifications');
}

// Dismissing leaves the unread counter as it was.
export function dismiss(item) {
  const at = notifications.list.indexOf(item);
  if (at < 0) return false;
  notifications.list.splice(at, 1);
  changed();
  if (!item.local) tell('delete-notification', { id: item.id });
  return true;
}

export function recount() {
  notifications.unread = notifications.list.filter(isUnread).length;
  changed();
}

export function setFilter(filter) {
  notifications.filter = ['all', 'unread', 'transactions'].includes(filter) ? filter : 'all';
  seams.notificationsChanged();
}

export function visibleNotifications(filter = notifications.filter) {
  if (filter === 'unread') return notifications.list.filter(isUnread);
  if (filter === 'transactions') return notifications.list.filter((n) => n.type === 'transaction');
  return notifications.list;
}
