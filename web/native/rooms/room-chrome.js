// The chrome of a room window: its controls wired once, dragging and resizing a floating window, the
// sidebar width, the size presets, and maximise and full screen in a room pop-out.
import { seams } from '../core/seams.js';
import { currentWindow, invoke, logicalSize } from '../host/framework.js';
import { local } from '../state/storage.js';
import { safe } from '../util/safe.js';
import { openRoomsList, savedRoomSize } from '../windows/openers.js';
import { roomWindowSize } from '../windows/popout-options.js';
import { ask, quiet } from '../windows/window-factory.js';
import { wireComposer } from './composer.js';
import { toggleFreeze, wireMessageList } from './message-list.js';
import {
  addRoomCleanup, isOwnRoomPopout, roomPart, rooms, roomState,
} from './room-registry.js';
import { clamp } from '../util/clamp.js';

const HOLD_MS = 100;
const SLOP_PX = 6;
const DRAG_CLEAR_MS = 100;
const KEEP_VISIBLE_PX = 60;
const MIN_W = 460;
const MIN_H = 340;
const VIEWPORT_MARGIN = 40;
const SIDEBAR_MIN = 160;
const SIDEBAR_MAX = 400;
const SIDEBAR_DEFAULT = 260;
const COMPACT = { width: 573, height: 538, minWidth: 460, minHeight: 400 };
const CONTROLS = 'button, input, select, textarea, a, [contenteditable]';
const EDGES = ['left', 'right', 'top', 'bottom', 'nw', 'ne', 'sw', 'se'];

const far = (x0, y0, x1, y1) => Math.hypot(x1 - x0, y1 - y0) > SLOP_PX;

// The pointer session in progress per room (a drag or a resize), so that disposal can end it.
const sessions = new Map();  // code -> stop()

function pointerSession(code, onMove, onEnd) {
  sessions.get(code)?.();
  const stop = () => {
    document.removeEventListener('pointermove', onMove);
    document.removeEventListener('pointerup', stop);
    document.removeEventListener('pointercancel', stop);
    if (sessions.get(code) === stop) sessions.delete(code);
    onEnd?.();
  };
  document.addEventListener('pointermove', onMove);
  document.addEventListener('pointerup', stop);
  document.addEventListener('pointercancel', stop);
  sessions.set(code, stop);
  return stop;
}

// Floating windows move by their header after a 100 ms hold that has not wandered off.
function wireDrag(code, el) {
  const header = roomPart(code, 'header');
  if (!header) return;
  header.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target?.closest?.(CONTROLS)) return;
    const st = roomState(code);
    st.pendingStartX = e.clientX;
    st.pendingStartY = e.clientY;
    const hold = pointerSession(code, (m) => {
      if (far(st.pendingStartX, st.pendingStartY, m.clientX, m.clientY)) hold();
    }, () => {
      clearTimeout(st.pendingDragTimer);
      st.pendingDragTimer = null;
    });
    st.pendingDragTimer = setTimeout(() => {
      st.pendingDragTimer = null;
      hold();
      startDrag(code, el, st.pendingStartX, st.pendingStartY);
    }, HOLD_MS);
  });
}

function startDrag(code, el, x, y) {
  const st = roomState(code);
  const r = el.getBoundingClientRect();
  Object.assign(el.style, { left: `${r.left}px`, top: `${r.top}px`, right: 'auto', bottom: 'auto' });
  el.classList.add('dragging');
  Object.assign(st, { isDragging: true, toleranceCleared: false, dragStartX: x, dragStartY: y,
    dragOffsetX: x - r.left, dragOffsetY: y - r.top });
  pointerSession(code, (m) => {
    if (!st.toleranceCleared) {
      if (!far(st.dragStartX, st.dragStartY, m.clientX, m.clientY)) return;
      st.toleranceCleared = true;
      st.hasDragged = true;
    }
    const w = el.offsetWidth;
    el.style.left = `${clamp(m.clientX - st.dragOffsetX, KEEP_VISIBLE_PX - w, window.innerWidth - KEEP_VISIBLE_PX)}px`;
    el.style.top = `${clamp(m.clientY - st.dragOffsetY, 0, window.innerHeight - KEEP_VISIBLE_PX)}px`;
  }, () => {
    el.classList.remove('dragging');
    st.isDragging = false;
    setTimeout(() => { st.hasDragged = false; }, DRAG_CLEAR_MS);
  });
}

