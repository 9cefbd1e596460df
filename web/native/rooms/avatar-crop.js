// The crop step of a room avatar: the geometry of the selection (pure) and the "Choose Upload Area"
// dialog that draws it over the image and answers the file to upload, or null when cancelled.
import { button, el } from '../ui/elements.js';
import { openModal } from '../ui/modal.js';
import { clamp } from '../util/clamp.js';

const BOX = 460;
const HANDLE_REACH = 6;
const MIN_SIDE = 20;
const START_SIDE = 0.72;
const HANDLE_PX = 9;
const QUALITY = 0.92;
const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
const CURSORS = { nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize', n: 'ns-resize', s: 'ns-resize',
  e: 'ew-resize', w: 'ew-resize', move: 'move', new: 'crosshair' };

// The canvas size of an image drawn to fit 460 x 460, never enlarged; scale = canvas / image.
export function fitCanvas(w, h) {
  const scale = Math.min(1, BOX / w, BOX / h);
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)), scale };
}

export function initialSelection(cw, ch) {
  const side = Math.round(Math.min(cw, ch) * START_SIDE);
  return { x: Math.round((cw - side) / 2), y: Math.round((ch - side) / 2), w: side, h: side };
}

function handlePoints(s) {
  const cx = s.x + s.w / 2;
  const cy = s.y + s.h / 2;
  return { nw: [s.x, s.y], n: [cx, s.y], ne: [s.x + s.w, s.y], e: [s.x + s.w, cy], se: [s.x + s.w, s.y + s.h],
    s: [cx, s.y + s.h], sw: [s.x, s.y + s.h], w: [s.x, cy] };
}

// What a press at (x, y) does: a handle's name, "move" inside the selection, else "new".
export function hitTest(s, x, y) {
  const pts = handlePoints(s);
  for (const h of HANDLES) {
    const [hx, hy] = pts[h];
    if (Math.abs(x - hx) <= HANDLE_REACH && Math.abs(y - hy) <= HANDLE_REACH) return h;
  }
  if (x >= s.x && x <= s.x + s.w && y >= s.y && y <= s.y + s.h) return 'move';
  return 'new';
}

const cursorFor = (mode) => CURSORS[mode] || 'crosshair';

// The selection after a drag from `from` to `to` that started on `mode` with selection `start`, in a
// canvas of cw x ch: moves stay inside, resized sides stay 20 px or more and inside, a new rectangle
// spans the two points inside the canvas.
export function dragSelection(mode, start, from, to, cw, ch) {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (mode === 'move') {
    return { ...start, x: clamp(start.x + dx, 0, cw - start.w), y: clamp(start.y + dy, 0, ch - start.h) };
  }
  if (mode === 'new') {
    const x1 = clamp(from.x, 0, cw);
    const y1 = clamp(from.y, 0, ch);
    const x2 = clamp(to.x, 0, cw);
    const y2 = clamp(to.y, 0, ch);
    return { x: Math.min(x1, x2), y: Math.min(y1, y2), w: Math.abs(x2 - x1), h: Math.abs(y2 - y1) };
  }
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  if (mode.includes('w')) left = clamp(start.x + dx, 0, right - MIN_SIDE);
  if (mode.includes('e')) right = clamp(start.x + start.w + dx, left + MIN_SIDE, cw);
  if (mode.includes('n')) top = clamp(start.y + dy, 0, bottom - MIN_SIDE);
  if (mode.includes('s')) bottom = clamp(start.y + start.h + dy, top + MIN_SIDE, ch);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// A selection under 20 px either way uploads the whole file.
export const cropsWhole = (s) => !s || s.w < MIN_SIDE || s.h < MIN_SIDE;

// The area of the full-size image under a selection of the canvas.
export function sourceRect(s, scale, iw, ih) {
  const x = clamp(Math.round(s.x / scale), 0, iw - 1);
  const y = clamp(Math.round(s.y / scale), 0, ih - 1);
  return { x, y, w: clamp(Math.round(s.w / scale), 1, iw - x), h: clamp(Math.round(s.h / scale), 1, ih - y) };
}

// The type a cut is encoded in and the name it is sent under: the file's own type where a canvas can
// write it, PNG for a GIF, JPEG when unknown.
export function cropOutput(type) {
  const t = String(type || '').toLowerCase();
  if (t === 'image/png' || t === 'image/gif') return { type: 'image/png', name: 'avatar.png' };
  if (t === 'image/webp') return { type: 'image/webp', name: 'avatar.webp' };
  return { type: 'image/jpeg', name: 'avatar.jpg' };
}

// A blob that claims one type may have been written in another (an engine without WebP writes PNG).
const nameForBlob = (blob, wanted) => (blob.type && blob.type !== wanted.type ? cropOutput(blob.type) : wanted);

function draw(ctx, image, c, s) {
  ctx.clearRect(0, 0, c.width, c.height);
  ctx.drawImage(image, 0, 0, c.width, c.height);
  ctx.fillStyle = 'rgba(0,0,0,0.58)';
  ctx.fillRect(0, 0, c.width, s.y);
  ctx.fillRect(0, s.y + s.h, c.width, c.height - s.y - s.h);
  ctx.fillRect(0, s.y, s.x, s.h);
  ctx.fillRect(s.x + s.w, s.y, c.width - s.x - s.w, s.h);
  ctx.strokeStyle = 'rgba(255,255,255,0.22)';
  ctx.lineWidth = 1;
  for (const f of [1 / 3, 2 / 3]) {
    ctx.beginPath();
    ctx.moveTo(s.x + s.w * f, s.y);
    ctx.lineTo(s.x + s.w * f, s.y + s.h);
    ctx.moveTo(s.x, s.y + s.h * f);
    ctx.lineTo(s.x + s.w, s.y + s.h * f);
    ctx.stroke();
  }
  ctx.strokeStyle = 'rgba(255,255,255,0.92)';
  ctx.lineWidth = 1.5;
  ctx.strokeRect(s.x, s.y, s.w, s.h);
  ctx.fillStyle = '#ffffff';
  for (const [hx, hy] of Object.values(handlePoints(s))) ctx.fillRect(hx - HANDLE_PX / 2, hy - HANDLE_PX / 2, HANDLE_PX, HANDLE_PX);
}

function loadImage(file) {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => resolve({ img, url });
    img.onerror = () => { URL.revokeObjectURL(url); resolve(null); };
    img.src = url;
  });
}

