// The picker of a screen share's area: a full-window overlay over the capture's preview, where a box
// is drawn, moved and resized, with its keys; and the rectangle's few rules.
import { button, el } from '../ui/elements.js';

export const FULL = { x: 0, y: 0, w: 1, h: 1 };
const MIN_PX = 64;
const DRAG_PX = 4;
const SURFACES = { monitor: 'Full Screen', window: 'Whole Window', browser: 'Whole Tab' };

export const isFull = (r) => !r || (r.x <= 0.001 && r.y <= 0.001 && r.w >= 0.999 && r.h >= 0.999);
export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
export function settingsOf(track) {
  try { return (track.getSettings && track.getSettings()) || {}; } catch { return {}; }
}

function addStyle() {
  if (document.getElementById('qv-crop-style')) return;
  const s = el('style');
  s.id = 'qv-crop-style';
  s.textContent = '.qv-crop-overlay{position:fixed;inset:0;z-index:2147483647;display:flex;flex-direction:column;' +
    'background:rgba(0,0,0,.85);color:#fff;font:14px system-ui,sans-serif;padding:16px;gap:8px;border:0;margin:0;' +
    'width:100%;height:100%;max-width:none;max-height:none;box-sizing:border-box}' +
    '.qv-crop-title{font-size:18px;font-weight:600}.qv-crop-hint{opacity:.8}' +
    '.qv-crop-stage{position:relative;flex:1;overflow:hidden;cursor:crosshair;user-select:none;touch-action:none}' +
    '.qv-crop-stage video{position:absolute;pointer-events:none}' +
    '.qv-crop-dim{position:absolute;background:rgba(0,0,0,.45);pointer-events:none}' +
    '.qv-crop-box{position:absolute;border:2px solid #4da3ff;box-sizing:border-box;cursor:move;' +
    'box-shadow:0 0 0 9999px rgba(0,0,0,.45)}' +
    '.qv-crop-grid{position:absolute;inset:0;pointer-events:none;background-image:linear-gradient(to right,' +
    'transparent 33.2%,rgba(255,255,255,.4) 33.3%,transparent 33.4%,transparent 66.5%,rgba(255,255,255,.4) 66.6%,' +
    'transparent 66.7%),linear-gradient(to bottom,transparent 33.2%,rgba(255,255,255,.4) 33.3%,transparent 33.4%,' +
    'transparent 66.5%,rgba(255,255,255,.4) 66.6%,transparent 66.7%)}' +
    '.qv-crop-size{position:absolute;left:0;top:-22px;font-size:12px;background:#4da3ff;color:#fff;padding:1px 5px;' +
    'border-radius:3px;white-space:nowrap}.qv-crop-size.inside{top:4px;left:4px}' +
    '.qv-crop-handle{position:absolute;width:12px;height:12px;margin:-6px 0 0 -6px;background:#fff;border:2px solid #4da3ff;' +
    'box-sizing:border-box;border-radius:2px}' +
    '.qv-crop-foot{display:flex;align-items:center;gap:8px}.qv-crop-keys{flex:1;opacity:.7}' +
    '.qv-crop-foot button{padding:6px 14px;border-radius:6px;border:1px solid #666;background:#2a2a2a;color:#fff}' +
    '.qv-crop-foot button.primary{background:#2d7ff9;border-color:#2d7ff9}.qv-crop-foot button:disabled{opacity:.5}';
  (document.head || document.documentElement).appendChild(s);
}

const HANDLES = { nw: [0, 0], n: [0.5, 0], ne: [1, 0], e: [1, 0.5], se: [1, 1], s: [0.5, 1], sw: [0, 1], w: [0, 0.5] };

// The drawn box with its size label, its thirds grid and its eight handles.
function boxElement() {
  const boxEl = el('div', 'qv-crop-box');
  const sizeEl = el('span', 'qv-crop-size');
  boxEl.append(el('div', 'qv-crop-grid'), sizeEl);
  for (const [h, [x, y]] of Object.entries(HANDLES)) {
    const hd = el('div', 'qv-crop-handle');
    hd.dataset.handle = h;
    hd.style.left = `${x * 100}%`;
    hd.style.top = `${y * 100}%`;
    hd.style.cursor = `${h}-resize`;
    boxEl.append(hd);
  }
  return { boxEl, sizeEl };
}

