// Sending in a conversation window: the text (commands without their formatting, encrypted where the
// conversation requires it), the local "sending-" line, the one pending file with its queue bar, the
// attach button, dropping and pasting, and the emoji picker.
import { buildEmojiPicker } from '../messages/emoji-picker.js';
import { pasteInto, wireComposerKeys } from '../chat/composer-input.js';
import { createEmojiAutocomplete } from '../chat/emoji-autocomplete.js';
import { uploadAttachment } from '../messages/upload.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { openImageViewer } from '../ui/image-viewer.js';
import { openPopup, PRESSES } from '../ui/popup.js';
import { notice } from '../state/notice.js';
import { decryptOne, sealForSending } from './dm-e2e.js';
import { appendLine } from './dm-list.js';
import { dmPart, dms, dmState } from './dm-registry.js';
import { isLocked } from './dm-window.js';

const VIEW_RELEASE_MS = 5000;
const STYLE_TAGS = /\[\/?(?:b|i|u)\]|\[color=[^\]]*\]|\[\/color\]|\[size=[^\]]*\]|\[\/size\]|\[font=[^\]]*\]|\[\/font\]/gi;

// A command goes without its formatting: the text without style tags when that begins with "/".
export function outgoingText(text) {
  const trimmed = String(text ?? '').trim();
  const bare = trimmed.replace(STYLE_TAGS, '').trim();
  return bare.startsWith('/') ? bare : trimmed;
}

const attachmentsOff = () => clientState.serverSettings.dm_attachments_enabled === 'false';
const refuseAttachments = () => notice('Attachments are disabled in DMs', 'warning');

const ownLine = (id, content, extra = {}) => {
  const me = clientState.me || {};
  return { id, user_id: me.id, username: me.display_name || me.displayName || me.username || '', content,
    created_at: new Date().toISOString(), role: me.role ?? null, ...extra };
};

function drawQueue(code) {
  const bar = dmPart(code, 'file-queue-bar');
  if (!bar) return;
  const file = dmState(code).pendingFile;
  bar.replaceChildren();
  if (!file) {
    bar.style.display = 'none';
    return;
  }
  const remove = el('button', 'file-queue-remove', '×');
  remove.type = 'button';
  remove.title = 'Remove';
  remove.addEventListener('click', () => {
    dmState(code).pendingFile = null;
    drawQueue(code);
  });
  if (String(file.type || '').startsWith('image/') && typeof URL.createObjectURL === 'function') {
    const thumb = el('img', 'file-queue-thumb');
    thumb.alt = '';
    const shown = URL.createObjectURL(file);
    thumb.src = shown;
    thumb.addEventListener('click', () => {
      const url = URL.createObjectURL(file);
      openImageViewer(url);
      setTimeout(() => URL.revokeObjectURL(url), VIEW_RELEASE_MS);
    });
    thumb.addEventListener('load', () => URL.revokeObjectURL(shown), { once: true });
    bar.append(thumb, remove);
  } else {
    const chip = el('span', 'file-queue-chip');
    chip.append(el('span', 'file-queue-icon', '📎'), el('span', 'file-queue-name', String(file.name || 'file')));
    bar.append(chip, remove);
  }
  bar.style.display = '';
}

export function queueFile(code, file) {
  if (!file) return;
  if (attachmentsOff()) {
    refuseAttachments();
    return;
  }
  dmState(code).pendingFile = file;
  drawQueue(code);
  dms.composers.get(code)?.focus();
}

async function sendFile(code, file) {
  const content = await uploadAttachment(file, code);
  if (typeof content !== 'string') return;
  const shown = await decryptOne(code, content);
  const line = appendLine(code, ownLine(`sent-file-${Date.now()}`, shown));
  if (line) line.dataset.sent = content;
}

// Conversations whose text is being sealed: Enter again meanwhile would send it twice.
const sealing = new Set();

