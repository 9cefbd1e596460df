// The context menus of a room's messages: react, quote, copy, edit and delete for a message; copy
// and delete for a whisper; and the quick reaction bar.
import { copyToClipboard, htmlFlavourOf, plainTextOf } from '../chat/copy-text.js';
import { atLevel } from '../state/user-rights.js';
import { clientState, QUICK_REACTIONS } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { EDGE_INSET, openPopup } from '../ui/popup.js';
import { notice } from '../state/notice.js';
import { quoteMessage } from './composer-bars.js';
import { startInlineEdit } from './inline-edit.js';
import { messageId } from '../messages/message-basics.js';
import { roomPart } from './room-registry.js';

const BAR_WIDTH = 260;
const BAR_ABOVE = 44;
const MENU_ID = 'room-msg-ctx';
const MENU_Z = 2147483000;

let openMenu = null;  // the open menu's or bar's popup

function closeMessageMenus() {
  openMenu?.close();
}

function show(box, options) {
  openMenu = openPopup(box, { zIndex: MENU_Z, ...options });
  return box;
}

function item(text, onClick, cls = '') {
  const b = el('button', `room-msg-ctx-item${cls ? ` ${cls}` : ''}`, text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

// Each runs after the menu closed.
const closing = (fn) => () => {
  closeMessageMenus();
  fn();
};

const isOwnLine = (line) => clientState.me?.id !== undefined && line.dataset.userId === String(clientState.me.id);
const mayDelete = (line) => isOwnLine(line) || atLevel(clientState.me, 50);
const shownText = (line) => line.querySelector('.message-body')?.textContent || '';

// Above the item that opened it, kept inside the window by its own measure.
function openReactionBar(code, id, anchor) {
  const r = anchor.getBoundingClientRect();
  const bar = el('div', 'room-quick-reactions');
  for (const emoji of QUICK_REACTIONS) {
    bar.append(item(emoji, closing(() => clientState.socket?.emit('toggle-reaction', { code, messageId: id, emoji })),
      'room-quick-reaction'));
  }
  return show(bar, { place: () => {
    bar.style.left = `${Math.max(EDGE_INSET, Math.min(r.left, window.innerWidth - BAR_WIDTH))}px`;
    bar.style.top = `${Math.max(EDGE_INSET, r.top - BAR_ABOVE)}px`;
  } });
}

async function copyMessage(line) {
  const raw = line.dataset.raw || '';
  const text = plainTextOf(raw);
  if (!text) return;
  if (await copyToClipboard({ text, html: htmlFlavourOf(raw) })) notice('Copied!', 'success');
}

async function deleteMessage(code, id) {
  const yes = await dialog({ title: 'Delete Message', text: 'Delete this message?', okLabel: 'Delete', danger: true });
  if (yes === true) clientState.socket?.emit('delete-message', { code, messageId: id });
}

// The message menu of the page, empty, for the message of that line.
function newMenu() {
  const menu = el('div', 'room-msg-ctx');
  menu.id = MENU_ID;
  return menu;
}

function openMessageMenu(code, line, x, y) {
  const id = messageId(line.dataset.id);
  if (id === null) return null;
  const menu = newMenu();
  const raw = line.dataset.raw || '';
  const react = item('React', () => openReactionBar(code, id, react));
  menu.append(react, item('Quote', closing(() => quoteMessage(code,
    { id, username: line.querySelector('.message-author')?.textContent || '', text: shownText(line) }))));
  if (raw && !raw.startsWith('[Encrypted')) menu.append(item('Copy text', closing(() => copyMessage(line))));
  if (isOwnLine(line)) menu.append(item('Edit', closing(() => startInlineEdit(code, line))));
  if (mayDelete(line)) menu.append(item('Delete', closing(() => deleteMessage(code, id)), 'danger'));
  return show(menu, { x, y });
}

async function deleteWhisper(code, line, id) {
  const own = isOwnLine(line);
  const partnerName = own ? line.dataset.whisperToName || '' : line.dataset.whisperFromName || '';
  const ask = globalThis.showWhisperDeleteModal;
  let yes;
  if (typeof ask === 'function') {
    try { yes = await ask({ isOwn: own, preview: line.dataset.raw || shownText(line), partnerName }); } catch { yes = false; }
  } else {
    yes = await dialog({ title: 'Delete Whisper', text: 'Delete this whisper?', okLabel: 'Delete', danger: true });
  }
  if (yes !== true) return;
  if (own) clientState.socket?.emit('delete-whisper', { code, messageId: id, targetUserId: Number(line.dataset.whisperTo) || line.dataset.whisperTo });
  line.remove();
}

function openWhisperMenu(code, line, x, y) {
  const id = messageId(line.dataset.id);
  if (id === null) return null;
  const menu = newMenu();
  if (line.dataset.raw) menu.append(item('Copy text', closing(() => copyMessage(line))));
  menu.append(item('Delete whisper', closing(() => deleteWhisper(code, line, id)), 'danger'));
  return show(menu, { x, y });
}

// Right-clicks in the room's list; an image or a link has had its own menu (or none) already.
export function wireMessageActions(code) {
  const list = roomPart(code, 'messages');
  if (!list) return;
  list.addEventListener('contextmenu', (e) => {
    if (e.defaultPrevented) return;
    const line = e.target?.closest?.('.message[data-id]');
    if (!line || !list.contains(line) || line.classList.contains('user-blocked-hidden') || line.classList.contains('room-editing')) return;
    e.preventDefault();
    if (line.classList.contains('whisper-message')) openWhisperMenu(code, line, e.clientX, e.clientY);
    else openMessageMenu(code, line, e.clientX, e.clientY);
  });
}
