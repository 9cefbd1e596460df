// The frame of undecorated windows: maximise and fullscreen classes, resize handles, dragging by the
// drag regions, the room window's saved size and the main window's own buttons.
import { seams } from '../core/seams.js';
import { framework } from '../host/framework.js';
import { isPopout, popoutKind, queryParam } from '../host/window-kind.js';
import { local } from '../state/storage.js';
import { byId } from '../util/dom.js';
import { ROOM_SIZE_KEY } from './openers.js';
import { ask, currentWindow, quiet } from './window-factory.js';

const HOLD_MS = 100;
const SLOP_PX = 6;
const EDGE_PX = 6;
const CORNER_PX = 10;
const ROOM_SAVE_DELAY_MS = 400;
const DRAG_ATTR = 'data-framework-drag-region';
const INTERACTIVE = 'button, input, textarea, select, a, label, [contenteditable]';

const root = () => document.documentElement;
const far = (a, b) => Math.hypot(a.x - b.x, a.y - b.y) > SLOP_PX;

async function windowState(win) {
  const [maximized, fullscreen] = await Promise.all([ask(win, 'isMaximized'), ask(win, 'isFullscreen')]);
  root().classList.toggle('win-maximized', maximized);
  root().classList.toggle('win-fullscreen', fullscreen);
  return { maximized, fullscreen };
}

// A press held still for HOLD_MS; moving more than SLOP_PX first, or letting go, calls it off.
function holdStill(e, onHold) {
  const start = { x: e.screenX, y: e.screenY };
  let timer = null;
  const stop = () => {
    clearTimeout(timer);
    window.removeEventListener('pointermove', move, true);
    window.removeEventListener('pointerup', stop, true);
    window.removeEventListener('pointercancel', stop, true);
  };
  const move = (m) => { if (far(start, { x: m.screenX, y: m.screenY })) stop(); };
  window.addEventListener('pointermove', move, true);
  window.addEventListener('pointerup', stop, true);
  window.addEventListener('pointercancel', stop, true);
  timer = setTimeout(() => { stop(); onHold(start); }, HOLD_MS);
}

const HANDLES = [
  ['North', { top: 0, left: `${CORNER_PX}px`, right: `${CORNER_PX}px`, height: `${EDGE_PX}px`, cursor: 'n-resize' }],
  ['South', { bottom: 0, left: `${CORNER_PX}px`, right: `${CORNER_PX}px`, height: `${EDGE_PX}px`, cursor: 's-resize' }],
  ['West', { left: 0, top: `${CORNER_PX}px`, bottom: `${CORNER_PX}px`, width: `${EDGE_PX}px`, cursor: 'w-resize' }],
  ['East', { right: 0, top: `${CORNER_PX}px`, bottom: `${CORNER_PX}px`, width: `${EDGE_PX}px`, cursor: 'e-resize' }],
  ['NorthWest', { top: 0, left: 0, width: `${CORNER_PX}px`, height: `${CORNER_PX}px`, cursor: 'nw-resize' }],
  ['NorthEast', { top: 0, right: 0, width: `${CORNER_PX}px`, height: `${CORNER_PX}px`, cursor: 'ne-resize' }],
  ['SouthWest', { bottom: 0, left: 0, width: `${CORNER_PX}px`, height: `${CORNER_PX}px`, cursor: 'sw-resize' }],
  ['SouthEast', { bottom: 0, right: 0, width: `${CORNER_PX}px`, height: `${CORNER_PX}px`, cursor: 'se-resize' }],
];

function addResizeHandles(win) {
  for (const [direction, place] of HANDLES) {
    const el = document.createElement('div');
    el.className = 'win-resize-handle';
    el.dataset.direction = direction;
    Object.assign(el.style, { position: 'fixed', zIndex: '2147483647', background: 'transparent', ...place });
    el.addEventListener('pointerdown', async (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      const { maximized, fullscreen } = await windowState(win);
      if (maximized || fullscreen) return;
      holdStill(e, () => quiet(() => win.startResizeDragging(direction)));
    });
    document.body.appendChild(el);
  }
}