// The overlay's elements: the title and hint, the stage with the preview and the box, the buttons.
function pickerElements(track, options) {
  const overlay = el('div', 'qv-crop-overlay');
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-label', 'Choose the area to share');
  overlay.tabIndex = -1;
  const stage = el('div', 'qv-crop-stage');
  const preview = el('video');
  preview.muted = true;
  preview.playsInline = true;
  preview.autoplay = true;
  try { preview.srcObject = new MediaStream([track]); } catch { /* no preview */ }
  const { boxEl, sizeEl } = boxElement();
  stage.append(preview, boxEl);
  const foot = el('div', 'qv-crop-foot');
  const cancelBtn = button('qv-crop-cancel', 'Cancel');
  const surface = SURFACES[settingsOf(track).displaySurface] || 'Full Screen';
  const fullBtn = button('qv-crop-full', `Share ${surface}`);
  const okBtn = button('qv-crop-ok primary', options.confirmLabel || 'Share Selected Area');
  foot.append(el('span', 'qv-crop-keys', 'Enter to share · Esc to cancel'), cancelBtn, fullBtn, okBtn);
  overlay.append(el('div', 'qv-crop-title', options.title),
    el('div', 'qv-crop-hint', 'Drag on the preview to draw a box around what you want to show. Drag the box or its handles to adjust.'),
    stage, foot);
  return { overlay, stage, preview, boxEl, sizeEl, cancelBtn, fullBtn, okBtn };
}

function sourceSize({ preview, track }) {
  if (preview.videoWidth && preview.videoHeight) return { w: preview.videoWidth, h: preview.videoHeight };
  const s = settingsOf(track);
  if (s.width && s.height) return { w: s.width, h: s.height };
  return { w: 1920, h: 1080 };
}

function minSize(pk) {
  const s = sourceSize(pk);
  return { w: s.w ? Math.min(1, MIN_PX / s.w) : 0.05, h: s.h ? Math.min(1, MIN_PX / s.h) : 0.05 };
}

// Where the preview's picture sits in the stage (scaled to fit, centred).
function content(pk) {
  const sw = pk.stage.clientWidth || 1;
  const sh = pk.stage.clientHeight || 1;
  const s = sourceSize(pk);
  const scale = Math.min(sw / s.w, sh / s.h);
  const w = s.w * scale;
  const h = s.h * scale;
  return { left: (sw - w) / 2, top: (sh - h) / 2, width: w, height: h };
}

function layout(pk) {
  const { preview, boxEl, sizeEl, okBtn, box } = pk;
  const c = content(pk);
  preview.style.left = `${c.left}px`;
  preview.style.top = `${c.top}px`;
  preview.style.width = `${c.width}px`;
  preview.style.height = `${c.height}px`;
  boxEl.style.display = box ? '' : 'none';
  okBtn.disabled = !box;
  if (!box) return;
  const s = sourceSize(pk);
  boxEl.style.left = `${c.left + box.x * c.width}px`;
  boxEl.style.top = `${c.top + box.y * c.height}px`;
  boxEl.style.width = `${box.w * c.width}px`;
  boxEl.style.height = `${box.h * c.height}px`;
  sizeEl.textContent = `${Math.round(box.w * s.w)} × ${Math.round(box.h * s.h)}`;
  sizeEl.classList.toggle('inside', c.top + box.y * c.height < 30);
}

// A pointer's place on the picture, as fractions of it, and on the screen.
function point(pk, e) {
  const r = pk.stage.getBoundingClientRect();
  const c = content(pk);
  return { x: clamp((e.clientX - r.left - c.left) / c.width, 0, 1), y: clamp((e.clientY - r.top - c.top) / c.height, 0, 1),
    px: e.clientX, py: e.clientY };
}

function keepInside(b) {
  b.w = Math.min(1, b.w);
  b.h = Math.min(1, b.h);
  b.x = clamp(b.x, 0, 1 - b.w);
  b.y = clamp(b.y, 0, 1 - b.h);
  return b;
}

