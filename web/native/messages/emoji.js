// The custom-emoji table with its categories and favourites, the recently used list, the picker's
// tabs and search, and the loaders.
import { api, readJson, token } from '../net/api.js';
import { searchEmoji } from '../state/emoji-keywords.js';
import { local } from '../state/storage.js';
import { escapeHtml } from '../util/escape.js';
import { EMOJI_SIZES, safeUrl } from './sanitise.js';

export const BUILT_IN_CATEGORIES = Object.freeze([
  { key: 'Yahoo', name: 'Yahoo', icon: '=))', sort_order: 0, is_system: true },
  { key: 'cuties', name: 'Cuties', icon: ':biggrin:', sort_order: 1, is_system: true },
  { key: 'whities', name: 'Whities', icon: ':jump:', sort_order: 2, is_system: true },
  { key: 'Others', name: 'Others', icon: ':bilis:', sort_order: 3, is_system: true },
].map((c) => Object.freeze(c)));

const RECENT_KEY = 'zomel_global_recent_emojis';
const RECENT_MAX = 10;

const data = { emojis: [], categories: [], favourites: [] };
const redrawHooks = [];

// The emoji and category managers redraw through these: what is 'list' or 'categories'.
export function onEmojiRedraw(fn) {
  redrawHooks.push(fn);
}

export function redrawEmojiManagers(what) {
  for (const fn of redrawHooks) {
    try { fn(what); } catch (e) { console.error(e); }
  }
}

export const customEmojiList = () => data.emojis;
export const emojiCategories = () => (data.categories.length ? data.categories : BUILT_IN_CATEGORIES);
export const favouriteNames = () => data.favourites;

const isColonForm = (code) => code.length > 2 && code.startsWith(':') && code.endsWith(':');
export const emojiSize = (e) => (EMOJI_SIZES.includes(e?.size) ? e.size : 'm');
// What a picker inserts for a custom emoji.
export const emojiInsertText = (e) => e.code || `:${e.name}:`;

function normaliseEmoji(e) {
  if (!e || typeof e !== 'object' || typeof e.name !== 'string' || !e.name) return null;
  return { ...e, code: typeof e.code === 'string' ? e.code : '', url: typeof e.url === 'string' ? e.url : '',
    category: typeof e.category === 'string' ? e.category : '' };
}

export function setCustomEmoji(list) {
  data.emojis = Array.isArray(list) ? list.map(normaliseEmoji).filter(Boolean) : [];
}

export function setEmojiCategories(list) {
  data.categories = Array.isArray(list)
    ? list.filter((c) => c && typeof c === 'object' && typeof c.key === 'string' && c.key) : [];
}

export function setFavourites(names) {
  data.favourites = Array.isArray(names) ? names.filter((n) => typeof n === 'string') : [];
}

export function lookupCustomEmoji(text) {
  const t = String(text ?? '');
  if (!data.emojis.length || !t) return null;
  const lower = t.toLowerCase();
  if (isColonForm(t)) {
    const name = lower.slice(1, -1);
    return data.emojis.find((e) => e.code === t || e.name.toLowerCase() === name) || null;
  }
  return data.emojis.find((e) => e.code === t)
    || data.emojis.find((e) => e.code === `=${t}=` || e.name.toLowerCase() === lower) || null;
}

// The image markup of a custom emoji, or null when its address is not one a message may load.
export function emojiImageHtml(e, alt, title) {
  const src = safeUrl(e.url);
  if (!src) return null;
  return `<img class="custom-emoji size-${emojiSize(e)}" src="${escapeHtml(src)}" alt="${escapeHtml(alt)}" title="${escapeHtml(title)}">`;
}

// Answers the JSON object of a good answer, or null (no token, network failure, not ok).
async function fetchJson(path, options = {}) {
  if (!token()) return null;
  try {
    const res = await api(path, { auth: true, ...options });
    return res.ok ? await readJson(res) : null;
  } catch {
    return null;
  }
}

export async function loadEmojiCategories() {
  const body = await fetchJson('/api/emoji-categories');
  if (body && Array.isArray(body.categories)) setEmojiCategories(body.categories);
}

