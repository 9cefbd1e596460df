// The Role Manager ("role-modal"): the server's roles listed, created, edited, deleted and reset.
import { hasPermission, isStaff } from '../state/user-rights.js';
import { request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { hexColour, hex6Colour } from '../util/colour.js';
import { PERMISSIONS, permissionLabel } from './role-rules.js';
import { loadRolePreviews } from './admin-panel.js';

const rm = { roles: [], chosen: null };
const modal = () => byId('role-modal');
const canManageRoles = (me = clientState.me) => isStaff(me) || hasPermission(me, 'manage_roles');

// A whole number from 1 to 99; anything else is the new role's 25, out of range is clamped.
function roleLevel(value) {
  const n = parseInt(String(value ?? '').trim(), 10);
  if (!Number.isFinite(n)) return 25;
  return Math.min(99, Math.max(1, n));
}

function status(text, ok) {
  const s = byId('role-form-status');
  if (!s) return;
  s.textContent = text;
  s.classList.toggle('is-error', !ok);
  s.classList.toggle('is-success', !!ok);
}

function drawList() {
  const box = byId('role-list');
  if (!box) return;
  box.replaceChildren();
  if (!rm.roles.length) { box.append(el('div', 'modal-empty', 'No roles yet.')); return; }
  for (const r of rm.roles) {
    const row = el('div', `role-row${rm.chosen && String(rm.chosen.id) === String(r.id) ? ' active' : ''}`);
    const sw = el('span', 'role-swatch');
    sw.style.background = hexColour(r.color) || '#888';
    row.append(sw, el('span', 'role-name', String(r.name ?? '')), el('span', 'role-level', `lv.${r.level ?? ''}`));
    row.addEventListener('click', () => fillForm(r));
    box.append(row);
  }
}

function grid(perms) {
  const box = byId('role-permissions-grid');
  if (!box) return;
  box.replaceChildren();
  for (const name of PERMISSIONS) {
    const l = el('label', 'check-label');
    const cb = el('input');
    cb.type = 'checkbox';
    cb.value = name;
    cb.checked = perms.includes(name);
    l.append(cb, document.createTextNode(` ${permissionLabel(name)}`));
    box.append(l);
  }
}

function fillForm(r) {
  rm.chosen = r;
  show(byId('role-form-col'));
  byId('role-name-input').value = r ? String(r.name ?? '') : 'New Role';
  byId('role-name-input').maxLength = 30;
  byId('role-level-input').min = '1';
  byId('role-level-input').max = '99';
  byId('role-level-input').value = String(r ? r.level ?? 25 : 25);
  byId('role-color-input').value = hex6Colour(r?.color) || '#7c9dff';
  byId('role-autoassign-input').checked = !!r?.autoAssign;
  (r ? show : hide)(byId('role-delete-btn'));
  grid(Array.isArray(r?.permissions) ? r.permissions : []);
  status('', true);
  drawList();
}

async function loadRoles() {
  const box = byId('role-list');
  box?.replaceChildren(el('div', 'modal-empty', 'Loading...'));
  const ack = await request('get-roles', {});
  rm.roles = Array.isArray(ack?.roles) ? ack.roles.filter((r) => r && r.id !== undefined) : [];
  if (ack?.error && box) { box.replaceChildren(el('div', 'modal-empty', String(ack.error))); return; }
  if (rm.chosen) rm.chosen = rm.roles.find((r) => String(r.id) === String(rm.chosen.id)) || null;
  drawList();
}

export function openRoleManager() {
  if (!canManageRoles()) return;
  rm.chosen = null;
  hide(byId('role-form-col'));
  show(modal(), 'flex');
  loadRoles();
}

async function saveRole() {
  const name = byId('role-name-input').value.trim();
  if (!name) { status('Name is required.', false); return; }
  const payload = { name: name.slice(0, 30), level: roleLevel(byId('role-level-input').value),
    color: byId('role-color-input').value, autoAssign: !!byId('role-autoassign-input').checked,
    permissions: [...byId('role-permissions-grid').querySelectorAll('input:checked')].map((c) => c.value) };
  const btn = byId('role-save-btn');
  btn.disabled = true;
  const ack = rm.chosen ? await request('update-role', { roleId: rm.chosen.id, ...payload }) : await request('create-role', payload);
  btn.disabled = false;
  if (ack.success === false || ack.error) { status(ack.error || 'Failed to save role.', false); return; }
  notice('Role saved.', 'success');
  status('Role saved.', true);
  await loadRoles();
  loadRolePreviews();
}

async function deleteRole() {
  if (!rm.chosen) return;
  const ok = await dialog({ title: 'Delete Role', text: 'Delete this role? This cannot be undone.', okLabel: 'Delete', danger: true });
  if (ok !== true) return;
  const ack = await request('delete-role', { roleId: rm.chosen.id });
  if (ack.success === false || ack.error) { status(ack.error || 'Failed to delete role.', false); return; }
  notice('Role deleted.', 'success');
  rm.chosen = null;
  hide(byId('role-form-col'));
  await loadRoles();
  loadRolePreviews();
}

async function resetRoles() {
  const ok = await dialog({ title: 'Reset Roles to Default', text: 'This replaces all custom roles with deployment defaults. Continue?',
    okLabel: 'Reset', danger: true });
  if (ok !== true) return;
  const ack = await request('reset-roles-to-default', {});
  if (ack.success === false || ack.error) { notice(ack.error || 'Failed to reset roles.', 'error'); return; }
  notice('Roles reset to default.', 'success');
  loadRolePreviews();
  if (isShown(modal())) loadRoles();
}

export function startRoleManager() {
  byId('create-role-btn')?.addEventListener('click', () => fillForm(null));
  byId('role-save-btn')?.addEventListener('click', saveRole);
  byId('role-delete-btn')?.addEventListener('click', deleteRole);
  byId('reset-roles-btn')?.addEventListener('click', resetRoles);
  byId('open-role-editor-btn')?.addEventListener('click', openRoleManager);
  byId('close-role-modal-btn')?.addEventListener('click', () => hide(modal()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) hide(modal()); });
  const head = byId('role-modal')?.querySelector('.modal-header');
  if (head && !head.querySelector('.modal-subtitle')) head.after(el('div', 'modal-subtitle', 'Create, edit, and remove server roles'));
  const btn = byId('create-role-btn');
  if (btn) btn.textContent = '+ New Role';
}

// "roles-updated": an open Role Manager reloads, the previews redraw.
export function rolesUpdated() {
  if (isShown(byId('admin-mod-panel'))) loadRolePreviews();
  if (isShown(modal())) loadRoles();
}
