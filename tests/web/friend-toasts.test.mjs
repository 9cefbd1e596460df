// Friend toasts: batching per kind over 250 ms, the stack slots and their placement on the monitor,
// the toast page's query, the settings, and the notice that replaces the window on low-end machines.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import {
  TOAST, activeToasts, queueFriendToast, resetFriendToasts, toastBatches, toastPosition, toastQuery,
} from '../../web/native/people/friend-toasts.js';
import { machine } from '../../web/native/host/machine.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { tick } from './support/wait.mjs';

const MONITOR = { name: 'm', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1,
  workArea: { position: { x: 0, y: 24 }, size: { width: 1920, height: 1016 } } };
let hub;

beforeEach(() => {
  installDom();
  resetNotifications();
  resetFriendToasts();
  machine.lowEnd = false;
  const d = frameworkDouble({ commands: { 'plugin:window|current_monitor': MONITOR } });
  hub = d.hub;
  useFramework(d.fw);
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'] });
});
afterEach(() => {
  mock.timers.reset();
  resetFriendToasts();
  useFramework(undefined);
});

const friend = (id, name = `Friend ${id}`) => ({ friend_id: id, display_name: name, username: `f${id}`, avatar: null });
// How long showing a toast may take on the mocked clock: framework calls and every lookup between them.
const SHOWN_MS = TOAST.lookupEveryMs * TOAST.lookupRetries;
const created = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options);
const queryOf = (o) => new URL(o.url, 'http://x/').searchParams;
const moves = () => hub.callsOf('plugin:window|set_position').map((c) => [c.args.label, c.args.value.x, c.args.value.y]);

test('batches: one to three friends get a toast each, more get one with the count of the others', () => {
  const items = [1, 2, 3, 4, 5].map((id) => friend(id));
  const cases = [[0, []], [1, [[1, 0]]], [3, [[1, 0], [2, 0], [3, 0]]], [4, [[1, 3]]], [5, [[1, 4]]]];
  for (const [n, want] of cases) {
    assert.deepEqual(toastBatches(items.slice(0, n)).map((b) => [b.friend.friend_id, b.extra]), want, `${n} friends`);
  }
});

test('placement: the work area less the margins, stacked by slot, scaled; the whole monitor without a work area', () => {
  const whole = { ...MONITOR, workArea: { position: { x: 0, y: 0 }, size: { width: 0, height: 0 } } };
  const shifted = { ...MONITOR, position: { x: 1920, y: 0 }, workArea: { position: { x: 1920, y: 0 }, size: { width: 1280, height: 1000 } } };
  const cases = [
    // [monitor, slot, zoom, position]
    [MONITOR, 0, 1, { x: 1920 - 12 - 200, y: 24 + 1016 - 12 - 32 }],
    [MONITOR, 2, 1, { x: 1708, y: 996 - 2 * 40 }],
    [{ ...MONITOR, scaleFactor: 2 }, 1, 1, { x: 1920 - 24 - 400, y: 24 + 1016 - 24 - 64 - 80 }],
    [MONITOR, 0, 1.5, { x: 1920 - 18 - 300, y: 1040 - 18 - 48 }],
    [whole, 0, 1, { x: 1708, y: 1080 - 56 - 32 }],
    [shifted, 0, 1, { x: 1920 + 1280 - 212, y: 1000 - 44 }],
    [null, 0, 1, null],
    [{ scaleFactor: 1 }, 0, 1, null],
  ];
  for (const [monitor, slot, zoom, want] of cases) assert.deepEqual(toastPosition(monitor, slot, zoom), want, JSON.stringify([slot, zoom]));
});

test('five friends online within 250 ms give one toast naming the first and 4 others; the same friend twice gives one', async () => {
  for (const id of [1, 2, 3, 4, 5]) {
    queueFriendToast('online', friend(id));
    mock.timers.tick(100);
  }
  queueFriendToast('offline', friend(9));
  queueFriendToast('offline', friend(9));
  mock.timers.tick(249);
  assert.equal(created().length, 0, 'every addition restarts the wait');
  mock.timers.tick(1);
  await tick(SHOWN_MS);
  const toasts = created();
  assert.deepEqual(toasts.map((o) => [queryOf(o).get('kind'), queryOf(o).get('name'), queryOf(o).get('extra')]).sort(),
    [['offline', 'Friend 9', null], ['online', 'Friend 1', '4']]);
  const one = toasts.find((o) => queryOf(o).get('kind') === 'online');
  assert.deepEqual([one.title, one.width, one.height, one.decorations, one.transparent, one.shadow, one.resizable, one.alwaysOnTop,
    one.skipTaskbar, one.focus, one.visible], ['Notification', 200, 32, false, true, false, false, true, true, false, false]);
  assert.match(one.label, /^toast-\d+-\d+$/);
  assert.ok(hub.callsOf('plugin:window|show').length >= 2, 'shown once moved');
});

