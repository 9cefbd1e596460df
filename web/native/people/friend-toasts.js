// FriendToast: small always-on-top windows at the lower right of the screen when friends come online
// or go offline, batched per kind over 250 ms and stacked three high; a notice on low-end machines.
import { machine } from '../host/machine.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { physical } from '../windows/popout-windows.js';
import {
  createWindow, currentWindow, currentZoomFactor, hasWindowFactory, quiet, windowByLabel,
} from '../windows/window-factory.js';
import { initialOf, pictureUrl, shownName } from '../identity/identity.js';
import { sleep } from '../util/dom.js';

export const TOAST = Object.freeze({
  width: 200, height: 32, gap: 8, right: 12, bottom: 12, bottomWithoutWorkArea: 56, slots: 3,
  batchMs: 250, activeMs: 15000, monitorMs: 15000, lookupEveryMs: 50, lookupRetries: 20, watchEveryMs: 1000,
});

const KINDS = ['online', 'offline'];
const queues = Object.fromEntries(KINDS.map((k) => [k, { items: [], timer: null }]));
const toasts = { active: 0, counter: 0, monitor: null, monitorAt: -Infinity };
const holds = new Set();  // the release of every toast still counted as active

export const activeToasts = () => toasts.active;

// Test seam: back to a fresh page.
export function resetFriendToasts() {
  for (const q of Object.values(queues)) { clearTimeout(q.timer); q.items = []; q.timer = null; }
  for (const release of [...holds]) release();
  Object.assign(toasts, { active: 0, counter: 0, monitor: null, monitorAt: -Infinity });
}

// One to three friends get a toast each; more get one toast for the first, naming how many others.
export function toastBatches(items) {
  if (items.length <= TOAST.slots) return items.map((friend) => ({ friend, extra: 0 }));
  return [{ friend: items[0], extra: items.length - 1 }];
}

export function queueFriendToast(kind, friend) {
  const q = queues[kind];
  if (!q || !friend) return;
  if (q.items.some((f) => String(f.friend_id) === String(friend.friend_id))) return;
  q.items.push(friend);
  clearTimeout(q.timer);
  q.timer = setTimeout(() => {
    const items = q.items;
    q.items = [];
    q.timer = null;
    for (const { friend: f, extra } of toastBatches(items)) showFriendToast(f, kind, extra);
  }, TOAST.batchMs);
}

const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : NaN);
const rect = (position, size) => ({ x: num(position?.x), y: num(position?.y), width: num(size?.width), height: num(size?.height) });
const valid = (r) => [r.x, r.y, r.width, r.height].every(Number.isFinite);

// Physical pixels of the toast in stack slot `slot`, or null without a usable monitor answer.
export function toastPosition(monitor, slot, zoom = 1) {
  if (!monitor || typeof monitor !== 'object') return null;
  const scale = (num(monitor.scaleFactor) || 1) * (num(zoom) || 1);
  const work = rect(monitor.workArea?.position, monitor.workArea?.size);
  const hasWork = valid(work) && work.width > 0 && work.height > 0;
  const area = hasWork ? work : rect(monitor.position, monitor.size);
  if (!valid(area)) return null;
  const width = Math.round(TOAST.width * scale);
  const height = Math.round(TOAST.height * scale);
  const gap = Math.round(TOAST.gap * scale);
  const right = Math.round(TOAST.right * scale);
  const bottom = Math.round((hasWork ? TOAST.bottom : TOAST.bottomWithoutWorkArea) * scale);
  return { x: area.x + area.width - right - width, y: area.y + area.height - bottom - height - slot * (height + gap) };
}

function pageStyle() {
  const root = document.documentElement;
  const css = getComputedStyle(root);
  const prop = (name) => css.getPropertyValue(name).trim();
  return { theme: root.getAttribute('data-theme') || 'daylight', accent: prop('--accent'), accentHover: prop('--accent-hover'),
    accentRgb: prop('--accent-rgb') };
}

// The query of toast.html; the page checks every value again before using it.
export function toastQuery(friend, kind, extra, style = pageStyle()) {
  const name = shownName(friend, 'Someone');
  const q = new URLSearchParams({ name, initial: initialOf(name), theme: style.theme || 'daylight', kind });
  for (const key of ['accent', 'accentHover', 'accentRgb']) if (style[key]) q.set(key, style[key]);
  const avatar = pictureUrl(friend?.avatar);
  if (avatar) q.set('avatar', avatar);
  if (extra) q.set('extra', String(extra));
  return q.toString();
}

async function currentMonitor() {
  if (Date.now() - toasts.monitorAt < TOAST.monitorMs) return toasts.monitor;
  const value = (await quiet(() => currentWindow()?.currentMonitor())) || null;
  toasts.monitor = value;
  toasts.monitorAt = Date.now();
  return value;
}

async function findToast(label) {
  for (let attempt = 0; attempt <= TOAST.lookupRetries; attempt++) {
    const win = await windowByLabel(label);
    if (win) return win;
    await sleep(TOAST.lookupEveryMs);
  }
  return null;
}

// The active count drops once: after 15 s, at a creation error, or when the window is gone.
function holdSlot(label) {
  toasts.active += 1;
  let watch = null;
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    holds.delete(release);
    clearTimeout(timer);
    clearInterval(watch);
    toasts.active = Math.max(0, toasts.active - 1);
  };
  const timer = setTimeout(release, TOAST.activeMs);
  holds.add(release);
  return {
    release,
    // A window made after the slot was given back is not watched.
    watch: () => {
      if (released) return;
      watch = setInterval(() => windowByLabel(label).then((w) => { if (!w) release(); }), TOAST.watchEveryMs);
    },
  };
}

async function showFriendToast(friend, kind, extra = 0) {
  if (!hasWindowFactory() || local.get(`notification_friend_${kind}_enabled`) === 'false') return;
  const name = shownName(friend, 'Someone');
  if (machine.lowEnd) {
    notice(`${name} is now ${kind}${extra ? ` (+${extra} more)` : ''}`, 'info');
    return;
  }
  const url = `toast.html?${toastQuery(friend, kind, extra)}`;
  // The slot is taken now: toasts of one batch must not all see the same count.
  const slot = Math.min(toasts.active, TOAST.slots - 1);
  toasts.counter += 1;
  const label = `toast-${Date.now()}-${toasts.counter}`;
  const hold = holdSlot(label);
  const position = toastPosition(await currentMonitor(), slot, currentZoomFactor());
  const created = await createWindow(label, {
    url, title: 'Notification', width: TOAST.width, height: TOAST.height, decorations: false, transparent: true,
    shadow: false, resizable: false, alwaysOnTop: true, skipTaskbar: true, focus: false, visible: false,
  }, 'toast window failed to open');
  if (!created) { hold.release(); return; }
  hold.watch();
  const win = await findToast(label);
  if (!win) { console.warn('toast window not found', label); return; }
  if (position) await quiet(() => win.setPosition(physical(position.x, position.y)));
  else await quiet(() => win.center());
  await quiet(() => win.show());
}
