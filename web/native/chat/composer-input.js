// The input rules every composer shares, rooms and conversations alike: what a paste puts in, and
// the keys the suggestion list takes before the editor.
import { cleanPastedHtml, hasContent, parseInert } from './paste-clean.js';
import { isEmojiImage } from './markup.js';
import { ServerPicker } from '../net/server-picker.js';

export const isImage = (file) => /^image\//.test(String(file?.type || ''));

// The pasted or dropped file that becomes the pending one: the first GIF, else the first image.
function pickPastedImage(files) {
  const list = [...(files || [])].filter(isImage);
  return list.find((f) => f.type === 'image/gif') || list[0] || null;
}

// Paste rule 2: a picture that is no custom emoji and ends in ".gif" goes in as its address.
function pastedGifAddress(html) {
  for (const img of parseInert(html).querySelectorAll('img')) {
    if (isEmojiImage(img)) continue;
    const src = img.getAttribute('src') || '';
    if (/\.gif(?:\?[^#]*)?(?:#.*)?$/i.test(src) && /^https?:\/\//i.test(src)) return src;
  }
  return null;
}

// The paste rules of a composer (rooms and conversations): a picture file, a GIF first, goes to
// onFile; else a GIF address out of the markup, the cleaned markup, or the plain text goes in.
export function pasteInto(e, editor, onFile) {
  const data = e.clipboardData;
  if (!data) return;
  const image = pickPastedImage(data.files);
  if (image) {
    e.preventDefault();
    onFile(image);
    return;
  }
  const html = data.getData('text/html');
  if (html) {
    const gif = pastedGifAddress(html);
    if (gif) {
      e.preventDefault();
      editor.insertText(gif);
      return;
    }
    const frag = cleanPastedHtml(html, { serverBase: ServerPicker.base });
    if (hasContent(frag)) {
      e.preventDefault();
      editor.insertFragment(frag);
      return;
    }
  }
  const text = data.getData('text/plain');
  e.preventDefault();
  if (text) editor.insertText(text);
}

// The keys of a composer (rooms and conversations), ahead of the editor's own so that a consumed
// arrow does not move the caret: the suggestion list takes the arrows, Escape and Enter while it
// shows; else Escape goes to escape() and Enter without Shift sends. An Escape that a pop-over open
// over the composer took already (its listener is on the document, so it hears the key first) closed
// that alone.
export function wireComposerKeys(input, ac, { send, escape = () => {} }) {
  input.addEventListener('keydown', (e) => {
    if (ac.showing() && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      e.stopImmediatePropagation();
      ac.move(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Escape') {
      if (e.defaultPrevented) return;
      if (!ac.showing()) {
        escape(e);
        return;
      }
      e.stopImmediatePropagation();
      ac.hide();
    } else if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (ac.showing()) {
        ac.pick();
        return;
      }
      ac.hide();
      send();
    }
  }, true);
}
