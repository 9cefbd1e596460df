// The notification list behind the bell: newest first, at most 100 entries, with its unread counter.
import { seams } from '../core/seams.js';
import { byId } from '../util/dom.js';

const LIMIT = 100;

export const notifications = {
  list: [],
  unread: 0,
  localCounter: 0,
  told: 0,        // changes sent to the server so far: a list asked for before the last of them is stale
  filter: 'all',
  open: false,
};

export function badgeText(count) {
  return count > 99 ? '99+' : String(count);
}

export function refreshBell() {
  const badge = byId('home-notif-badge');
  if (!badge) return;
  badge.textContent = notifications.unread > 0 ? badgeText(notifications.unread) : '';
  badge.style.display = notifications.unread > 0 ? '' : 'none';
}

function changed() {
  refreshBell();
  seams.notificationsChanged();
}

export function pushNotification(record) {
  notifications.list.unshift(record);
  if (notifications.list.length > LIMIT) notifications.list.length = LIMIT;
  notifications.unread += 1;
  changed();
}

// The list answered at connect replaces the local one; the counter is recounted from it.
export function replaceNotifications(list) {
  notifications.list = seams.filterNotifications(list).slice(0, LIMIT);
  notifications.unread = notifications.list.filter((n) => !n.readAt).length;
  changed();
}

export function nextLocalId() {
  notifications.localCounter += 1;
  return `local-${notifications.localCounter}`;
}

export function resetNotifications() {
  notifications.list = [];
  notifications.unread = 0;
  notifications.filter = 'all';
  notifications.open = false;
  changed();
}
