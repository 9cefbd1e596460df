// The image menu of pictures in messages: save into Downloads, copy, open in the browser (outside
// addresses through the link check).
import { hasFramework, invoke } from '../host/framework.js';
import { openExternal } from '../host/open-external.js';
import { isServerUpload } from '../net/api.js';
import { aboveRoomWindows } from './image-viewer.js';
import { button } from './elements.js';
import { notice } from '../state/notice.js';
import { saveUrl } from './save-file.js';

const EDGE = 8;
let current = null;  // { el, onOutside }

const isHttp = (url) => /^https?:\/\//i.test(String(url));

// The last path segment without its query, or "image".
export function downloadName(url) {
  try {
    const u = new URL(url);
    if (u.protocol === 'data:') return 'image';
    return u.pathname.split('/').pop() || 'image';
  } catch {
    return 'image';
  }
}

export async function saveImage(url) {
  if (hasFramework() && isHttp(url)) {
    notice('Saving image…', 'info');
    try {
      await invoke('save_image_to_downloads', { url });
      notice('Image saved to your Downloads folder.', 'success');
    } catch (e) {
      notice(`Could not save image: ${e ? String(e?.message ?? e) : 'unknown error'}`, 'error');
    }
    return;
  }
  // A local object address, or no shell: the page's own download (the shell's download handler
  // takes it in the app).
  saveUrl(url, downloadName(url));
}

// The clipboard takes PNG only: other pictures are converted first.
async function asPng(blob) {
  if (blob.type === 'image/png') return blob;
  const bitmap = await createImageBitmap(blob);
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
  bitmap.close?.();
  const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!png) throw new Error('no PNG');
  return png;
}

export async function copyImage(url) {
  try {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`status ${res.status}`);
    const png = await asPng(await res.blob());
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    notice('Image copied.', 'success');
  } catch {
    notice('Could not copy image.', 'error');
  }
}

// The link check takes a picture's address as a link of a message.
function asMessageLink() {
  const a = document.createElement('a');
  a.className = 'msg-link';
  return a;
}

// A picture of the chat server's own uploads opens at once; any other address was put into a
// message by someone, so it opens only through the link check.
export function openImageInBrowser(url) {
  if (isHttp(url) && isServerUpload(url)) return openExternal(url);
  if (isHttp(url)) {
    const links = globalThis.StatusLinks;
    if (typeof links?.open !== 'function') return Promise.resolve(false);
    links.open(url, asMessageLink());
    return Promise.resolve(true);
  }
  try { window.open(url, '_blank', 'noopener,noreferrer'); } catch { /* nothing to open it with */ }
  return Promise.resolve(false);
}

export function closeImageMenu() {
  if (!current) return;
  current.el.remove();
  document.removeEventListener('click', current.onOutside, true);
  clearTimeout(current.timer);
  current = null;
}

const ENTRIES = [
  ['💾 Save Image', saveImage],
  ['📋 Copy Image', copyImage],
  ['🔗 Open in New Tab', openImageInBrowser],
];

export function openImageMenu(x, y, url) {
  closeImageMenu();
  const el = document.createElement('div');
  el.className = 'image-context-menu';
  Object.assign(el.style, { position: 'fixed', minWidth: '170px', zIndex: String(aboveRoomWindows(300)),
    left: `${x}px`, top: `${y}px` });
  for (const [label, action] of ENTRIES) {
    const item = button('image-context-menu-item', label);
    item.addEventListener('click', (e) => {
      e.stopPropagation();
      closeImageMenu();
      action(url);
    });
    el.appendChild(item);
  }
  document.body.appendChild(el);
  // Kept 8 pixels inside the window.
  const rect = el.getBoundingClientRect();
  const left = Math.max(EDGE, Math.min(x, window.innerWidth - rect.width - EDGE));
  const top = Math.max(EDGE, Math.min(y, window.innerHeight - rect.height - EDGE));
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  const menu = { el, onOutside: null, timer: null };
  menu.onOutside = (e) => { if (!el.contains(e.target)) closeImageMenu(); };
  // The click that opened it must not close it again.
  menu.timer = setTimeout(() => document.addEventListener('click', menu.onOutside, true), 10);
  current = menu;
  return el;
}
