// The rows of My Connections: avatars with their initial, relative times, count badges and the
// labels of reports. Every name, reason and target goes in as text.
import { avatarElement } from '../identity/identity.js';
import { el } from '../ui/elements.js';

// The history's and the reports' times: relative for a week, then the short month and day.
export const CONNECTION_TIMES = {
  dateAfterDays: 7,
  date: (t) => new Date(t).toLocaleDateString(undefined, { month: 'short', day: 'numeric' }),
};

export const countText = (n) => (n > 99 ? '99+' : String(n));

// A badge shows a count above 0.
export function setBadge(el, n) {
  if (!el) return;
  el.textContent = countText(n);
  el.style.display = n > 0 ? '' : 'none';
}

// The picture with the initial behind it when it fails to load; the initial alone without one.
export const avatar = (url, name, className = 'connections-avatar') => avatarElement(className, { picture: url, name });

export function rowButton(className, label, title = label) {
  const b = el('button', className, label);
  b.type = 'button';
  b.title = title;
  b.setAttribute('aria-label', title);
  return b;
}

const STATUS = { open: 'Open', reviewed: 'Reviewed', resolved: 'Resolved' };
const CATEGORY = { harassment: 'Harassment', spam: 'Spam', inappropriate: 'Inappropriate content',
  impersonation: 'Impersonation', bug: 'Bug', other: 'Other' };
const RESOLUTION = { dismiss: 'Reviewed — no action needed', reviewed: 'Reviewed by moderators' };
const raw = (v) => (v === null || v === undefined ? '' : String(v));
const own = (table, key) => (Object.hasOwn(table, raw(key)) ? table[raw(key)] : raw(key));

export const statusLabel = (status) => own(STATUS, status);
export const categoryLabel = (category) => own(CATEGORY, category);

export function reportTarget(r) {
  if (r.type === 'user') return raw(r.target_user_name) || 'Deleted user';
  if (r.type === 'room') return `#${raw(r.target_channel_name) || 'Deleted room'}`;
  return 'App issue';
}

export function resolutionText(r) {
  if (r.status === 'open' || !r.action_taken) return '';
  return Object.hasOwn(RESOLUTION, raw(r.action_taken)) ? RESOLUTION[r.action_taken] : 'Action taken by moderators';
}
