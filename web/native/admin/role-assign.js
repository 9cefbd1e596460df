// RoleAssignCenter ("role-assign-center-modal"): a user, then a scope, then the role, level and
// permissions; edits wait until Save sends them all, and the members directory reloads after.
import { hasPermission } from '../state/user-rights.js';
import { request } from '../net/socket.js';
import { clientState, nickname } from '../state/client-state.js';
import { el, option } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { assetUrl } from '../net/api.js';
import { hexColour } from '../util/colour.js';
import {
  PERMISSIONS, SERVER, ADMIN_ONLY, channelEntries, chooseRole, clampLevel, currentRole, editKey, ensureAssign, levelValue,
  list, maxLevel, offeredRoles, permChecked, permDisabled, permissionLabel, rolesInScope, roleById, saveRequests,
  scopeLabel, selectedRole, subChannels,
} from './role-rules.js';

const DIRECTORY_RELOAD_MS = 400;
export const rac = { data: null, userId: null, scope: null, pending: new Map(), reloadDirectory: () => {}, openRoleManager: () => {} };

const modal = () => byId('role-assign-center-modal');
const user = () => list(rac.data?.users).find((u) => String(u.id) === String(rac.userId)) || null;
const editOf = (scope = rac.scope) => rac.pending.get(editKey(rac.userId, scope))?.edit || null;

function setEdit(edit) {
  const k = editKey(rac.userId, rac.scope);
  if (edit) rac.pending.set(k, { userId: rac.userId, scope: rac.scope, edit });
  else rac.pending.delete(k);
  byId('rac-save-btn').disabled = rac.pending.size === 0;
  drawChannels();
  drawConfig();
}

function topLayer() {
  let z = 0;
  for (const e of document.querySelectorAll('.floating-window, .room-window')) z = Math.max(z, parseInt(e.style.zIndex, 10) || 0);
  const dir = parseInt(byId('all-members-modal')?.style.zIndex, 10) || 0;
  return Math.max(z + 2000, dir + 1);
}

function userName(u) { return nickname(u.id, '') || u.displayName || u.username || 'User'; }

