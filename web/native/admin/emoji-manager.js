// EmojiManager ("emoji-modal"): the custom emoji with their sizes, codes and categories, the bulk
// upload, and the category manager.
import { hasPermission, isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { plainConfirm, plainPrompt } from '../ui/dialog.js';
import { button, el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { assetUrl } from '../net/api.js';
import { BUILT_IN_CATEGORIES, customEmojiList, emojiCategories, loadCustomEmoji, loadEmojiCategories, lookupCustomEmoji,
  onEmojiRedraw } from '../messages/emoji.js';
import { EMOJI_SIZES } from '../messages/sanitise.js';
import { imageKind, headOf } from './file-checks.js';
import { allSkippedText, bareCode, checkCode, countLine, moveOrders, pathPart, uploadSummary, uploadingText } from './manager-rules.js';
import { failure, send } from './manager-http.js';

const SIZE_TITLES = { xxs: 'Extra Extra Small', xs: 'Extra Small', s: 'Small', m: 'Medium', l: 'Large', xl: 'Extra Large', xxl: 'Extra Extra Large' };
const modal = () => byId('emoji-modal');
const canManageEmoji = (me = clientState.me) => isStaff(me) || hasPermission(me, 'manage_emojis');
const defaultSize = () => {
  const s = clientState.serverSettings.emoji_size || local.get('zomel_emoji_size') || 'm';
  return EMOJI_SIZES.includes(s) ? s : 'm';
};
const maxKb = () => Number(clientState.serverSettings.max_emoji_kb) || 256;
const emojiPath = (name, rest = '') => `/api/emojis/${pathPart(name)}${rest}`;

async function bulkUpload(files) {
  const limitKb = maxKb();
  const ok = [];
  const skipped = { notImage: 0, oversized: 0, refused: 0 };
  for (const f of files) {
    if (!imageKind(await headOf(f))) skipped.notImage += 1;
    else if (f.size > limitKb * 1024) skipped.oversized += 1;
    else ok.push(f);
  }
  if (!ok.length) { notice(allSkippedText(skipped, limitKb), 'error'); return; }
  notice(uploadingText(ok.length), 'info');
  const form = new FormData();
  for (const f of ok) form.append('emojis', f, f.name);
  const r = await send('/api/upload-emojis', { method: 'POST', form });
  if (r.network) notice('Bulk upload failed', 'error');
  else if (!r.ok && !Array.isArray(r.body.uploaded)) notice(failure(r, `Upload failed (${r.status})`), 'error');
  else {
    skipped.refused = Array.isArray(r.body.errors) ? r.body.errors.length : 0;
    const s = uploadSummary((r.body.uploaded || []).length, skipped, limitKb);
    notice(s.text, s.type);
  }
  await loadCustomEmoji();
}

function drawCount() {
  const c = byId('emoji-mgr-count');
  if (!c) return;
  const line = countLine(customEmojiList().length, emojiCategories().length);
  c.textContent = line;
  (line ? show : hide)(c);
}

function sizeButtons(e, img) {
  const box = el('div', 'emoji-size-buttons');
  const current = EMOJI_SIZES.includes(e.size) ? e.size : defaultSize();
  for (const size of EMOJI_SIZES) {
    const b = el('button', `emoji-size-btn${size === current ? ' active' : ''}`, size.toUpperCase());
    b.type = 'button';
    b.title = SIZE_TITLES[size] || size;
    b.addEventListener('click', async () => {
      img.className = `custom-emoji size-${size}`;
      for (const x of box.children) x.classList.toggle('active', x === b);
      const r = await send(emojiPath(e.name, '/size'), { method: 'PUT', json: { size } });
      if (r.network) notice('Failed to save size: network error', 'error');
      else if (!r.ok) notice(failure(r, 'Failed to save size'), 'error');
      else { notice(`Size set to ${size.toUpperCase()}`, 'success'); loadCustomEmoji(); }
    });
    box.append(b);
  }
  return box;
}

function closeMenus(except) {
  for (const m of document.querySelectorAll('.emoji-cat-menu.open')) if (m !== except) { m.classList.remove('open'); hide(m); }
}

function categoryMenu(e) {
  const wrap = el('div', 'emoji-cat-wrap');
  const btn = button('emoji-cat-btn', '🏷', { label: 'Change category' });
  const menu = el('div', 'emoji-cat-menu');
  menu.setAttribute('role', 'menu');
  hide(menu);
  const cats = emojiCategories().length ? emojiCategories() : BUILT_IN_CATEGORIES;
  const options = cats.map((c) => {
    const o = el('button', `emoji-cat-option${c.key === e.category ? ' active' : ''}`, String(c.name ?? c.key));
    o.type = 'button';
    o.setAttribute('role', 'menuitem');
    o.addEventListener('click', () => choose(c));
    return o;
  });
  const open = (focusFirst) => { closeMenus(menu); menu.classList.add('open'); show(menu); if (focusFirst) options[0]?.focus(); };
  const close = () => { menu.classList.remove('open'); hide(menu); btn.focus(); };
  async function choose(c) {
    close();
    const r = await send(emojiPath(e.name, '/category'), { method: 'PUT', json: { category: c.key } });
    notice(r.ok ? `Category → ${String(c.key).toUpperCase()}` : 'Category update failed', r.ok ? 'success' : 'error');
    loadCustomEmoji();
  }
  btn.addEventListener('click', (ev) => { ev.stopPropagation(); if (menu.classList.contains('open')) close(); else open(false); });
  btn.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); open(false); }
    else if (ev.key === 'Escape') close();
    else if (ev.key === 'ArrowDown') { ev.preventDefault(); open(true); }
  });
  menu.addEventListener('keydown', (ev) => {
    const at = options.indexOf(document.activeElement);
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      options[(at + (ev.key === 'ArrowDown' ? 1 : -1) + options.length) % options.length]?.focus();
    } else if (ev.key === 'Escape') { ev.preventDefault(); close(); } else if ((ev.key === 'Enter' || ev.key === ' ') && at >= 0) {
      ev.preventDefault();
      choose(cats[at]);
    }
  });
  menu.append(...options);
  wrap.append(btn, menu);
  return wrap;
}