// Enter or the send button.
export async function sendFromComposer(code) {
  const composer = dms.composers.get(code);
  const st = dmState(code);
  if (!composer || isLocked(code) || sealing.has(code)) return false;
  const text = outgoingText(composer.getText());
  if (!text && !st.pendingFile) return false;
  const s = clientState.socket;
  if (text) {
    // Sealing may wait for the partner's key: what is typed meanwhile is the next message, so the
    // input is emptied now, and given this text back only when it does not go.
    const putBack = composer.take();
    let sealed;
    sealing.add(code);
    try {
      sealed = await sealForSending(code, text);
    } catch (e) {
      putBack();
      notice(`Encryption failed — message not sent: ${e?.message || 'unknown error'}`, 'error');
      return false;
    } finally {
      sealing.delete(code);
    }
    if (!s) {
      putBack();
      notice('Not connected to the server.', 'warning');
      return false;
    }
    s.emit('send-message', sealed.encrypted ? { code, content: sealed.content, encrypted: true } : { code, content: sealed.content });
    const line = appendLine(code, ownLine(`sending-${Date.now()}`, text));
    if (line) line.dataset.sent = sealed.content;
  }
  const file = st.pendingFile;
  if (file) {
    st.pendingFile = null;
    drawQueue(code);
    sendFile(code, file);
  }
  composer.focus();
  return true;
}

const pickers = new Map();  // code -> the open emoji picker's popup

// The picker stands in the window's body, where the page's style sheet puts it; its button toggles it,
// a press elsewhere or Escape closes it, and so does a choice.
function togglePicker(code, button) {
  if (closeOpenPicker(code)) return;
  const box = dmPart(code, 'emoji-picker');
  if (!box) return;
  if (!box.firstChild) {
    box.append(buildEmojiPicker({ onChoose: (t) => {
      dms.composers.get(code)?.insertText(t);
      closeOpenPicker(code);
    } }));
  }
  box.style.display = '';
  const popup = openPopup(box, { inPlace: true, keep: true, closeOn: PRESSES, inside: (e) => !!button?.contains(e.target),
    onClose: () => {
      box.style.display = 'none';
      if (pickers.get(code) === popup) pickers.delete(code);
    } });
  pickers.set(code, popup);
}

export const closeOpenPicker = (code) => !!pickers.get(code)?.close();

const autocompletes = new Map();  // code -> the emoji suggestion list of that window
export const emojiSuggestions = (code) => autocompletes.get(code) || null;

export function wireComposer(code) {
  const input = dmPart(code, 'input');
  const fileInput = dmPart(code, 'file-input');
  const composer = dms.composers.get(code);
  const list = dmPart(code, 'emoji-ac');
  const ac = input && list && composer
    ? createEmojiAutocomplete({ input, list, itemClass: 'dm-emoji-ac-item', insert: (t) => composer.insertText(t) })
    : { update() {}, showing: () => false, move() {}, pick() {}, hide() {} };
  autocompletes.set(code, ac);
  if (input) {
    wireComposerKeys(input, ac, { send: () => sendFromComposer(code) });
    input.addEventListener('input', () => ac.update());
  }
  if (input && composer) input.addEventListener('paste', (e) => pasteInto(e, composer.editor, (file) => queueFile(code, file)));
  dmPart(code, 'send-btn')?.addEventListener('click', () => sendFromComposer(code));
  dmPart(code, 'emoji-btn')?.addEventListener('click', (e) => togglePicker(code, e.currentTarget));
  dmPart(code, 'attach-btn')?.addEventListener('click', () => {
    if (attachmentsOff()) refuseAttachments();
    else fileInput?.click();
  });
  fileInput?.addEventListener('change', () => {
    const file = fileInput.files?.[0];
    if (file) queueFile(code, file);
    fileInput.value = '';
  });
  const body = dmPart(code, 'body');
  if (body) {
    body.addEventListener('dragover', (e) => {
      if (![...(e.dataTransfer?.types || [])].includes('Files')) return;
      e.preventDefault();
      body.classList.add('drag-over');
    });
    body.addEventListener('dragleave', (e) => { if (e.target === body) body.classList.remove('drag-over'); });
    body.addEventListener('drop', (e) => {
      body.classList.remove('drag-over');
      const file = e.dataTransfer?.files?.[0];
      if (!file) return;
      e.preventDefault();
      queueFile(code, file);
    });
  }
}
