// Cleaning markup from the clipboard down to what the editor keeps: line breaks, bold, italic,
// underline, checked spans and the server's own emoji images. Parsed inert; the result is built
// afresh in the target document from checked values only.
import { checkColour } from '../messages/colour.js';
import { emojiCode, isEmojiImage } from './markup.js';
import { CHAT_TEXT_SIZES } from '../messages/sanitise.js';

const DROPPED = new Set(['SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'NOSCRIPT', 'TEMPLATE', 'LINK', 'META',
  'TITLE', 'HEAD', 'SVG', 'MATH', 'FRAME', 'FRAMESET', 'APPLET']);
const KEPT = { B: 'b', STRONG: 'strong', I: 'i', EM: 'em', U: 'u' };
const BLOCKS = new Set(['DIV', 'P', 'LI', 'TR', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'SECTION', 'ARTICLE']);
const SIZES = new Set(Object.values(CHAT_TEXT_SIZES));
const EMOJI_CLASSES = ['custom-emoji', 'yahoo-emoji'];

const tagOf = (el) => String(el.tagName || '').toUpperCase();

const originOf = (url) => {
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.origin : null;
  } catch {
    return null;
  }
};

function spanFor(el, doc) {
  const s = el.style || {};
  const span = doc.createElement('span');
  const colour = checkColour(s.color) || (tagOf(el) === 'FONT' ? checkColour(el.getAttribute('color')) : null);
  if (colour) span.style.color = colour;
  const w = String(s.fontWeight || '').toLowerCase();
  if (w === 'bold' || w === 'bolder' || (/^\d+$/.test(w) && Number(w) >= 600)) span.style.fontWeight = 'bold';
  if (String(s.fontStyle || '').toLowerCase() === 'italic') span.style.fontStyle = 'italic';
  if (/underline/i.test(`${s.textDecoration || ''} ${s.textDecorationLine || ''}`)) span.style.textDecoration = 'underline';
  if (SIZES.has(String(s.fontSize || ''))) span.style.fontSize = s.fontSize;
  return span.getAttribute('style') ? span : null;
}

function emojiFor(img, doc, serverOrigin) {
  const src = img.getAttribute('src') || '';
  let href = null;
  try { href = new URL(src).href; } catch { href = null; }
  if (href && serverOrigin && originOf(href) === serverOrigin) {
    const out = doc.createElement('img');
    out.className = EMOJI_CLASSES.filter((c) => img.classList.contains(c)).join(' ');
    out.setAttribute('src', href);
    for (const a of ['alt', 'title']) if (img.hasAttribute(a)) out.setAttribute(a, img.getAttribute(a));
    return out;
  }
  const code = emojiCode(img);
  return code ? doc.createTextNode(code) : null;
}

function cleanInto(src, out, doc, serverOrigin) {
  for (let n = src.firstChild; n; n = n.nextSibling) {
    if (n.nodeType === 3) {
      // Line ends in the markup's source are no line breaks of the text.
      out.appendChild(doc.createTextNode(n.data.replace(/[\r\n\t]+/g, ' ')));
      continue;
    }
    if (n.nodeType !== 1) continue;
    const tag = tagOf(n);
    if (DROPPED.has(tag)) continue;
    if (tag === 'BR') {
      out.appendChild(doc.createElement('br'));
    } else if (KEPT[tag]) {
      const el = doc.createElement(KEPT[tag]);
      cleanInto(n, el, doc, serverOrigin);
      out.appendChild(el);
    } else if (tag === 'IMG') {
      const e = isEmojiImage(n) ? emojiFor(n, doc, serverOrigin) : null;
      if (e) out.appendChild(e);
    } else if (tag === 'SPAN' || tag === 'FONT') {
      const span = spanFor(n, doc);
      if (span) {
        cleanInto(n, span, doc, serverOrigin);
        out.appendChild(span);
      } else {
        cleanInto(n, out, doc, serverOrigin);
      }
    } else {
      if (BLOCKS.has(tag) && out.lastChild) out.appendChild(doc.createElement('br'));
      cleanInto(n, out, doc, serverOrigin);
    }
  }
}

const INLINE = new Set(['B', 'STRONG', 'I', 'EM', 'U', 'SPAN', 'FONT']);
const blank = (n) => n.nodeType === 3 && !/[^\s\u200B]/.test(n.data);

// Blanks and line breaks at one end, looking inside inline wrappers; wrappers left empty go too.
function trimEnd(parent, fromStart) {
  for (;;) {
    const n = fromStart ? parent.firstChild : parent.lastChild;
    if (!n) return;
    if (blank(n) || (n.nodeType === 1 && tagOf(n) === 'BR')) {
      n.remove();
    } else if (n.nodeType === 3) {
      n.data = fromStart ? n.data.replace(/^[\s\u200B]+/, '') : n.data.replace(/[\s\u200B]+$/, '');
      return;
    } else if (n.nodeType === 1 && INLINE.has(tagOf(n))) {
      trimEnd(n, fromStart);
      if (n.firstChild) return;
      n.remove();
    } else {
      return;
    }
  }
}

export function trimEnds(node) {
  trimEnd(node, true);
  trimEnd(node, false);
}

// Markup parsed in a document of its own, which loads and runs nothing.
export function parseInert(html, doc = document) {
  const parsed = doc.implementation.createHTMLDocument('');
  parsed.body.innerHTML = String(html ?? '');
  return parsed;
}

// The clipboard's markup cleaned, as a fragment of doc. serverBase: the chat server's address,
// whose emoji images are kept.
export function cleanPastedHtml(html, { serverBase = '', doc = document } = {}) {
  const parsed = parseInert(html, doc);
  const frag = doc.createDocumentFragment();
  if (parsed.body) cleanInto(parsed.body, frag, doc, originOf(serverBase));
  trimEnds(frag);
  return frag;
}

// Whether a cleaned fragment holds anything but line breaks.
export const hasContent = (frag) => [...frag.childNodes].some((n) => (n.nodeType === 3 ? /[^\s\u200B]/.test(n.data)
  : n.nodeType === 1 && (tagOf(n) !== 'BR')));

// The markup of a cleaned fragment.
export function cleanedHtml(html, options) {
  const frag = cleanPastedHtml(html, options);
  const box = (options?.doc || document).createElement('div');
  box.appendChild(frag);
  return box.innerHTML;
}