function drawUsers() {
  const box = byId('rac-user-list');
  if (!box) return;
  const q = (byId('rac-user-search')?.value || '').trim().toLowerCase();
  const users = list(rac.data?.users).filter((u) => u && u.id !== undefined &&
    (!q || [u.username, u.displayName, nickname(u.id, '')].some((x) => String(x || '').toLowerCase().includes(q))));
  box.replaceChildren();
  if (!users.length) { box.append(el('div', 'rac-empty', 'No users you can manage.')); return; }
  for (const u of users) {
    const row = el('div', `rac-user${String(u.id) === String(rac.userId) ? ' active' : ''}`);
    const av = el('div', `rac-avatar${u.avatarShape === 'square' ? ' is-square' : ''}`);
    const url = assetUrl(u.avatar);
    if (/^https?:\/\//i.test(url)) { const img = el('img'); img.src = url; img.alt = ''; av.append(img); }
    else av.textContent = userName(u).charAt(0).toUpperCase();
    const roles = rolesInScope(u, SERVER).map((r) => r.name).join(', ') || 'No role';
    row.append(av, el('span', 'rac-user-name', userName(u)), el('span', 'rac-user-roles', `${roles} – Lv.${u.serverLevel ?? 0}`));
    row.addEventListener('click', () => { rac.userId = u.id; rac.scope = null; drawUsers(); drawChannels(); drawConfig(); });
    box.append(row);
  }
}

function drawChannels() {
  const box = byId('rac-channel-list');
  if (!box) return;
  box.replaceChildren();
  const u = user();
  if (!u) { box.append(el('div', 'rac-empty', '← Select a user')); return; }
  const entries = channelEntries(rac.data, u);
  if (!entries.length) { box.append(el('div', 'rac-empty', 'No shared channels.')); return; }
  for (const e of entries) {
    const row = el('div', `rac-channel${e.sub ? ' is-sub' : ''}${e.scope === rac.scope ? ' active' : ''}`);
    row.dataset.scope = e.scope;
    row.append(el('span', 'rac-channel-name', e.scope === SERVER ? '🌐 Server-wide' : `${e.sub ? '└ ' : ''}#${e.name ?? ''}`),
      el('span', 'rac-channel-role', scopeLabel(rac.data, u, e.scope, editOf(e.scope))));
    row.addEventListener('click', () => { rac.scope = e.scope; drawChannels(); drawConfig(); });
    box.append(row);
  }
}

function drawConfig() {
  const box = byId('rac-config-body');
  if (!box) return;
  box.replaceChildren();
  const u = user();
  if (!u || rac.scope === null) { box.append(el('div', 'rac-empty', '← Select a channel')); return; }
  const edit = editOf();
  const cur = currentRole(u, rac.scope);
  const head = el('div', 'rac-current');
  if (cur) {
    const dot = el('span', 'rac-dot');
    const c = hexColour(cur.color);
    if (c) dot.style.background = c;
    head.append(dot, el('span', 'rac-current-name', `${cur.name ?? ''} — Lv.${cur.level ?? ''}`));
  } else head.append(el('span', 'rac-current-name', 'No role assigned'));
  if (edit) head.append(el('span', 'rac-modified', 'Modified'));
  box.append(head);
  const role = selectedRole(rac.data, u, rac.scope, edit);
  const select = el('select', 'rac-role-select');
  select.append(option('-- No Role --', ''));
  for (const r of offeredRoles(rac.data)) select.append(option(`● ${r.name} — Lv.${r.level}`, String(r.id)));
  select.value = role ? String(role.id) : '';
  select.addEventListener('change', () => setEdit(chooseRole(rac.data, u, rac.scope, select.value, edit)));
  box.append(select);
  if (role) {
    const max = maxLevel(rac.data);
    const level = el('input', 'rac-level');
    level.type = 'number';
    level.min = '1';
    level.max = String(max);
    level.value = String(levelValue(rac.data, u, rac.scope, edit));
    level.addEventListener('change', () => {
      const next = ensureAssign(rac.data, u, rac.scope, editOf());
      next.level = clampLevel(level.value, max);
      setEdit(next);
    });
    const preset = roleById(rac.data, role.id)?.level ?? role.level;
    box.append(el('label', 'rac-level-label', 'Level'), level, el('span', 'rac-hint', `preset Lv.${preset}`));
    if (rac.scope !== SERVER && subChannels(rac.data, rac.scope).length) {
      const subs = el('label', 'check-label rac-subs');
      const box2 = el('input');
      box2.type = 'checkbox';
      box2.checked = edit?.action === 'assign' && !!edit.applyToSubs;
      box2.addEventListener('change', () => {
        const next = ensureAssign(rac.data, u, rac.scope, editOf());
        next.applyToSubs = box2.checked;
        setEdit(next);
      });
      subs.append(box2, document.createTextNode(' Apply to sub-channels'));
      box.append(subs);
    }
  }
  const grid = el('div', 'rac-perm-grid');
  for (const name of PERMISSIONS) {
    const row = el('label', `check-label rac-perm${ADMIN_ONLY.includes(name) ? ' is-reserved' : ''}`);
    const cb = el('input');
    cb.type = 'checkbox';
    cb.dataset.perm = name;
    cb.checked = permChecked(name, rac.data, u, rac.scope, edit);
    cb.disabled = permDisabled(name, rac.data, !!role);
    cb.addEventListener('change', () => {
      const next = ensureAssign(rac.data, u, rac.scope, editOf());
      if (!next) return;
      next.customPerms = cb.checked ? [...new Set([...next.customPerms, name])] : next.customPerms.filter((p) => p !== name);
      setEdit(next);
    });
    row.append(cb, document.createTextNode(` ${permissionLabel(name)}`));
    grid.append(row);
  }
  box.append(grid);
}

async function loadData() {
  const ack = await request('get-role-assignment-data', { channelId: null });
  if (!ack || ack.error || !Array.isArray(ack.users)) {
    const box = byId('rac-user-list');
    if (box) box.replaceChildren(el('div', 'rac-error', ack?.error || 'Failed to load.'));
    return false;
  }
  rac.data = ack;
  drawUsers();
  drawChannels();
  drawConfig();
  return true;
}

export async function openRoleAssign(userId) {
  const m = modal();
  if (!m) return;
  m.style.zIndex = String(topLayer());
  Object.assign(rac, { data: null, userId: null, scope: null });
  rac.pending.clear();
  byId('rac-user-list').replaceChildren(el('div', 'rac-empty', 'Loading…'));
  byId('rac-channel-list').replaceChildren(el('div', 'rac-empty', '← Select a user'));
  byId('rac-config-body').replaceChildren(el('div', 'rac-empty', '← Select a channel'));
  byId('rac-save-btn').disabled = true;
  const me = clientState.me;
  (hasPermission(me, 'manage_roles') ? show : hide)(byId('rac-manage-roles-btn'));
  show(m, 'flex');
  if (!(await loadData())) return;
  if (userId === undefined || userId === null) return;
  if (!list(rac.data.users).some((u) => String(u.id) === String(userId))) {
    notice('You can only manage roles for users below your rank that you share a channel with.', 'warning');
    return;
  }
  rac.userId = userId;
  drawUsers();
  drawChannels();
}

function closeRoleAssign() {
  rac.pending.clear();
  hide(modal());
}

async function save() {
  const sends = saveRequests(rac.data, rac.pending);
  const btn = byId('rac-save-btn');
  btn.disabled = true;
  const answers = await Promise.all(sends.map(([event, payload]) => request(event, payload)));
  const errors = answers.map((a) => a?.error).filter(Boolean);
  rac.pending.clear();
  btn.disabled = true;
  if (errors.length) notice(errors[0], 'error');
  else closeRoleAssign();
  await loadData();
  setTimeout(() => rac.reloadDirectory(), DIRECTORY_RELOAD_MS);
}

export function bindRoleAssign({ reloadDirectory, openRoleManager } = {}) {
  if (reloadDirectory) rac.reloadDirectory = reloadDirectory;
  if (openRoleManager) rac.openRoleManager = openRoleManager;
  byId('rac-user-search')?.addEventListener('input', drawUsers);
  byId('rac-save-btn')?.addEventListener('click', save);
  byId('rac-cancel-btn')?.addEventListener('click', closeRoleAssign);
  byId('rac-manage-roles-btn')?.addEventListener('click', () => { closeRoleAssign(); rac.openRoleManager(); });
  const m = modal();
  m?.addEventListener('click', (e) => { if (e.target === m) closeRoleAssign(); });
}
