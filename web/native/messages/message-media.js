// Pictures in a message list: a click opens the image viewer, the context menu opens the image menu.
import { openImageMenu } from '../ui/image-menu.js';
import { openImageViewer } from '../ui/image-viewer.js';

const wired = new WeakSet();

// Listens once on the container, so messages added later are covered too.
export function wireMessageMedia(container) {
  if (!container || wired.has(container)) return;
  wired.add(container);
  const pictureOf = (e) => {
    const img = e.target?.closest?.('img.chat-image');
    return img && container.contains(img) ? img : null;
  };
  container.addEventListener('click', (e) => {
    const img = pictureOf(e);
    if (!img) return;
    e.preventDefault();
    openImageViewer(img.currentSrc || img.src);
  });
  container.addEventListener('contextmenu', (e) => {
    const img = pictureOf(e);
    if (!img) return;
    e.preventDefault();
    openImageMenu(e.clientX, e.clientY, img.currentSrc || img.src);
  });
}
