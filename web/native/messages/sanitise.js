// The one allow-list sanitiser of rendered message markup, parsed inert in a template (never the live page).
import { checkColour } from './colour.js';
import { fontFamilies } from './chat-fonts.js';
import { assetUrl } from '../net/api.js';

const HTML_NS = 'http://www.w3.org/1999/xhtml';

const TAGS = new Set(['a', 'img', 'span', 'strong', 'em', 'del', 'u', 'sup', 'sub', 'mark', 'code', 'pre', 'div', 'hr',
  'br', 'blockquote', 'ul', 'ol', 'li', 'audio', 'video']);
const VOID = new Set(['img', 'hr', 'br']);

// The attributes the renderer gives each element.
const ATTRS = {
  a: ['class', 'href', 'target', 'rel', 'download'],
  img: ['class', 'src', 'alt', 'title', 'loading', 'decoding'],
  audio: ['src', 'controls'],
  video: ['class', 'src', 'controls'],
  span: ['class', 'title', 'style'],
  mark: ['class', 'style'],
  div: ['class', 'data-lang'],
  em: ['class'], u: ['class'], hr: ['class'], blockquote: ['class'], ul: ['class'], ol: ['class'],
};

export const EMOJI_SIZES = ['xxs', 'xs', 's', 'm', 'l', 'xl', 'xxl'];

// The text sizes of [size=s|m|l].
export const CHAT_TEXT_SIZES = Object.freeze({ s: '13.5px', m: '17.55px', l: '22.82px' });
const SIZE_VALUES = new Set(Object.values(CHAT_TEXT_SIZES));

// Every class the renderer gives; nothing else may reach the page's styles.
const CLASSES = new Set([
  'chat-image', 'msg-link', 'mention', 'mention-self', 'spoiler', 'custom-emoji', 'action-text', 'chat-heading',
  'chat-h1', 'chat-h2', 'chat-h3', 'chat-hr', 'chat-blockquote', 'chat-list', 'code-block', 'chat-underline',
  'chat-highlight', 'chat-colored-text', 'chat-sized-text', 'chat-cursive-text', 'emoji-only-msg', 'e2e-decrypt-fail',
  'e2e-fix-hint', 'file-attachment', 'file-attachment-link', 'file-attachment-meta', 'file-attachment-name',
  'file-attachment-size', 'file-attachment-icon', 'chat-video', ...EMOJI_SIZES.map((s) => `size-${s}`),
]);
const RELS = new Set(['noopener', 'noreferrer', 'nofollow']);

// An address a message may link or load: absolute http(s), or a path on the chat server made
// absolute. Answers the normalised address, or null (javascript:, data:, blob:, //host, ...).
export function safeUrl(value) {
  const v = String(value ?? '').trim();
  let absolute;
  if (/^https?:\/\//i.test(v)) absolute = v;
  else if (v.startsWith('/') && !v.startsWith('//') && !v.startsWith('/\\')) absolute = assetUrl(v);
  else return null;
  try {
    const u = new URL(absolute);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch {
    return null;
  }
}

function cleanStyle(text) {
  const families = fontFamilies();
  const kept = [];
  for (const decl of String(text).split(';')) {
    const at = decl.indexOf(':');
    if (at < 0) continue;
    const prop = decl.slice(0, at).trim().toLowerCase();
    const value = decl.slice(at + 1).trim();
    if (prop === 'color' || prop === 'background-color') {
      const c = checkColour(value);
      if (c) kept.push(`${prop}:${c}`);
    } else if ((prop === 'font-size' && SIZE_VALUES.has(value)) || (prop === 'font-family' && families.includes(value))) {
      kept.push(`${prop}:${value}`);
    }
  }
  return kept.join(';');
}

const tokens = (value, allowed) => String(value).split(/\s+/).filter((t) => allowed.has(t));

// The checked value of one attribute, or null to drop it.
function cleanValue(name, value) {
  switch (name) {
    case 'class': return tokens(value, CLASSES).join(' ') || null;
    case 'href':
    case 'src': return safeUrl(value);
    case 'target': return value === '_blank' ? value : null;
    case 'rel': return tokens(value, RELS).join(' ') || null;
    case 'loading': return ['lazy', 'eager'].includes(value) ? value : null;
    case 'decoding': return ['async', 'sync', 'auto'].includes(value) ? value : null;
    case 'controls': return '';
    case 'data-lang': return /^[\w+-]*$/.test(value) ? value : null;
    case 'style': return cleanStyle(value) || null;
    default: return value;  // alt, title, download: plain text in an attribute
  }
}

// false when the element itself has to go (media without an address).
function cleanAttributes(el, tag) {
  const allowed = ATTRS[tag] || [];
  for (const { name, value } of [...el.attributes]) {
    const v = allowed.includes(name) ? cleanValue(name, value) : null;
    if (v === null) el.removeAttribute(name);
    else if (v !== value) el.setAttribute(name, v);
  }
  if (tag === 'a' && el.getAttribute('target') === '_blank') {
    const rel = new Set(tokens(el.getAttribute('rel') || '', RELS));
    rel.add('noopener');
    rel.add('noreferrer');
    el.setAttribute('rel', [...rel].join(' '));
  }
  return !['img', 'audio', 'video'].includes(tag) || el.hasAttribute('src');
}

function cleanChildren(parent) {
  for (const node of [...parent.childNodes]) {
    if (node.nodeType === 3) continue;
    if (node.nodeType !== 1) {
      node.remove();
      continue;
    }
    const tag = node.localName;
    if (node.namespaceURI !== HTML_NS || !TAGS.has(tag)) {
      // Not allowed: the element goes, what it holds stays (cleaned), so its text is kept.
      const inner = tag === 'template' && node.content ? node.content : node;
      cleanChildren(inner);
      node.replaceWith(...inner.childNodes);
      continue;
    }
    if (!cleanAttributes(node, tag)) {
      const alt = tag === 'img' ? node.getAttribute('alt') : '';
      if (alt) node.replaceWith(node.ownerDocument.createTextNode(alt));
      else node.remove();
      continue;
    }
    if (VOID.has(tag)) node.replaceChildren();
    else cleanChildren(node);
  }
}

function parse(html) {
  const t = document.createElement('template');
  t.innerHTML = String(html ?? '');
  cleanChildren(t.content);
  return t;
}

// The cleaned nodes, ready to be put into the page.
export const sanitiseFragment = (html) => parse(html).content;

export const sanitiseHtml = (html) => parse(html).innerHTML;
