// AdminPanel: the settings window's Admin group: who sees which page, the form and its Save, the
// feature switches, the server icon, bans and deleted users, clean-up and the role previews.
import { seams } from '../core/seams.js';
import { hasPermission, isStaff } from '../state/user-rights.js';
import { assetUrl, readJson } from '../net/api.js';
import { timedApi } from './manager-http.js';
import { request } from '../net/socket.js';
import { onServerEvent } from '../net/events/features.js';
import { clientState } from '../state/client-state.js';
import { loadServices } from '../net/catalogues.js';
import { el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { hexColour } from '../util/colour.js';
import { timeOf } from './member-rules.js';
import { fillForm, prepareForm, saveForm } from './panel-form.js';
import { bindSwitches, fillSwitches } from './panel-switches.js';
import { checkImage } from './file-checks.js';

const ADMIN_ONLY_SECTIONS = ['section-gatekeeper', 'section-force-update', 'section-turn', 'section-audit-logs',
  'section-modmode', 'section-elite-bots', 'section-bots', 'section-roles', 'section-cleanup', 'section-branding', 'section-fonts'];
const BANS_RELOAD_MS = 400;
const ICON_MAX = 2 * 1024 * 1024;
const emit = (e, p) => clientState.socket?.emit(e, p);

const emojiOnly = (me = clientState.me) => !isStaff(me) && hasPermission(me, 'manage_emojis');

// Which admin nav items and sections show: [{ id (section), shown }], for a viewer.
export function adminVisibility(me) {
  const staff = isStaff(me);
  const onlyEmoji = emojiOnly(me);
  const sections = [...document.querySelectorAll('#admin-mod-panel > section')].map((s) => s.id);
  return {
    group: staff || onlyEmoji,
    saveBar: staff,
    title: onlyEmoji ? 'Custom Emojis' : 'Admin',
    sections: sections.map((id) => ({ id, shown: onlyEmoji ? id === 'section-emojis'
      : staff && (!ADMIN_ONLY_SECTIONS.includes(id) || !!me?.isAdmin) })),
  };
}

function applyVisibility(me) {
  const v = adminVisibility(me);
  (v.group ? show : hide)(byId('admin-mod-panel'));
  const shown = new Map(v.sections.map((s) => [s.id, s.shown]));
  for (const item of document.querySelectorAll('.settings-nav-admin')) {
    const target = item.dataset.target;
    const ok = target ? !!shown.get(target) && (!item.classList.contains('settings-nav-devonly') || isStaff(me)) : v.group;
    (ok ? show : hide)(item);
    if (!ok) item.dataset.adminHidden = '1'; else delete item.dataset.adminHidden;
  }
  for (const [id, ok] of shown) (ok ? show : hide)(byId(id));
  (v.saveBar ? show : hide)(byId('admin-save-btn')?.closest('.admin-panel-save') || byId('admin-save-btn'));
  const group = document.querySelector('.settings-nav-group.settings-nav-admin');
  if (group) group.textContent = v.title;
}

function drawIcon() {
  const img = byId('server-icon-preview');
  if (!img) return;
  const url = assetUrl(clientState.serverSettings.server_icon);
  let ph = img.parentElement?.querySelector('.server-icon-placeholder');
  if (!ph && img.parentElement) { ph = el('span', 'server-icon-placeholder', '⬡'); img.after(ph); }
  if (/^https?:\/\//i.test(url)) { img.src = url; show(img); hide(ph); } else { img.removeAttribute('src'); hide(img); show(ph); }
}

async function uploadIcon() {
  const file = byId('server-icon-file')?.files?.[0];
  if (!file) { notice('Choose an image file first.', 'error'); return; }
  const bad = await checkImage(file, ICON_MAX, { big: 'Image is larger than 2 MB', type: 'Choose an image file first.' });
  if (bad) { notice(bad, 'error'); return; }
  const btn = byId('server-icon-upload-btn');
  btn.disabled = true;
  try {
    const form = new FormData();
    form.append('image', file, file.name);
    const res = await timedApi('/api/upload-server-icon', { method: 'POST', auth: true, body: form });
    const body = await readJson(res);
    if (!res.ok || !body.url) { notice(body.error || 'Upload failed.', 'error'); return; }
    const ack = await request('update-server-setting', { key: 'server_icon', value: String(body.url) });
    if (ack.success === false) { notice(ack.error || 'Upload failed.', 'error'); return; }
    clientState.serverSettings = { ...clientState.serverSettings, server_icon: String(body.url) };
    drawIcon();
    notice('Server icon updated.', 'success');
  } catch {
    notice('Network error — please try again.', 'error');
  } finally {
    btn.disabled = false;
    byId('server-icon-file').value = '';
  }
}

async function removeIcon() {
  const ack = await request('update-server-setting', { key: 'server_icon', value: '' });
  if (ack.success === false) { notice(ack.error || 'Could not save that setting', 'error'); return; }
  clientState.serverSettings = { ...clientState.serverSettings, server_icon: '' };
  drawIcon();
}

const rows = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
const when = (v) => { const t = timeOf(v); return Number.isFinite(t) ? new Date(t).toLocaleString() : '—'; };

function drawBans(list) {
  const box = byId('bans-list');
  if (!box) return;
  box.replaceChildren();
  const bans = rows(list).filter((b) => b.user_id !== undefined);
  if (!bans.length) { box.append(el('div', 'modal-empty', 'No banned users.')); return; }
  for (const b of bans) {
    const row = el('div', 'ban-row');
    const unban = el('button', 'btn btn-small', 'Unban ✅');
    unban.type = 'button';
    unban.addEventListener('click', () => {
      unban.disabled = true;
      emit('unban-user', { userId: b.user_id });
      setTimeout(() => emit('get-bans'), BANS_RELOAD_MS);
    });
    row.append(el('span', 'ban-user', String(b.username ?? '')), el('span', 'ban-reason', b.reason ? String(b.reason) : 'No reason given'),
      el('span', 'ban-date', when(b.created_at)), unban);
    box.append(row);
  }
}

function drawDeleted(list) {
  const box = byId('deleted-users-list');
  if (!box) return;
  box.replaceChildren(el('div', 'modal-hint', 'Read-only log of self-deleted and removed accounts'));
  const users = rows(list);
  if (!users.length) { box.append(el('div', 'modal-empty', 'No deleted users.')); return; }
  for (const u of users) {
    const row = el('div', 'deleted-row');
    row.append(el('span', 'deleted-name', String(u.display_name || u.username || '')),
      el('span', 'deleted-reason', u.reason ? String(u.reason) : 'Self-deleted'), el('span', 'deleted-date', when(u.deleted_at)));
    box.append(row);
  }
}

export function drawRolePreviews(roles) {
  const box = byId('roles-list-preview');
  if (box && roles) {
    box.replaceChildren();
    const list = rows(roles).slice(0, 8);
    if (!list.length) box.append(el('span', 'settings-hint', 'No roles yet.'));
    for (const r of list) {
      const b = el('span', 'role-badge', String(r.name ?? ''));
      b.style.background = hexColour(r.color) || '#888';
      box.append(b);
    }
  }
  const subsBox = byId('subscription-roles-preview');
  if (!subsBox) return;
  const draw = () => {
    subsBox.replaceChildren();
    const tiers = (clientState.serviceCatalog.user || []).filter((t) => t && t.active !== false);
    if (!tiers.length) { subsBox.append(el('span', 'settings-hint', 'No subscription tiers configured.')); return; }
    for (const t of tiers) {
      const b = el('span', 'role-badge');
      b.style.background = hexColour(t.color) || '#aaa';
      b.append(el('span', 'role-badge-name', String(t.name ?? t.id ?? '')), el('span', 'role-badge-label', 'Subscription'));
      subsBox.append(b);
    }
  };
  if (!(clientState.serviceCatalog.user || []).length) loadServices().then(draw, draw); else draw();
}

export async function loadRolePreviews() {
  const ack = await request('get-roles', {});
  if (Array.isArray(ack?.roles)) drawRolePreviews(ack.roles); else drawRolePreviews(null);
}

// The page keeps the form's Save inside the TURN section, which only administrators see; the button
// moves to a bar of its own at the end of the panel, so that it shows on every admin page.
function ensureSaveBar() {
  const panel = byId('admin-mod-panel');
  const btn = byId('admin-save-btn');
  if (!panel || !btn || btn.closest('.admin-panel-save')) return;
  const bar = el('div', 'admin-save-bar admin-panel-save');
  btn.textContent = 'Save Settings';
  bar.append(btn, el('span', 'sp-save-hint', 'Changes only apply when you click Save. Close (✕) to cancel.'));
  panel.append(bar);
}

// The page has no openers for the bots and import dialogs: a section with both is added here.
function ensureToolsSection() {
  ensureSaveBar();
  if (byId('section-admin-tools') || !byId('admin-mod-panel')) return;
  const s = el('section', 'admin-settings');
  s.id = 'section-admin-tools';
  s.append(el('h3', 'settings-section-title', 'Bots & Import'));
  for (const [id, label] of [['open-elite-bots-btn', 'Elite Bots'], ['open-import-btn', 'Discord Import']]) {
    const b = el('button', 'btn btn-small', label);
    b.type = 'button';
    b.id = id;
    s.append(b);
  }
  byId('section-audit-logs')?.after(s);
  const nav = el('div', 'settings-nav-item settings-nav-admin', 'Bots & Import');
  nav.dataset.target = s.id;
  nav.style.display = 'none';
  document.querySelector('.settings-nav-item[data-target="section-turn"]')?.after(nav);
}

export function initAdminSettings() {
  const me = clientState.me;
  ensureToolsSection();
  applyVisibility(me);
  if (!isStaff(me)) return;
  fillForm();
  fillSwitches();
  drawIcon();
  if (me.isAdmin) emit('get-gatekeeper');
  loadRolePreviews();
  seams.adminSettingsOpened(me);
}

export function startAdminPanel({ closeWindow }) {
  prepareForm();
  bindSwitches();
  ensureToolsSection();
  byId('admin-save-btn')?.addEventListener('click', async () => {
    if (!isStaff(clientState.me)) { closeWindow(); return; }
    if (await saveForm()) closeWindow();
  });
  byId('server-icon-upload-btn')?.addEventListener('click', uploadIcon);
  byId('server-icon-remove-btn')?.addEventListener('click', removeIcon);
  byId('view-bans-btn')?.addEventListener('click', () => {
    byId('bans-list')?.replaceChildren(el('div', 'modal-empty', 'Loading...'));
    show(byId('bans-modal'), 'flex');
    emit('get-bans');
  });
  byId('view-deleted-users-btn')?.addEventListener('click', () => {
    byId('deleted-users-list')?.replaceChildren(el('div', 'modal-empty', 'Loading...'));
    show(byId('deleted-users-modal'), 'flex');
    emit('get-deleted-users');
  });
  for (const [modal, close] of [['bans-modal', 'close-bans-btn'], ['deleted-users-modal', 'close-deleted-users-btn']]) {
    byId(close)?.addEventListener('click', () => hide(byId(modal)));
    byId(modal)?.addEventListener('click', (e) => { if (e.target === byId(modal)) hide(byId(modal)); });
  }
  byId('run-cleanup-now-btn')?.addEventListener('click', () => { emit('run-cleanup-now'); notice('Cleanup triggered.', 'success'); });
  onServerEvent('ban-list', drawBans);
  onServerEvent('deleted-users-list', drawDeleted);
  onServerEvent('admin-success', (p) => { if (typeof p === 'string' && p) notice(p, 'success'); });
  // A window opened before the settings came refills what was not typed into. Only the settings
  // window holds the form: the other administration windows have no modal and nothing to refill.
  onServerEvent('server-settings', () => {
    const modal = byId('native-settings-modal');
    if (!isStaff(clientState.me) || !modal || modal.style.display === 'none') return;
    fillForm(undefined, { untouchedOnly: true });
    fillSwitches();
    drawIcon();
  });
  onServerEvent('server-setting-changed', (p) => { if (p?.key === 'server_icon') drawIcon(); });
}