test('three friends give three stacked toasts, the third in slot 2; the slots free again after 15 s', async () => {
  for (const id of [1, 2, 3]) queueFriendToast('online', friend(id));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(activeToasts(), 3);
  const ys = moves().map(([, , y]) => y).sort((a, b) => b - a);
  assert.deepEqual(ys, [996, 956, 916]);
  mock.timers.tick(TOAST.activeMs);
  assert.equal(activeToasts(), 0);
  // A fourth while three are still open shares the top slot.
  for (const id of [4, 5, 6]) queueFriendToast('online', friend(id));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  queueFriendToast('online', friend(7));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(moves().at(-1)[2], 916);
});

test('a toast whose window is gone gives its slot back before 15 s; a creation error at once', async () => {
  queueFriendToast('online', friend(1));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(activeToasts(), 1);
  const [label] = created().map((o) => o.label);
  hub.windows.delete(label);
  mock.timers.tick(TOAST.watchEveryMs);
  await tick(2 * TOAST.lookupEveryMs);
  assert.equal(activeToasts(), 0);

  hub.command('plugin:webview|create_webview_window', () => { throw 'no more windows'; });
  const errors = mock.method(console, 'error', () => {});
  queueFriendToast('offline', friend(2));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  errors.mock.restore();
  assert.equal(activeToasts(), 0);
});

test('without a monitor answer the toast is centred; a failed move still shows it', async () => {
  hub.command('plugin:window|current_monitor', null);
  queueFriendToast('online', friend(1));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(hub.callsOf('plugin:window|center').length, 1);
  assert.equal(moves().length, 0);

  hub.command('plugin:window|current_monitor', MONITOR);
  hub.command('plugin:window|set_position', () => { throw 'not allowed'; });
  mock.timers.tick(TOAST.monitorMs);
  queueFriendToast('online', friend(2));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(hub.callsOf('plugin:window|show').length, 2);
});

test('the kind\'s setting "false" shows nothing; low-end mode gives the notice instead of a window', async () => {
  localStorage.setItem('notification_friend_offline_enabled', 'false');
  queueFriendToast('offline', friend(1));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(created().length, 0);
  localStorage.removeItem('notification_friend_offline_enabled');

  machine.lowEnd = true;
  queueFriendToast('online', { friend_id: 1, display_name: '', username: 'river' });
  for (const id of [2, 3, 4, 5]) queueFriendToast('offline', friend(id));
  mock.timers.tick(250);
  await tick(SHOWN_MS);
  assert.equal(created().length, 0);
  assert.deepEqual(notifications.list.map((n) => [n.title, n.message]).reverse(),
    [['Notice', 'river is now online'], ['Notice', 'Friend 2 is now offline (+3 more)']]);
});

test('the query: names fall back, the initial is one whole character, unsafe avatars and empty styles are left out', () => {
  const style = { theme: 'nord', accent: '#ff0000', accentHover: '', accentRgb: '255, 0, 0' };
  const cases = [
    [{ display_name: '  émile ' }, { name: '  émile ', initial: 'É' }],
    [{ username: '🎸river' }, { name: '🎸river', initial: '🎸' }],
    [{}, { name: 'Someone', initial: 'S' }],
    [{ display_name: '   ' }, { name: '   ', initial: '?' }],
  ];
  for (const [f, want] of cases) {
    const q = new URLSearchParams(toastQuery(f, 'online', 0, style));
    assert.deepEqual({ name: q.get('name'), initial: q.get('initial') }, want);
    assert.deepEqual([q.get('theme'), q.get('accent'), q.has('accentHover'), q.get('accentRgb'), q.has('extra')],
      ['nord', '#ff0000', false, '255, 0, 0', false]);
  }
  for (const bad of ['javascript:alert(1)', 'data:text/html,<b>', 'file:///etc/passwd']) {
    assert.equal(new URLSearchParams(toastQuery({ avatar: bad }, 'online', 0, style)).has('avatar'), false, bad);
  }
  assert.equal(new URLSearchParams(toastQuery({ avatar: 'https://cdn.example/a.png' }, 'offline', 2, style)).get('avatar'),
    'https://cdn.example/a.png');
  assert.equal(new URLSearchParams(toastQuery({}, 'offline', 2, {})).get('theme'), 'daylight');
});
