// Copying a message's text: its words without markup, written to the clipboard with the fallbacks.
// The formatted flavour comes with the rich-text conversion; without it only plain text is written.
const ZWSP = /\u200B/g;
const FILE_FORM = /^\[file:([^\n]*?)\]\(([^\s|()]+)\|([^()\n]*)\)$/;
const STRIPS = [
  [/```[\w+-]*\n?([\s\S]*?)```/g, (_, code) => code.replace(/\s+$/, '')],
  [/`([^`\n]+)`/g, '$1'],
  [/!\[([^\]\n]*)\]\([^)\s]*\)/g, '$1'],
  [/\[([^\]\n]+)\]\([^)\s]*\)/g, '$1'],
  [/\[(b|i|u|sup|sub)\]([\s\S]*?)\[\/\1\]/gi, '$2'],
  [/\[(color|size|font|bg)=[^\]\n]*\]([\s\S]*?)\[\/\1\]/gi, '$2'],
  [/\*\*([\s\S]+?)\*\*/g, '$1'],
  [/~~([\s\S]+?)~~/g, '$1'],
  [/\|\|([\s\S]+?)\|\|/g, '$1'],
  [/\*([^*\n]+)\*/g, '$1'],
];

// The words of a stored message: at most five passes, until nothing changes.
export function plainTextOf(raw) {
  let s = String(raw ?? '').replace(ZWSP, '');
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

// Both flavours where the clipboard takes items, the plain text alone when it refuses them, a
// selected hidden text area without that interface. Resolves whether anything was copied.
export async function copyToClipboard({ text, html = '' }) {
  if (!text) return false;
  const clip = globalThis.navigator?.clipboard;
  if (clip && typeof clip.write === 'function' && typeof globalThis.ClipboardItem === 'function' && html) {
    try {
      await clip.write([new globalThis.ClipboardItem({
        'text/plain': new Blob([text], { type: 'text/plain' }),
        'text/html': new Blob([html], { type: 'text/html' }),
      })]);
      return true;
    } catch { /* falls back to plain text */ }
  }
  if (clip && typeof clip.writeText === 'function') {
    try {
      await clip.writeText(text);
      return true;
    } catch { /* falls back to the text area */ }
  }
  const area = document.createElement('textarea');
  area.value = text;
  Object.assign(area.style, { position: 'fixed', opacity: '0', left: '-9999px' });
  document.body.append(area);
  area.select();
  let ok = false;
  try { ok = document.execCommand?.('copy') === true; } catch { ok = false; }
  area.remove();
  return ok;
}
