// The bars above a room's composer: the quote being replied to, the whisper target and the one
// pending attachment. Names, quoted text and file names go in as text.
import { isImage } from '../chat/composer-input.js';
import { el } from '../ui/elements.js';
import { openImageViewer } from '../ui/image-viewer.js';
import { roomPart, roomState } from './room-registry.js';

const QUOTE_CHARS = 60;
export const PLACEHOLDER = 'Message…';

const shown = (el, on) => { if (el) el.style.display = on ? '' : 'none'; };
const focusInput = (code) => roomPart(code, 'input')?.focus();

function setPlaceholder(code, text) {
  const input = roomPart(code, 'input');
  if (input) input.dataset.placeholder = text;
}

export function cancelQuote(code) {
  roomState(code).replyingTo = null;
  shown(roomPart(code, 'reply-bar'), false);
}

// The id of the message being replied to, taken by whatever sends next: the quote goes with it.
export function takeReply(code) {
  const reply = roomState(code).replyingTo;
  if (!reply) return null;
  cancelQuote(code);
  return reply.id;
}

export function cancelWhisper(code) {
  roomState(code).whisperTarget = null;
  shown(roomPart(code, 'whisper-bar'), false);
  setPlaceholder(code, PLACEHOLDER);
}

// A quote of a message: { id, username, text } (text: what the message shows).
export function quoteMessage(code, { id, username, text }) {
  cancelWhisper(code);
  roomState(code).replyingTo = { id, username };
  const name = roomPart(code, 'reply-name');
  if (name) name.textContent = String(username ?? '');
  const body = String(text ?? '');
  const preview = roomPart(code, 'reply-preview');
  if (preview) preview.textContent = body.length > QUOTE_CHARS ? `${body.slice(0, QUOTE_CHARS)}…` : body;
  shown(roomPart(code, 'reply-bar'), true);
  focusInput(code);
}

// Whispering to a member: { id, username }.
export function startWhisper(code, { id, username }) {
  if (id === undefined || id === null) return;
  cancelQuote(code);
  const name = String(username ?? '');
  roomState(code).whisperTarget = { id, username: name };
  const label = roomPart(code, 'whisper-name');
  if (label) label.textContent = name;
  shown(roomPart(code, 'whisper-bar'), true);
  setPlaceholder(code, `Whisper to ${name}…`);
  focusInput(code);
}

const previews = new Map();  // code -> the object URL of the shown thumbnail

function releasePreview(code) {
  const url = previews.get(code);
  if (url) URL.revokeObjectURL(url);
  previews.delete(code);
}

function drawFileBar(code) {
  const bar = roomPart(code, 'file-queue-bar');
  if (!bar) return;
  releasePreview(code);
  const file = roomState(code).pendingFile;
  bar.replaceChildren();
  shown(bar, !!file);
  if (!file) return;
  const item = el('div', 'file-queue-item');
  if (isImage(file) && typeof URL.createObjectURL === 'function') {
    const url = URL.createObjectURL(file);
    previews.set(code, url);
    const img = el('img', 'file-queue-thumb');
    img.alt = '';
    img.title = 'Click to preview';
    img.src = url;
    img.addEventListener('click', () => openImageViewer(url));
    item.append(img);
  } else {
    item.append(el('span', 'file-queue-chip', `📎 ${String(file.name ?? '')}`));
  }
  const remove = el('button', 'file-queue-remove', '×');
  remove.type = 'button';
  remove.title = 'Remove';
  remove.addEventListener('click', () => clearPendingFile(code));
  item.append(remove);
  bar.append(item);
}

// One pending file per room: a later one replaces it.
export function setPendingFile(code, file) {
  if (!file) return;
  roomState(code).pendingFile = file;
  drawFileBar(code);
  focusInput(code);
}

export function clearPendingFile(code) {
  roomState(code).pendingFile = null;
  drawFileBar(code);
}

// The pending file taken off the bar, or null.
export function takePendingFile(code) {
  const file = roomState(code).pendingFile;
  if (file) clearPendingFile(code);
  return file || null;
}

export function disposeBars(code) {
  releasePreview(code);
}
