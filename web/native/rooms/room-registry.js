// The registries of this page's room windows, all by room code: elements, RoomWindowState records,
// cascade offsets, the wired flags, the recently closed list and the active room.
import { popoutKind, queryParam } from '../host/window-kind.js';
import { local } from '../state/storage.js';
import { byId } from '../util/dom.js';

export const rooms = {
  windows: new Map(),     // code -> the room window element
  states: new Map(),      // code -> RoomWindowState
  offsets: new Map(),     // code -> cascade offset in px
  wired: new Set(),       // codes whose controls are connected
  cleanups: new Map(),    // code -> [fn]: document-level listeners and timers the window added
  recentlyClosed: [],     // order of closing, oldest first
  typingTimers: new Map(),  // code -> the timer that hides the typing line
  active: null,           // the active room's code
};

export function newRoomState(code) {
  return {
    visible: false,
    minimized: false,
    channelCode: code,
    isDragging: false,
    hasDragged: false,
    dragOffsetX: 0,
    dragOffsetY: 0,
    pendingDragTimer: null,
    pendingStartX: 0,
    pendingStartY: 0,
    dragStartX: 0,
    dragStartY: 0,
    toleranceCleared: false,
    resizing: null,
    resizeStartX: 0,
    resizeStartY: 0,
    resizeStartW: 0,
    resizeStartH: 0,
    resizeStartLeft: 0,
    resizeStartTop: 0,
    resizeStartSbW: 260,
    unreadCount: 0,
    pendingFile: null,
    pendingHistory: false,
    pendingCatchup: false,
    newestMsgId: null,
    replyingTo: null,
    whisperTarget: null,
    showTimestamps: local.get('zomel_show_timestamps') !== '0',
    scrollFrozen: false,
    openAt: 0,
    closeSeq: 0,
    focusTimer: null,
    frozenAnchor: null,   // the element a frozen list holds still while it trims, and where
  };
}

export function roomState(code) {
  if (!rooms.states.has(code)) rooms.states.set(code, newRoomState(code));
  return rooms.states.get(code);
}

export { channelOf } from '../state/channels.js';

// A part of a room window by its template id: roomPart(code, 'messages') is "room-float-messages-" + code.
export const roomPart = (code, part) => byId(`room-float-${part}-${code}`);

// This window is the room pop-out of that code.
export const isOwnRoomPopout = (code) => popoutKind() === 'room' && queryParam('code') === code;
export const inRoomPopout = () => popoutKind() === 'room';

export function addRoomCleanup(code, fn) {
  if (!rooms.cleanups.has(code)) rooms.cleanups.set(code, []);
  rooms.cleanups.get(code).push(fn);
}

export const isRoomVisible = (code) => !!rooms.states.get(code)?.visible;
export const hasRoomWindow = (code) => rooms.windows.has(code);
export const activeRoom = () => rooms.active;
export const visibleRoomCodes = () => [...rooms.states.entries()].filter(([, s]) => s.visible).map(([c]) => c);

export function clearTypingTimer(code) {
  clearTimeout(rooms.typingTimers.get(code));
  rooms.typingTimers.delete(code);
}
