// The image menu of pictures in messages: save into Downloads, copy, open in the browser (outside
// addresses through the link check).
import { hasFramework, invoke } from '../host/framework.js';
import { openExternal } from '../host/open-external.js';
import { isServerUpload } from '../net/api.js';
import { button } from './elements.js';
import { notice } from '../state/notice.js';
import { openPopup } from './popup.js';
import { saveUrl } from './save-file.js';
import { aboveRoomWindows } from './stacking.js';

// The press that opened it must not close it again.
const ARM_AFTER_MS = 10;
let current = null;  // the open menu's popup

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
function openImageInBrowser(url) {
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
  current?.close();
  current = null;
}

const ENTRIES = [
  ['💾 Save Image', saveImage],
  ['📋 Copy Image', copyImage],
  ['🔗 Open in New Tab', openImageInBrowser],
];

export function openImageMenu(x, y, url) {
  const el = document.createElement('div');
  el.className = 'image-context-menu';
  el.style.minWidth = '170px';
  for (const [label, action] of ENTRIES) {
    const item = button('image-context-menu-item', label);
    item.addEventListener('click', (e) => {
      e.stopPropagation();
      closeImageMenu();
      action(url);
    });
    el.appendChild(item);
  }
  current = openPopup(el, { x, y, zIndex: aboveRoomWindows(300), armAfterMs: ARM_AFTER_MS });
  return el;
}
