// Addresses in text: the status linkifier (plain text to HTML with status-link anchors) and the
// message linkifier (bare domains in rendered message HTML to msg-link anchors).
import { escapeHtml } from '../util/escape.js';

const TOP_LEVEL = ['com', 'net', 'org', 'ph', 'io', 'co', 'gg', 'me', 'app', 'dev', 'tv', 'xyz', 'info', 'biz',
  'edu', 'gov', 'mil', 'int', 'top', 'site', 'online', 'store', 'shop', 'link', 'live', 'ly', 'be', 'to', 'us', 'uk',
  'ca', 'au', 'nz', 'asia', 'ai', 'so', 'fm', 'club', 'page', 'blog', 'news', 'tech', 'games', 'social', 'chat', 'art',
  'vip', 'pro', 'cc', 'ws', 'eu', 'de', 'fr', 'es', 'it', 'nl', 'jp', 'kr', 'cn', 'hk', 'tw', 'sg', 'my', 'id', 'in',
  'th', 'vn', 'cloud', 'space', 'website', 'fun', 'world', 'lol', 'fyi', 'wiki', 'mobi', 'name', 'gl', 'gd', 'sh', 'ms',
  'im', 'ac', 'tk', 'ml', 'ga', 'cf', 'gq', 'ink', 'one', 'zone', 'team', 'work', 'email', 'media', 'video', 'music',
  'stream', 'events', 'today', 'global', 'digital', 'network', 'studio', 'design'];

// What an address may hold: no blanks, angle brackets, double quotes or square brackets, and none
// of the noncharacters the message renderer keeps its own markup behind.
const C = '[^\\s<>"\\[\\]\\uFDD0-\\uFDEF]';
const TLD = `(?:${[...TOP_LEVEL].sort((a, b) => b.length - a.length).join('|')})`;
// A bare domain never starts inside a name: the look-behind keeps a long run of labels from being
// tried again at every one of its characters.
const BARE = `(?<![a-z0-9.-])(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+${TLD}(?:\\.[a-z]{2})?(?![a-z0-9-])(?::\\d{2,5})?(?:[/?#]${C}*)?`;
const SCHEMED = `https?:\\/\\/${C}+`;
const WWW = `www\\.${C}+`;

// Groups: 1 an address with a scheme, 2 a www. name, 3 a bare domain.
const statusPattern = () => new RegExp(`(${SCHEMED})|(${WWW})|(${BARE})`, 'gi');
const messagePattern = () => new RegExp(`(?<![@/.\\u0000\\w])(?:(${WWW})|(${BARE}))`, 'gi');

// "https://" in front of a name without a scheme; the http(s) address, or null.
export function normaliseAddress(text) {
  const v = /^https?:\/\//i.test(text) ? text : `https://${text}`;
  try {
    const u = new URL(v);
    return (u.protocol === 'http:' || u.protocol === 'https:') && u.hostname ? u.href : null;
  } catch {
    return null;
  }
}

// The first address in a text (as the status linkifier would find it), or null.
export function firstAddress(text) {
  const m = statusPattern().exec(String(text ?? ''));
  return m ? m[0] : null;
}

const TRAIL = /[.,!?;:'"\])}>]+$/;

// Trailing punctuation is cut off; a closing round bracket stays when the match holds an opening one.
function cutStatusTail(match) {
  const t = TRAIL.exec(match);
  if (!t) return [match, ''];
  let core = match.slice(0, t.index);
  let tail = t[0];
  if (tail.startsWith(')') && core.includes('(')) {
    core += ')';
    tail = tail.slice(1);
  }
  return [core, tail];
}

const anchor = (cls, href, textHtml, title) => `<a class="${cls}" href="${escapeHtml(href)}"${title ? ` title="${escapeHtml(href)}"` : ''}` +
  ` target="_blank" rel="noopener noreferrer nofollow">${textHtml}</a>`;

// A plain status text as HTML: the text escaped, every address a status-link.
export function statusHtml(text) {
  const s = String(text ?? '');
  const re = statusPattern();
  let out = '';
  let pos = 0;
  for (let m; (m = re.exec(s));) {
    const start = m.index;
    const end = start + m[0].length;
    if (s[start - 1] === '@' || (m[3] && s[end] === '@')) continue;
    const [core, tail] = cutStatusTail(m[0]);
    const href = core ? normaliseAddress(core) : null;
    if (!href) continue;
    out += escapeHtml(s.slice(pos, start)) + anchor('status-link', href, escapeHtml(core), true) + escapeHtml(tail);
    pos = end;
  }
  return out + escapeHtml(s.slice(pos));
}

const UNESCAPE = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'", '&#x27;': "'", '&apos;': "'" };
const unescapeHtml = (s) => s.replace(/&(?:amp|lt|gt|quot|#39|#x27|apos);/g, (e) => UNESCAPE[e]);

// Links, code and tags are left alone, and so is text between backticks on one line.
const PROTECTED = /<a\b[^>]*>[\s\S]*?<\/a\s*>|<code\b[^>]*>[\s\S]*?<\/code\s*>|<[^>]*>|`[^`\n]*`/gi;
const MESSAGE_TAIL = /(?:[.,!?;:'\])}]|&(?:quot|#39|lt|gt|amp);)+$/;

function linkText(piece) {
  const re = messagePattern();
  let out = '';
  let pos = 0;
  for (let m; (m = re.exec(piece));) {
    const start = m.index;
    const end = start + m[0].length;
    const before = piece[start - 1];
    if (before !== undefined && /[@/.\u0000\w]/.test(before)) continue;
    if (m[2] && piece[end] === '@') continue;
    const t = MESSAGE_TAIL.exec(m[0]);
    const core = t ? m[0].slice(0, t.index) : m[0];
    const tail = t ? t[0] : '';
    const href = core ? normaliseAddress(unescapeHtml(core)) : null;
    if (!href) continue;
    // The link's text is the matched text, escaped again from what it says.
    out += piece.slice(pos, start) + anchor('msg-link', href, escapeHtml(unescapeHtml(core)), false) + tail;
    pos = end;
  }
  return out + piece.slice(pos);
}

// "www." names and bare domains in the text parts of message HTML become msg-links.
export function linkifyMessageHtml(html) {
  const s = String(html ?? '');
  let out = '';
  let pos = 0;
  for (const m of s.matchAll(PROTECTED)) {
    out += linkText(s.slice(pos, m.index)) + m[0];
    pos = m.index + m[0].length;
  }
  return out + linkText(s.slice(pos));
}
