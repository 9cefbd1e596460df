// Small DOM helpers: lookup by id, new elements, showing and hiding through the inline display
// style, the selection, and waiting for a frame.
export const byId = (id) => (typeof document === 'undefined' ? null : document.getElementById(id));

// Containers are hidden by an inline "display: none"; showing removes it so the style sheets decide.
export function show(el, display = '') {
  if (el) el.style.display = display;
}
export function hide(el) {
  if (el) el.style.display = 'none';
}
export const isShown = (el) => !!el && el.style.display !== 'none';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// fn at the next frame, or in 16 ms on a page that draws none; returns the frame's or the timer's handle.
export const atNextFrame = (fn) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(fn) : setTimeout(fn, 16));

// One frame, or 50 ms when no frame comes. A hidden page gets no frames at all (the main window is
// hidden until its first fit), and reading its geometry lays it out anyway: it waits one task.
export const nextFrame = () => new Promise((resolve) => {
  const hidden = globalThis.document?.visibilityState === 'hidden';
  const t = setTimeout(resolve, hidden ? 0 : 50);
  globalThis.requestAnimationFrame?.(() => { clearTimeout(t); resolve(); });
});

// The page's selection becomes that range.
export function selectRange(range) {
  const sel = document.getSelection();
  sel.removeAllRanges();
  sel.addRange(range);
}
