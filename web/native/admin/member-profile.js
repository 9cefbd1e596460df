// The members directory's profile card ("member-profile-modal"): an account's details as staff see
// them, with live rooms; answers for another user than the open card are dropped.
import { assetUrl } from '../net/api.js';
import { request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { dateText, presenceText, timeOf, profileColour, serviceType, timeLeft } from './member-rules.js';

let openFor = null;   // user id of the open card
let overlay = null;

function onKey(e) {
  if (e.key !== 'Escape' || !overlay) return;
  e.preventDefault();
  e.stopPropagation();
  closeMemberProfile();
}

export function closeMemberProfile() {
  openFor = null;
  overlay?.remove();
  overlay = null;
  document.removeEventListener('keydown', onKey, true);
}

function frame() {
  closeMemberProfile();
  overlay = el('div', 'modal-overlay member-profile-overlay');
  overlay.id = 'member-profile-modal';
  overlay.style.zIndex = '2147482000';
  const card = el('div', 'modal-card member-profile-card');
  const close = el('button', 'win-btn win-close', '✕');
  close.type = 'button';
  close.setAttribute('aria-label', 'Close');
  close.addEventListener('click', closeMemberProfile);
  const body = el('div', 'mp-body', 'Loading profile…');
  card.append(close, body);
  overlay.append(card);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) closeMemberProfile(); });
  document.body.append(overlay);
  document.addEventListener('keydown', onKey, true);
  return body;
}

const stat = (label, value) => { const b = el('div', 'mp-stat'); b.append(el('div', 'mp-stat-label', label), el('div', 'mp-stat-value', value)); return b; };
const detail = (label, value) => { const b = el('div', 'mp-detail'); b.append(el('span', 'mp-detail-label', label), el('span', 'mp-detail-value', value)); return b; };
const coins = (n) => `🪙 ${(Number(n) || 0).toLocaleString()}`;

