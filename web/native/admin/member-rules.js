// The members directory's rules without the page: who outranks whom, which buttons a row offers,
// new/online/banned, the search text, the filters, the count badge and the profile card's texts.
import { hasPermission, levelOf, roleLevelOf } from '../state/user-rights.js';
import { hexColour } from '../util/colour.js';

const NEW_FOR_MS = 604800000;

// The name a member is shown by: the local nickname, else the display name.
export const memberName = (m, nick = '') => nick || m.displayName || m.username || 'User';
export const CHUNK = 60;
const SEARCH_MAX = 40;

// A time from the server: a number of ms or an ISO date; anything else (which Date.parse may still
// read leniently) is no date at all.
const ISO = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;
export function timeOf(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : NaN;
  if (typeof v !== 'string' || !ISO.test(v.trim())) return NaN;
  return Date.parse(v.trim());
}

// me: the caller's own record (isAdmin, effectiveLevel).
export function outranks(me, m) {
  if (me?.isAdmin) return true;
  if (m?.isAdmin) return false;
  const mine = levelOf(me);
  if (mine === 0) return true;
  return mine > roleLevelOf(m);
}

export function memberButtons(me, perms, m) {
  if (!m || String(m.id) === String(me?.id)) return [];
  const p = perms || {};
  const admin = !!me?.isAdmin;
  const over = outranks(me, m);
  const banned = !!m.banned;
  const rows = [
    ['Direct Message', true],
    ['Edit Username', admin || (hasPermission(me, 'change_login_username') && over)],
    ['Edit QV Balance', admin],
    ['Change Password', !!p.canChangePassword],
    ['Set Nickname', true],
    ['Assign Role', !!p.canPromote && !banned && over],
    ['Add to Channel', !!p.canKick && !banned],
    ['Remove from Channel', !!p.canKick && !banned && over],
    ['Ban', !!p.canBan && !banned && over],
    ['Unban', !!p.canBan && banned],
    ['Delete from Server', admin && !m.isAdmin],
  ];
  return rows.filter(([, shown]) => shown).map(([label]) => label);
}

export function isNewMember(m, now = Date.now()) {
  const t = timeOf(m?.createdAt);
  return Number.isFinite(t) && now - t < NEW_FOR_MS;
}
const isOnline = (m) => !!m?.online && !m?.banned;
const isOffline = (m) => !m?.online && !m?.banned;

function matchesFilter(m, filter, now = Date.now()) {
  switch (filter) {
    case 'online': return isOnline(m);
    case 'offline': return isOffline(m);
    case 'new': return isNewMember(m, now);
    case 'banned': return !!m?.banned;
    default: return true;
  }
}

export function memberCounts(list, now = Date.now()) {
  const c = { online: 0, offline: 0, new: 0, banned: 0 };
  for (const m of list) {
    if (isOnline(m)) c.online += 1;
    if (isOffline(m)) c.offline += 1;
    if (isNewMember(m, now)) c.new += 1;
    if (m.banned) c.banned += 1;
  }
  return c;
}

let dateFormat = null;  // one formatter: making one per date is the slow part of a long list
export function dateText(value) {
  const t = timeOf(value);
  if (!Number.isFinite(t)) return '—';
  dateFormat ||= new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
  return dateFormat.format(t);
}

const names = (list, key = 'name') => (Array.isArray(list) ? list.map((x) => x?.[key]).filter(Boolean) : []);

// Every field the text is made of is part of its key, so a change of any of them rebuilds it.
function searchParts(m, nick) {
  const c = m.country && typeof m.country === 'object' ? m.country : {};
  return [nick || '', m.username, m.displayName, m.ip, m.mac, c.name, c.code, c.city, m.subLabel, m.subTier,
    m.isAdmin ? 'admin' : '', m.statusText, m.createdAt, ...names(m.roles),
    ...names(m.channelList)].map((x) => (x === null || x === undefined ? '' : String(x)));
}
const searchCache = new WeakMap();  // member record -> { key, text }
export function searchText(m, nick = '') {
  const parts = searchParts(m, nick);
  const key = `${parts.join('\u0000')}\u0000${!!m.banned}${!!m.online}`;
  const hit = searchCache.get(m);
  if (hit && hit.key === key) return hit.text;
  parts[12] = m.createdAt ? dateText(m.createdAt) : '';
  const text = `${parts.filter(Boolean).join(' ').toLowerCase()}${m.banned ? ' banned' : ''}${m.online && !m.banned ? ' online' : ' offline'}`;
  searchCache.set(m, { key, text });
  return text;
}

const searchQuery = (raw) => String(raw || '').trim().toLowerCase().slice(0, SEARCH_MAX);

export function filterMembers(list, { filter = 'all', query = '', nickOf = () => '', now = Date.now() } = {}) {
  const q = searchQuery(query);
  return list.filter((m) => matchesFilter(m, filter, now) && (!q || searchText(m, nickOf(m)).includes(q)));
}

export function countBadge(shown, total, narrowed) {
  const n = (x) => Number(x).toLocaleString();
  return narrowed ? `${n(shown)} / ${n(total)}` : `(${n(total)})`;
}

// The answers compare without the search text kept on cached records.
export function sameAnswer(a, b) {
  if (!a || !b) return false;
  return JSON.stringify([a.members, a.callerPerms]) === JSON.stringify([b.members, b.callerPerms]);
}

export function memberColour(m, checked) {
  if (checked(m?.subColor)) return checked(m.subColor);
  if (m?.isAdmin) return '#e74c3c';
  const first = Array.isArray(m?.roles) ? m.roles[0] : null;
  return checked(first?.color) || '';
}

export const roomsText = (n) => (n === 1 ? 'In 1 room' : `In ${n} rooms`);
export const channelsText = (n) => (n === 1 ? '1 channel' : `${n} channels`);

const SERVICE_TYPES = { user: 'Subscription', room: 'Room', crown: 'Crown', room_crown: 'Room Crown', badge: 'Badge',
  id: 'ID', highlight: 'Highlight', namecolor: 'Name Color' };
export const serviceType = (t) => SERVICE_TYPES[t] || String(t ?? '');

export function timeLeft(expiresAt, now = Date.now()) {
  const left = timeOf(expiresAt) - now;
  if (!Number.isFinite(left)) return '';
  const days = Math.round(left / 86400000);
  if (days > 1) return `${days} days left`;
  return `${Math.max(1, Math.round(left / 3600000))}h left`;
}

export function presenceText(p) {
  if (p?.banned) return 'Banned';
  if (!p?.online) return 'Offline';
  return { invisible: 'Invisible', away: 'Away', dnd: 'Do not disturb' }[p.status] || 'Online';
}

// Profile colours: a hex colour, or the rgb/rgba/hsl/hsla forms with numbers only.
export function profileColour(value) {
  const v = String(value ?? '').trim();
  if (hexColour(v)) return v;
  if (/^(?:rgba?|hsla?)\(\s*[\d.]+%?\s*(?:,\s*[\d.]+%?\s*){2}(?:,\s*[\d.]+%?\s*)?\)$/i.test(v)) return v;
  return '';
}
