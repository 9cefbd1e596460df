// RoomWindow: building a room's view from the page template, showing it, bringing it to front,
// minimising, closing and disposing of it, and the active room.
import { seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { isConnected, request } from '../net/socket.js';
import { machine } from '../host/machine.js';
import { queryParam } from '../host/window-kind.js';
import { applyServicesMenuVisibility } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { applyConnBanner } from '../ui/connection-signs.js';
import { ROOM_WINDOWS_MIN_Z } from '../ui/stacking.js';
import { MUTED, userColour } from '../util/colour.js';
import { byId } from '../util/dom.js';
import { safe } from '../util/safe.js';
import { popoutLabel } from '../windows/popout-options.js';
import { quiet, windowByLabel } from '../windows/window-factory.js';
import { renderHistory, scrollToBottom } from './message-list.js';
import { wireRoomWindow } from './room-chrome.js';
import {
  channelOf, clearTypingTimer, inRoomPopout, isOwnRoomPopout, roomPart, rooms, roomState, visibleRoomCodes,
} from './room-registry.js';

const CASCADE_STEP = 24;
const EDGE = 24;
const DOCK_STEP = 74;
const SLIDE_OUT_MS = 400;
const FOCUS_DELAY_MS = 80;
const KEEP_CLOSED = 6;
const POPOUT_LEAVE_MS = 1500;

const MINIMIZE_ICON = '<svg viewBox="0 0 12 12" width="10" height="10" aria-hidden="true"><path d="M2 6h8" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/></svg>';
const RESTORE_ICON = '<svg viewBox="0 0 12 12" width="10" height="10" aria-hidden="true"><rect x="2.5" y="2.5" width="7" height="7" fill="none" stroke="currentColor" stroke-width="1.3"/></svg>';

// The deep copy of the template: every "room-float-…" id gets "-" and the code.
function buildRoomWindow(code) {
  const template = byId('room-float-modal');
  if (!template) return null;
  const el = template.cloneNode(true);
  el.id = `room-float-modal-${code}`;
  el.style.display = 'none';
  el.dataset.code = code;
  if (inRoomPopout()) el.classList.add('standalone');
  const messenger = el.querySelector('#room-float-messenger-btn');
  if (messenger && machine.platform !== 'macos') messenger.style.display = 'none';
  for (const d of el.querySelectorAll('[id^="room-float-"]')) d.id = `${d.id}-${code}`;
  const sidebar = el.querySelector('.room-float-sidebar');
  const content = el.querySelector('.room-float-content');
  if (sidebar && content && sidebar.parentElement !== content) content.appendChild(sidebar);
  applyServicesMenuVisibility(el);
  document.body.appendChild(el);
  rooms.windows.set(code, el);
  applyConnBanner(code);
  return el;
}

const zOf = (el) => Number(el.style.zIndex) || 0;

export function roomsTopZ() {
  let top = ROOM_WINDOWS_MIN_Z;
  for (const el of rooms.windows.values()) top = Math.max(top, zOf(el));
  return top;
}

function freeOffset(code) {
  const used = new Set([...rooms.offsets.entries()].filter(([c]) => c !== code).map(([, v]) => v));
  let offset = 0;
  while (used.has(offset)) offset += CASCADE_STEP;
  return offset;
}

function placeAtCascade(code) {
  const el = rooms.windows.get(code);
  if (!el || el.classList.contains('standalone')) return;
  const offset = rooms.offsets.get(code) || 0;
  Object.assign(el.style, { left: '', top: '', right: `${EDGE + offset}px`, bottom: `${EDGE + offset}px` });
}

// The music works out who is heard from the active room, so the room changes before it is told.
function setActiveRoom(code) {
  const before = rooms.active;
  if (before === code) return;
  rooms.active = code;
  if (before) safe(seams.setRoomMusicActive, before, false);
  if (code) safe(seams.setRoomMusicActive, code, true);
}

// A muted room volume of 0 comes back at the last volume the user had, as does the speaker.
function restoreRoomVolume(code) {
  const id = clientState.me?.id;
  if (id === undefined || id === null) return;
  const key = `zomel_room_volume_${id}_${code}`;
  if (local.get(key) === '0') {
    const last = Number(local.get(`zomel_room_volume_${id}_last`));
    local.set(key, String(Number.isInteger(last) && last >= 1 && last <= 100 ? last : 100));
  }
  roomPart(code, 'sb-mute-btn')?.classList.remove('muted');
}

function clearUnread(code) {
  const st = roomState(code);
  st.unreadCount = 0;
  const dot = roomPart(code, 'unread-dot');
  if (dot) {
    dot.style.display = 'none';
    dot.textContent = '';
  }
  const ch = channelOf(code);
  if (ch && ch.unreadCount) {
    ch.unreadCount = 0;
    safe(seams.redrawRoomList);
  }
}

export function showUnreadDot(code) {
  const dot = roomPart(code, 'unread-dot');
  if (!dot) return;
  dot.textContent = String(roomState(code).unreadCount);
  dot.style.display = '';
}

function showTopic(code, on) {
  const bar = roomPart(code, 'topic-bar');
  if (!bar) return;
  const topic = channelOf(code)?.topic;
  const text = typeof topic === 'string' ? topic.trim() : '';
  const textEl = roomPart(code, 'topic-text');
  if (textEl) textEl.textContent = text;
  bar.style.display = on && text ? '' : 'none';
}

export function showSenderName(code) {
  const el = roomPart(code, 'sender-name');
  const me = clientState.me;
  if (!el || !me) return;
  el.textContent = me.display_name || me.displayName || me.username || '';
  el.style.color = userColour(me) || MUTED;
}

// Shows the room's view with the given messages (an empty list while its history loads).
export function showRoomWindow(channel, messages = []) {
  const code = channel?.code;
  if (!code) return null;
  const el = rooms.windows.get(code) || buildRoomWindow(code);
  if (!el) return null;
  const st = roomState(code);
  if (!rooms.offsets.has(code)) rooms.offsets.set(code, freeOffset(code));
  wireRoomWindow(code, { topZ: roomsTopZ, activate: setActiveRoom, minimise: toggleRoomMinimized, close: closeRoom });
  if (!st.visible) restoreRoomVolume(code);

  el.style.zIndex = String(roomsTopZ() + 1);
  st.minimized = false;
  clearUnread(code);
  const name = roomPart(code, 'name');
  if (name) name.textContent = typeof channel.name === 'string' && channel.name ? channel.name : code;
  showTopic(code, true);
  safe(seams.fillRoomHeader, code, channel);
  renderHistory(code, messages);
  placeAtCascade(code);
  Object.assign(el.style, { display: 'flex', visibility: 'visible', opacity: '1' });
  el.classList.remove('room-float-minimized', 'room-float-slide-out');
  el.classList.add('room-float-slide-in');
  st.visible = true;
  st.closeSeq += 1;
  for (const part of ['content', 'menubar']) { const p = roomPart(code, part); if (p) p.style.display = ''; }
  const min = roomPart(code, 'minimize-btn');
  if (min) {
    min.title = 'Minimize';
    min.innerHTML = MINIMIZE_ICON;
  }

  if (!st.scrollFrozen) scrollToBottom(code);
  clearTimeout(st.focusTimer);
  st.focusTimer = setTimeout(() => { if (st.visible) roomPart(code, 'input')?.focus(); }, FOCUS_DELAY_MS);
  safe(seams.renderMemberList, code);
  showSenderName(code);
  setActiveRoom(code);
  return el;
}

export function bringRoomToFront(code) {
  const el = rooms.windows.get(code);
  if (!el) return;
  el.style.zIndex = String(roomsTopZ() + 1);
  if (roomState(code).minimized) toggleRoomMinimized(code);
  else setActiveRoom(code);
}

function markRead(code) {
  const last = roomPart(code, 'messages')?.lastElementChild;
  const id = Number(last?.dataset?.id);
  if (isConnected() && Number.isInteger(id) && id > 0) clientState.socket.emit('mark-read', { code, messageId: id });
}

// Floating windows collapse to their header; a pop-out's own button minimises the window instead.
export function toggleRoomMinimized(code) {
  const el = rooms.windows.get(code);
  if (!el) return;
  if (el.classList.contains('standalone')) {
    quiet(() => currentWindow()?.minimize());
    return;
  }
  const st = roomState(code);
  st.minimized = !st.minimized;
  for (const part of ['content', 'menubar']) { const p = roomPart(code, part); if (p) p.style.display = st.minimized ? 'none' : ''; }
  showTopic(code, !st.minimized);
  const min = roomPart(code, 'minimize-btn');
  if (min) {
    min.title = st.minimized ? 'Restore' : 'Minimize';
    min.innerHTML = st.minimized ? RESTORE_ICON : MINIMIZE_ICON;
  }
  el.classList.toggle('room-float-minimized', st.minimized);
  if (st.minimized) {
    const offset = rooms.offsets.get(code) || 0;
    Object.assign(el.style, { left: '', top: '', right: `${EDGE}px`, bottom: `${EDGE + (offset / CASCADE_STEP) * DOCK_STEP}px` });
    if (rooms.active === code) rooms.active = null;
    safe(seams.setRoomMusicActive, code, false);
    return;
  }
  placeAtCascade(code);
  if (!st.scrollFrozen) scrollToBottom(code);
  clearUnread(code);
  markRead(code);
  setActiveRoom(code);
}

// The room pop-out's own close: only the first counts, the server hears of it before the window goes.
// letThrough: the window's close requests close it at once (its destroy failed, the user was removed
// from the room, or the app is quitting and has told the server already).
export const popoutClose = { started: false, letThrough: false };

async function destroyOwnWindow() {
  const win = currentWindow();
  if (!win) return;
  try {
    await win.destroy();
  } catch {
    popoutClose.letThrough = true;
  }
}

export function closeOwnRoomPopout(code) {
  if (!isOwnRoomPopout(code)) return false;
  popoutClose.started = true;
  destroyOwnWindow();
  return true;
}

// A removal in the room's own pop-out: the view goes at once, the window when its notice does.
export function hideRemovedRoom(code) {
  const el = rooms.windows.get(code);
  const st = rooms.states.get(code);
  if (el) el.style.display = 'none';
  if (st) st.visible = false;
  if (rooms.active === code) rooms.active = null;
  popoutClose.letThrough = true;
}

function hideAfterSlideOut(code, el) {
  const st = roomState(code);
  const seq = st.closeSeq;
  let done = false;
  const hide = () => {
    if (done) return;
    done = true;
    el.removeEventListener('animationend', onEnd);
    clearTimeout(timer);
    if (st.closeSeq !== seq || st.visible) return;
    el.style.display = 'none';
    el.classList.remove('room-float-slide-out');
  };
  const onEnd = (e) => { if (e.target === el) hide(); };
  el.addEventListener('animationend', onEnd);
  const timer = setTimeout(hide, SLIDE_OUT_MS);
}

async function closeRoomPopouts(code) {
  for (const kind of ['viewers', 'karaoke']) {
    const win = await windowByLabel(popoutLabel(kind, code));
    if (win) quiet(() => win.close());
  }
}

export function closeRoom(code) {
  safe(seams.roomClosed, code);
  if (isOwnRoomPopout(code)) {
    if (popoutClose.started) return;
    popoutClose.started = true;
    safe(seams.leaveRoomVoice, code);
    request('leave-room-modal', { code }, POPOUT_LEAVE_MS).then(destroyOwnWindow);
    return;
  }
  const el = rooms.windows.get(code);
  const st = rooms.states.get(code);
  if (el && st) {
    el.classList.remove('room-float-slide-in');
    el.classList.add('room-float-slide-out');
    st.closeSeq += 1;
    st.visible = false;
    hideAfterSlideOut(code, el);
  }
  if (isConnected()) clientState.socket.emit('leave-room-modal', { code });
  safe(seams.leaveRoomVoice, code);
  if (rooms.active === code) rooms.active = null;
  clearTypingTimer(code);
  closeRoomPopouts(code);
  if (!st) return;
  st.visible = false;
  st.unreadCount = 0;
  rememberClosed(code);
}

function rememberClosed(code) {
  const list = rooms.recentlyClosed.filter((c) => c !== code);
  list.push(code);
  if (list.length > KEEP_CLOSED) {
    for (const old of list.slice(0, -KEEP_CLOSED)) if (!rooms.states.get(old)?.visible) disposeRoom(old);
  }
  rooms.recentlyClosed = list.slice(-KEEP_CLOSED);
}

// A room opened again after this is built afresh.
function disposeRoom(code) {
  for (const fn of rooms.cleanups.get(code) || []) safe(fn);
  rooms.cleanups.delete(code);
  clearTypingTimer(code);
  clearTimeout(rooms.states.get(code)?.focusTimer);
  rooms.windows.get(code)?.remove();
  rooms.windows.delete(code);
  rooms.states.delete(code);
  rooms.offsets.delete(code);
  rooms.wired.delete(code);
  rooms.recentlyClosed = rooms.recentlyClosed.filter((c) => c !== code);
  if (rooms.active === code) rooms.active = null;
  safe(seams.roomDisposed, code);
}

// Sign-out: every room's voice is left and every room window goes with its registries.
export function closeAllRoomWindows() {
  for (const code of [...new Set([...rooms.windows.keys(), ...rooms.states.keys()])]) {
    safe(seams.leaveRoomVoice, code);
    disposeRoom(code);
  }
  rooms.recentlyClosed = [];
  rooms.active = null;
}

// Going invisible: every open room closes as the user would close it, so that the server hears each
// leave and a room's own pop-out goes with its room.
export function closeOpenRooms() {
  const codes = new Set(visibleRoomCodes());
  const own = inRoomPopout() ? queryParam('code') : null;
  if (own) codes.add(own);
  for (const code of codes) closeRoom(code);
}

// The element a room's effects go over: open, shown and not minimised.
export function roomWindowHost(code) {
  const st = rooms.states.get(code);
  return st?.visible && !st.minimized ? rooms.windows.get(code) || null : null;
}
