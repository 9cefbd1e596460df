// The elite bots dialog ("elite-bots-modal"): server-side accounts that populate rooms, created,
// signed in and out, assigned to rooms and deleted.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { button, el, option } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { pathPart } from './manager-rules.js';
import { failure, send } from './manager-http.js';

const modal = () => byId('elite-bots-modal');
let roomsOf = () => [];

export function botCount(raw) {
  const n = parseInt(String(raw ?? '').trim(), 10);
  return Number.isFinite(n) && n >= 1 && n <= 20 ? n : 1;
}

export const countText = (n, max) => (max === undefined || max === null ? `(${n})` : `(${n}/${max})`);

async function loadBots() {
  const box = byId('elite-bots-list');
  box.replaceChildren(el('div', 'modal-empty', 'Loading...'));
  const r = await send('/api/admin/elite-bots');
  if (!r.ok || !Array.isArray(r.body.bots)) { box.replaceChildren(el('div', 'modal-empty', 'Failed to load bots.')); return; }
  const bots = r.body.bots.filter((b) => b && b.id !== undefined && b.id !== null);
  byId('elite-bots-count').textContent = countText(bots.length, r.body.maxCount);
  box.replaceChildren();
  if (!bots.length) { box.append(el('div', 'modal-empty', 'No elite bots yet.')); return; }
  for (const b of bots) {
    const row = el('label', 'elite-bot-row');
    const cb = el('input', 'elite-bot-check');
    cb.type = 'checkbox';
    cb.value = String(b.id);
    const name = el('span', 'elite-bot-name', String(b.username || b.displayName || ''));
    if (b.online) name.append(el('span', 'elite-bot-online', 'Online'));
    const del = button('elite-bot-del', '🗑', { label: 'Delete' });
    del.addEventListener('click', async (e) => {
      e.preventDefault();
      del.disabled = true;
      const res = await send(`/api/admin/elite-bots/${pathPart(b.id)}`, { method: 'DELETE' });
      if (!res.ok) { del.disabled = false; notice('Failed to delete bot.', 'error'); return; }
      loadBots();
    });
    row.append(cb, name, el('span', 'elite-bot-room', b.roomCode ? String(b.roomCode) : 'Unassigned'), del);
    box.append(row);
  }
}

export function fillRoomSelect(select, rooms) {
  if (!select) return;
  const first = select.options[0] || option('Assign to room…', '');
  select.replaceChildren(first, ...rooms.map((c) => option(String(c.name ?? c.code), String(c.code))));
}

async function fillRoles() {
  const select = byId('elite-bot-role-select');
  const r = await send('/api/admin/roles');
  if (!r.ok && !Array.isArray(r.body)) return;
  // A list of roles, or an object holding it as `roles`.
  const roles = Array.isArray(r.body) ? r.body : Array.isArray(r.body.roles) ? r.body.roles : [];
  select.replaceChildren(option('Default role', ''), ...roles.filter((x) => x && x.id !== undefined).map((x) => option(String(x.name ?? ''), String(x.id))));
}

export function openEliteBots() {
  if (!isStaff(clientState.me)) return;
  const select = byId('elite-bot-role-select');
  if (!select.options.length) select.append(option('Default role', ''));
  fillRoles();
  fillRoomSelect(byId('elite-bot-room-select'), roomsOf());
  show(modal(), 'flex');
  loadBots();
}

async function create() {
  const btn = byId('elite-bot-create-btn');
  const count = botCount(byId('elite-bot-count-input').value);
  const role = byId('elite-bot-role-select').value;
  btn.disabled = true;
  const r = await send('/api/admin/elite-bots/create', { method: 'POST', json: { count, roleId: role ? Number(role) || role : null } });
  btn.disabled = false;
  if (r.network) notice('Network error.', 'error');
  else if (!r.ok) notice(failure(r, 'Failed to create bots.'), 'error');
  else notice(`Created ${Array.isArray(r.body.created) ? r.body.created.length : count} bot(s).`, 'success');
  loadBots();
}

async function signAll(which) {
  const r = await send(`/api/admin/elite-bots/${which}`, { method: 'POST', json: { botIds: 'all' } });
  // A refusal is shown; a success needs no words, the list shows it.
  if (!r.ok && !r.network) notice(failure(r, 'Request failed.'), 'error');
  loadBots();
}

async function assign() {
  const roomCode = byId('elite-bot-room-select').value;
  const botIds = [...document.querySelectorAll('#elite-bots-list .elite-bot-check:checked')].map((c) => Number(c.value) || c.value);
  if (!roomCode || !botIds.length) { notice('Select a room and at least one bot.', 'error'); return; }
  const r = await send('/api/admin/elite-bots/assign-room', { method: 'POST', json: { botIds, roomCode } });
  if (!r.ok) { notice(r.network ? 'Failed to assign.' : failure(r, 'Failed to assign.'), 'error'); return; }
  notice('Assigned bots to room.', 'success');
  loadBots();
}

async function deleteAll() {
  const ok = await dialog({ title: 'Delete All Elite Bots', text: 'This permanently deletes every elite bot account. Continue?',
    okLabel: 'Delete All', danger: true });
  if (ok !== true) return;
  await send('/api/admin/elite-bots/delete-all', { method: 'DELETE' });
  loadBots();
}

export function startEliteBots({ rooms }) {
  roomsOf = rooms;
  const card = modal()?.querySelector('.modal-card');
  if (card && !card.querySelector('.elite-intro')) card.querySelector('.modal-header')?.after(el('p', 'modal-text elite-intro', 'Populate rooms with automated Elite-role accounts'));
  const count = byId('elite-bot-count-input');
  if (count) Object.assign(count, { max: '20', title: 'How many bots to create' });
  const room = byId('elite-bot-room-select');
  if (room && !room.options.length) room.append(option('Assign to room…', ''));
  const labels = { 'elite-bot-login-all-btn': 'Login All', 'elite-bot-logout-all-btn': 'Logout All', 'elite-bot-assign-btn': 'Assign Selected' };
  for (const [id, text] of Object.entries(labels)) { const b = byId(id); if (b) b.textContent = text; }
  byId('elite-bot-create-btn')?.addEventListener('click', create);
  byId('elite-bot-login-all-btn')?.addEventListener('click', () => signAll('login'));
  byId('elite-bot-logout-all-btn')?.addEventListener('click', () => signAll('logout'));
  byId('elite-bot-assign-btn')?.addEventListener('click', assign);
  byId('elite-bot-delete-all-btn')?.addEventListener('click', deleteAll);
  byId('open-elite-bots-btn')?.addEventListener('click', openEliteBots);
  byId('close-elite-bots-btn')?.addEventListener('click', () => hide(modal()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) hide(modal()); });
}
