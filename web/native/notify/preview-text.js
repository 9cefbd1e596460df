// What a minimised window's preview shows of its lines: the plain text of a message (emoji as their
// names, media as words), avatars as a picture address or an initial, and the items built from them.
import { hexColour } from '../util/colour.js';

const SKIP = '.dm-float-grouped-time,.dm-edited-tag,.edited-tag,.reactions-row,.message-time,button,script,style,template';
const BLOCKS = new Set(['DIV', 'P', 'LI', 'BLOCKQUOTE', 'PRE']);
const MAX_TEXT = 180;

function isEmojiImage(img) {
  const cls = typeof img.className === 'string' ? img.className : '';
  const alt = img.getAttribute('alt') || '';
  return /emoji|emote/i.test(cls) || /^:[^:\s]+:$/.test(alt) || (alt.length > 0 && alt.length <= 8 && /[^\x00-\x7f]/.test(alt));
}

function imageWord(img) {
  if (isEmojiImage(img)) return img.getAttribute('alt') || '';
  const src = (img.getAttribute('src') || '').toLowerCase();
  return src.split(/[?#]/)[0].endsWith('.gif') || src.includes('giphy') || src.includes('tenor') ? ' GIF ' : ' 📷 Photo ';
}

function walk(node, out) {
  for (const child of node.childNodes) {
    if (child.nodeType === 3) {
      out.push(child.nodeValue);
      continue;
    }
    if (child.nodeType !== 1 || child.matches(SKIP)) continue;
    const tag = child.tagName;
    if (tag === 'IMG') out.push(imageWord(child));
    else if (tag === 'VIDEO') out.push(' 🎬 Video ');
    else if (tag === 'AUDIO') out.push(' 🎵 Audio ');
    else if (tag === 'BR') out.push(' ');
    else {
      walk(child, out);
      if (BLOCKS.has(tag)) out.push(' ');
    }
  }
}

export function previewText(el) {
  const out = [];
  if (el) walk(el, out);
  const t = out.join('').replace(/\s+/g, ' ').trim();
  if (!t) return 'Attachment';
  return t.length > MAX_TEXT ? `${t.slice(0, MAX_TEXT - 3)}…` : t;
}

// A colour as the style reports it ("rgb(…)" or hex), as "#rrggbb"; anything else gives nothing.
export function colourHex(value) {
  const v = String(value ?? '').trim();
  if (hexColour(v)) return v;
  const m = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(v);
  if (!m) return '';
  return `#${m.slice(1, 4).map((n) => Math.min(255, Number(n)).toString(16).padStart(2, '0')).join('')}`;
}

const PICTURE = /^(?:https?:|data:image\/|asset:|app:)/i;

// An avatar element: its picture when the address is one the page may show, else up to two letters
// of its text on its background colour.
export function avatarOf(el) {
  if (!el) return { letter: '?', bg: '' };
  const img = el.tagName === 'IMG' ? el : el.querySelector('img');
  const src = img?.getAttribute('src') || '';
  if (img && PICTURE.test(src)) return { src: img.src || src };
  const letters = Array.from((el.textContent || '').trim()).slice(0, 2).join('');
  const painted = el.querySelector('[style*="background"]') || el;
  return { letter: letters || '?', bg: colourHex(painted.style?.backgroundColor || painted.style?.background) };
}

export function timeOfLine(el) {
  const d = el.dataset || {};
  for (const v of [d.ts, d.time, d.createdAt]) {
    if (v === undefined || v === '') continue;
    const n = /^\d+$/.test(v) ? Number(v) : new Date(v).getTime();
    if (Number.isFinite(n)) return n;
  }
  return 0;
}

export const lineId = (el) => el.dataset?.msgId ?? el.dataset?.id ?? null;
