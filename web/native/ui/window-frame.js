// The frame of a small window that draws its own (the audio and video settings, the Sound Card): its
// close and minimise buttons, dragging by its title bar, Escape, and on macOS where the system's
// window buttons sit.
import { currentWindow, framework } from '../host/framework.js';
import { detectPlatform } from '../host/machine.js';
import { local } from '../state/storage.js';

const quiet = (fn) => Promise.resolve().then(fn).catch(() => { /* window calls ignore their failures */ });

export const isMac = () => detectPlatform(window.navigator) === 'macos';

// The buttons and title bar are `${prefix}-close`, `${prefix}-min` and `${prefix}-titlebar`. stop()
// releases what the page holds open; it runs before every close, when the page goes and when a
// decorated window is asked to close. Escape closes, unless something in the page took it.
// trafficKey stores where macOS puts its window buttons. Answers { close }.
export function windowFrame({ prefix, trafficKey, stop }) {
  const doc = document;
  const win = window;
  const $ = (name) => doc.getElementById(`${prefix}-${name}`);

  function close() {
    stop();
    if (!framework()) { win.close(); return; }
    const w = currentWindow();
    Promise.resolve()
      .then(() => w.close())
      .catch(() => w.destroy())
      .catch(() => { /* the shell closes it with the app */ });
  }

  $('close').addEventListener('click', close);
  doc.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !e.defaultPrevented) close();
  });
  win.addEventListener('pagehide', stop);
  if (framework()) {
    const w = currentWindow();
    $('min').hidden = false;
    $('min').addEventListener('click', () => { quiet(() => w.minimize()); });
    $('titlebar').addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.target.closest('button, input, select, label')) return;
      quiet(() => w.startDragging());
    });
    if (isMac()) macTrafficLights(win, w, $('titlebar'), trafficKey, stop);
  }
  return { close };
}

// On macOS the system's window buttons sit in the title bar: remember where, for the next window.
function macTrafficLights(win, w, bar, key, stop) {
  const root = win.document.documentElement;
  root.classList.add('mac-traffic-lights');
  Promise.resolve().then(() => w.isDecorated()).then((decorated) => {
    if (!decorated) root.classList.remove('mac-traffic-lights');
  }, () => {});
  quiet(() => w.onCloseRequested(stop));
  const store = () => {
    const r = bar.getBoundingClientRect();
    const y = Math.round(r.top + r.height / 2 + 2.25);
    if (y >= 12 && y <= 64) local.set(key, String(y));
  };
  win.addEventListener('load', store);
  win.addEventListener('resize', store);
}
