// Chat markup and the editor's content: the format of a piece of text, serialising the editor into
// bracket tags, and stored markup turned back into editor nodes (built through the DOM, never from
// joined markup).
import { CHAT_TEXT_SIZES } from '../messages/sanitise.js';
import { hexRgba } from '../util/colour.js';
import { chatFonts, fontFamily } from '../messages/chat-fonts.js';
import { checkColour } from '../messages/colour.js';

export const ZWSP = '\u200B';
export const SIZE_PX = Object.freeze({ m: CHAT_TEXT_SIZES.m, l: CHAT_TEXT_SIZES.l });
const NORMAL_PX = CHAT_TEXT_SIZES.s;

export const emptyFormat = () => ({ size: null, color: null, font: null, bold: false, italic: false, underline: false });

export const sameFormat = (a, b) => a.size === b.size && a.color === b.color && a.font === b.font
  && a.bold === b.bold && a.italic === b.italic && a.underline === b.underline;

export const hasAnyFormat = (f) => !!(f && (f.size || f.color || f.font || f.bold || f.italic || f.underline));

const hex2 = (n) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0');

// A colour as the editor writes it: #rrggbb for hex and rgb(a) values, any other value that passes
// the chat colour rule as that rule gives it, else null.
function editorColour(value) {
  const v = String(value ?? '').trim();
  if (!v || /^(?:inherit|initial|unset|revert|currentcolor)$/i.test(v)) return null;
  const rgb = /^rgba?\(\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(v);
  if (rgb) return `#${hex2(+rgb[1])}${hex2(+rgb[2])}${hex2(+rgb[3])}`;
  // The editor writes #rrggbb; a colour with alpha stays as the chat colour rule gives it.
  const hex = v.length === 4 || v.length === 7 ? hexRgba(v) : null;
  if (hex) return `#${hex2(hex[0])}${hex2(hex[1])}${hex2(hex[2])}`;
  return checkColour(v);
}

const firstFamily = (list) => String(list ?? '').split(',')[0].trim().replace(/^['"]|['"]$/g, '').trim().toLowerCase();

// The chat font whose family is the first family of a font-family value, by key; null for none.
function fontKeyOfFamily(list) {
  const first = firstFamily(list);
  if (!first) return null;
  const hit = chatFonts().find((f) => typeof f.key === 'string' && f.key
    && String(f.family || f.label || f.key).replace(/['"\\]/g, '').trim().toLowerCase() === first);
  return hit ? hit.key : null;
}

const BOLD_TAGS = new Set(['B', 'STRONG']);
const ITALIC_TAGS = new Set(['I', 'EM']);

function weightOf(el) {
  const w = String(el.style?.fontWeight || '').toLowerCase();
  if (w === 'bold' || w === 'bolder' || (/^\d+$/.test(w) && Number(w) >= 600)) return true;
  if (w === 'normal' || w === 'lighter' || /^\d+$/.test(w)) return false;
  return BOLD_TAGS.has(el.tagName) ? true : null;
}

function italicOf(el) {
  const s = String(el.style?.fontStyle || '').toLowerCase();
  if (s === 'italic' || s.startsWith('oblique')) return true;
  if (s === 'normal') return false;
  return ITALIC_TAGS.has(el.tagName) ? true : null;
}

const underlineOf = (el) => el.tagName === 'U'
  || /underline/i.test(`${el.style?.textDecoration || ''} ${el.style?.textDecorationLine || ''}`);

const colourOf = (el) => editorColour(el.style?.color) || (el.tagName === 'FONT' ? editorColour(el.getAttribute('color')) : null);

// 'm', 'l', null for the normal size, undefined when the element sets no size the editor knows.
function sizeOf(el) {
  const px = String(el.style?.fontSize || '');
  if (px === SIZE_PX.m) return 'm';
  if (px === SIZE_PX.l) return 'l';
  if (px === NORMAL_PX) return null;
  return undefined;
}

const fontOf = (el) => fontKeyOfFamily(el.style?.fontFamily) || (el.tagName === 'FONT' ? fontKeyOfFamily(el.getAttribute('face')) : null);

// The format of text at a node: read from its ancestors up to the editor, the nearest setting of
// each attribute deciding; the editor's own colour, size and font serve when nothing else sets them.
export function formatAt(node, editor) {
  const f = emptyFormat();
  const seen = { bold: false, italic: false, color: false, size: false, font: false };
  let el = node && (node.nodeType === 1 ? node : node.parentElement);
  for (; el && el !== editor; el = el.parentElement) {
    if (!seen.bold) { const w = weightOf(el); if (w !== null) { f.bold = w; seen.bold = true; } }
    if (!seen.italic) { const i = italicOf(el); if (i !== null) { f.italic = i; seen.italic = true; } }
    if (!f.underline && underlineOf(el)) f.underline = true;
    if (!seen.color) { const c = colourOf(el); if (c) { f.color = c; seen.color = true; } }
    if (!seen.size) { const s = sizeOf(el); if (s !== undefined) { f.size = s; seen.size = true; } }
    if (!seen.font) { const k = fontOf(el); if (k) { f.font = k; seen.font = true; } }
  }
  if (editor) {
    if (!seen.color) f.color = colourOf(editor);
    if (!seen.size) f.size = sizeOf(editor) ?? null;
    if (!seen.font) f.font = fontOf(editor);
  }
  return f;
}

// The code a custom emoji image stands for, or '' when it names none. Codes beginning with "=" are
// free codes ("=))") that end in anything, so they count as codes as they are.
export function emojiCode(img) {
  const coded = (t) => t.length > 1 && ((t.startsWith(':') && t.endsWith(':')) || t.startsWith('='));
  const title = img.getAttribute('title') || '';
  const alt = img.getAttribute('alt') || '';
  if (coded(title)) return title;
  if (coded(alt)) return alt;
  const name = title || alt;
  return name ? `:${name}:` : '';
}

export const isEmojiImage = (el) => el.tagName === 'IMG' && (el.classList.contains('custom-emoji') || el.classList.contains('yahoo-emoji'));

const ADDRESS_ONLY = /^\s*https?:\/\/\S+\s*$/i;

function wrapRun({ text, fmt }) {
  if (ADDRESS_ONLY.test(text)) return text;
  let s = text;
  if (fmt.bold) s = `[b]${s}[/b]`;
  if (fmt.italic) s = `[i]${s}[/i]`;
  if (fmt.underline) s = `[u]${s}[/u]`;
  if (fmt.color) s = `[color=${fmt.color}]${s}[/color]`;
  if (fmt.size) s = `[size=${fmt.size}]${s}[/size]`;
  if (fmt.font) s = `[font=${fmt.font}]${s}[/font]`;
  return s;
}

const SKIP = new Set(['SCRIPT', 'STYLE', 'TEMPLATE']);

// The editor's content as chat markup: { text, hasStyling }.
export function serialise(editor) {
  const lines = [[]];
  const push = (text, fmt) => {
    const line = lines[lines.length - 1];
    const last = line[line.length - 1];
    if (last && sameFormat(last.fmt, fmt)) last.text += text;
    else line.push({ text, fmt });
  };
  const walk = (parent) => {
    for (let n = parent.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 3) {
        // Blanks the editor keeps apart with no-break spaces are plain blanks in a message.
        const t = n.data.replaceAll(ZWSP, '').replaceAll('\u00A0', ' ');
        if (t) push(t, formatAt(n, editor));
      } else if (n.nodeType === 1 && !SKIP.has(n.tagName)) {
        if (n.tagName === 'BR') {
          lines.push([]);
        } else if (n.tagName === 'IMG') {
          const code = isEmojiImage(n) ? emojiCode(n) : '';
          if (code) push(code, formatAt(n.parentElement, editor));
        } else {
          if ((n.tagName === 'DIV' || n.tagName === 'P') && n.previousSibling) lines.push([]);
          walk(n);
        }
      }
    }
  };
  if (editor) walk(editor);
  const runs = lines.flat();
  return {
    text: lines.map((line) => line.map(wrapRun).join('')).join('\n'),
    hasStyling: runs.some((r) => r.fmt.color || r.fmt.bold || r.fmt.italic || r.fmt.underline),
  };
}

// Stored markup to editor nodes. Each tag kind is paired over the whole text, in this order, each
// opening with the nearest closing after it; a value that fails its rule keeps the text and drops the
// tags. Pairs of different kinds may cross: an element cut by another's end is opened again after it.
const KINDS = [
  { name: 'size', valued: true, make: (doc, v) => {
    const px = CHAT_TEXT_SIZES[v.toLowerCase()];
    if (!px) return null;
    const s = doc.createElement('span');
    s.style.fontSize = px;
    return s;
  } },
  { name: 'font', valued: true, make: (doc, v) => {
    const family = /^[A-Za-z0-9-]+$/.test(v) ? fontFamily(v) : null;
    if (!family) return null;
    const s = doc.createElement('span');
    s.style.fontFamily = family;
    return s;
  } },
  { name: 'color', valued: true, make: (doc, v) => {
    const c = checkColour(v);
    if (!c) return null;
    const s = doc.createElement('span');
    s.style.color = c;
    return s;
  } },
  { name: 'u', make: (doc) => doc.createElement('u') },
  { name: 'i', make: (doc) => doc.createElement('em') },
  { name: 'b', make: (doc) => doc.createElement('strong') },
].map((k) => ({
  ...k,
  open: new RegExp(`\\[${k.name}${k.valued ? '=([^\\]\\n]{0,100})' : ''}\\]`, 'gi'),
  close: new RegExp(`\\[\\/${k.name}\\]`, 'gi'),
}));

// The tags of one kind in the text pieces, in text order: { at: piece index, start, end, value, opens }.
function tagsOf(kind, pieces) {
  const found = [];
  pieces.forEach((p, at) => {
    if (typeof p !== 'string') return;
    for (const [re, opens] of [[kind.open, true], [kind.close, false]]) {
      re.lastIndex = 0;
      for (let m; (m = re.exec(p));) found.push({ at, start: m.index, end: re.lastIndex, value: m[1] ?? '', opens });
    }
  });
  return found.sort((a, b) => a.at - b.at || a.start - b.start);
}

const after = (t, mark) => !mark || t.at > mark.at || (t.at === mark.at && t.start >= mark.end);

// Pairs one kind's tags over the pieces and cuts them out: a pair becomes two markers around its
// inner text, a pair whose value fails goes without a trace, unpaired tags stay text.
function pairKind(doc, kind, pieces) {
  const cuts = [];
  let opening = null;
  let last = null;
  for (const t of tagsOf(kind, pieces)) {
    if (!opening) {
      if (t.opens && after(t, last)) opening = t;
    } else if (!t.opens && after(t, opening)) {
      const pair = { kind, value: opening.value };
      const keep = kind.make(doc, pair.value) !== null;
      cuts.push({ ...opening, marker: keep ? { pair, opens: true } : null }, { ...t, marker: keep ? { pair, opens: false } : null });
      last = t;
      opening = null;
    }
  }
  const out = [];
  let next = 0;  // cuts come in text order
  pieces.forEach((p, at) => {
    if (typeof p !== 'string') {
      out.push(p);
      return;
    }
    let pos = 0;
    for (; next < cuts.length && cuts[next].at === at; next += 1) {
      const c = cuts[next];
      if (c.start > pos) out.push(p.slice(pos, c.start));
      if (c.marker) out.push(c.marker);
      pos = c.end;
    }
    if (pos < p.length) out.push(p.slice(pos));
  });
  return out;
}

function appendText(doc, parent, text) {
  const lines = text.split('\n');
  lines.forEach((line, i) => {
    if (i > 0) parent.appendChild(doc.createElement('br'));
    if (line) parent.appendChild(doc.createTextNode(line));
  });
}

export function markupToEditor(text, doc = document) {
  const frag = doc.createDocumentFragment();
  const source = typeof text === 'string' ? text : String(text ?? '');
  const pieces = KINDS.reduce((list, kind) => pairKind(doc, kind, list), source ? [source] : []);
  const stack = [{ el: frag, pair: null }];
  const openElement = (pair) => {
    const el = pair.kind.make(doc, pair.value);
    stack.at(-1).el.appendChild(el);
    stack.push({ el, pair });
  };
  for (const p of pieces) {
    if (typeof p === 'string') {
      appendText(doc, stack.at(-1).el, p);
    } else if (p.opens) {
      openElement(p.pair);
    } else {
      const closed = stack.splice(stack.findIndex((s) => s.pair === p.pair));
      for (const { el } of closed) if (!el.hasChildNodes()) el.remove();
      for (const { pair } of closed.slice(1)) openElement(pair);
    }
  }
  return frag;
}
