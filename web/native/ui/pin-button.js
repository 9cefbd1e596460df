// The pin-on-top button of the karaoke, music and game pop-outs.
import { currentWindow, invoke } from '../host/framework.js';
import { isPopout } from '../host/window-kind.js';
import { button } from './elements.js';

// A button, or null when the page is not in a window of its own.
export function pinButton(className = 'popout-pin-btn') {
  if (!isPopout() || !currentWindow()) return null;
  const btn = button(className);
  let pinned = false;
  const draw = () => {
    btn.classList.toggle('is-pinned', pinned);
    btn.setAttribute('aria-pressed', String(pinned));
    btn.title = pinned ? 'Unpin' : 'Pin on top';
    btn.textContent = pinned ? 'Unpin' : 'Pin on top';
  };
  const onTop = (on) => {
    try { Promise.resolve(currentWindow()?.setAlwaysOnTop(on)).catch(() => {}); } catch { /* no window */ }
  };
  btn.addEventListener('click', (e) => {
    e.preventDefault();
    pinned = !pinned;
    draw();
    invoke('set_window_pinned', { pinned }).catch((err) => console.warn('set_window_pinned', err));
    onTop(pinned);
  });
  // Another window that takes focus would cover this one; switching off and on keeps it above.
  window.addEventListener('blur', () => {
    if (!pinned) return;
    onTop(false);
    onTop(true);
  });
  draw();
  return btn;
}