function dateTime(v) {
  const t = timeOf(v);
  if (!v || !Number.isFinite(t)) return 'Never';
  return new Date(t).toLocaleString(undefined, { year: 'numeric', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

function roomsBox(p) {
  const box = el('div', 'mp-rooms');
  if (!p.online || p.banned) { box.textContent = 'Offline'; return box; }
  const rooms = Array.isArray(p.currentRooms) ? p.currentRooms.filter((r) => r && typeof r.name === 'string') : [];
  if (!rooms.length) { box.textContent = 'Not in any room right now'; return box; }
  for (const r of rooms) box.append(el('span', 'aml-room-chip', `📍 ${r.name}`));
  return box;
}

export function drawMemberProfile(body, p, now = Date.now()) {
  body.replaceChildren();
  const head = el('div', 'mp-head');
  const av = el('div', `mp-avatar ${p.avatarShape === 'square' ? 'is-square' : 'is-round'}`);
  const url = assetUrl(p.avatar);
  if (/^https?:\/\//i.test(url)) { const img = el('img'); img.src = url; img.alt = ''; av.append(img); }
  const name = el('div', 'mp-name', p.displayName || p.username || 'User');
  const colour = profileColour(p.subColor) || profileColour(Array.isArray(p.roles) ? p.roles[0]?.color : '');
  if (colour) name.style.color = colour;
  head.append(av, name);
  if (p.username) head.append(el('div', 'mp-username', `@${p.username}`));
  head.append(el('div', 'mp-state', presenceText(p)));
  if (p.statusText) head.append(el('div', 'mp-status-text', String(p.statusText)));
  const chips = el('div', 'mp-roles');
  for (const r of Array.isArray(p.roles) ? p.roles : []) {
    if (!r || typeof r.name !== 'string') continue;
    const c = el('span', 'mp-role', r.name);
    const rc = profileColour(r.color);
    if (rc) c.style.borderColor = rc;
    chips.append(c);
  }
  if (p.isBot) chips.append(el('span', 'mp-role is-bot', 'Bot'));
  head.append(chips);
  body.append(head);
  if (p.banned) {
    const b = p.banned && typeof p.banned === 'object' ? p.banned : {};
    body.append(el('div', 'mp-ban', `⛔ Banned ${dateText(b.at)}${b.by ? ` by ${b.by}` : ''}${b.reason ? ` — ${b.reason}` : ''}`));
  }
  body.append(el('h4', 'mp-section', 'Currently in'), roomsBox(p));
  if (p.bio) body.append(el('h4', 'mp-section', 'Bio'), el('div', 'mp-bio', String(p.bio)));
  const stats = el('div', 'mp-stats');
  stats.append(stat('Joined', dateText(p.createdAt)), stat('Last login', dateTime(p.lastLogin)),
    stat('Friends', (Number(p.friends) || 0).toLocaleString()), stat('Gifts sent', coins(p.giftsSent)),
    stat('Gifts received', coins(p.giftsReceived)));
  if (p.qvBalance !== undefined && p.qvBalance !== null) stats.append(stat('QV balance', coins(p.qvBalance)));
  body.append(stats);
  const details = el('div', 'mp-details');
  details.append(el('h4', 'mp-section', 'Details'), detail('User ID', `#${p.id}`), detail('Login', `@${p.username ?? ''}`));
  if ('email' in p) details.append(detail('Email', p.email ? String(p.email) : '—'));
  if (p.age !== undefined && p.age !== null && p.age !== '') details.append(detail('Age', String(p.age)));
  details.append(detail('2FA', p.twoFactor ? 'Enabled' : 'Off'), detail('Profile', p.isPrivate ? 'Private' : 'Public'),
    detail('DMs', p.dmFriendsOnly ? 'Friends only' : 'Anyone'));
  if (p.ip) {
    details.append(detail('IP', String(p.ip)));
    const c = p.country && typeof p.country === 'object' ? p.country : {};
    const where = [c.city, c.name].filter((x) => typeof x === 'string' && x).join(', ');
    details.append(detail('Location', `${typeof c.flag === 'string' ? `${c.flag} ` : ''}${where}`.trim() || '—'));
  }
  body.append(details);
  const services = el('div', 'mp-services');
  services.append(el('h4', 'mp-section', 'Active services'));
  const list = Array.isArray(p.services) ? p.services.filter((s) => s && typeof s === 'object') : [];
  if (!list.length) services.append(el('div', 'mp-empty', 'No active services'));
  for (const s of list) {
    const row = el('div', 'mp-service');
    const n = el('span', 'mp-service-name', String(s.name ?? ''));
    const c = profileColour(s.color);
    if (c) n.style.color = c;
    const left = el('span', 'mp-service-left', timeLeft(s.expiresAt, now));
    left.title = dateText(s.expiresAt);
    row.append(n, el('span', 'mp-service-type', `${serviceType(s.type)}${s.room ? ` · ${s.room}` : ''}`), left);
    services.append(row);
  }
  body.append(services);
}

let shownProfile = null;

export async function openMemberProfile(m) {
  if (!clientState.socket) return;
  const body = frame();
  openFor = String(m.id);
  // The answer: profile: {id, username, displayName, avatar, avatarShape, online, status, banned {at, by, reason},
  // statusText, roles [{name, color}], isBot, bio, createdAt, lastLogin, friends, giftsSent, giftsReceived,
  // qvBalance, email, age, twoFactor, isPrivate, dmFriendsOnly, ip, country {name, code, city, flag},
  // currentRooms [{name}], services [{name, color, type, room, expiresAt}]}.
  const ack = await request('admin-member-profile', { userId: m.id });
  if (openFor !== String(m.id) || !overlay) return;
  const p = ack?.profile;
  if (ack?.error || !p || typeof p !== 'object') { body.textContent = ack?.error || 'Failed to load profile'; return; }
  if (String(p.id) !== openFor) return;  // a card for someone else
  shownProfile = { ...p };
  drawMemberProfile(body, shownProfile);
}

export function profileRoomsChanged(userId, rooms) {
  if (!overlay || openFor !== String(userId) || !shownProfile) return;
  shownProfile.currentRooms = rooms;
  const box = overlay.querySelector('.mp-rooms');
  if (box) box.replaceWith(roomsBox(shownProfile));
}