export function drawEmojiList() {
  const box = byId('custom-emojis-list');
  if (!box) return;
  drawCount();
  const q = (byId('emoji-search-input')?.value || '').trim().toLowerCase();
  byId('emoji-search-input')?.parentElement?.classList.toggle('has-input', !!q);
  const list = customEmojiList().filter((e) => !q || e.name.toLowerCase().includes(q) || String(e.code || '').toLowerCase().includes(q));
  box.replaceChildren();
  if (!list.length) { box.append(el('div', 'modal-empty', q ? 'No emojis match your search' : 'No custom emojis uploaded')); return; }
  for (const e of list) {
    const row = el('div', 'emoji-mgr-row');
    const img = el('img', `custom-emoji size-${EMOJI_SIZES.includes(e.size) ? e.size : defaultSize()}`);
    const url = assetUrl(e.url);
    if (/^https?:\/\//i.test(url)) img.src = url;
    img.alt = e.code || `:${e.name}:`;
    const edit = button('emoji-code-btn', '✏', { label: 'Edit code' });
    edit.addEventListener('click', async () => {
      const answer = await plainPrompt(`Enter emoji code for :${e.name}: (e.g., smile, :), =D, =->, =8->, =b-), =:bz)`, bareCode(e.code));
      if (answer === null) return;
      const c = checkCode(answer);
      if (c.error) { notice(c.error, 'error'); return; }
      const r = await send(emojiPath(e.name, '/code'), { method: 'PUT', json: { code: c.code } });
      if (!r.ok) { notice('Failed to update code', 'error'); return; }
      notice(c.done, 'success');
      loadCustomEmoji();
    });
    const del = button('emoji-del-btn', '🗑', { label: 'Delete' });
    del.addEventListener('click', async () => {
      del.disabled = true;
      const r = await send(emojiPath(e.name), { method: 'DELETE' });
      if (r.ok) { notice(`Emoji :${e.name}: deleted`, 'success'); loadCustomEmoji(); } else { del.disabled = false; notice('Delete failed', 'error'); }
    });
    row.append(img, el('span', 'emoji-mgr-name', e.code || `:${e.name}:`), el('span', 'emoji-mgr-code', e.code || 'no code'),
      sizeButtons(e, img), edit);
    if (!e.name.startsWith('yahoo_')) row.append(categoryMenu(e));
    row.append(del);
    box.append(row);
  }
}

function categoryIcon(c) {
  const icon = String(c.icon ?? c.icon_code ?? '');
  if ((icon.startsWith(':') || icon.startsWith('=')) && lookupCustomEmoji(icon)) {
    const e = lookupCustomEmoji(icon);
    const img = el('img', 'custom-emoji size-xs');
    const url = assetUrl(e.url);
    if (/^https?:\/\//i.test(url)) { img.src = url; img.alt = icon; return img; }
  }
  return el('span', 'emoji-cat-icon', icon || String(c.name ?? c.key ?? '').charAt(0));
}

async function categoryChanged(r, failText) {
  if (!r.ok) { if (failText) notice(failText, 'error'); return; }
  await loadEmojiCategories();
  drawCategories();
  drawEmojiList();
}

export function drawCategories() {
  const box = byId('emoji-cat-manager');
  const section = byId('emoji-cat-section');
  if (!box) return;
  if (!canManageEmoji()) { box.replaceChildren(); hide(section); return; }
  show(section);
  box.replaceChildren();
  const cats = emojiCategories();
  cats.forEach((c, i) => {
    const row = el('div', 'emoji-cat-row');
    const name = el('input', 'modal-input emoji-cat-name');
    name.value = String(c.name ?? '');
    name.maxLength = 30;
    name.addEventListener('change', async () => {
      const v = name.value.trim();
      if (v) categoryChanged(await send(`/api/emoji-categories/${pathPart(c.key)}`, { method: 'PUT', json: { name: v } }));
    });
    const icon = button('emoji-cat-icon-btn', '🏷', { label: 'Set tab icon' });
    icon.addEventListener('click', async () => {
      const a = await plainPrompt('Tab icon — a custom emoji code (e.g. :biggrin:) or =)) or a plain emoji. Leave blank to clear.', String(c.icon ?? ''));
      if (a === null) return;
      categoryChanged(await send(`/api/emoji-categories/${pathPart(c.key)}`, { method: 'PUT', json: { icon_code: a.trim() } }));
    });
    const move = (dir) => async () => {
      const orders = moveOrders(cats, i, dir);
      const results = await Promise.all(orders.map((o) => send(`/api/emoji-categories/${pathPart(o.id)}`, { method: 'PUT', json: { sort_order: o.sort_order } })));
      categoryChanged({ ok: results.every((r) => r.ok) });
    };
    const up = button('emoji-cat-up', '▲', { label: 'Move up' });
    up.disabled = i === 0;
    up.addEventListener('click', move(-1));
    const down = button('emoji-cat-down', '▼', { label: 'Move down' });
    down.disabled = i === cats.length - 1;
    down.addEventListener('click', move(1));
    row.append(categoryIcon(c), name, icon, up, down);
    if (!c.is_system) {
      const del = button('emoji-cat-del', '🗑', { label: 'Delete category' });
      del.addEventListener('click', async () => {
        if (!(await plainConfirm(`Delete category "${c.key}"? Its emojis move to Others.`))) return;
        categoryChanged(await send(`/api/emoji-categories/${pathPart(c.key)}`, { method: 'DELETE' }), 'Failed to delete category');
      });
      row.append(del);
    }
    box.append(row);
  });
}

async function addCategory() {
  const input = byId('emoji-cat-new-name');
  const name = input.value.trim().slice(0, 30);
  if (!name) return;
  const r = await send('/api/emoji-categories', { method: 'POST', json: { name } });
  if (!r.ok) { notice(failure(r, 'Failed to add category'), 'error'); return; }
  input.value = '';
  await categoryChanged(r);
}

/** @forTests the browser test of the admin rights opens the manager with it */
export function openEmojiManager() {
  if (!canManageEmoji()) return;
  show(modal(), 'flex');
  drawEmojiList();
  drawCategories();
  loadCustomEmoji();
}

export function startEmojiManager() {
  const input = byId('emoji-bulk-input');
  if (input) input.accept = 'image/png,image/gif,image/webp,image/jpeg';
  input?.addEventListener('change', async () => { const files = [...(input.files || [])]; input.value = ''; if (files.length) await bulkUpload(files); });
  const search = byId('emoji-search-input');
  if (search) search.placeholder = 'Search emojis...';
  search?.addEventListener('input', drawEmojiList);
  search?.parentElement?.querySelector('.emoji-search-clear')?.addEventListener('click', () => {
    search.value = '';
    drawEmojiList();
    search.focus();
  });
  const newName = byId('emoji-cat-new-name');
  if (newName) { newName.placeholder = 'New category name'; newName.maxLength = 30; }
  const add = byId('emoji-cat-add-btn');
  if (add) add.textContent = '➕ Add category';
  add?.addEventListener('click', addCategory);
  byId('open-emoji-manager-btn')?.addEventListener('click', openEmojiManager);
  byId('close-emoji-modal-btn')?.addEventListener('click', () => hide(modal()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) hide(modal()); });
  document.addEventListener('click', (e) => { if (!e.target.closest?.('.emoji-cat-wrap')) closeMenus(null); });
  onEmojiRedraw((what) => {
    if (modal()?.style.display === 'none') return;
    if (what === 'categories') drawCategories(); else drawEmojiList();
  });
}