function cut(image, rect, output) {
  const canvas = document.createElement('canvas');
  canvas.width = rect.w;
  canvas.height = rect.h;
  canvas.getContext('2d').drawImage(image, rect.x, rect.y, rect.w, rect.h, 0, 0, rect.w, rect.h);
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), output.type, QUALITY));
}

// Resolves the file to upload (the chosen one, or the cut), or null when the dialog is cancelled.
export async function chooseUploadArea(file) {
  const loaded = await loadImage(file);
  if (!loaded) return file;
  const { img, url } = loaded;
  const size = fitCanvas(img.naturalWidth || img.width, img.naturalHeight || img.height);
  return new Promise((resolve) => {
    let answered = false;
    const answer = (v) => {
      if (answered) return;
      answered = true;
      URL.revokeObjectURL(url);
      resolve(v);
    };
    const m = openModal('avatar-crop-modal', { title: 'Choose Upload Area', className: 'avatar-crop-overlay', onClose: () => answer(null) });
    const canvas = el('canvas', 'avatar-crop-canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const ctx = canvas.getContext('2d');
    let sel = initialSelection(size.width, size.height);
    const redraw = () => { if (ctx) draw(ctx, img, canvas, sel); };
    const at = (e) => {
      const r = canvas.getBoundingClientRect();
      return { x: (e.clientX - r.left) * (canvas.width / (r.width || canvas.width)), y: (e.clientY - r.top) * (canvas.height / (r.height || canvas.height)) };
    };
    let drag = null;
    canvas.addEventListener('pointerdown', (e) => {
      const p = at(e);
      drag = { mode: hitTest(sel, p.x, p.y), start: { ...sel }, from: p };
      canvas.setPointerCapture?.(e.pointerId);
    });
    canvas.addEventListener('pointermove', (e) => {
      const p = at(e);
      if (!drag) {
        canvas.style.cursor = cursorFor(hitTest(sel, p.x, p.y));
        return;
      }
      sel = dragSelection(drag.mode, drag.start, drag.from, p, size.width, size.height);
      redraw();
    });
    const end = () => { drag = null; };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    const whole = button('btn btn-secondary avatar-crop-full', 'Upload Full Image',
      { onClick: () => { answer(file); m.close(); } });
    const crop = button('btn btn-primary avatar-crop-go', 'Crop & Upload', { onClick: async () => {
      if (cropsWhole(sel)) {
        answer(file);
        m.close();
        return;
      }
      const wanted = cropOutput(file.type);
      const blob = await cut(img, sourceRect(sel, size.scale, img.naturalWidth || img.width, img.naturalHeight || img.height), wanted);
      if (!blob) {
        answer(file);
      } else {
        const out = nameForBlob(blob, wanted);
        answer(new File([blob], out.name, { type: blob.type || out.type }));
      }
      m.close();
    } });
    const actions = el('div', 'modal-actions');
    actions.append(whole, crop);
    m.body.append(canvas, el('div', 'room-dialog-hint', 'Drag to move · Drag corners/edges to resize'), actions);
    redraw();
  });
}
