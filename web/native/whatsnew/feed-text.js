// The texts of the What's New feed as elements: light inline markup (code, bold, italic, links), bodies
// with lists and paragraphs, pictures and dates. Everything from the server goes in as text; links and
// pictures only with http(s) addresses.
import { el } from '../ui/elements.js';
import { relativeTime } from '../util/relative-time.js';

export const str = (v) => (typeof v === 'string' ? v : (v === undefined || v === null ? '' : String(v)));

// Only http(s) addresses.
function safeHref(value) {
  const v = str(value).trim();
  if (!/^https?:\/\//i.test(v)) return '';
  try {
    const u = new URL(v);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : '';
  } catch {
    return '';
  }
}

// Server paths made absolute; other schemes and protocol-relative addresses are none.
function imageUrl(opts, value) {
  let v = str(value).trim();
  if (!v) return '';
  if (!/^https?:\/\//i.test(v)) {
    if (v.indexOf('//') === 0 || /^[a-z][a-z0-9+.-]*:/i.test(v)) return '';
    v = str(opts.apiBase) + (v.charAt(0) === '/' ? '' : '/') + v;
  }
  return safeHref(v);
}

// A picture of an item or change, or null when its address is not one the view may load.
export function picture(opts, value) {
  const src = imageUrl(opts, value);
  if (!src) return null;
  const img = el('img', 'vwn-img');
  img.src = src;
  img.alt = '';
  img.loading = 'lazy';
  return img;
}

function openLink(opts, url) {
  if (!safeHref(url)) return;
  if (typeof opts.openLink === 'function') opts.openLink(url);
  else window.open(url, '_blank', 'noopener');
}

const INLINE = /(`[^`\n]+`)|(\*\*[^*\n]+\*\*)|(\*[^*\n]+\*)|(\[[^\]\n]+\]\(https?:\/\/[^)\s]+\))|(https?:\/\/[^\s<>()]+[^\s<>().,;:!?'"])/i;
// Inside a link's label: the same without links.
const INLINE_NO_LINKS = /(`[^`\n]+`)|(\*\*[^*\n]+\*\*)|(\*[^*\n]+\*)/;

function link(opts, href, label) {
  const a = el('a', 'vwn-link', label);
  a.href = href;
  a.target = '_blank';
  a.rel = 'noopener noreferrer';
  a.addEventListener('click', (e) => {
    e.preventDefault();
    openLink(opts, href);
  });
  return a;
}

// Appends the inline markup of one text to `into`: code, bold, italic and links; a link label is
// plain text, so a link never holds another.
export function inline(opts, text, into, allowLinks) {
  const pattern = allowLinks ? INLINE : INLINE_NO_LINKS;
  let rest = str(text);
  while (rest) {
    const m = pattern.exec(rest);
    if (!m) {
      into.appendChild(document.createTextNode(rest));
      break;
    }
    if (m.index) into.appendChild(document.createTextNode(rest.slice(0, m.index)));
    const t = m[0];
    if (m[1]) into.appendChild(el('code', 'vwn-code', t.slice(1, -1)));
    else if (m[2]) inline(opts, t.slice(2, -2), into.appendChild(el('strong')), allowLinks);
    else if (m[3]) inline(opts, t.slice(1, -1), into.appendChild(el('em')), allowLinks);
    else if (m[4]) {
      const close = t.indexOf('](');
      const href = safeHref(t.slice(close + 2, -1));
      const label = t.slice(1, close);
      if (href) into.appendChild(inline(opts, label, link(opts, href, ''), false));
      else into.appendChild(document.createTextNode(label));
    } else {
      const bare = safeHref(t);
      into.appendChild(bare ? link(opts, bare, t) : document.createTextNode(t));
    }
    rest = rest.slice(m.index + t.length);
  }
  return into;
}

// A body: list lines ("-", "*", "•") become items, blank lines part paragraphs, other lines break.
export function body(opts, text) {
  const out = el('div', 'vwn-body');
  let para = null;
  let ul = null;
  for (const raw of str(text).split(/\r?\n/)) {
    const lineText = raw.trim();
    if (!lineText) { para = null; ul = null; continue; }
    const item = /^[-*•]\s+(.*)$/.exec(lineText);
    if (item) {
      para = null;
      if (!ul) ul = out.appendChild(el('ul', 'vwn-list'));
      inline(opts, item[1], ul.appendChild(el('li')), true);
      continue;
    }
    ul = null;
    if (para) para.appendChild(el('br'));
    else para = out.appendChild(el('p', 'vwn-p'));
    inline(opts, lineText, para, true);
  }
  return out;
}

// ---- dates ----
const shortDate = (t) => new Date(t).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
export const FEED_TIMES = { words: true, date: shortDate };

export function dateText(value) {
  const t = Date.parse(value);
  return Number.isFinite(t) ? shortDate(t) : '';
}

export const relative = (value) => relativeTime(value, FEED_TIMES);
