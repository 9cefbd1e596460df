// MessageRenderer: the stored text of a chat message to the sanitised HTML of its content cell.
// The one place where outside text becomes markup.
import { checkColour, isTooLight } from './colour.js';
import { fontFamily } from './chat-fonts.js';
import { isGiphyHost } from './giphy-hosts.js';
import { assetUrl, isServerUpload } from '../net/api.js';
import { clientState } from '../state/client-state.js';
import { emojiByShortName } from '../state/emoji-keywords.js';
import { escapeHtml, escapeRegExp } from '../util/escape.js';
import { customEmojiList, emojiImageHtml, lookupCustomEmoji } from './emoji.js';
import { CHAT_TEXT_SIZES, safeUrl, sanitiseFragment, sanitiseHtml } from './sanitise.js';

export const DECRYPT_FAILED = '[Encrypted — unable to decrypt]';
const DECRYPT_TITLE = 'This device could not derive the key used for this message — click to try fixing it';

const UPLOADED_IMAGE = /^\/uploads\/[A-Za-z0-9_\-./]+\.(?:jpe?g|png|gif|webp)(?:\?\S*)?$/i;
const FILE_FORM = /^\[file:([^\n]*?)\]\(([^\s|()]+)\|([^()\n]*)\)$/;
const EMOJI_ONLY_CHARS = /[\u{1F300}-\u{1FAFF}\u{2600}-\u{27BF}\u{2190}-\u{21FF}\u{2B00}-\u{2BFF}\u{FE0F}\u{200D}\s]/gu;

// Markup made by a step is set aside behind a token of two noncharacters, so that no later step
// reads or rewrites inside it; the tokens are put back at the end. Text cannot bring its own: the
// noncharacters (and NUL, which a page drops anyway) are taken out of the text first.
const OPEN = '\uFDD0';
const CLOSE = '\uFDD1';
const TOKEN = /\uFDD0(\d+)\uFDD1/g;
const RESERVED = /[\u0000\uFDD0\uFDD1]/g;

class Stash {
  constructor() { this.parts = []; }
  put(html) {
    this.parts.push(html);
    return `${OPEN}${this.parts.length - 1}${CLOSE}`;
  }

  // A part only ever holds tokens made before it, so the expansion ends.
  restore(s, below = this.parts.length) {
    return s.replace(TOKEN, (_, i) => (+i < below ? this.restore(this.parts[+i], +i) : ''));
  }

  wrap(open, inner, close) { return this.put(open) + inner + this.put(close); }
}

const UNESCAPE = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
const unescapeHtml = (s) => s.replace(/&(?:amp|lt|gt|quot|#39);/g, (e) => UNESCAPE[e]);

const imageTag = (src) => `<img class="chat-image" src="${escapeHtml(src)}" alt="" loading="lazy" decoding="async">`;
const linkOpen = (href) => `<a class="msg-link" href="${escapeHtml(href)}" target="_blank" rel="noopener noreferrer nofollow">`;

function isImageAddress(url) {
  const u = new URL(url);
  return /\.(?:jpe?g|png|gif|webp)$/i.test(u.pathname) || isGiphyHost(u.hostname);
}

function isEmojiOnly(text) {
  const t = text.trim();
  return t.length > 0 && t.length <= 24 && t.replace(EMOJI_ONLY_CHARS, '') === '';
}

function fileIcon(ext) {
  if (ext === 'pdf') return '📄';
  if (['zip', 'rar', '7z', 'tar', 'gz'].includes(ext)) return '📦';
  return '📎';
}

// The file form "[file:{name}]({url}|{size})", or null when the text is not one (or names an
// address a message may not use: then it stays text).
function fileCard(trimmed) {
  const m = FILE_FORM.exec(trimmed);
  if (!m) return null;
  const [, name, url, size] = m;
  if (!/^https?:\/\//i.test(url) && !(url.startsWith('/') && !url.startsWith('//'))) return null;
  const src = safeUrl(assetUrl(url));
  if (!src) return null;
  const dot = name.lastIndexOf('.');
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
  const meta = `<div class="file-attachment-meta"><span class="file-attachment-name">${escapeHtml(name)}</span>` +
    `<span class="file-attachment-size">${escapeHtml(size)}</span></div>`;
  const at = escapeHtml(src);
  // Uploads come from the server's own "/uploads/"; a card that names any other address was written
  // by hand. It is a message link then: nothing of it plays or loads, and it opens only through the
  // link check.
  const upload = isServerUpload(src);
  if (upload && ['mp3', 'wav', 'ogg', 'm4a', 'flac'].includes(ext)) {
    return `<div class="file-attachment"><audio controls src="${at}"></audio>${meta}</div>`;
  }
  if (upload && ['mp4', 'webm', 'mov', 'mkv'].includes(ext)) {
    return `<div class="file-attachment"><video class="chat-video" controls src="${at}"></video>${meta}</div>`;
  }
  return `<a class="file-attachment file-attachment-link${upload ? '' : ' msg-link'}" href="${at}" target="_blank" ` +
    `rel="noopener noreferrer" download="${escapeHtml(name)}"><span class="file-attachment-icon">${fileIcon(ext)}</span>${meta}</a>`;
}

function cutCodeBlocks(s, st) {
  return s.replace(/```([\w+-]*)\n?([\s\S]*?)```/g, (_, lang, code) => st.put(
    `<div class="code-block" data-lang="${escapeHtml(lang)}"><pre><code>${escapeHtml(code)}</code></pre></div>`));
}

// Addresses never take a token: tokens stand for markup, never for text of an address.
function markdownImages(s, st) {
  return s.replace(/!\[([^\]\n]{0,500})\]\((https?:\/\/[^\s)\uFDD0\uFDD1]+)\)/gi, (m, alt, addr) => {
    const url = safeUrl(unescapeHtml(addr));
    if (!url) return m;
    const text = alt.replace(TOKEN, '');
    return st.put(`<img class="chat-image" src="${escapeHtml(url)}" alt="${text}" loading="lazy" decoding="async">`);
  });
}

function markdownLinks(s, st) {
  return s.replace(/\[([^\]\n]{1,500})\]\((https?:\/\/[^\s)\uFDD0\uFDD1]+)\)/gi, (m, label, addr) => {
    const url = safeUrl(unescapeHtml(addr));
    return url ? st.wrap(linkOpen(url), label, '</a>') : m;
  });
}

