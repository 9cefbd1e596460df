// The mic-gift manager ("gift-modal"): the gift catalogue with prices and effects, one editor at a
// time under its row, previews of the room effect; `renderGiftManager` redraws it.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { loadGifts } from '../net/catalogues.js';
import { assetUrl } from '../net/api.js';
import { plainConfirm } from '../ui/dialog.js';
import { button, el } from '../ui/elements.js';
import { showMicGiftEffect } from '../ui/mic-gift.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { checkImage } from './file-checks.js';
import { giftBadges, giftChanges, giftCountLine, giftMatches, giftProblem, ICON_MAX, pathPart } from './manager-rules.js';
import { failure, send } from './manager-http.js';

const modal = () => byId('gift-modal');
let gifts = [];
let editorFor = null;
const ICON_TEXTS = { type: 'Icon must be JPG, PNG, GIF or WEBP', big: 'Icon image is larger than 2 MB' };

function status(box, text, ok) {
  if (!box) return;
  box.textContent = text;
  box.style.color = ok === undefined ? '' : ok ? '#43b581' : '#e5534b';
}

function giftArt(g) {
  const url = assetUrl(g.iconUrl);
  if (g.iconUrl && /^https?:\/\//i.test(url)) { const img = el('img', 'gift-mgr-icon'); img.src = url; img.alt = ''; return img; }
  return el('span', 'gift-mgr-emoji', g.emoji || '🎁');
}

function field(label, control) {
  const l = el('label', 'gift-edit-field');
  l.append(el('span', 'gift-edit-label', label), control);
  return l;
}

function input(type, value, attrs = {}) {
  const i = el('input', 'modal-input');
  i.type = type;
  i.value = value === undefined || value === null ? '' : String(value);
  Object.assign(i, attrs);
  return i;
}

function editor(g, row) {
  const box = el('div', 'gift-editor');
  const cost = input('number', g.cost, { min: '1', max: '100000', step: '1' });
  const emoji = input('text', g.emoji, { maxLength: 16, placeholder: g.iconUrl ? '(using icon)' : '🎁' });
  const icon = input('file', '', { accept: 'image/jpeg,image/png,image/gif,image/webp' });
  const iconName = el('span', 'gift-edit-file', g.iconUrl ? 'Replace icon…' : 'Upload icon…');
  icon.addEventListener('change', () => { iconName.textContent = icon.files?.[0]?.name || (g.iconUrl ? 'Replace icon…' : 'Upload icon…'); });
  const animate = el('select', 'modal-input');
  for (const [v, t] of [['1', 'Animated'], ['0', 'Steady']]) { const o = document.createElement('option'); o.value = v; o.textContent = t; animate.append(o); }
  animate.value = g.fxAnimate === false ? '0' : '1';
  const confetti = input('checkbox', '');
  confetti.checked = g.fxConfetti !== false;
  const confettiLabel = el('label', 'check-label');
  confettiLabel.append(confetti, document.createTextNode(' Burst around the gift'));
  const size = input('number', g.fxSize ?? 100, { min: '25', max: '300', step: '5' });
  const duration = input('number', g.fxDuration ?? 5, { min: '1', max: '30', step: '1' });
  const stage = el('div', 'gift-preview-stage');
  const line = el('div', 'modal-status');
  const edited = () => ({ cost: cost.value, emoji: emoji.value, icon: icon.files?.[0] || null, fxAnimate: animate.value === '1',
    fxConfetti: confetti.checked, fxSize: size.value, fxDuration: duration.value });
  const preview = el('button', 'btn btn-small', 'Preview');
  const cancel = el('button', 'btn btn-small btn-secondary', 'Cancel');
  const save = el('button', 'btn btn-small btn-primary', 'Save');
  for (const b of [preview, cancel, save]) b.type = 'button';
  preview.addEventListener('click', () => {
    const e = edited();
    showMicGiftEffect({ host: stage, giftId: `${g.id}-${Date.now()}`, emoji: e.emoji || g.emoji, iconUrl: e.icon ? null : g.iconUrl,
      fxAnimate: e.fxAnimate, fxConfetti: e.fxConfetti, fxSize: Number(e.fxSize), fxDuration: Number(e.fxDuration) });
  });
  cancel.addEventListener('click', () => closeEditor());
  save.addEventListener('click', async () => {
    const e = edited();
    const problem = giftProblem({ name: g.name, cost: e.cost, emoji: e.emoji, hasIcon: !!e.icon || !!g.iconUrl, iconSize: e.icon?.size || 0 });
    if (problem) { status(line, problem, false); return; }
    if (e.icon) { const bad = await checkImage(e.icon, ICON_MAX, ICON_TEXTS); if (bad) { status(line, bad, false); return; } }
    const changes = giftChanges(g, e);
    if (!Object.keys(changes).length) { closeEditor(); return; }
    save.disabled = true;
    status(line, 'Saving…');
    const form = new FormData();
    for (const [k, v] of Object.entries(changes)) { if (v instanceof Blob) form.append(k, v, v.name || 'icon'); else form.append(k, v); }
    const r = await send(`/api/admin/gifts/${pathPart(g.id)}`, { method: 'PUT', form });
    if (!r.ok) { save.disabled = false; status(line, r.network ? 'Save failed' : failure(r, 'Save failed'), false); return; }
    closeEditor();
    await loadGifts();
    renderGiftManager();
  });
  const actions = el('div', 'modal-actions');
  actions.append(preview, cancel, save);
  box.append(field('Cost (QV)', cost), field('Emoji', emoji), field('Icon image', icon), iconName, field('In room', animate),
    field('Confetti', confettiLabel), field('Size', size), field('Duration', duration), stage, actions, line);
  row.after(box);
  return box;
}

function closeEditor() {
  document.querySelector('#gift-mgr-list .gift-editor')?.remove();
  editorFor = null;
}

function applySearch() {
  const q = (byId('gift-mgr-search')?.value || '').trim().toLowerCase();
  let any = false;
  for (const row of document.querySelectorAll('#gift-mgr-list .gift-mgr-row')) {
    const g = gifts.find((x) => String(x.id) === row.dataset.id);
    const match = !!g && giftMatches(g, q);
    any = any || match;
    row.hidden = !match;
    if (!match && editorFor === row.dataset.id) closeEditor();
  }
  const box = byId('gift-mgr-list');
  box?.querySelector('.gift-no-match')?.remove();
  if (gifts.length && !any) box?.append(el('div', 'modal-empty gift-no-match', `No gifts match “${q}”`));
}

export async function renderGiftManager() {
  const box = byId('gift-mgr-list');
  if (!box) return;
  const r = await send('/api/gifts?all=1');
  gifts = Array.isArray(r.body.gifts) ? r.body.gifts.filter((g) => g && g.id !== undefined && g.id !== null) : [];
  const count = byId('gift-mgr-count');
  if (count) count.textContent = giftCountLine(gifts);
  editorFor = null;
  box.replaceChildren();
  if (!gifts.length) { box.append(el('div', 'modal-empty', 'No gifts yet')); return; }
  for (const g of gifts) {
    const row = el('div', 'gift-mgr-row');
    row.dataset.id = String(g.id);
    const name = el('input', 'modal-input gift-mgr-name');
    name.value = String(g.name ?? '');
    name.maxLength = 40;
    name.addEventListener('change', async () => {
      const v = name.value.trim();
      if (!v) return;
      const form = new FormData();
      form.append('name', v);
      const res = await send(`/api/admin/gifts/${pathPart(g.id)}`, { method: 'PUT', form });
      if (!res.ok) status(byId('gift-add-status'), failure(res), false);
      await loadGifts();
    });
    const badges = el('span', 'gift-mgr-badges');
    for (const b of giftBadges(g)) badges.append(el('span', 'gift-badge', b));
    const edit = button('gift-edit-btn', '✏️', { label: 'Edit' });
    edit.addEventListener('click', () => {
      const same = editorFor === String(g.id);
      closeEditor();
      if (!same) { editor(g, row); editorFor = String(g.id); }
    });
    const on = el('input', 'gift-mgr-enabled');
    on.type = 'checkbox';
    on.checked = g.enabled !== false;
    on.title = on.checked ? 'Enabled' : 'Disabled';
    on.addEventListener('change', async () => {
      const form = new FormData();
      form.append('enabled', String(on.checked));
      const res = await send(`/api/admin/gifts/${pathPart(g.id)}`, { method: 'PUT', form });
      if (!res.ok) status(byId('gift-add-status'), failure(res), false);
      await loadGifts();
      renderGiftManager();
    });
    const del = button('gift-del-btn', '🗑', { label: g.isSystem ? "Built-in gifts can't be deleted" : 'Delete' });
    del.disabled = !!g.isSystem;
    del.addEventListener('click', async () => {
      if (!(await plainConfirm(`Delete "${g.name}"?`))) return;
      del.disabled = true;
      const res = await send(`/api/admin/gifts/${pathPart(g.id)}`, { method: 'DELETE' });
      if (!res.ok) { del.disabled = false; status(byId('gift-add-status'), failure(res), false); return; }
      await loadGifts();
      renderGiftManager();
    });
    row.append(giftArt(g), name, badges, edit, on, del);
    box.append(row);
  }
  applySearch();
}

async function addGift() {
  const line = byId('gift-add-status');
  const file = byId('gift-file-input')?.files?.[0] || null;
  const fields = { name: byId('gift-name-input').value.trim(), cost: byId('gift-cost-input').value, emoji: byId('gift-emoji-input').value.trim() };
  const problem = giftProblem({ ...fields, hasIcon: !!file, iconSize: file?.size || 0 });
  if (problem) { status(line, problem, false); return; }
  if (file) { const bad = await checkImage(file, ICON_MAX, ICON_TEXTS); if (bad) { status(line, bad, false); return; } }
  const btn = byId('gift-add-btn');
  btn.disabled = true;
  status(line, 'Uploading…');
  const form = new FormData();
  form.append('name', fields.name.slice(0, 40));
  form.append('cost', String(Number(fields.cost)));
  if (fields.emoji) form.append('emoji', fields.emoji.slice(0, 16));
  if (file) form.append('icon', file, file.name);
  const r = await send('/api/admin/gifts', { method: 'POST', form });
  btn.disabled = false;
  if (!r.ok) { status(line, r.network ? 'Upload failed (0)' : failure(r, `Upload failed (${r.status})`), false); return; }
  for (const id of ['gift-name-input', 'gift-cost-input', 'gift-emoji-input', 'gift-file-input']) byId(id).value = '';
  byId('gift-file-name').textContent = 'Upload icon (optional)';
  status(line, 'Gift added', true);
  await loadGifts();
  renderGiftManager();
}

function openGiftManager() {
  if (!isStaff(clientState.me)) return;
  show(modal(), 'flex');
  renderGiftManager();
}

export function startGiftManager() {
  const card = modal()?.querySelector('.modal-card');
  if (card && !card.querySelector('.gift-mgr-intro')) {
    card.querySelector('.modal-title')?.after(el('p', 'modal-text gift-mgr-intro',
      'Manage the gift catalog for the 🎁 button on the room mic-owner row — changes reach everyone instantly.'));
    byId('gift-add-status')?.after(el('p', 'settings-hint', 'New gifts start animated, with confetti, at 100% size for 5 seconds — use ✏️ on a row to change price, icon, animation, confetti, size or duration.'));
  }
  const set = (id, props) => { const e = byId(id); if (e) Object.assign(e, props); };
  set('gift-name-input', { placeholder: 'Gift name (e.g. Rocket)', maxLength: 40 });
  set('gift-emoji-input', { maxLength: 16 });
  set('gift-cost-input', { min: '1', max: '100000', step: '1' });
  set('gift-file-input', { accept: 'image/jpeg,image/png,image/gif,image/webp' });
  set('gift-file-name', { textContent: 'Upload icon (optional)' });
  set('gift-add-btn', { textContent: 'Add gift' });
  byId('gift-file-input')?.addEventListener('change', (e) => { byId('gift-file-name').textContent = e.target.files?.[0]?.name || 'Upload icon (optional)'; });
  byId('gift-add-btn')?.addEventListener('click', addGift);
  byId('gift-mgr-search')?.addEventListener('input', applySearch);
  byId('open-gift-manager-btn')?.addEventListener('click', openGiftManager);
  byId('close-gift-modal-btn')?.addEventListener('click', () => hide(modal()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) hide(modal()); });
  globalThis.renderGiftManager = renderGiftManager;
}

export const giftManagerShown = () => isShown(modal());
