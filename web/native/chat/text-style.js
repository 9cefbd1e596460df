// Chat text style shared by the editor and the renderer: palettes by theme, the font faces and their
// loader, the recent custom colours and the user colour. The editor's default format is
// chat/room-defaults.js; the role's text effect is identity/identity.js.
import { safeUrl } from '../messages/sanitise.js';
import { api, readJson, token } from '../net/api.js';
import { local } from '../state/storage.js';
import { hex6Colour } from '../util/colour.js';
import { chatFonts, setChatFonts } from '../messages/chat-fonts.js';

const DARK_PALETTE = Object.freeze([
  ['White', '#ffffff'], ['Light Grey', '#e2e4f0'], ['Soft Red', '#f8b4b4'], ['Sky Blue', '#b4d4f8'],
  ['Mint Green', '#b4f8c8'], ['Pale Gold', '#f8e4b4'], ['Lavender', '#d4b4f8'], ['Rose', '#f8d4f4'],
  ['Cornflower', '#82aaff'],
].map(([label, value]) => Object.freeze({ label, value })));

const LIGHT_PALETTE = Object.freeze([
  ['Near Black', '#111111'], ['Warm Brown', '#2c2418'], ['Dark Red', '#7b0000'], ['Navy Blue', '#003366'],
  ['Forest Green', '#005522'], ['Dark Gold', '#5a3e00'], ['Deep Purple', '#3d006e'], ['Dark Magenta', '#5a0050'],
  ['Deep Blue', '#1a3a5c'],
].map(([label, value]) => Object.freeze({ label, value })));

const LIGHT_THEMES = Object.freeze(['daylight', 'cloudy', 'win95', 'scripture', 'chapel', 'gospel']);

const currentTheme = () => (typeof document === 'undefined' ? 'zomel'
  : document.documentElement.getAttribute('data-theme') || 'zomel');

export const palette = (theme = currentTheme()) => (LIGHT_THEMES.includes(theme) ? LIGHT_PALETTE : DARK_PALETTE);

// "Default" for none, the palette's label for one of its values, else the value in capitals.
export function colourLabel(value, theme = currentTheme()) {
  if (!value) return 'Default';
  const v = String(value).toLowerCase();
  const hit = palette(theme).find((p) => p.value === v);
  return hit ? hit.label : String(value).toUpperCase();
}

export const fontChoices = () => [{ key: null, label: 'Default' },
  ...chatFonts().filter((f) => typeof f.key === 'string' && f.key).map((f) => ({ key: f.key, label: String(f.label || f.family || f.key) }))];

// The font file formats a face may name.
const FORMATS = new Set(['truetype', 'opentype', 'woff', 'woff2', 'embedded-opentype', 'svg', 'collection']);
const FACES_ID = 'rt-chat-font-faces';

const familyName = (f) => String(f.family || f.label || f.key || '').replace(/['"\\\u0000-\u001f\u007f]/g, '').trim();

// A CSS string of any text: the quote, the backslash and line ends are escaped, so the text cannot
// end the string or the rule it stands in.
const cssString = (text) => `"${String(text).replace(/[\\"\u0000-\u001f\u007f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}"`;

// Server data names the file: an http(s) address, or a plain path on the server. Another scheme
// gives no face at all.
function faceSource(src) {
  const v = String(src ?? '').trim();
  if (!v || (/^[a-z][a-z0-9+.-]*:/i.test(v) && !/^https?:\/\//i.test(v))) return null;
  return safeUrl(/^https?:\/\//i.test(v) || v.startsWith('/') ? v : `/${v}`);
}

// One @font-face rule, or '' when the font's data cannot make a safe one.
export function fontFaceRule(font) {
  if (!font || typeof font !== 'object' || !font.src_url) return '';
  const family = familyName(font);
  const src = faceSource(font.src_url);
  if (!family || !src) return '';
  let format = '';
  if (font.format !== undefined && font.format !== null && font.format !== '') {
    const f = String(font.format).toLowerCase();
    if (!FORMATS.has(f)) return '';
    format = ` format("${f}")`;
  }
  return `@font-face{font-family:${cssString(family)};src:url(${cssString(src)})${format};` +
    'font-weight:400;font-style:normal;font-display:swap}';
}

export function writeFontFaces() {
  if (typeof document === 'undefined') return;
  let el = document.getElementById(FACES_ID);
  if (!el) {
    el = document.createElement('style');
    el.id = FACES_ID;
    (document.head || document.documentElement).appendChild(el);
  }
  el.textContent = chatFonts().map(fontFaceRule).filter(Boolean).join('\n');
}

// GET /api/fonts: a non-empty list replaces the fonts; in every case the faces are rewritten and
// the page hears "chat-fonts-changed".
export async function loadChatFonts() {
  try {
    const res = await api('/api/fonts', { auth: !!token() });
    if (res.ok) {
      const body = await readJson(res);
      if (Array.isArray(body.fonts) && body.fonts.length) setChatFonts(body.fonts);
    }
  } catch { /* the fonts in use stay */ }
  setChatFonts();
  writeFontFaces();
  if (typeof document !== 'undefined') document.dispatchEvent(new Event('chat-fonts-changed'));
}

const CUSTOM_KEY = 'zomel_fmt_custom_colors';
const CUSTOM_MAX = 5;

export function customColours() {
  try {
    const v = JSON.parse(local.get(CUSTOM_KEY) || '[]');
    return Array.isArray(v) ? v.filter((c) => hex6Colour(c)).slice(0, CUSTOM_MAX) : [];
  } catch {
    return [];
  }
}

export function addCustomColour(value) {
  const list = customColours();
  if (!hex6Colour(value)) return list;
  const v = String(value).toLowerCase();
  const next = [v, ...list.filter((c) => c.toLowerCase() !== v)].slice(0, CUSTOM_MAX);
  local.set(CUSTOM_KEY, JSON.stringify(next));
  return next;
}

export function removeCustomColour(value) {
  const v = String(value ?? '').toLowerCase();
  const next = customColours().filter((c) => c.toLowerCase() !== v);
  local.set(CUSTOM_KEY, JSON.stringify(next));
  return next;
}