export async function loadFavourites() {
  const body = await fetchJson('/api/emoji-picks');
  if (body && Array.isArray(body.names)) setFavourites(body.names);
}

async function loadEmojiTable() {
  const body = await fetchJson('/api/emojis');
  if (!body || !Array.isArray(body.emojis)) return;
  setCustomEmoji(body.emojis);
  redrawEmojiManagers('list');
  redrawEmojiManagers('categories');
}

// Categories and favourites first, then the table.
export async function loadCustomEmoji() {
  if (!token()) return;
  await Promise.allSettled([loadEmojiCategories(), loadFavourites()]);
  await loadEmojiTable();
}

export const picksChanged = () => document.dispatchEvent(new Event('emoji-picks-changed'));

export function toggleFavourite(name) {
  if (!token()) return;
  const list = data.favourites.includes(name) ? data.favourites.filter((n) => n !== name) : [...data.favourites, name];
  data.favourites = list;
  api('/api/emoji-picks', { method: 'PUT', auth: true, json: { names: list } }).catch(() => {});
  picksChanged();
}

export function recentEmojis() {
  try {
    const v = JSON.parse(local.get(RECENT_KEY) || '[]');
    return Array.isArray(v) ? v.filter((x) => typeof x === 'string').slice(0, RECENT_MAX) : [];
  } catch {
    return [];
  }
}

export function addRecentEmoji(item) {
  const list = [item, ...recentEmojis().filter((x) => x !== item)].slice(0, RECENT_MAX);
  local.set(RECENT_KEY, JSON.stringify(list));
  return list;
}

export const clearRecentEmojis = () => local.remove(RECENT_KEY);

// The key of the category whose tab holds the emoji: "" and "others" go to Others, "ym" to Yahoo,
// an unknown key to Others.
function tabKeyOf(e, categories) {
  const k = e.category.toLowerCase();
  const byLower = (...keys) => categories.find((c) => keys.includes(c.key.toLowerCase()))?.key;
  const others = byLower('others');
  if (!k || k === 'others') return others;
  if (k === 'ym') return byLower('ym', 'yahoo') ?? others;
  return categories.find((c) => c.key === e.category)?.key ?? others;
}

// A tab's icon: { emoji } for a custom-emoji icon that resolves, else { text } (one character).
function tabIcon(icon, label) {
  const text = String(icon ?? '');
  if (/^[:=]/.test(text)) {
    const e = lookupCustomEmoji(text);
    if (e) return { emoji: e };
  }
  return { text: [...text][0] || [...label][0] || '' };
}

export function pickerTabs() {
  const tabs = [];
  const favourites = data.favourites.map((n) => data.emojis.find((e) => e.name === n)).filter(Boolean);
  if (favourites.length) tabs.push({ key: '__picks', label: 'Favorites', icon: { text: '★' }, emojis: favourites });
  const categories = emojiCategories();
  for (const c of categories) {
    const emojis = data.emojis.filter((e) => tabKeyOf(e, categories) === c.key);
    if (!emojis.length) continue;
    const label = c.name || c.key;
    tabs.push({ key: c.key, label, icon: tabIcon(c.icon, label), emojis });
  }
  return tabs;
}

// Standard emoji whose keywords contain the query, then custom emoji whose name or code does.
export function searchPicker(query) {
  const q = String(query ?? '').trim().toLowerCase();
  if (!q) return { standard: [], custom: [] };
  return {
    standard: searchEmoji(q),
    custom: data.emojis.filter((e) => e.name.toLowerCase().includes(q) || e.code.toLowerCase().includes(q)),
  };
}

// A changed emoji restyles the images shown for exactly that name.
export function restyleEmojiImages(name, size, code, root = document) {
  const colon = `:${name}:`;
  for (const img of root.querySelectorAll('img.custom-emoji')) {
    const alt = img.getAttribute('alt');
    if (alt !== name && alt !== colon) continue;
    if (EMOJI_SIZES.includes(size)) {
      for (const s of EMOJI_SIZES) img.classList.remove(`size-${s}`);
      img.classList.add(`size-${size}`);
    }
    if (typeof code === 'string') img.title = code || colon;
  }
}
