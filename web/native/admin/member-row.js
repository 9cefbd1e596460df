// One row of the members directory, built from text, with its room chips and action buttons.
import { assetUrl } from '../net/api.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { setStatusText } from '../people/index.js';
import { hexColour } from '../util/colour.js';
import { channelsText, dateText, isNewMember, memberButtons, memberColour, memberName, roomsText } from './member-rules.js';
import { runMemberAction } from './member-actions.js';
import { openMemberProfile } from './member-profile.js';

let numbers = null;
const numberFormat = () => (numbers ||= new Intl.NumberFormat());
const httpUrl = (v) => { const u = assetUrl(v); return /^https?:\/\//i.test(u) ? u : ''; };

function avatar(m, name) {
  const box = el('div', `aml-avatar${m.avatarShape === 'square' ? ' is-square' : ''}`);
  const url = httpUrl(m.avatar);
  if (url) { const img = el('img'); img.src = url; img.alt = ''; box.append(img); }
  else box.textContent = String(name).trim().charAt(0).toUpperCase() || '?';
  box.append(el('span', `aml-dot ${m.online && !m.banned ? 'is-online' : 'is-offline'}`));
  return box;
}

export function updateRoomChips(row, m, openChips) {
  const old = row.querySelector('.aml-rooms');
  const rooms = Array.isArray(m.currentRooms) ? m.currentRooms.filter((r) => r && typeof r.name === 'string') : [];
  const box = el('div', 'aml-rooms');
  if (rooms.length) {
    const toggle = el('button', 'aml-rooms-toggle', roomsText(rooms.length));
    toggle.type = 'button';
    const chips = el('div', 'aml-room-chips');
    for (const r of rooms) chips.append(el('span', 'aml-room-chip', `📍 ${r.name}`));
    const open = openChips.has(String(m.id));
    chips.hidden = !open;
    toggle.addEventListener('click', () => {
      chips.hidden = !chips.hidden;
      if (chips.hidden) openChips.delete(String(m.id)); else openChips.add(String(m.id));
    });
    box.append(toggle, chips);
  }
  if (old) old.replaceWith(box); else row.querySelector('.aml-info')?.append(box);
}

export function buildMemberRow(m, ctx) {
  const row = el('div', 'aml-row');
  row.dataset.userId = String(m.id);
  const nick = ctx.nickOf ? ctx.nickOf(m) : nickname(m.id, '');
  const shown = memberName(m, nick);
  const info = el('div', 'aml-info');
  const head = el('div', 'aml-head');
  const name = el('span', 'aml-name', shown);
  const colour = memberColour(m, hexColour);
  if (colour) name.style.color = colour;
  head.append(name);
  if (m.username && m.username !== m.displayName) head.append(el('span', 'aml-username', `@${m.username}`));
  if (nick) head.append(el('span', 'aml-real-name', `(${m.displayName || m.username || ''})`));
  if (m.isAdmin) head.append(el('span', 'aml-badge is-admin', 'Admin'));
  if (m.banned) head.append(el('span', 'aml-badge is-banned', 'Banned'));
  if (isNewMember(m)) head.append(el('span', 'aml-badge is-new', 'New'));
  if (m.subLabel) head.append(el('span', 'aml-badge is-sub', `⭐ ${m.subLabel}`));
  if (!m.isAdmin && Array.isArray(m.roles)) {
    for (const r of m.roles) {
      if (!r || typeof r.name !== 'string') continue;
      const b = el('span', 'aml-badge is-role', r.name);
      const c = hexColour(r.color);
      if (c) b.style.borderColor = c;
      head.append(b);
    }
  }
  const meta = el('div', 'aml-meta');
  const n = Number(m.channels) || 0;
  if (n > 0) meta.append(el('span', 'aml-channels', channelsText(n)));
  meta.append(el('span', 'aml-joined', `Joined ${dateText(m.createdAt)}`));
  if (clientState.me?.isAdmin && m.qvBalance !== undefined && m.qvBalance !== null) {
    const bal = el('span', 'aml-balance', `🪙 ${numberFormat().format(Number(m.qvBalance) || 0)} QV`);
    bal.title = 'Spendable QV balance';
    meta.append(bal);
  }
  if (m.ip) {
    const ip = el('span', 'aml-ip', m.mac ? `${m.ip} · ${m.mac}` : String(m.ip));
    ip.title = 'Public IP (LAN MAC when resolvable)';
    meta.append(ip);
  }
  if (m.ip || m.country) {
    const c = m.country && typeof m.country === 'object' ? m.country : {};
    const flag = el('span', 'aml-flag', typeof c.flag === 'string' && c.flag ? c.flag : '🌐');
    flag.title = [c.name, c.city].filter((x) => typeof x === 'string' && x).join(', ');
    meta.append(flag);
  }
  info.append(head, meta);
  if (m.statusText) {
    const status = el('div', 'aml-status');
    status.append(el('span', 'aml-status-icon', '💬 '));
    const text = el('span', 'aml-status-text');
    setStatusText(text, String(m.statusText));
    status.append(text);
    info.append(status);
  }
  row.append(avatar(m, shown), info);
  updateRoomChips(row, m, ctx.openChips);
  const actions = el('div', 'aml-actions');
  for (const label of memberButtons(ctx.me, ctx.perms, m)) {
    const b = el('button', 'btn btn-small aml-action', label);
    b.type = 'button';
    b.dataset.action = label;
    b.addEventListener('click', (e) => { e.stopPropagation(); runMemberAction(label, m, ctx, b); });
    actions.append(b);
  }
  row.append(actions);
  row.addEventListener('click', (e) => {
    if (e.target.closest?.('button, a, input, .aml-rooms')) return;
    if (ctx.perms.canViewProfile) openMemberProfile(m);
  });
  return row;
}
