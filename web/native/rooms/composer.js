// A room window's composer wired once: its editor, keys, the typing signal, the send button, the
// bars, attaching, dropping and pasting files and markup, the emoji picker and suggestions.
import { cleanPastedHtml, hasContent, parseInert } from '../chat/paste-clean.js';
import { RichTextEditor } from '../chat/rich-text-editor.js';
import { isEmojiImage } from '../chat/markup.js';
import { isConnected } from '../net/socket.js';
import { ServerPicker } from '../net/server-picker.js';
import { clientState } from '../state/client-state.js';
import {
  cancelQuote, cancelWhisper, disposeBars, pickPastedImage, PLACEHOLDER, setPendingFile,
} from './composer-bars.js';
import { setRoomEditor } from './default-settings.js';
import { createEmojiAutocomplete } from './emoji-autocomplete.js';
import { closeRoomEmojiPicker, toggleRoomEmojiPicker } from './emoji-picker.js';
import { wireMessageActions } from './message-actions.js';
import { addRoomCleanup, roomPart, roomState } from './room-registry.js';
import { sendComposer } from './send.js';

const TYPING_EVERY_MS = 2000;

const composers = new Map();  // code -> { editor, ac }
export const composerOf = (code) => composers.get(code) || null;

const hasFiles = (e) => [...(e.dataTransfer?.types || [])].includes('Files');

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

function wireDrop(code) {
  const body = roomPart(code, 'body');
  if (!body) return;
  const off = () => body.classList.remove('drag-over');
  body.addEventListener('dragover', (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    body.classList.add('drag-over');
  });
  body.addEventListener('dragleave', (e) => {
    if (!body.contains(e.relatedTarget)) off();
  });
  body.addEventListener('drop', (e) => {
    off();
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    e.preventDefault();
    setPendingFile(code, file);
  });
}

// The keys of a composer (rooms and conversations), ahead of the editor's own so that a consumed
// arrow does not move the caret: the suggestion list takes the arrows, Escape and Enter while it
// shows; else Escape goes to escape() and Enter without Shift sends.
export function wireComposerKeys(input, ac, { send, escape = () => {} }) {
  input.addEventListener('keydown', (e) => {
    if (ac.showing() && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      e.stopImmediatePropagation();
      ac.move(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Escape') {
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

function wireKeys(code, editor, ac) {
  const input = editor.editor;
  wireComposerKeys(input, ac, {
    send: () => sendComposer(code, editor),
    escape: () => {
      if (roomState(code).replyingTo) cancelQuote(code);
      else if (roomState(code).whisperTarget) cancelWhisper(code);
    },
  });
  let lastTyping = -Infinity;
  input.addEventListener('input', () => {
    ac.update();
    const now = Date.now();
    if (isConnected() && now - lastTyping > TYPING_EVERY_MS) {
      lastTyping = now;
      clientState.socket.emit('typing', { code });
    }
  });
  input.addEventListener('paste', (e) => pasteInto(e, editor, (file) => setPendingFile(code, file)));
}

export function wireComposer(code) {
  const input = roomPart(code, 'input');
  if (!input || composers.has(code)) return;
  input.dataset.placeholder = PLACEHOLDER;
  const editor = new RichTextEditor(roomPart(code, 'fmt-toolbar'), input);
  const list = roomPart(code, 'emoji-ac');
  const ac = list ? createEmojiAutocomplete({ input, list, insert: (t) => { editor.saveSelection(); editor.insertText(t); } })
    : { update() {}, showing: () => false, move() {}, pick() {}, hide() {} };
  composers.set(code, { editor, ac });
  setRoomEditor(code, editor);
  wireKeys(code, editor, ac);
  const on = (part, fn) => roomPart(code, part)?.addEventListener('click', fn);
  on('send-btn', () => sendComposer(code, editor));
  on('reply-cancel', () => cancelQuote(code));
  on('whisper-cancel', () => cancelWhisper(code));
  on('attach-btn', () => roomPart(code, 'file-input')?.click());
  on('emoji-btn', (e) => toggleRoomEmojiPicker(code, editor, e.currentTarget));
  const fileInput = roomPart(code, 'file-input');
  fileInput?.addEventListener('change', () => {
    const file = fileInput.files?.[0];
    if (file) setPendingFile(code, file);
    fileInput.value = '';
  });
  wireDrop(code);
  wireMessageActions(code);
  addRoomCleanup(code, () => {
    closeRoomEmojiPicker(code);
    editor.destroy();
    ac.hide();
    disposeBars(code);
    setRoomEditor(code, null);
    composers.delete(code);
  });
}
