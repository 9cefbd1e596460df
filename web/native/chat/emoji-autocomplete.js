// The ":" emoji suggestions of a composer: custom emoji, then standard ones, matching the text
// typed after the last ":" before the caret. Rooms and direct messages each give their elements.
import { customEmojiList, emojiSize } from '../messages/emoji.js';
import { safeUrl } from '../messages/sanitise.js';
import { EMOJI_KEYWORDS } from '../state/emoji-keywords.js';
import { el } from '../ui/elements.js';
import { selectRange } from '../util/dom.js';

const SHOWN = 10;
const STANDARD_UNTIL = 20;
const SHOW_TEXT = 4;  // NodeFilter.SHOW_TEXT

// The query typed after the last ":" before the caret, or null when no list should show.
export function emojiQuery(before) {
  const at = before.lastIndexOf(':');
  if (at < 0) return null;
  const q = before.slice(at + 1);
  if (/\s/.test(q) || q.length < 2) return null;
  return q;
}

// At most ten { kind, emoji | custom, name, code (shown), value (inserted) }.
export function emojiCandidates(query) {
  const q = String(query ?? '').toLowerCase();
  if (!q) return [];
  const out = [];
  for (const e of customEmojiList()) {
    if (e.name.startsWith('=') || !e.name.toLowerCase().includes(q)) continue;
    const value = e.code || `:${e.name}:`;
    out.push({ kind: 'custom', custom: e, name: e.name, code: value, value });
  }
  for (const s of EMOJI_KEYWORDS) {
    if (out.length >= STANDARD_UNTIL) break;
    if (!s.keywords.includes(q)) continue;
    out.push({ kind: 'standard', emoji: s.emoji, name: s.keywords, code: `:${s.keywords.split(' ')[0]}:`, value: s.emoji });
  }
  return out.slice(0, SHOWN);
}

// The text of the input before the collapsed caret, or null.
function textBeforeCaret(input) {
  const sel = document.getSelection?.();
  if (!sel || !sel.rangeCount) return null;
  const r = sel.getRangeAt(0);
  if (!r.collapsed || !input.contains(r.startContainer)) return null;
  const before = document.createRange();
  before.selectNodeContents(input);
  before.setEnd(r.startContainer, r.startOffset);
  return { text: before.toString().replaceAll('\u200B', ''), caret: r };
}

// The range of the last n characters (zero-width spaces not counted) before the caret.
function rangeBack(input, caret, n) {
  const r = caret.cloneRange();
  const walker = document.createTreeWalker(input, SHOW_TEXT);
  const texts = [];
  for (let t = walker.nextNode(); t; t = walker.nextNode()) texts.push(t);
  let node = caret.startContainer;
  let offset = caret.startOffset;
  if (node.nodeType !== 3) {
    node = texts.filter((t) => caret.comparePoint(t, t.length) <= 0).at(-1);
    offset = node ? node.length : 0;
  }
  let i = texts.indexOf(node);
  for (let left = n; node && left > 0;) {
    if (offset === 0) {
      i -= 1;
      node = texts[i];
      offset = node ? node.length : 0;
      continue;
    }
    offset -= 1;
    if (node.data[offset] !== '\u200B') left -= 1;
  }
  if (node) r.setStart(node, offset);
  return r;
}

// options: { input, list, itemClass, insert(text) (as typed), signal() (an input event) }.
export function createEmojiAutocomplete({ input, list, itemClass = 'room-emoji-ac-item', insert, signal = () => {} }) {
  let items = [];
  let highlight = 0;
  let query = '';

  const showing = () => list.style.display !== 'none' && items.length > 0;

  function hide() {
    items = [];
    list.style.display = 'none';
    list.replaceChildren();
  }

  function draw() {
    const header = el('div', 'emoji-ac-header');
    header.append(el('span', 'emoji-ac-title', 'Emoji suggestions'), el('span', 'emoji-ac-count', String(items.length)));
    const rows = items.map((c, i) => {
      const b = el('button', i === highlight ? `${itemClass} active` : itemClass);
      b.type = 'button';
      b.dataset.index = String(i);
      const preview = el('span', 'emoji-ac-preview');
      const src = c.kind === 'custom' ? safeUrl(c.custom.url) : null;
      if (src) {
        const img = el('img', `custom-emoji size-${emojiSize(c.custom)}`);
        img.src = src;
        img.alt = c.name;
        preview.append(img);
      } else {
        preview.textContent = c.kind === 'custom' ? '' : c.emoji;
      }
      const hint = el('span', 'emoji-ac-hint');
      hint.append(el('span', 'emoji-ac-key', '↵'), ' enter');
      b.append(preview, el('span', 'emoji-ac-name', c.name), el('span', 'emoji-ac-code', c.code), hint);
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', () => pick(i));
      return b;
    });
    const footer = el('div', 'emoji-ac-footer');
    footer.append(el('span', '', '↑ ↓ navigate'), el('span', '', '↵ select'), el('span', '', 'esc dismiss'));
    list.replaceChildren(header, ...rows, footer);
    list.style.display = '';
  }

  function update() {
    const at = textBeforeCaret(input);
    const q = at ? emojiQuery(at.text) : null;
    const found = q ? emojiCandidates(q) : [];
    if (!found.length) {
      hide();
      return;
    }
    query = q;
    items = found;
    highlight = 0;
    draw();
  }

  function move(delta) {
    if (!items.length) return;
    highlight = (highlight + delta + items.length) % items.length;
    for (const b of list.querySelectorAll(`.${itemClass}`)) b.classList.toggle('active', Number(b.dataset.index) === highlight);
  }

  function pick(index = highlight) {
    const c = items[index] || items[0];
    if (!c) return;
    const at = textBeforeCaret(input);
    if (at) {
      selectRange(rangeBack(input, at.caret, query.length + 1));
    }
    hide();
    insert(`${c.value} `);
    signal();
  }

  return { update, showing, move, pick, hide };
}
