// Pop-out windows: opening and bringing them forward, closing them at sign-out, attention,
// the buzz shake, the window theme and the window background around system pickers.
import { framework } from '../host/framework.js';
import { hex6Colour, hexRgba } from '../util/colour.js';
import { sleep } from '../util/dom.js';
import { popoutLabel } from './popout-options.js';
import {
  allWindows, ask, bringForward, createWindow, currentWindow, quiet, windowByLabel,
} from './window-factory.js';

const FLASH_ON_TOP_MS = 4000;
const SHAKE_STEP_MS = 34;
const SHAKE = [[-7, -3], [7, 3], [-9, 2], [8, -3], [-7, 3], [6, -2], [-5, 2], [4, -2], [-3, 1], [3, -1], [-2, 1], [2, 0], [-1, 0]];
const DEFAULT_SIZE = { width: 380, height: 560, minWidth: 320, minHeight: 400 };

const pageTheme = () => (typeof document === 'undefined' ? '' : document.documentElement.getAttribute('data-theme') || '');
export const windowTheme = (theme = pageTheme()) => (theme === 'daylight' ? 'light' : 'dark');

export const physical = (x, y) => {
  const Ctor = framework()?.window?.PhysicalPosition;
  return Ctor ? new Ctor(x, y) : { type: 'Physical', x, y };
};

// Critical attention; a window that is not minimised also goes on top for 4 s or until its first focus.
export async function flashWindow(win) {
  if (!win) return;
  const critical = framework()?.window?.UserAttentionType?.Critical ?? 1;
  await quiet(() => win.requestUserAttention(critical));
  if (await ask(win, 'isMinimized')) return;
  await quiet(() => win.setAlwaysOnTop(true));
  let done = false;
  let unlisten = () => {};
  const takeBack = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    unlisten();
    quiet(() => win.setAlwaysOnTop(false));
  };
  const timer = setTimeout(takeBack, FLASH_ON_TOP_MS);
  const u = await quiet(() => win.listen('framework://focus', takeBack));
  if (typeof u === 'function') { if (done) u(); else unlisten = u; }
}

// Options of a new pop-out window; exported for the option table's tests.
// url replaces the standard address (the room invitation has one of its own).
export function popoutWindowOptions(kind, id, { title = '', size = {}, focus = true, buzz = null, extraQuery = '', url: own } = {}) {
  let url = own || `index.html?popout=${kind}&code=${encodeURIComponent(id)}`;
  if (buzz) url += `&buzz=1&buzzFrom=${encodeURIComponent(buzz.fromId ?? '')}&buzzUser=${encodeURIComponent(buzz.fromName ?? '')}`;
  url += extraQuery;
  const s = { ...DEFAULT_SIZE, ...size };
  return {
    url,
    title,
    width: s.width,
    height: s.height,
    minWidth: s.minWidth,
    minHeight: s.minHeight,
    decorations: false,
    transparent: true,
    shadow: false,
    resizable: true,
    theme: windowTheme(),
    center: true,
    focus,
    alwaysOnTop: kind === 'dm' && !focus,
    ...(s.options || {}),
  };
}

// Brings an open pop-out forward (or shows it quietly), else creates it. Resolves with its handle or null.
// opts: title, size, focus, buzz { fromId, fromName }, extraQuery, and label / url / failText where a
// kind's own differ from the standard ones.
// A second call for a label whose window is still being made waits for it instead of making another.
const opening = new Map();  // label -> promise of the handle

export async function openPopout(kind, id, opts = {}) {
  const label = opts.label || popoutLabel(kind, id);
  const pending = opening.get(label);
  if (pending) {
    const win = await pending;
    if (win && opts.focus !== false) await bringForward(win);
    return win;
  }
  const made = findOrCreate(kind, id, label, opts);
  opening.set(label, made);
  try {
    return await made;
  } finally {
    if (opening.get(label) === made) opening.delete(label);
  }
}

async function findOrCreate(kind, id, label, opts) {
  const { focus = true } = opts;
  const existing = await windowByLabel(label);
  if (existing) {
    if (focus) {
      await bringForward(existing);
    } else {
      if (!(await ask(existing, 'isVisible')) && !(await ask(existing, 'isMinimized'))) await quiet(() => existing.show());
      if (kind === 'dm') flashWindow(existing);
    }
    return existing;
  }
  const win = await createWindow(label, popoutWindowOptions(kind, id, opts), opts.failText);
  if (win && kind === 'dm' && !focus) flashWindow(win);
  return win;
}

// Sign-out: every window but the main one closes. Nothing waits for a window that is slow to go.
export async function closePopouts() {
  for (const w of await allWindows()) {
    if (w.label !== 'main') quiet(() => w.close());
  }
}

// Shaking one window at a time per label: a newer shake takes over and ends where the first began.
const shakes = new Map();  // label -> { id, home }

export async function shakeWindow(win = currentWindow()) {
  if (!win) return;
  if (await ask(win, 'isMaximized')) {
    flashWindow(win);
    return;
  }
  const running = shakes.get(win.label);
  const home = running?.home || await quiet(() => win.outerPosition());
  if (!home) return;
  const id = (running?.id || 0) + 1;
  shakes.set(win.label, { id, home });
  const scale = Number(await quiet(() => win.scaleFactor())) || 1;
  for (const [dx, dy] of SHAKE) {
    if (shakes.get(win.label)?.id !== id) return;
    await quiet(() => win.setPosition(physical(Math.round(home.x + dx * scale), Math.round(home.y + dy * scale))));
    await sleep(SHAKE_STEP_MS);
  }
  if (shakes.get(win.label)?.id !== id) return;
  shakes.delete(win.label);
  await quiet(() => win.setPosition(physical(home.x, home.y)));
}

// The window's own theme follows the page's data-theme.
export function followPageTheme() {
  const win = currentWindow();
  if (!win || typeof MutationObserver === 'undefined') return;
  const apply = () => quiet(() => win.setTheme(windowTheme()));
  apply();
  new MutationObserver(apply).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
}

function backgroundColour() {
  const v = getComputedStyle(document.documentElement).getPropertyValue('--bg-primary').trim();
  if (hex6Colour(v)) return [...hexRgba(v).slice(0, 3), 255];
  return windowTheme() === 'light' ? [255, 255, 255, 255] : [10, 10, 10, 255];
}

// Paints the window behind the page while a system picker covers it; cleared afterwards, also on failure.
export async function withBackground(operation) {
  const win = currentWindow();
  if (win) await quiet(() => win.setBackgroundColor(backgroundColour()));
  try {
    return await operation();
  } finally {
    if (win) await quiet(() => win.setBackgroundColor(null));
  }
}