const physical = (x, y) => {
  const Ctor = framework()?.window?.PhysicalPosition;
  return Ctor ? new Ctor(x, y) : { type: 'Physical', x, y };
};

// After the hold the window follows the pointer once it has moved SLOP_PX from the press.
async function moveWithPointer(win, pressed) {
  const state = await windowState(win);
  if (state.maximized) await quiet(() => win.unmaximize());
  const origin = await quiet(() => win.outerPosition());
  const scale = Number(await quiet(() => win.scaleFactor())) || 1;
  if (!origin) return;
  let moving = false;
  const move = (m) => {
    const now = { x: m.screenX, y: m.screenY };
    if (!moving && Math.hypot(now.x - pressed.x, now.y - pressed.y) < SLOP_PX) return;
    moving = true;
    quiet(() => win.setPosition(physical(Math.round(origin.x + (now.x - pressed.x) * scale),
      Math.round(origin.y + (now.y - pressed.y) * scale))));
  };
  const end = () => {
    window.removeEventListener('pointermove', move, true);
    window.removeEventListener('pointerup', end, true);
    window.removeEventListener('pointercancel', end, true);
  };
  window.addEventListener('pointermove', move, true);
  window.addEventListener('pointerup', end, true);
  window.addEventListener('pointercancel', end, true);
}

function enableDragging(win) {
  const streams = ['cam', 'screen'];
  document.addEventListener('pointerdown', async (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.closest(`[${DRAG_ATTR}]`) || e.target.closest(INTERACTIVE)) return;
    e.preventDefault();
    const { fullscreen } = await windowState(win);
    if (fullscreen) return;
    holdStill(e, (pressed) => moveWithPointer(win, pressed));
  });
  document.addEventListener('dblclick', async (e) => {
    if (!isPopout() || streams.includes(popoutKind()) || !(e.target instanceof Element)) return;
    if (!e.target.closest(`[${DRAG_ATTR}]`) || e.target.closest(INTERACTIVE)) return;
    const { fullscreen } = await windowState(win);
    if (fullscreen) await quiet(() => win.setFullscreen(false));
    else await quiet(() => win.toggleMaximize());
    windowState(win);
  });
}

// A room pop-out keeps its size for the next one, unless it is maximised, minimised or too small.
function saveRoomSize(win) {
  let timer = null;
  window.addEventListener('resize', () => {
    clearTimeout(timer);
    timer = setTimeout(async () => {
      const { maximized, fullscreen } = await windowState(win);
      if (maximized || fullscreen || await ask(win, 'isMinimized') || seams.roomCompactView(queryParam('code'))) return;
      const inner = await quiet(() => win.innerSize());
      const scale = Number(await quiet(() => win.scaleFactor())) || 1;
      if (!inner) return;
      const width = Math.round(inner.width / scale);
      const height = Math.round(inner.height / scale);
      if (width >= 695 && height >= 580) local.set(ROOM_SIZE_KEY, JSON.stringify({ width, height }));
    }, ROOM_SAVE_DELAY_MS);
  });
}

function bindMainButtons(win) {
  for (const id of ['card-min', 'home-min', 'gate-min']) {
    byId(id)?.addEventListener('click', () => quiet(() => win.minimize()));
  }
  for (const id of ['card-close', 'home-close', 'gate-close']) {
    byId(id)?.addEventListener('click', () => seams.closeMainWindow());
  }
}

export function startFrame() {
  const win = currentWindow();
  if (!win || typeof document === 'undefined') return;
  enableDragging(win);
  if (!isPopout()) {
    bindMainButtons(win);
    return;
  }
  windowState(win);
  window.addEventListener('resize', () => windowState(win));
  // The invitation card has a fixed size.
  if (popoutKind() !== 'roominvite') addResizeHandles(win);
  if (popoutKind() === 'room') saveRoomSize(win);
}