// A press raises the window (and makes it the active room unless minimised); a click restores a
// minimised one, unless it ended a drag.
function wireBody(code, el, ops) {
  el.addEventListener('pointerdown', () => {
    el.style.zIndex = String(ops.topZ() + 1);
    if (!roomState(code).minimized) ops.activate(code);
  });
  el.addEventListener('click', (e) => {
    const st = roomState(code);
    if (!st.minimized || st.hasDragged || e.target?.closest?.('button')) return;
    ops.minimise(code);
  });
}

function startResize(code, el, edge, e) {
  const st = roomState(code);
  const r = el.getBoundingClientRect();
  Object.assign(st, { resizing: edge, resizeStartX: e.clientX, resizeStartY: e.clientY, resizeStartW: r.width,
    resizeStartH: r.height, resizeStartLeft: r.left, resizeStartTop: r.top });
  Object.assign(el.style, { left: `${r.left}px`, top: `${r.top}px`, right: 'auto', bottom: 'auto' });
  pointerSession(code, (m) => {
    const dx = m.clientX - st.resizeStartX;
    const dy = m.clientY - st.resizeStartY;
    const maxW = Math.max(MIN_W, window.innerWidth - VIEWPORT_MARGIN);
    const maxH = Math.max(MIN_H, window.innerHeight - VIEWPORT_MARGIN);
    if (/right|ne|se/.test(edge)) el.style.width = `${clamp(st.resizeStartW + dx, MIN_W, maxW)}px`;
    if (/left|nw|sw/.test(edge)) {
      const w = clamp(st.resizeStartW - dx, MIN_W, maxW);
      el.style.width = `${w}px`;
      el.style.left = `${st.resizeStartLeft + st.resizeStartW - w}px`;
    }
    if (/bottom|sw|se/.test(edge)) el.style.height = `${clamp(st.resizeStartH + dy, MIN_H, maxH)}px`;
    if (/top|nw|ne/.test(edge)) {
      const h = clamp(st.resizeStartH - dy, MIN_H, maxH);
      el.style.height = `${h}px`;
      el.style.top = `${st.resizeStartTop + st.resizeStartH - h}px`;
    }
  }, () => { st.resizing = null; });
}

function wireResize(code, el) {
  for (const edge of EDGES) {
    roomPart(code, `resize-${edge}`)?.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      e.stopPropagation();
      startResize(code, el, edge, e);
    });
  }
}

function wireSidebar(code) {
  const handle = roomPart(code, 'sidebar-resize-handle');
  const sidebar = roomPart(code, 'sidebar');
  if (!handle || !sidebar) return;
  handle.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const st = roomState(code);
    Object.assign(st, { resizing: 'sidebar', resizeStartX: e.clientX, resizeStartSbW: sidebar.offsetWidth || SIDEBAR_DEFAULT });
    pointerSession(code, (m) => {
      sidebar.style.width = `${clamp(st.resizeStartSbW - (m.clientX - st.resizeStartX), SIDEBAR_MIN, SIDEBAR_MAX)}px`;
    }, () => { st.resizing = null; });
  });
}

// The preset of a room: its own key, else the last one chosen anywhere, else "default".
function roomPreset(code) {
  for (const key of [`zomel_room_size_${code}`, 'zomel_room_size']) {
    const v = local.get(key);
    if (v === 'default' || v === 'compact') return v;
  }
  return 'default';
}

// The two size buttons show the view the window has.
export function refreshPresetButtons(code) {
  const compact = roomCompactView(code);
  for (const [part, on] of [['size-default-btn', !compact], ['size-compact-btn', compact]]) {
    const b = roomPart(code, part);
    if (!b) continue;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', String(on));
  }
}

// The room's own pop-out takes the preset's minimum and size: shrinking, the minimum goes first so that
// the window system lets it get smaller; growing, the size goes first so that it grows in one step.
// Presets chosen in quick succession are applied in their order.
let sizing = Promise.resolve();
function sizeOwnWindow(compact) {
  const win = currentWindow();
  if (!win) return;
  const size = compact ? COMPACT : roomWindowSize(savedRoomSize());
  const min = () => quiet(() => win.setMinSize(logicalSize(size.minWidth, size.minHeight)));
  const whole = () => quiet(() => win.setSize(logicalSize(size.width, size.height)));
  sizing = sizing.then(async () => { for (const step of compact ? [min, whole] : [whole, min]) await step(); });
}