// A bare address ends at white space, brackets and at an (escaped) quote or angle bracket, so
// quotes around it stay outside the link.
const BARE = /(^|[\s(]|&quot;|&#39;)(https?:\/\/(?:(?!&quot;|&#39;|&lt;|&gt;)[^\s<[\]\uFDD0\uFDD1])+)/gi;

function bareAddresses(s, st) {
  return s.replace(BARE, (m, lead, addr) => {
    // Trailing punctuation goes after the link; an escaped character cut in half goes with it.
    let core = addr;
    for (let before; before !== core;) {
      before = core;
      core = core.replace(/[.,;:!?)\]]+$/, '').replace(/&(?:amp|lt|gt|quot|#39)$/, '');
    }
    const trail = addr.slice(core.length);
    const url = safeUrl(unescapeHtml(core));
    if (!url) return m;
    const html = isImageAddress(url) ? imageTag(url) : `${linkOpen(url)}${core}</a>`;
    return lead + st.put(html) + trail;
  });
}

// The label of a markdown link stays text for the later steps, but it is inside a link already: it
// goes behind one token while bare addresses and the link layer are linked (so that no link is made
// inside another), and comes back out afterwards.
function hideOwnLinks(s, st, hidden) {
  let out = '';
  let pos = 0;
  let open = -1;
  for (const m of s.matchAll(TOKEN)) {
    const part = st.parts[+m[1]];
    if (open < 0 && part.startsWith('<a ')) {
      out += s.slice(pos, m.index);
      open = m.index;
    } else if (open >= 0 && part === '</a>') {
      pos = m.index + m[0].length;
      const token = st.put(s.slice(open, pos));
      hidden.add(st.parts.length - 1);
      out += token;
      open = -1;
    }
  }
  return out + s.slice(open >= 0 ? open : pos);
}

function outsideOwnLinks(s, st, step) {
  const hidden = new Set();
  return step(hideOwnLinks(s, st, hidden)).replace(TOKEN, (m, i) => (hidden.has(+i) ? st.parts[+i] : m));
}

// The link layer of the page, when there is one, links bare domain names; whatever markup it
// gives back is set aside like the renderer's own (and is sanitised with it at the end).
function linkLayer(s, st) {
  const linkify = globalThis.StatusLinks?.linkifyMessageHtml;
  if (typeof linkify !== 'function') return s;
  let out;
  try {
    out = linkify(s);
  } catch {
    return s;
  }
  if (typeof out !== 'string') return s;
  return out.replace(/<a\b[^>]*>[\s\S]*?<\/a>/gi, (m) => st.put(m)).replace(/<[^>]*>/g, (m) => st.put(m));
}

function mentions(s, st) {
  const own = String(clientState.me?.username ?? '').toLowerCase();
  return s.replace(/(^|\s)@(\w{1,30})/g, (_, lead, name) => {
    const cls = own && name.toLowerCase() === own ? 'mention mention-self' : 'mention';
    return lead + st.put(`<span class="${cls}">@${name}</span>`);
  });
}

const spoilers = (s, st) => s.replace(/\|\|([\s\S]+?)\|\|/g, (_, inner) => st.wrap('<span class="spoiler">', inner, '</span>'));

function customEmojiByName(s, st) {
  if (!customEmojiList().length) return s;
  return s.replace(/:([A-Za-z0-9_+-]+):/g, (m, name) => {
    const e = lookupCustomEmoji(`:${name}:`);
    const html = e && emojiImageHtml(e, e.name || name, e.name || name);
    return html ? st.put(html) : m;
  });
}

const standardEmoji = (s) => s.replace(/:([A-Za-z0-9_-]+):/g, (m, word) => emojiByShortName(word) || m);

// Free codes, longest first: "=" codes anywhere, others only as words of their own. A match
// becomes a token at once, so a shorter code cannot match inside a longer one.
function customEmojiByCode(s, st) {
  const table = customEmojiList();
  if (!table.length) return s;
  const codes = [...new Set(table.map((e) => e.code))]
    .filter((c) => c && !(c.length > 2 && c.startsWith(':') && c.endsWith(':')) && !/[\u0000\uFDD0\uFDD1]/.test(c))
    .sort((a, b) => b.length - a.length);
  for (const code of codes) {
    const pattern = escapeHtml(code);
    if (!s.includes(pattern)) continue;
    const e = lookupCustomEmoji(code);
    const html = e && emojiImageHtml(e, e.name, code);
    if (!html) continue;
    const lit = escapeRegExp(pattern);
    const re = code.startsWith('=') ? new RegExp(lit, 'g')
      : new RegExp(`(?<=^|[\\s(\\uFDD1])${lit}(?=$|[\\s<.,!?)\\uFDD0])`, 'g');
    const token = st.put(html);
    s = s.replace(re, token);
  }
  return s;
}

function inlineMarks(s, st) {
  return s
    .replace(/\*\*([^*\n]+)\*\*/g, (_, t) => st.wrap('<strong>', t, '</strong>'))
    .replace(/(?<!\*)\*([^*\n]+)\*(?!\*)/g, (_, t) => st.wrap('<em>', t, '</em>'))
    .replace(/~~([^\n]+?)~~/g, (_, t) => st.wrap('<del>', t, '</del>'))
    .replace(/`([^`\n]+)`/g, (_, t) => st.wrap('<code>', t, '</code>'));
}

const HEADING = /^(#{1,3})\s+([^\n]*)$/;
const QUOTE = /^&gt; ?([^\n]*)$/;
const BULLET = /^-\s+([^\n]*)$/;
const NUMBERED = /^\d+\.\s+([^\n]*)$/;
const isRule = (line) => /^(?:-{3,}|_{3,})$/.test(line.trim());
const isBlockLine = (line) => HEADING.test(line) || isRule(line) || QUOTE.test(line) || BULLET.test(line) || NUMBERED.test(line);

function blockMarks(s, st) {
  const lines = s.split('\n');
  const br = st.put('<br>');
  const out = [];
  let i = 0;
  // The run of lines from i that match re, as their captured text.
  const run = (re) => {
    const items = [];
    for (let m; i < lines.length && (m = re.exec(lines[i])); i += 1) items.push(m[1]);
    return items;
  };
  while (i < lines.length) {
    const line = lines[i];
    const heading = HEADING.exec(line);
    if (heading) {
      out.push(st.wrap(`<div class="chat-heading chat-h${heading[1].length}">`, heading[2], '</div>'));
      i += 1;
    } else if (isRule(line)) {
      out.push(st.put('<hr class="chat-hr">'));
      i += 1;
    } else if (QUOTE.test(line)) {
      out.push(st.wrap('<blockquote class="chat-blockquote">', run(QUOTE).join(br), '</blockquote>'));
    } else if (BULLET.test(line) || NUMBERED.test(line)) {
      const tag = BULLET.test(line) ? 'ul' : 'ol';
      const items = run(tag === 'ul' ? BULLET : NUMBERED).map((t) => st.wrap('<li>', t, '</li>'));
      out.push(st.wrap(`<${tag} class="chat-list">`, items.join(''), `</${tag}>`));
    } else {
      const start = i;
      while (i < lines.length && !isBlockLine(lines[i])) i += 1;
      out.push(lines.slice(start, i).join(br));
    }
  }
  return out.join('');
}

// Each pair [name]…[/name] (shortest inner text, any case, across lines). open(value) answers the
// opening tag, or null to leave a pair whose value fails untouched.
function replacePairs(s, { name, valued, tag, open: openTag }, st) {
  const open = new RegExp(`\\[${name}${valued ? '=([^\\]]{1,30})' : ''}\\]`, 'gi');
  const close = new RegExp(`\\[\\/${name}\\]`, 'gi');
  let out = '';
  let pos = 0;
  for (let m; (m = open.exec(s));) {
    close.lastIndex = open.lastIndex;
    const c = close.exec(s);
    if (!c) break;  // no closing after this opening, so none after any later one either
    const html = openTag(m[1]);
    open.lastIndex = c.index + c[0].length;
    if (html === null) continue;
    out += s.slice(pos, m.index) + st.wrap(html, s.slice(m.index + m[0].length, c.index), `</${tag}>`);
    pos = open.lastIndex;
  }
  return out + s.slice(pos);
}

const plain = (name, tag, attrs = '') => ({ name, valued: false, tag, open: () => `<${tag}${attrs}>` });

const BRACKET_TAGS = [
  plain('b', 'strong'),
  plain('i', 'em'),
  plain('u', 'u', ' class="chat-underline"'),
  plain('sup', 'sup'),
  plain('sub', 'sub'),
  { name: 'bg', valued: true, tag: 'mark', open: (v) => {
    const c = checkColour(v);
    return c ? `<mark class="chat-highlight" style="background-color:${c}">` : null;
  } },
  { name: 'color', valued: true, tag: 'span', open: (v) => {
    const c = checkColour(v);
    return c ? `<span class="chat-colored-text" style="color:${isTooLight(c) ? '#000000' : c}">` : null;
  } },
  { name: 'size', valued: true, tag: 'span', open: (v) => {
    const size = CHAT_TEXT_SIZES[v.toLowerCase()];
    return size ? `<span class="chat-sized-text" style="font-size:${size}">` : null;
  } },
  { name: 'font', valued: true, tag: 'span', open: (v) => {
    const family = /^[A-Za-z0-9-]+$/.test(v) && fontFamily(v);
    return family ? `<span class="chat-cursive-text" style="font-family:${escapeHtml(family)}">` : null;
  } },
];

function bracketMarkup(s, st) {
  const lower = s.toLowerCase();
  for (const pair of BRACKET_TAGS) {
    if (lower.includes(`[/${pair.name}]`)) s = replacePairs(s, pair, st);
  }
  return s.replace(/\[\/?(?:b|i|u|sup|sub|color|size|font|bg)(?:=[^\]]{0,1000})?\]/gi, '');
}

// The markup before sanitising.
function markup(text) {
  if (text === DECRYPT_FAILED) {
    return `<span class="e2e-decrypt-fail" title="${escapeHtml(DECRYPT_TITLE)}">🔒 Encrypted — unable to decrypt ` +
      '<span class="e2e-fix-hint">(tap to fix)</span></span>';
  }
  const trimmed = text.trim();
  if (UPLOADED_IMAGE.test(trimmed)) return imageTag(assetUrl(trimmed));
  const card = fileCard(trimmed);
  if (card) return card;
  const emojiOnly = isEmojiOnly(text);
  const st = new Stash();
  let s = escapeHtml(cutCodeBlocks(text.replace(RESERVED, ''), st));
  s = markdownImages(s, st);
  s = markdownLinks(s, st);
  s = outsideOwnLinks(s, st, (t) => linkLayer(bareAddresses(t, st), st));
  s = mentions(s, st);
  s = spoilers(s, st);
  s = customEmojiByName(s, st);
  s = standardEmoji(s);
  s = customEmojiByCode(s, st);
  const action = /^_([\s\S]+)_$/.exec(s);
  s = action ? st.wrap('<em class="action-text">', action[1], '</em>') : inlineMarks(s, st);
  s = blockMarks(s, st);
  s = bracketMarkup(s, st);
  if (emojiOnly) s = st.wrap('<span class="emoji-only-msg">', s, '</span>');
  return st.restore(s);
}

const asText = (content) => (typeof content === 'string' ? content : String(content));

// Any value in, sanitised HTML out; null or absent gives "".
export function MessageRenderer(content) {
  if (content === null || content === undefined) return '';
  return sanitiseHtml(markup(asText(content)));
}

// Puts the rendered content into a message cell, as nodes (never re-parsed from text).
export function renderMessageBody(el, content) {
  if (!el) return;
  if (content === null || content === undefined) el.replaceChildren();
  else el.replaceChildren(sanitiseFragment(markup(asText(content))));
}

// Text with custom and standard emoji only (greeter segments and the like), sanitised.
export function renderEmojiText(text) {
  if (text === null || text === undefined) return '';
  const st = new Stash();
  let s = escapeHtml(asText(text).replace(RESERVED, ''));
  s = customEmojiByCode(standardEmoji(customEmojiByName(s, st)), st);
  return sanitiseHtml(st.restore(s));
}
