// The direct-message emoji picker: tabs shared across pickers, search, recently used, and the stars.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { favouriteNames, setCustomEmoji, setEmojiCategories, setFavourites } from '../../web/native/messages/emoji.js';
import { buildEmojiPicker, ROOM_PICKER } from '../../web/native/messages/emoji-picker.js';

beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  ServerPicker.base = 'https://chat.example';
  setEmojiCategories([]);
  setFavourites([]);
  setCustomEmoji([
    { name: 'biggrin', code: ':biggrin:', url: '/uploads/b.png', category: 'cuties' },
    { name: 'laughing', code: '=))', url: '/uploads/l.png', category: 'ym', size: 'l' },
    { name: 'plain', url: '/uploads/p.png' },
  ]);
});
afterEach(() => mock.restoreAll());

function picker(texts) {
  const chosen = [];
  const root = buildEmojiPicker({ onChoose: (t) => chosen.push(t), ...(texts ? { texts } : {}) });
  document.body.appendChild(root);
  const q = (s) => root.querySelector(s);
  const all = (s) => [...root.querySelectorAll(s)];
  return {
    root, chosen, q,
    tabs: () => all('.emoji-picker-tab').map((b) => [b.dataset.key, b.classList.contains('active')]),
    grid: () => all('.emoji-picker-grid > *').map((c) => c.querySelector('img')?.alt ?? c.textContent),
    recent: () => all('.emoji-picker-recent-row .emoji-picker-cell').map((c) => c.querySelector('img')?.alt ?? c.textContent),
    search(text) { q('.emoji-picker-search').value = text; q('.emoji-picker-search').dispatchEvent(new window.Event('input')); },
  };
}

test('tabs in order, the active one shared by every picker and falling back when it is gone', () => {
  const a = picker();
  assert.deepEqual(a.tabs(), [['Yahoo', true], ['cuties', false], ['Others', false]]);
  assert.deepEqual(a.grid(), ['laughing']);
  a.q('[data-key="Others"]').click();
  assert.deepEqual(a.grid(), ['plain']);
  const b = picker();
  assert.deepEqual(b.tabs().find(([, on]) => on), ['Others', true], 'a new picker opens on the shared tab');
  setFavourites(['biggrin']);
  setCustomEmoji([{ name: 'biggrin', code: ':biggrin:', url: '/uploads/b.png', category: 'cuties' }]);
  const c = picker();
  assert.deepEqual(c.tabs(), [['__picks', true], ['cuties', false]], 'Others is gone: Favorites');
  assert.equal(c.q('.emoji-picker-search').placeholder, 'Search emoji…');
  assert.equal(c.q('.emoji-picker-search').maxLength, 30);
});

test('choosing inserts the code or the colon form and records it; the row shows five and clears', () => {
  const p = picker();
  assert.equal(p.q('.emoji-picker-recent-clear').style.display, 'none');
  p.q('.emoji-picker-grid img[alt="laughing"]').click();
  p.q('[data-key="Others"]').click();
  p.q('.emoji-picker-grid .emoji-picker-cell').click();
  p.search('grinning');
  p.q('.emoji-picker-grid .emoji-picker-cell').click();
  assert.deepEqual(p.chosen, ['=))', ':plain:', '😀']);
  assert.deepEqual(p.recent(), ['😀', 'plain', 'laughing']);
  const clear = p.q('.emoji-picker-recent-clear');
  assert.equal(clear.title, 'Clear recently used emojis');
  clear.click();
  assert.deepEqual(p.recent(), []);
  assert.equal(localStorage.getItem('zomel_global_recent_emojis'), null);
  localStorage.setItem('zomel_global_recent_emojis', JSON.stringify(['1', '2', '3', '4', '5', '6', '7']));
  assert.deepEqual(picker().recent(), ['1', '2', '3', '4', '5']);
});

test('search lists standard then custom emoji, or "No results"', () => {
  const p = picker();
  p.q('[data-key="Yahoo"]').click();
  p.search('LAUGH');
  const grid = p.grid();
  assert.ok(grid.indexOf('😂') >= 0 && grid.indexOf('😂') < grid.indexOf('laughing'));
  p.search('zzzznothing');
  assert.deepEqual(p.grid(), ['No results']);
  p.search('');
  assert.deepEqual(p.grid(), ['laughing']);
});

