// The game panels drawn in the room's page where no game window could be made (no window framework, or
// a window the framework would not make): an overlay over the room window that reaches the server on
// this window's socket, dragged by its header within the page, raised by a press, resized by its corner.
import { roomPart } from '../rooms/index.js';
import { el } from '../ui/elements.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { mountGamePanel } from './game-panel.js';
import { attachPanel, emitForPanel } from './relay.js';
import { clamp } from '../util/clamp.js';

const OVERLAY_SIZE = { width: 460, height: 560 };
export const OVERLAY_MIN = { width: 380, height: 400 };
// How far the overlay keeps inside the page, and how far it stands above the room window.
const OVERLAY_INSET = 16;
const ABOVE_ROOM = 5;
const DRAG_ATTR = 'data-game-overlay-drag';
const CONTROLS = 'button, input, select, textarea, label, a';

const overlays = new Map();  // `${kind}:${code}` -> { box, close }
let topZ = 0;

const keyOf = (kind, code) => `${kind}:${code}`;
const px = (n) => `${Math.round(n)}px`;

function raise(box) {
  topZ = Math.max(aboveRoomWindows(ABOVE_ROOM), topZ + 1);
  box.style.zIndex = String(topZ);
}

// Centred on the room window, kept inside the page.
function place(box, code) {
  const pageW = window.innerWidth;
  const pageH = window.innerHeight;
  const width = Math.min(OVERLAY_SIZE.width, pageW - 2 * OVERLAY_INSET);
  const height = Math.min(OVERLAY_SIZE.height, pageH - 2 * OVERLAY_INSET);
  const r = roomPart(code, 'modal')?.getBoundingClientRect();
  const room = r && r.width > 0 ? r : { left: 0, top: 0, width: pageW, height: pageH };
  const left = clamp(room.left + (room.width - width) / 2, OVERLAY_INSET, pageW - OVERLAY_INSET - width);
  const top = clamp(room.top + (room.height - height) / 2, OVERLAY_INSET, pageH - OVERLAY_INSET - height);
  Object.assign(box.style, { left: px(left), top: px(top), width: px(width), height: px(height) });
}

// A press and its moves until the pointer lets go.
function follow(e, onMove) {
  const start = { x: e.clientX, y: e.clientY };
  const move = (m) => onMove(m.clientX - start.x, m.clientY - start.y);
  const stop = () => {
    document.removeEventListener('pointermove', move);
    document.removeEventListener('pointerup', stop);
    document.removeEventListener('pointercancel', stop);
  };
  document.addEventListener('pointermove', move);
  document.addEventListener('pointerup', stop);
  document.addEventListener('pointercancel', stop);
  e.preventDefault();
}

function wireDrag(box, head) {
  head?.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target?.closest?.(CONTROLS)) return;
    const left = parseFloat(box.style.left) || 0;
    const top = parseFloat(box.style.top) || 0;
    const width = parseFloat(box.style.width) || 0;
    const height = parseFloat(box.style.height) || 0;
    follow(e, (dx, dy) => {
      box.style.left = px(clamp(left + dx, 0, window.innerWidth - width));
      box.style.top = px(clamp(top + dy, 0, window.innerHeight - height));
    });
  });
}

function wireResize(box, corner) {
  corner.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const width = parseFloat(box.style.width) || OVERLAY_SIZE.width;
    const height = parseFloat(box.style.height) || OVERLAY_SIZE.height;
    const left = parseFloat(box.style.left) || 0;
    const top = parseFloat(box.style.top) || 0;
    follow(e, (dx, dy) => {
      box.style.width = px(Math.max(OVERLAY_MIN.width, Math.min(width + dx, window.innerWidth - OVERLAY_INSET - left)));
      box.style.height = px(Math.max(OVERLAY_MIN.height, Math.min(height + dy, window.innerHeight - OVERLAY_INSET - top)));
    });
  });
}

// Opens the room's panel of that kind in the page (or raises the open one). options: { isManager() }.
export function openGameOverlay(kind, code, { isManager }) {
  const key = keyOf(kind, code);
  const open = overlays.get(key);
  if (open) {
    raise(open.box);
    return open;
  }
  const box = el('div', 'game-overlay');
  box.dataset.kind = kind;
  const body = el('div', 'game-overlay-body');
  const corner = el('div', 'game-overlay-resize');
  corner.title = 'Resize';
  box.append(body, corner);
  document.body.append(box);
  place(box, code);
  raise(box);
  box.addEventListener('pointerdown', () => raise(box), true);

  let closed = false;
  let detach = null;
  let view = null;
  const close = () => {
    if (closed) return;
    closed = true;
    overlays.delete(key);
    detach?.();
    view?.destroy();
    box.remove();
  };
  const entry = { box, close };
  overlays.set(key, entry);
  view = mountGamePanel(kind, body, { code, emit: (event, data) => emitForPanel(kind, code, event, data), pin: null, close, isManager,
    dragAttr: DRAG_ATTR });
  wireDrag(box, body.querySelector(`[${DRAG_ATTR}]`));
  wireResize(box, corner);
  detach = attachPanel(kind, code, (event, data) => {
    if (event === 'music-search-results') view.onResults(data);
    else if (data?.channelCode === code) view.events[event]?.(data);
  });
  // The game's flag, delivered at once, may already have sent a player out of the panel.
  if (closed) detach();
  return entry;
}

export function toggleGameOverlay(kind, code, options) {
  const open = overlays.get(keyOf(kind, code));
  if (open) open.close();
  else openGameOverlay(kind, code, options);
}

export function closeGameOverlays(code) {
  for (const kind of ['ntt', 'trivia']) overlays.get(keyOf(kind, code))?.close();
}
