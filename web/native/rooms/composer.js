// A room window's composer wired once: its editor, keys, the typing signal, the send button, the
// bars, attaching, dropping and pasting files and markup, the emoji picker and suggestions.
import { createEmojiAutocomplete } from '../chat/emoji-autocomplete.js';
import { pasteInto, wireComposerKeys } from '../chat/composer-input.js';
import { RichTextEditor } from '../chat/rich-text-editor.js';
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import {
  cancelQuote, cancelWhisper, disposeBars, PLACEHOLDER, setPendingFile,
} from './composer-bars.js';
import { setRoomEditor } from './default-settings.js';
import { closeRoomEmojiPicker, toggleRoomEmojiPicker } from './emoji-picker.js';
import { wireMessageActions } from './message-actions.js';
import { addRoomCleanup, roomPart, roomState } from './room-registry.js';
import { sendComposer } from './send.js';

const TYPING_EVERY_MS = 2000;

const composers = new Map();  // code -> { editor, ac }
export const composerOf = (code) => composers.get(code) || null;

const hasFiles = (e) => [...(e.dataTransfer?.types || [])].includes('Files');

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