function applyPreset(code, preset, { resizeWindow }) {
  const el = rooms.windows.get(code);
  if (!el) return;
  const compact = preset === 'compact';
  el.style.width = '';
  el.style.height = '';
  el.classList.toggle('room-float-size-compact', compact);
  refreshPresetButtons(code);
  if (resizeWindow && isOwnRoomPopout(code)) sizeOwnWindow(compact);
}

export function setRoomSizePreset(code, preset) {
  const p = preset === 'compact' ? 'compact' : 'default';
  local.set(`zomel_room_size_${code}`, p);
  local.set('zomel_room_size', p);
  applyPreset(code, p, { resizeWindow: true });
}

export const roomCompactView = (code) => !!rooms.windows.get(code)?.classList.contains('room-float-size-compact');

// The pop-out's frame buttons follow the window's state.
async function refreshFrameButtons(code) {
  const win = currentWindow();
  if (!win) return;
  const [maximized, fullscreen] = await Promise.all([ask(win, 'isMaximized'), ask(win, 'isFullscreen')]);
  const max = roomPart(code, 'maximize-btn');
  if (max) {
    max.title = maximized ? 'Restore Down' : 'Maximize';
    max.style.display = fullscreen ? 'none' : '';
  }
  const full = roomPart(code, 'fullscreen-btn');
  if (full) full.title = fullscreen ? 'Exit Full Screen (Esc)' : 'Full Screen (F11)';
}

async function toggleFullscreen(code) {
  const win = currentWindow();
  if (!win) return;
  const fullscreen = await ask(win, 'isFullscreen');
  await quiet(() => win.setFullscreen(!fullscreen));
  refreshFrameButtons(code);
}

let keysBound = false;
function bindFrameKeys(code) {
  if (keysBound) return;
  keysBound = true;
  document.addEventListener('keydown', async (e) => {
    if (e.key === 'F11') {
      e.preventDefault();
      toggleFullscreen(code);
    } else if (e.key === 'Escape' && !e.defaultPrevented) {
      const win = currentWindow();
      if (win && await ask(win, 'isFullscreen')) {
        await quiet(() => win.setFullscreen(false));
        refreshFrameButtons(code);
      }
    }
  });
  window.addEventListener('resize', () => refreshFrameButtons(code));
}

function wirePopoutFrame(code, el) {
  // The header and what is not a control in it move the window.
  const header = roomPart(code, 'header');
  if (header) {
    header.setAttribute('data-framework-drag-region', '');
    for (const d of header.querySelectorAll('*')) {
      if (!d.closest('button')) d.setAttribute('data-framework-drag-region', '');
    }
  }
  roomPart(code, 'maximize-btn')?.addEventListener('click', async () => {
    await quiet(() => currentWindow()?.toggleMaximize());
    refreshFrameButtons(code);
  });
  roomPart(code, 'fullscreen-btn')?.addEventListener('click', () => toggleFullscreen(code));
  if (isOwnRoomPopout(code)) {
    bindFrameKeys(code);
    refreshFrameButtons(code);
  }
  return el;
}

// Every control is connected once per element; the other room features add theirs through roomWired.
// ops: the window's own operations { topZ, activate, minimise, close }, handed in by the window module
// that builds it.
export function wireRoomWindow(code, ops) {
  const el = rooms.windows.get(code);
  if (!el || rooms.wired.has(code)) return;
  rooms.wired.add(code);
  addRoomCleanup(code, () => sessions.get(code)?.());
  const on = (part, fn) => roomPart(code, part)?.addEventListener('click', fn);
  if (el.classList.contains('standalone')) {
    wirePopoutFrame(code, el);
  } else {
    wireDrag(code, el);
    wireBody(code, el, ops);
    wireResize(code, el);
    for (const part of ['maximize-btn', 'fullscreen-btn']) { const b = roomPart(code, part); if (b) b.style.display = 'none'; }
  }
  wireSidebar(code);
  on('close-btn', () => ops.close(code));
  on('minimize-btn', () => ops.minimise(code));
  on('size-default-btn', () => setRoomSizePreset(code, 'default'));
  on('size-compact-btn', () => setRoomSizePreset(code, 'compact'));
  on('freeze-btn', () => toggleFreeze(code));
  on('tb-join-rooms', () => { openRoomsList(); });
  on('messenger-btn', () => { invoke('show_main_window').catch(() => {}); });
  wireMessageList(code);
  wireComposer(code);
  applyPreset(code, roomPreset(code), { resizeWindow: roomPreset(code) === 'compact' });
  safe(seams.roomWired, code, el);
}