// A handle moves its own edges only, never past the opposite edge less the smallest box.
function resized(drag, p, m) {
  const f = drag.from;
  let left = f.x;
  let top = f.y;
  let right = f.x + f.w;
  let bottom = f.y + f.h;
  const h = drag.handle;
  if (h.includes('w')) left = clamp(p.x, 0, right - m.w);
  if (h.includes('e')) right = clamp(p.x, left + m.w, 1);
  if (h.includes('n')) top = clamp(p.y, 0, bottom - m.h);
  if (h.includes('s')) bottom = clamp(p.y, top + m.h, 1);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// A press on a handle resizes, on the box moves it, elsewhere draws a new one.
function pressed(pk, e) {
  if (e.button !== 0) return;
  e.preventDefault();
  const p = point(pk, e);
  const handle = e.target?.dataset?.handle;
  if (pk.box && handle) pk.drag = { mode: 'resize', handle, start: p, from: { ...pk.box } };
  else if (pk.box && pk.boxEl.contains(e.target)) pk.drag = { mode: 'move', start: p, from: { ...pk.box } };
  else pk.drag = { mode: 'draw', start: p, moved: false };
  try { pk.stage.setPointerCapture(e.pointerId); } catch { /* synthetic pointer */ }
}

function dragged(pk, e) {
  const { drag } = pk;
  if (!drag) return;
  const p = point(pk, e);
  if (drag.mode === 'draw') {
    if (!drag.moved && Math.hypot(p.px - drag.start.px, p.py - drag.start.py) < DRAG_PX) return;
    drag.moved = true;
    pk.box = { x: Math.min(drag.start.x, p.x), y: Math.min(drag.start.y, p.y), w: Math.abs(p.x - drag.start.x),
      h: Math.abs(p.y - drag.start.y) };
  } else if (drag.mode === 'move') {
    pk.box = keepInside({ x: drag.from.x + p.x - drag.start.x, y: drag.from.y + p.y - drag.start.y, w: drag.from.w, h: drag.from.h });
  } else {
    pk.box = resized(drag, p, minSize(pk));
  }
  layout(pk);
}

// A click draws no box; a box drawn smaller than the smallest grows to it.
function released(pk) {
  const { drag, box } = pk;
  if (!drag) return;
  if (drag.mode === 'draw') {
    if (!drag.moved) pk.box = null;
    else if (box) {
      const m = minSize(pk);
      if (box.w < m.w || box.h < m.h) pk.box = keepInside({ x: box.x, y: box.y, w: Math.max(box.w, m.w), h: Math.max(box.h, m.h) });
    }
  }
  pk.drag = null;
  layout(pk);
}

function keyPressed(pk, e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    finish(pk, null);
  } else if (e.key === 'Enter' && pk.box) {
    e.preventDefault();
    finish(pk, { ...pk.box });
  }
}

function finish(pk, result) {
  if (pk.done) return;
  pk.done = true;
  const { overlay, listeners } = pk;
  document.removeEventListener('keydown', listeners.key, true);
  window.removeEventListener('resize', listeners.layout);
  pk.track.removeEventListener('ended', listeners.ended);
  if (pk.observer) pk.observer.disconnect();
  try { if (overlay.hidePopover && overlay.matches(':popover-open')) overlay.hidePopover(); } catch { /* shown plainly */ }
  pk.preview.srcObject = null;
  overlay.remove();
  pk.resolve(result);
}

function wire(pk) {
  const { stage, boxEl, cancelBtn, fullBtn, okBtn, preview, listeners } = pk;
  const chosen = () => { if (pk.box) finish(pk, { ...pk.box }); };
  stage.addEventListener('pointerdown', (e) => pressed(pk, e));
  stage.addEventListener('pointermove', (e) => dragged(pk, e));
  stage.addEventListener('pointerup', () => released(pk));
  stage.addEventListener('pointercancel', () => released(pk));
  boxEl.addEventListener('dblclick', chosen);
  cancelBtn.addEventListener('click', () => finish(pk, null));
  fullBtn.addEventListener('click', () => finish(pk, FULL));
  okBtn.addEventListener('click', chosen);
  document.addEventListener('keydown', listeners.key, true);
  window.addEventListener('resize', listeners.layout);
  pk.track.addEventListener('ended', listeners.ended);
  preview.addEventListener('loadedmetadata', listeners.layout);
  pk.observer = typeof ResizeObserver === 'function' ? new ResizeObserver(listeners.layout) : null;
  if (pk.observer) pk.observer.observe(stage);
}

// Over everything as a manual pop-over where the page has them, else over the fullscreen element or the page.
function show(pk) {
  const { overlay, okBtn, fullBtn } = pk;
  let shown = false;
  if (typeof overlay.showPopover === 'function') {
    overlay.popover = 'manual';
    document.body.appendChild(overlay);
    try {
      overlay.showPopover();
      shown = true;
    } catch {
      overlay.remove();
    }
  }
  if (!shown) (document.fullscreenElement || document.body).appendChild(overlay);
  layout(pk);
  (okBtn.disabled ? fullBtn : okBtn).focus();
}

// Opens the picker on a video track; resolves with a rectangle, FULL, or null (cancelled).
export function pickArea(track, options) {
  addStyle();
  return new Promise((resolve) => {
    // The picker's one record: its elements, the box (fractions of the picture), the drag under way, the end.
    const pk = { track, resolve, box: options.rect && !isFull(options.rect) ? { ...options.rect } : null, drag: null, done: false,
      observer: null, ...pickerElements(track, options) };
    pk.listeners = { key: (e) => keyPressed(pk, e), layout: () => layout(pk), ended: () => finish(pk, null) };
    wire(pk);
    show(pk);
  });
}
