// The font manager ("font-modal", "Chat Fonts"): upload, rename, reorder, switch on and off and
// delete the chat fonts of the formatting menu; `renderFontManager` redraws it.
import { seams } from '../core/seams.js';
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { plainConfirm } from '../ui/dialog.js';
import { button, el, option } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { fontFamily } from '../messages/chat-fonts.js';
import { checkFont } from './file-checks.js';
import { FONT_MAX, fontLabelFromFile, moveOrders, pathPart } from './manager-rules.js';
import { failure, send } from './manager-http.js';

const modal = () => byId('font-modal');
let fonts = [];

function status(text, ok) {
  const s = byId('font-add-status');
  if (!s) return;
  s.textContent = text;
  s.style.color = ok === undefined ? '' : ok ? '#43b581' : '#e5534b';
}

async function change(path, init) {
  const r = await send(path, init);
  if (!r.ok) notice(failure(r, 'Failed'), 'error');
  await Promise.resolve(seams.loadChatFonts());
  await renderFontManager();
  return r.ok;
}

export async function renderFontManager() {
  const box = byId('font-mgr-list');
  if (!box) return;
  const r = await send('/api/fonts?all=1');
  fonts = Array.isArray(r.body.fonts) ? r.body.fonts.filter((f) => f && typeof f.key === 'string') : [];
  fonts.sort((a, b) => (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0));
  box.replaceChildren();
  if (!fonts.length) { box.append(el('div', 'modal-empty', 'No fonts yet')); return; }
  fonts.forEach((f, i) => {
    const row = el('div', 'font-mgr-row');
    const preview = el('span', 'font-mgr-preview', 'Aa');
    const family = fontFamily(f.key);
    if (family) preview.style.fontFamily = family;
    const label = el('input', 'modal-input font-mgr-label');
    label.value = String(f.label ?? '');
    label.maxLength = 40;
    label.addEventListener('change', () => { const v = label.value.trim(); if (v) change(`/api/fonts/${pathPart(f.key)}`, { method: 'PUT', json: { label: v } }); });
    const meta = el('span', 'font-mgr-meta', `${f.is_system ? 'built-in' : 'uploaded'} · ${String(f.format ?? '').toUpperCase()}`);
    const move = (dir) => async () => {
      const orders = moveOrders(fonts, i, dir);
      const results = await Promise.all(orders.map((o) => send(`/api/fonts/${pathPart(o.id)}`, { method: 'PUT', json: { sort_order: o.sort_order } })));
      const bad = results.find((x) => !x.ok);
      if (bad) notice(failure(bad, 'Failed'), 'error');
      await Promise.resolve(seams.loadChatFonts());
      renderFontManager();
    };
    const up = button('font-up', '↑', { label: 'Move up' });
    up.disabled = i === 0;
    up.addEventListener('click', move(-1));
    const down = button('font-down', '↓', { label: 'Move down' });
    down.disabled = i === fonts.length - 1;
    down.addEventListener('click', move(1));
    const on = el('input', 'font-mgr-enabled');
    on.type = 'checkbox';
    on.checked = f.enabled !== false;
    on.addEventListener('change', () => change(`/api/fonts/${pathPart(f.key)}`, { method: 'PUT', json: { enabled: on.checked } }));
    const del = button('font-del', '🗑', { label: f.is_system ? "Built-in fonts can't be deleted" : 'Delete' });
    del.disabled = !!f.is_system;
    del.addEventListener('click', async () => {
      if (!(await plainConfirm(`Delete "${f.label}"? Messages already using it fall back to the default font.`))) return;
      del.disabled = true;
      change(`/api/fonts/${pathPart(f.key)}`, { method: 'DELETE' });
    });
    row.append(preview, label, meta, up, down, on, del);
    box.append(row);
  });
}

async function addFont() {
  const input = byId('font-file-input');
  const file = input?.files?.[0];
  const bad = await checkFont(file, FONT_MAX);
  if (bad) { status(bad, false); return; }
  const btn = byId('font-add-btn');
  btn.disabled = true;
  status('Uploading…');
  const form = new FormData();
  form.append('font', file, file.name);
  form.append('label', (byId('font-label-input').value || '').trim().slice(0, 40));
  form.append('fallback', byId('font-fallback-input').value || 'cursive');
  const r = await send('/api/upload-font', { method: 'POST', form });
  btn.disabled = false;
  if (!r.ok) { status(r.network ? 'Upload failed (0)' : failure(r, `Upload failed (${r.status})`), false); return; }
  input.value = '';
  byId('font-file-name').textContent = 'No file chosen';
  byId('font-label-input').value = '';
  byId('font-fallback-input').value = 'cursive';
  status('Font added', true);
  await Promise.resolve(seams.loadChatFonts());
  renderFontManager();
}

function openFontManager() {
  if (!isStaff(clientState.me)) return;
  show(modal(), 'flex');
  status('');
  renderFontManager();
}

// The page's free-text fallback becomes the choice of four families.
function fallbackSelect() {
  const old = byId('font-fallback-input');
  if (!old || old.tagName === 'SELECT') return;
  const s = document.createElement('select');
  s.id = old.id;
  s.className = old.className;
  for (const f of ['cursive', 'sans-serif', 'serif', 'monospace']) s.append(option(f, f));
  old.replaceWith(s);
}

export function startFontManager() {
  fallbackSelect();
  const label = byId('font-label-input');
  if (label) { label.placeholder = 'Display name (e.g. Pacifico)'; label.maxLength = 40; }
  const add = byId('font-add-btn');
  if (add) add.textContent = 'Add font';
  const name = byId('font-file-name');
  if (name) name.textContent = 'Choose a font file';
  byId('font-file-input')?.addEventListener('change', (e) => {
    const f = e.target.files?.[0];
    if (name) name.textContent = f ? f.name : 'Choose a font file';
    if (f && label && !label.value.trim()) label.value = fontLabelFromFile(f.name);
  });
  add?.addEventListener('click', addFont);
  byId('open-font-manager-btn')?.addEventListener('click', openFontManager);
  byId('close-font-modal-btn')?.addEventListener('click', () => hide(modal()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) hide(modal()); });
  globalThis.renderFontManager = renderFontManager;
}

export const fontManagerShown = () => isShown(modal());
