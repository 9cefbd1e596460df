// The full-window image viewer: zoom, keys, and a reduced copy of very large pictures.
import { byId } from '../util/dom.js';
import { aboveRoomWindows } from './stacking.js';

const MAX_SIDE = 3000;
const ZOOM_STEP = 0.25;

// shown: counts openings, so that a copy made for an earlier opening is never shown.
const viewer = { zoom: 1, copy: '', shown: 0, wired: false };

const isOpen = () => byId('image-lightbox')?.style.display !== 'none';

function releaseCopy() {
  if (viewer.copy) URL.revokeObjectURL(viewer.copy);
  viewer.copy = '';
}

export function zoomImageViewer(factor) {
  viewer.zoom = Math.min(5, Math.max(0.2, Number(factor) || 1));
  const img = byId('lightbox-img');
  if (img) img.style.transform = `scale(${viewer.zoom})`;
  const label = byId('lightbox-zoom-level');
  if (label) label.textContent = `${Math.round(viewer.zoom * 100)}%`;
}

export function closeImageViewer() {
  const box = byId('image-lightbox');
  if (box) box.style.display = 'none';
  const img = byId('lightbox-img');
  if (img) img.removeAttribute('src');
  viewer.shown += 1;
  releaseCopy();
}

function onKey(e) {
  if (!isOpen()) return;
  if (e.key === 'Escape') closeImageViewer();
  else if (e.key === '+' || e.key === '=') zoomImageViewer(viewer.zoom + ZOOM_STEP);
  else if (e.key === '-') zoomImageViewer(viewer.zoom - ZOOM_STEP);
  else if (e.key === '0') zoomImageViewer(1);
  else return;
  e.preventDefault();
}

function wire() {
  if (viewer.wired) return;
  viewer.wired = true;
  const click = (id, fn) => byId(id)?.addEventListener('click', fn);
  click('lightbox-zoom-in', () => zoomImageViewer(viewer.zoom + ZOOM_STEP));
  click('lightbox-zoom-out', () => zoomImageViewer(viewer.zoom - ZOOM_STEP));
  click('lightbox-zoom-reset', () => zoomImageViewer(1));
  click('lightbox-close-btn', closeImageViewer);
  // The backdrop is the viewer itself and the area around the picture.
  byId('image-lightbox')?.addEventListener('click', (e) => {
    if (e.target === e.currentTarget || e.target === byId('lightbox-canvas')) closeImageViewer();
  });
  document.addEventListener('keydown', onKey);
}

const isGif = (url) => {
  try { return /\.gif$/i.test(new URL(url, location.href).pathname); } catch { return false; }
};

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = reject;
    img.src = url;
  });
}

// A JPEG that fits 3000 × 3000, or null when the picture is small enough or no copy can be made.
async function reducedCopy(url, shown) {
  const probe = await loadImage(url);
  const { naturalWidth: w, naturalHeight: h } = probe;
  if (w <= MAX_SIDE && h <= MAX_SIDE) return null;
  if (viewer.shown !== shown) return null;
  const res = await fetch(url, { credentials: 'omit' });
  if (!res.ok) return null;
  const blob = await res.blob();
  const scale = Math.min(MAX_SIDE / w, MAX_SIDE / h);
  const width = Math.round(w * scale);
  const height = Math.round(h * scale);
  const bitmap = await createImageBitmap(blob, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' });
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0, width, height);
  bitmap.close?.();
  const jpeg = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
  return jpeg ? URL.createObjectURL(jpeg) : null;
}

// Shows the picture; resolves true once a reduced copy replaced it, false when the full picture stays.
export async function openImageViewer(url) {
  const box = byId('image-lightbox');
  const img = byId('lightbox-img');
  if (!box || !img || !url) return false;
  wire();
  releaseCopy();
  const shown = ++viewer.shown;
  img.src = url;
  zoomImageViewer(1);
  box.style.zIndex = String(aboveRoomWindows(200));
  box.style.display = 'flex';
  if (isGif(url) || typeof createImageBitmap !== 'function') return false;
  let copy = null;
  try {
    copy = await reducedCopy(url, shown);
  } catch {
    return false;
  }
  if (!copy) return false;
  if (!isOpen() || viewer.shown !== shown) {
    URL.revokeObjectURL(copy);
    return false;
  }
  viewer.copy = copy;
  img.src = copy;
  return true;
}
