// The notification list behind the bell: newest first, at most 100 entries, with its unread counter.
import { seams } from '../core/seams.js';
import { byId } from '../util/dom.js';

const LIMIT = 100;
// Every window hears the server's events for the user, and each raises its notice for one: the copies
// that other windows hand on reach this list within moments of this window's own (a reconnection's
// within a few seconds of each other).
const SAME_NOTICE_MS = 10000;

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

// The notices of the last moments, with the window each came from (null: this one).
let lately = [];

// A local notice, raised here or in the window named by from: a copy of one that another window
// raised a moment before counts once; this window's own repeats count as they come.
export function pushNotice(record, from = null) {
  const now = Date.now();
  const key = `${record.title}\n${record.message}`;
  lately = lately.filter((n) => now - n.at < SAME_NOTICE_MS);
  if (lately.some((n) => n.key === key && n.from !== from)) return false;
  lately.push({ key, from, at: now });
  pushNotification(record);
  return true;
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
  lately = [];
  changed();
}
