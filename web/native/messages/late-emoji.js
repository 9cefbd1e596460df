// Late substitution: custom emoji added after lines were shown replace their codes in those lines.
import { escapeHtml, escapeRegExp } from '../util/escape.js';
import { customEmojiList, emojiImageHtml } from './emoji.js';
import { sanitiseFragment } from './sanitise.js';

const SKIP = 'code, pre, a, .custom-emoji, .yahoo-emoji, .inline-code, .spoiler';

// Token (colon form or code) to the image markup, for the added names that are in the table.
function tokensFor(names) {
  const tokens = new Map();
  for (const name of names) {
    const e = customEmojiList().find((x) => x.name === name);
    if (!e) continue;
    const colon = `:${e.name}:`;
    const html = emojiImageHtml(e, colon, e.code || colon);
    if (!html) continue;
    tokens.set(colon, html);
    if (e.code) tokens.set(e.code, html);
  }
  return tokens;
}

function textNodes(cell) {
  const found = [];
  const walker = cell.ownerDocument.createTreeWalker(cell, 4 /* NodeFilter.SHOW_TEXT */);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const parent = n.parentElement;
    if (parent && parent !== cell && parent.closest(SKIP) && cell.contains(parent.closest(SKIP))) continue;
    found.push(n);
  }
  return found;
}

export function substituteEmoji(names, root = document) {
  const tokens = tokensFor(names);
  if (!tokens.size) return;
  const keys = [...tokens.keys()].sort((a, b) => b.length - a.length);
  // One pass over the escaped text, longest token first at each place: the markup put in for one
  // token is never searched for another.
  const byEscaped = new Map(keys.map((k) => [escapeHtml(k), tokens.get(k)]));
  const pattern = new RegExp([...byEscaped.keys()].map(escapeRegExp).join('|'), 'g');
  for (const cell of root.querySelectorAll('.message-content')) {
    if (!keys.some((k) => cell.textContent.includes(k))) continue;
    for (const node of textNodes(cell)) {
      if (!keys.some((k) => node.data.includes(k))) continue;
      const html = escapeHtml(node.data).replace(pattern, (m) => byEscaped.get(m));
      node.replaceWith(sanitiseFragment(html));
    }
  }
}