test('a star toggles the favourite without choosing the emoji', () => {
  sessionStorage.setItem('zomel_token', 't');
  const puts = [];
  mock.method(globalThis, 'fetch', async (url, init) => { puts.push(JSON.parse(init.body).names); return new Response('{}'); });
  const p = picker();
  const s = p.q('.emoji-fav-star');
  assert.deepEqual([s.textContent, s.title, s.className], ['☆', 'Toggle Favorites tab', 'emoji-fav-star']);
  s.click();
  assert.deepEqual([s.textContent, s.className], ['★', 'emoji-fav-star is-fav']);
  assert.deepEqual(p.chosen, []);
  assert.deepEqual(favouriteNames(), ['laughing']);
  const again = picker();
  assert.deepEqual(again.tabs()[0], ['__picks', false], 'Favorites shows once a favourite exists');
  again.q('[data-key="__picks"]').click();
  again.q('.emoji-fav-star').click();
  again.q('[data-key="__picks"]').click();
  assert.deepEqual(favouriteNames(), []);
  assert.deepEqual(again.grid(), ['Tap ☆ on any emoji to add it to your Favorites tab']);
  assert.deepEqual(puts, [['laughing'], []]);
});

test('the room\'s picker: its own texts, no Recent row while empty, Cuties first, the favourites hint with its star', () => {
  const p = picker(ROOM_PICKER);
  assert.equal(p.q('.emoji-picker-search').placeholder, 'Search emojis…');
  assert.equal(p.q('.emoji-picker-recent .emoji-picker-label').textContent, 'Recent');
  assert.equal(p.q('.emoji-picker-recent-clear').title, 'Clear recently used');
  assert.equal(p.q('.emoji-picker-recent').style.display, 'none', 'nothing used yet: no row at all');
  assert.deepEqual(p.tabs().find(([, on]) => on), ['cuties', true], 'Cuties before the first tab');
  p.q('.emoji-picker-grid .emoji-picker-cell').click();
  assert.deepEqual(p.chosen, [':biggrin:']);
  assert.equal(p.q('.emoji-picker-recent').style.display, '', 'the row shows once something was used');
  p.q('.emoji-picker-recent-clear').click();
  assert.equal(p.q('.emoji-picker-recent').style.display, 'none');
  // The direct-message picker keeps its tab apart and shows its empty row.
  const dm = picker();
  assert.deepEqual(dm.tabs().find(([, on]) => on), ['Yahoo', true]);
  assert.equal(dm.q('.emoji-picker-recent').style.display, '');
  // Favorites emptied while it is the tab: the hint, with the star as its own element.
  sessionStorage.setItem('zomel_token', 't');
  mock.method(globalThis, 'fetch', async () => new Response('{}'));
  setFavourites(['biggrin']);
  const fav = picker(ROOM_PICKER);
  assert.deepEqual(fav.tabs()[0], ['__picks', false], 'Favorites first once it exists; the shown tab stays');
  fav.q('[data-key="__picks"]').click();
  fav.q('.emoji-picker-grid .emoji-fav-star').click();
  fav.q('[data-key="__picks"]').click();
  assert.deepEqual(fav.grid(), ['Tap☆on any emoji to add it to your Favorites tab']);
  assert.equal(fav.q('.emoji-picker-grid .emoji-picker-star').textContent, '☆');
});

test('a custom emoji whose address is not safe is a text cell, never an image', () => {
  setCustomEmoji([
    { name: 'evil', code: ':evil:', url: 'javascript:alert(1)', category: 'cuties' },
    { name: 'fine', code: ':fine:', url: '/uploads/f.png', category: 'cuties' },
  ]);
  const p = picker(ROOM_PICKER);
  p.q('[data-key="cuties"]').click();
  const cells = [...p.root.querySelectorAll('.emoji-picker-grid .emoji-picker-cell')];
  assert.deepEqual(cells.map((c) => [c.textContent, c.querySelector('img')?.getAttribute('src') ?? null]),
    [[':evil:', null], ['☆', 'https://chat.example/uploads/f.png']]);
  assert.equal(p.root.querySelectorAll('img[src^="javascript"]').length, 0);
  cells[0].click();
  assert.deepEqual(p.chosen, [':evil:'], 'it still inserts its code');
});
