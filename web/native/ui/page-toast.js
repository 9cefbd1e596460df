// The toast of a small window's page: its element shows a text for 1.6 s, a newer text restarting the time.
const TOAST_MS = 1600;
const timers = new WeakMap();

export function pageToast(el, text) {
  el.textContent = text;
  el.classList.add('show');
  clearTimeout(timers.get(el));
  timers.set(el, setTimeout(() => el.classList.remove('show'), TOAST_MS));
}
