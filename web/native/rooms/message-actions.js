// The context menus of a room's messages: react, quote, copy, edit and delete for a message; copy
// and delete for a whisper; and the quick reaction bar.
import { copyToClipboard, htmlFlavourOf, plainTextOf } from '../chat/copy-text.js';
import { clientState, QUICK_REACTIONS } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { el as node } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { quoteMessage } from './composer-bars.js';
import { startInlineEdit } from './inline-edit.js';
import { messageId } from '../messages/message-basics.js';
import { roomPart } from './room-registry.js';

const EDGE = 8;
const BAR_WIDTH = 260;
const BAR_ABOVE = 44;
const MENU_ID = 'room-msg-ctx';

let openMenu = null;  // { close }

export function closeMessageMenus() {
  openMenu?.close();
}

// A fixed popup that closes on a click outside it or on Escape.
function popup(el) {
  closeMessageMenus();
  el.style.position = 'fixed';
  el.style.zIndex = '2147483000';
  document.body.appendChild(el);
  const outside = (e) => { if (!el.contains(e.target)) close(); };
  const key = (e) => { if (e.key === 'Escape') close(); };
  function close() {
    document.removeEventListener('mousedown', outside, true);
    document.removeEventListener('keydown', key, true);
    el.remove();
    if (openMenu?.el === el) openMenu = null;
  }
  document.addEventListener('mousedown', outside, true);
  document.addEventListener('keydown', key, true);
  openMenu = { el, close };
  return close;
}

function placeAt(el, x, y) {
  const w = el.offsetWidth;
  const h = el.offsetHeight;
  el.style.left = `${Math.max(EDGE, Math.min(x, window.innerWidth - w - EDGE))}px`;
  el.style.top = `${Math.max(EDGE, Math.min(y, window.innerHeight - h - EDGE))}px`;
}

function item(text, onClick, cls = '') {
  const b = node('button', `room-msg-ctx-item${cls ? ` ${cls}` : ''}`, text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

const isOwnEl = (el) => clientState.me?.id !== undefined && el.dataset.userId === String(clientState.me.id);
const mayDelete = (el) => isOwnEl(el) || !!clientState.me?.isAdmin || Number(clientState.me?.effectiveLevel) >= 50;
const shownText = (el) => el.querySelector('.message-body')?.textContent || '';

export function openReactionBar(code, id, anchor) {
  const r = anchor.getBoundingClientRect();
  const bar = node('div', 'room-quick-reactions');
  const close = popup(bar);
  for (const emoji of QUICK_REACTIONS) {
    bar.append(item(emoji, () => {
      clientState.socket?.emit('toggle-reaction', { code, messageId: id, emoji });
      close();
    }, 'room-quick-reaction'));
  }
  bar.style.left = `${Math.max(EDGE, Math.min(r.left, window.innerWidth - BAR_WIDTH))}px`;
  bar.style.top = `${Math.max(EDGE, r.top - BAR_ABOVE)}px`;
  return bar;
}

async function copyMessage(el) {
  const raw = el.dataset.raw || '';
  const text = plainTextOf(raw);
  if (!text) return;
  if (await copyToClipboard({ text, html: htmlFlavourOf(raw) })) notice('Copied!', 'success');
}

async function deleteMessage(code, el, id) {
  const yes = await dialog({ title: 'Delete Message', text: 'Delete this message?', okLabel: 'Delete', danger: true });
  if (yes === true) clientState.socket?.emit('delete-message', { code, messageId: id });
}

// The one message menu of the page, empty, for the message of that element; null for no message.
function newMenu(el) {
  const id = messageId(el.dataset.id);
  if (id === null) return null;
  const menu = node('div', 'room-msg-ctx');
  menu.id = MENU_ID;
  return { id, menu, close: popup(menu) };
}

export function openMessageMenu(code, el, x, y) {
  const made = newMenu(el);
  if (!made) return null;
  const { id, menu, close } = made;
  const raw = el.dataset.raw || '';
  const react = item('React', () => openReactionBar(code, id, react));
  menu.append(react, item('Quote', () => {
    close();
    quoteMessage(code, { id, username: el.querySelector('.message-author')?.textContent || '', text: shownText(el) });
  }));
  if (raw && !raw.startsWith('[Encrypted')) menu.append(item('Copy text', () => { close(); copyMessage(el); }));
  if (isOwnEl(el)) menu.append(item('Edit', () => { close(); startInlineEdit(code, el); }));
  if (mayDelete(el)) menu.append(item('Delete', () => { close(); deleteMessage(code, el, id); }, 'danger'));
  placeAt(menu, x, y);
  return menu;
}

async function deleteWhisper(code, el, id) {
  const own = isOwnEl(el);
  const partnerName = own ? el.dataset.whisperToName || '' : el.dataset.whisperFromName || '';
  const ask = globalThis.showWhisperDeleteModal;
  let yes;
  if (typeof ask === 'function') {
    try { yes = await ask({ isOwn: own, preview: el.dataset.raw || shownText(el), partnerName }); } catch { yes = false; }
  } else {
    yes = await dialog({ title: 'Delete Whisper', text: 'Delete this whisper?', okLabel: 'Delete', danger: true });
  }
  if (yes !== true) return;
  if (own) clientState.socket?.emit('delete-whisper', { code, messageId: id, targetUserId: Number(el.dataset.whisperTo) || el.dataset.whisperTo });
  el.remove();
}

export function openWhisperMenu(code, el, x, y) {
  const made = newMenu(el);
  if (!made) return null;
  const { id, menu, close } = made;
  if (el.dataset.raw) menu.append(item('Copy text', () => { close(); copyMessage(el); }));
  menu.append(item('Delete whisper', () => { close(); deleteWhisper(code, el, id); }, 'danger'));
  placeAt(menu, x, y);
  return menu;
}

// Right-clicks in the room's list; an image or a link has had its own menu (or none) already.
export function wireMessageActions(code) {
  const list = roomPart(code, 'messages');
  if (!list) return;
  list.addEventListener('contextmenu', (e) => {
    if (e.defaultPrevented) return;
    const el = e.target?.closest?.('.message[data-id]');
    if (!el || !list.contains(el) || el.classList.contains('user-blocked-hidden') || el.classList.contains('room-editing')) return;
    e.preventDefault();
    if (el.classList.contains('whisper-message')) openWhisperMenu(code, el, e.clientX, e.clientY);
    else openMessageMenu(code, el, e.clientX, e.clientY);
  });
}
