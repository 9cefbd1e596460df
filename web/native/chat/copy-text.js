// Copying chat text: a message's words without markup plus its formatted flavour, a selection out
// of a message list, and the clipboard write with its fallbacks.
import { cleanedHtml, trimEnds } from './paste-clean.js';
import { emojiCode, isEmojiImage, markupToEditor, ZWSP } from './markup.js';

const FILE_FORM = /^\[file:([^\n]*?)\]\(([^\s|()]+)\|([^()\n]*)\)$/;
const STRIPS = [
  [/```[\w+-]*\n?([\s\S]*?)```/g, (_, code) => code.replace(/\s+$/, '')],
  [/`([^`\n]+)`/g, '$1'],
  [/!\[([^\]\n]*)\]\([^)\s]*\)/g, '$1'],
  [/\[([^\]\n]+)\]\((?:https?:\/\/)[^)\s]*\)/gi, '$1'],
  [/\[(b|i|u|sup|sub)\]([\s\S]*?)\[\/\1\]/gi, '$2'],
  [/\[(color|size|font|bg)=[^\]\n]*\]([\s\S]*?)\[\/\1\]/gi, '$2'],
  [/\*\*([\s\S]+?)\*\*/g, '$1'],
  [/~~([\s\S]+?)~~/g, '$1'],
  [/\|\|([\s\S]+?)\|\|/g, '$1'],
  [/\*([^*\n]+)\*/g, '$1'],
];

// The words of a stored message, without tags and brackets.
export function plainTextOf(raw) {
  let s = String(raw ?? '').replaceAll(ZWSP, '');
  if (s.startsWith('e2e-img:')) return '';
  const file = FILE_FORM.exec(s.trim());
  if (file) return file[1];
  for (let i = 0; i < 5; i++) {
    const before = s;
    for (const [re, to] of STRIPS) s = s.replace(re, to);
    if (s === before) break;
  }
  return s;
}

// The message as formatted markup, trimmed at both ends.
export function htmlFlavourOf(raw) {
  const box = document.createElement('div');
  box.appendChild(markupToEditor(String(raw ?? '')));
  trimEnds(box);
  return box.innerHTML;
}

// Writes both flavours; plain text alone when the clipboard refuses items; a selected hidden text
// area without the clipboard interface. Resolves whether anything was copied.
export async function copyToClipboard({ text, html }) {
  if (!text) return false;
  const clip = globalThis.navigator?.clipboard;
  if (clip && typeof clip.write === 'function' && typeof globalThis.ClipboardItem === 'function' && html) {
    try {
      await clip.write([new globalThis.ClipboardItem({
        'text/plain': new Blob([text], { type: 'text/plain' }),
        'text/html': new Blob([html], { type: 'text/html' }),
      })]);
      return true;
    } catch { /* plain text next */ }
  }
  if (clip && typeof clip.writeText === 'function') {
    try {
      await clip.writeText(text);
      return true;
    } catch { /* the text area next */ }
  }
  const area = document.createElement('textarea');
  area.value = text;
  Object.assign(area.style, { position: 'fixed', left: '-9999px', top: '0', opacity: '0' });
  document.body.appendChild(area);
  area.select();
  let ok = false;
  try { ok = document.execCommand('copy'); } catch { ok = false; }
  area.remove();
  return ok;
}

const BLOCK_ENDS = new Set(['DIV', 'P', 'LI', 'TR', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6']);
const SKIPPED = new Set(['SCRIPT', 'STYLE', 'BUTTON', 'TEMPLATE']);

// The plain text of copied list content: line breaks for BR and after blocks, emoji as codes.
function selectionText(root) {
  let out = '';
  const walk = (parent) => {
    for (let n = parent.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 3) {
        out += n.data;
      } else if (n.nodeType === 1 && !SKIPPED.has(n.tagName)) {
        if (n.tagName === 'BR') out += '\n';
        else if (n.tagName === 'IMG') out += isEmojiImage(n) ? emojiCode(n) : '';
        else {
          walk(n);
          if (BLOCK_ENDS.has(n.tagName) && !out.endsWith('\n')) out += '\n';
        }
      }
    }
  };
  walk(root);
  return out.replaceAll(ZWSP, '').replace(/\n{3,}/g, '\n\n');
}

// A copy whose selection lies in a room's message list puts both flavours on the clipboard.
export function onListCopy(e, { serverBase = '' } = {}) {
  const sel = document.getSelection?.();
  if (!sel || !sel.rangeCount || sel.isCollapsed || !e.clipboardData) return;
  const r = sel.getRangeAt(0);
  const host = (n) => (n.nodeType === 1 ? n : n.parentElement)?.closest?.('.room-float-messages');
  const list = host(r.commonAncestorContainer);
  if (!list) return;
  const box = document.createElement('div');
  box.appendChild(r.cloneContents());
  // A copy holds what the reader sees: marks a message keeps hidden (pinned, protected) stay out.
  for (const el of [...box.querySelectorAll('*')]) if (el.hidden || el.style?.display === 'none') el.remove();
  e.clipboardData.setData('text/plain', selectionText(box));
  const html = cleanedHtml(box.innerHTML, { serverBase });
  if (html) e.clipboardData.setData('text/html', html);
  e.preventDefault();
}
