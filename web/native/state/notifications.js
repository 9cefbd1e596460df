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

const timeOf = (n) => Date.parse(n.createdAt);

// Two lists, each newest first, as one: an entry goes before the other list's next one unless that
// one is newer.
function newestFirst(a, b) {
  const out = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) out.push(timeOf(b[j]) > timeOf(a[i]) ? b[j++] : a[i++]);
  return out.concat(a.slice(i), b.slice(j));
}

// The server's list, answered at connect or when the bell opens, replaces the server's records; the
// notices raised here (and handed here by pop-outs) are nowhere else, so they stay, each in its place by
// time and as read as it was. The counter is recounted from the new list.
export function replaceNotifications(list) {
  const local = notifications.list.filter((n) => n.local);
  notifications.list = newestFirst(seams.filterNotifications(list), local).slice(0, LIMIT);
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
