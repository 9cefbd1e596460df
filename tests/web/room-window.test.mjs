// Room windows in jsdom: the copy of the template, cascade offsets, closing and disposing, the
// minimised state, presets, removal from a room, and the close rules of a room pop-out.
import { test, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { onHook, provide, seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRoomPopout, startRooms } from '../../web/native/rooms/room-events.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { setRoomSizePreset } from '../../web/native/rooms/room-chrome.js';
import {
  bringRoomToFront, closeRoom, popoutClose, showRoomWindow, toggleRoomMinimized,
} from '../../web/native/rooms/room-window.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

installDom();
startRooms();
keepSeams();
const $ = (id) => document.getElementById(id);
const channel = (code, extra = {}) => ({ code, name: `Room ${code}`, is_member: true, topic: '', ...extra });
let socket;
let calls;

function world(url) {
  installDom(url ? { url } : {});
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'].map((c) => channel(c));
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = true;
  clientState.socket = socket;
}

function open(code) {
  const ch = clientState.channels.find((c) => c.code === code);
  return showRoomWindow(ch, []);
}

const unhook = [];
roomTestHooks();
beforeEach(() => {
  world();
  calls = [];
  const record = (name) => (...args) => { calls.push([name, ...args]); };
  provide({ leaveRoomVoice: record('leaveRoomVoice'),
    setRoomMusicActive: record('setRoomMusicActive'), redrawRoomList: record('redrawRoomList') });
  while (unhook.length) unhook.pop()();
  unhook.push(onHook('roomClosed', record('roomClosed')), onHook('roomDisposed', record('roomDisposed')));
});

test('a room window is a copy of the template with every room-float id suffixed by the code', () => {
  clientState.serverSettings.services_enabled = 'false';
  const el = open('a');
  assert.equal(el.id, 'room-float-modal-a');
  assert.equal(el.parentElement.tagName, 'BODY');
  const ids = [...el.querySelectorAll('[id]')].map((d) => d.id);
  assert.ok(ids.length > 50);
  assert.deepEqual(ids.filter((id) => !id.endsWith('-a')), []);
  assert.equal($('room-float-input-a').getAttribute('contenteditable'), 'true');
  assert.equal($('room-float-sidebar-a').parentElement.id, 'room-float-content-a');
  assert.equal($('room-float-messenger-btn-a').style.display, 'none', 'only on macOS');
  assert.equal($('room-float-name-a').textContent, 'Room a');
  assert.equal(el.classList.contains('standalone'), false);
  assert.equal($('room-float-modal').style.display, 'none', 'the template stays hidden');
  assert.equal(seams.openRoomCodes().includes('a'), true);
});

test('three floating rooms cascade at 0, 24 and 48; the disposed middle one frees 24 for the next', () => {
  for (const c of ['a', 'b', 'c']) open(c);
  assert.deepEqual(['a', 'b', 'c'].map((c) => rooms.offsets.get(c)), [0, 24, 48]);
  assert.deepEqual(['a', 'b', 'c'].map((c) => [$(`room-float-modal-${c}`).style.right, $(`room-float-modal-${c}`).style.bottom]),
    [['24px', '24px'], ['48px', '48px'], ['72px', '72px']]);
  const z = ['a', 'b', 'c'].map((c) => Number($(`room-float-modal-${c}`).style.zIndex));
  assert.ok(z[0] > 10000009 && z[1] === z[0] + 1 && z[2] === z[1] + 1, 'each new window on top');
  bringRoomToFront('a');
  assert.equal(Number($('room-float-modal-a').style.zIndex), z[2] + 1);
  assert.equal(seams.roomsTopZ(), z[2] + 1);

  closeRoom('b');
  assert.equal(rooms.offsets.get('b'), 24, 'a closed room keeps its place until disposed of');
  for (const c of ['d', 'e', 'f', 'g', 'h']) { open(c); closeRoom(c); }
  // b, d, e, f, g, h closed: seven would be too many once another closes.
  closeRoom('c');
  assert.equal(rooms.windows.has('b'), false, 'the oldest closed room went');
  assert.equal(!!$('room-float-modal-b'), false);
  assert.ok(calls.some((c) => c[0] === 'roomDisposed' && c[1] === 'b'));
  assert.deepEqual(rooms.recentlyClosed, ['d', 'e', 'f', 'g', 'h', 'c']);
  open('b');
  assert.equal(rooms.offsets.get('b'), 24, 'built afresh in the freed place');
});

test('a room reopened in between is not disposed of; a closed window hides after 400 ms unless shown again', () => {
  for (const c of ['a', 'b', 'c', 'd', 'e', 'f']) { open(c); closeRoom(c); }
  open('a');
  open('g');
  closeRoom('g');
  assert.equal(rooms.windows.has('a'), true, 'visible, so kept');
  assert.deepEqual(rooms.recentlyClosed, ['b', 'c', 'd', 'e', 'f', 'g']);

  const el = $('room-float-modal-a');
  closeRoom('a');
  assert.ok(el.classList.contains('room-float-slide-out'));
  mock.timers.tick(399);
  open('a');
  mock.timers.tick(10);
  assert.equal(el.style.display, 'flex', 'shown again within 400 ms: stays');
  closeRoom('a');
  mock.timers.tick(400);
  assert.equal(el.style.display, 'none');
  assert.equal(el.classList.contains('room-float-slide-out'), false);
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'leave-room-modal').at(-1).payload, { code: 'a' });
});

test('minimising docks the window; messages meanwhile count; restoring marks the newest read', async () => {
  open('a');
  open('b');
  toggleRoomMinimized('b');
  const el = $('room-float-modal-b');
  assert.ok(el.classList.contains('room-float-minimized'));
  assert.deepEqual([el.style.right, el.style.bottom], ['24px', `${24 + 74}px`]);
  assert.equal($('room-float-minimize-btn-b').title, 'Restore');
  assert.equal($('room-float-content-b').style.display, 'none');
  assert.equal(rooms.active, null);
  for (const id of [5, 6]) {
    runFeatures('new-message', { channelCode: 'b', message: { id, user_id: 2, username: 'river', content: 'hi' } });
  }
  assert.equal($('room-float-unread-dot-b').textContent, '2');
  assert.equal(clientState.channels.find((c) => c.code === 'b').unreadCount, 2);
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'mark-read'), []);

  el.click();
  assert.equal(el.classList.contains('room-float-minimized'), false, 'a click restores it');
  assert.deepEqual([el.style.right, el.style.bottom], ['48px', '48px']);
  assert.equal($('room-float-minimize-btn-b').title, 'Minimize');
  assert.equal($('room-float-unread-dot-b').style.display, 'none');
  assert.equal(clientState.channels.find((c) => c.code === 'b').unreadCount, 0);
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'mark-read').map((e) => e.payload), [{ code: 'b', messageId: 6 }]);
  assert.equal(rooms.active, 'b');
  assert.deepEqual(calls.filter((c) => c[0] === 'setRoomMusicActive').map((c) => c.slice(1)),
    [['a', true], ['a', false], ['b', true], ['b', false], ['b', true]]);
});

test('size presets: the room\'s own key, else the last chosen, else default; a pop-out is resized', async () => {
  world('http://127.0.0.1/index.html?popout=room&code=a');
  const { fw, hub } = frameworkDouble({ label: 'room-a' });
  useFramework(fw);
  localStorage.setItem('zomel_room_size', 'compact');
  open('a');
  assert.ok($('room-float-modal-a').classList.contains('room-float-size-compact'), 'the global preset');
  assert.ok($('room-float-modal-a').classList.contains('standalone'));
  setRoomSizePreset('a', 'default');
  assert.equal(localStorage.getItem('zomel_room_size_a'), 'default');
  assert.equal(localStorage.getItem('zomel_room_size'), 'default');
  assert.equal($('room-float-size-default-btn-a').getAttribute('aria-pressed'), 'true');
  setRoomSizePreset('a', 'compact');
  await flush();
  // Shrinking lowers the minimum first, growing raises it after the size.
  const steps = hub.calls.filter((c) => /\|set_(min_)?size$/.test(c.cmd) && c.label === 'room-a')
    .map((c) => [c.cmd.split('|')[1], c.args.value.width, c.args.value.height]);
  assert.deepEqual(steps, [['set_min_size', 460, 400], ['set_size', 573, 538], ['set_size', 716, 672], ['set_min_size', 715, 600],
    ['set_min_size', 460, 400], ['set_size', 573, 538]]);
  assert.equal(seams.roomCompactView('a'), true);
});

test('a ban or kick for me closes the room and says why as text; one naming another user is ignored', () => {
  open('a');
  runFeatures('room:user_banned', { channelCode: 'a', userId: 2, reason: 'not you' });
  assert.equal(rooms.states.get('a').visible, true);
  assert.equal(!!$('room-access-denied-modal'), false);

  const reason = '<b onmouseover="window.__pwned=1">spam</b>';
  runFeatures('room:user_banned', { channelCode: 'a', userId: 1, reason });
  assert.equal(rooms.states.get('a').visible, false);
  const modal = $('room-access-denied-modal');
  assert.equal(modal.querySelector('.room-notice-title').textContent, 'You have been banned from this room.');
  assert.deepEqual([...modal.querySelectorAll('.room-notice-line')].map((p) => p.textContent), ['# Room a', `Reason: ${reason}`]);
  assert.equal(modal.querySelector('b'), null);
  assert.ok(socket.emitted.some((e) => e.event === 'leave-room-modal'));
  assert.ok(calls.some((c) => c[0] === 'leaveRoomVoice' && c[1] === 'a'));
  mock.timers.tick(10000);
  assert.equal(!!$('room-access-denied-modal'), false, 'gone after 10 s');

  open('b');
  runFeatures('room:user_kicked', { channelCode: 'b' });
  assert.equal($('room-access-denied-modal').querySelector('.room-notice-title').textContent, 'You have been kicked from this room.');
  assert.equal($('room-access-denied-modal').querySelectorAll('.room-notice-line').length, 1, 'no reason line');
});

test('a room pop-out: close requests send one "leave-room-modal", the window goes on the answer or after 1.5 s', async () => {
  const cases = [['answered', (s) => s.emitted.find((e) => e.event === 'leave-room-modal').ack({ success: true })],
    ['unanswered', () => mock.timers.tick(1500)]];
  for (const [name, settle] of cases) {
    world('http://127.0.0.1/index.html?popout=room&code=a');
    const { fw, hub } = frameworkDouble({ label: 'room-a' });
    useFramework(fw);
    popoutClose.started = false;
    popoutClose.letThrough = false;
    startRoomPopout();
    open('a');
    hub.emit('framework://close-requested', null, { to: 'room-a' });
    hub.emit('framework://close-requested', null, { to: 'room-a' });
    await flush();
    assert.equal(socket.emitted.filter((e) => e.event === 'leave-room-modal').length, 1, name);
    assert.equal(hub.callsOf('plugin:window|destroy').length, 0, `${name}: not before the server heard`);
    settle(socket);
    await flush();
    assert.deepEqual(hub.callsOf('plugin:window|destroy').map((c) => c.label), ['room-a'], name);
  }
});

test('a room pop-out whose destroy fails closes at the next close request', async () => {
  world('http://127.0.0.1/index.html?popout=room&code=a');
  const { fw, hub } = frameworkDouble({ label: 'room-a', commands: { 'plugin:window|destroy': reject('busy') } });
  useFramework(fw);
  startRoomPopout();
  open('a');
  hub.emit('framework://close-requested', null, { to: 'room-a' });
  await flush();
  socket.emitted.find((e) => e.event === 'leave-room-modal').ack({});
  await flush();
  assert.equal(hub.callsOf('plugin:window|destroy').length, 1);
  hub.command('plugin:window|destroy', null);
  hub.emit('framework://close-requested', null, { to: 'room-a' });
  await flush();
  assert.equal(hub.callsOf('plugin:window|destroy').length, 2, 'the request was let through to the window');
  assert.equal(socket.emitted.filter((e) => e.event === 'leave-room-modal').length, 1);
});

test('sign-out removes every room window and leaves each room\'s voice', () => {
  for (const c of ['a', 'b']) open(c);
  closeRoom('b');
  seams.closeRoomAndDmWindows();
  assert.equal(document.querySelectorAll('.room-float-modal').length, 1, 'only the template');
  assert.equal(rooms.states.size + rooms.windows.size + rooms.offsets.size + rooms.recentlyClosed.length, 0);
  assert.deepEqual(calls.filter((c) => c[0] === 'leaveRoomVoice').map((c) => c[1]).sort(), ['a', 'b', 'b']);
});

test('going invisible closes every open room with its leave; in a room pop-out the window goes too', async () => {
  for (const c of ['a', 'b', 'c']) open(c);
  closeRoom('c');
  socket.emitted.length = 0;
  seams.closeRoomWindows();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'leave-room-modal').map((e) => e.payload.code), ['a', 'b']);
  assert.deepEqual([rooms.states.get('a').visible, rooms.states.get('b').visible], [false, false]);
  assert.deepEqual(calls.filter((c) => c[0] === 'leaveRoomVoice').map((c) => c[1]).sort(), ['a', 'b', 'c']);

  world('http://127.0.0.1/index.html?popout=room&code=a');
  const { fw, hub } = frameworkDouble({ label: 'room-a' });
  useFramework(fw);
  popoutClose.started = false;
  popoutClose.letThrough = false;
  open('a');
  seams.closeRoomWindows();
  await flush();
  const leaves = socket.emitted.filter((e) => e.event === 'leave-room-modal');
  assert.deepEqual(leaves.map((e) => e.payload), [{ code: 'a' }]);
  assert.equal(hub.callsOf('plugin:window|destroy').length, 0, 'not before the server heard');
  leaves[0].ack({ success: true });
  await flush();
  assert.deepEqual(hub.callsOf('plugin:window|destroy').map((c) => c.label), ['room-a']);
});

test('invisible-blocked and channel-deleted: the room closes; who is told depends on the window', async () => {
  open('a');
  runFeatures('room:invisible-blocked', { channelCode: 'a', self: true });
  assert.equal(rooms.states.get('a').visible, false);
  const modal = $('room-access-denied-modal');
  assert.equal(modal.querySelector('.room-notice-title').textContent, "You can't be in rooms while your status is Invisible.");
  assert.equal(modal.querySelectorAll('.room-notice-line').length, 0, 'the main window names no room');
  modal.querySelector('button').click();

  open('b');
  runFeatures('room:invisible-blocked', { channelCode: 'b', self: false });
  assert.equal($('room-access-denied-modal').querySelector('.room-notice-line').textContent, '# Room b');
  $('room-access-denied-modal').querySelector('button').click();

  open('c');
  runFeatures('channel-deleted', 'c');
  assert.equal(rooms.states.get('c').visible, false);
  assert.ok(calls.some((c) => c[0] === 'redrawRoomList'));

  world('http://127.0.0.1/index.html?popout=room&code=d');
  const { fw, hub } = frameworkDouble({ label: 'room-d' });
  useFramework(fw);
  open('d');
  runFeatures('room:invisible-blocked', { channelCode: 'd', self: true });
  await flush();
  assert.deepEqual(hub.callsOf('plugin:window|destroy').map((c) => c.label), ['room-d'], 'its own pop-out just closes');
  assert.equal(!!$('room-access-denied-modal'), false);
});

test('a ban in the room\'s own pop-out hides the room at once and closes the window with the notice', async () => {
  world('http://127.0.0.1/index.html?popout=room&code=a');
  const { fw, hub } = frameworkDouble({ label: 'room-a' });
  useFramework(fw);
  startRoomPopout();
  open('a');
  runFeatures('room:user_banned', { channelCode: 'a', userId: 1, reason: 'flood' });
  assert.equal($('room-float-modal-a').style.display, 'none');
  assert.equal($('room-access-denied-modal').querySelectorAll('.room-notice-line')[1].textContent, 'Reason: flood');
  await flush();
  assert.equal(hub.callsOf('plugin:window|destroy').length, 0, 'the notice is read first');
  mock.timers.tick(10000);
  await flush();
  assert.deepEqual(hub.callsOf('plugin:window|destroy').map((c) => c.label), ['room-a']);
});

test('the quit clean-up leaves the room once with a 1.2 s limit, after which close requests close the pop-out', async () => {
  world('http://127.0.0.1/index.html?popout=room&code=a');
  const { fw, hub } = frameworkDouble({ label: 'room-a' });
  useFramework(fw);
  startRoomPopout();
  open('a');
  hub.emit('app-quit-cleanup', null);
  hub.emit('app-quit-cleanup', null);
  await flush();
  const leaves = socket.emitted.filter((e) => e.event === 'leave-room-modal');
  assert.equal(leaves.length, 1);
  assert.ok(leaves[0].ack, 'acknowledged');
  assert.ok(calls.some((c) => c[0] === 'leaveRoomVoice' && c[1] === 'a'));
  hub.emit('framework://close-requested', null, { to: 'room-a' });
  await flush();
  assert.equal(hub.callsOf('plugin:window|destroy').length, 1, 'not held back');
  assert.equal(socket.emitted.filter((e) => e.event === 'leave-room-modal').length, 1);
});

// A floating window at (100, 100), 700 × 600, in jsdom's 1024 × 768 window; pointer events as the
// browser sends them.
function placed(code) {
  const el = open(code);
  el.getBoundingClientRect = () => ({ left: 100, top: 100, width: 700, height: 600, right: 800, bottom: 700 });
  Object.defineProperty(el, 'offsetWidth', { value: 700, configurable: true });
  return el;
}
const pointer = (target, type, x, y, extra = {}) => target.dispatchEvent(new window.MouseEvent(type,
  { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y, ...extra }));
const box = (el) => ['left', 'top', 'width', 'height'].map((k) => el.style[k]);

test('resizing a floating window by each edge keeps it between 460 × 340 and the window less 40, the far edge put', () => {
  // [handle, pointer moved by, left, top, width, height]
  const cases = [
    ['right', [5000, 0], '100px', '100px', '984px', ''],
    ['right', [-1000, 0], '100px', '100px', '460px', ''],
    ['left', [-50, 0], '50px', '100px', '750px', ''],
    ['left', [1000, 0], '340px', '100px', '460px', ''],
    ['bottom', [0, 1000], '100px', '100px', '', '728px'],
    ['top', [0, 1000], '100px', '360px', '', '340px'],
    ['top', [0, -30], '100px', '70px', '', '630px'],
    ['se', [10, 10], '100px', '100px', '710px', '610px'],
    ['nw', [-10, -10], '90px', '90px', '710px', '610px'],
    ['ne', [20, 20], '100px', '120px', '720px', '580px'],
    ['sw', [20, 20], '120px', '100px', '680px', '620px'],
  ];
  for (const [edge, [dx, dy], ...want] of cases) {
    const el = placed('a');
    el.style.width = '';
    el.style.height = '';
    const handle = $(`room-float-resize-${edge}-a`);
    pointer(handle, 'pointerdown', 500, 400);
    pointer(document, 'pointermove', 500 + dx, 400 + dy);
    pointer(document, 'pointerup', 500 + dx, 400 + dy);
    assert.deepEqual(box(el), want, `${edge} by ${dx}, ${dy}`);
    pointer(document, 'pointermove', 0, 0);
    assert.deepEqual(box(el), want, `${edge}: the resize ended with the pointer`);
  }
  const el = placed('a');
  el.style.width = '';
  pointer($('room-float-resize-right-a'), 'pointerdown', 500, 400, { button: 2 });
  pointer(document, 'pointermove', 900, 400);
  assert.equal(el.style.width, '', 'not with the other button');
});

test('the sidebar handle sets its width between 160 and 400 px', () => {
  open('a');
  const sidebar = $('room-float-sidebar-a');
  Object.defineProperty(sidebar, 'offsetWidth', { value: 260, configurable: true });
  for (const [dx, width] of [[-20, '280px'], [-500, '400px'], [500, '160px'], [100, '160px']]) {
    pointer($('room-float-sidebar-resize-handle-a'), 'pointerdown', 600, 300);
    pointer(document, 'pointermove', 600 + dx, 300);
    pointer(document, 'pointerup', 600 + dx, 300);
    assert.equal(sidebar.style.width, width, String(dx));
  }
});

test('dragging by the header: after a 100 ms hold, past 6 px, kept 60 px on screen; a button or an early move is no drag', () => {
  const el = placed('a');
  const header = $('room-float-header-a');
  pointer(header, 'pointerdown', 200, 110);
  mock.timers.tick(99);
  assert.equal(el.classList.contains('dragging'), false, 'still the hold');
  mock.timers.tick(1);
  assert.ok(el.classList.contains('dragging'));
  assert.deepEqual([el.style.left, el.style.top], ['100px', '100px'], 'the window holds its place');
  pointer(document, 'pointermove', 204, 113);
  assert.deepEqual([el.style.left, el.style.top], ['100px', '100px'], 'within 6 px nothing moves');
  // [pointer at, left, top]: 100 px of the pointer's offset inside the window, 10 px from its top.
  for (const [[x, y], left, top] of [[[300, 210], '200px', '200px'], [[5000, 5000], '964px', '708px'], [[-5000, -5000], '-640px', '0px']]) {
    pointer(document, 'pointermove', x, y);
    assert.deepEqual([el.style.left, el.style.top], [left, top], `${x}, ${y}`);
  }
  pointer(document, 'pointerup', 0, 0);
  assert.equal(el.classList.contains('dragging'), false);

  const still = placed('b');
  pointer($('room-float-header-b'), 'pointerdown', 200, 110);
  pointer(document, 'pointermove', 220, 110);
  mock.timers.tick(200);
  assert.equal(still.classList.contains('dragging'), false, 'moved off before the hold: no drag');
  pointer($('room-float-close-btn-b'), 'pointerdown', 200, 110);
  mock.timers.tick(200);
  assert.equal(still.classList.contains('dragging'), false, 'a press on a header button is no drag');
});

test('the click that ends a drag of a minimised window leaves it minimised; a later one restores it', () => {
  const el = placed('a');
  toggleRoomMinimized('a');
  pointer($('room-float-header-a'), 'pointerdown', 200, 110);
  mock.timers.tick(100);
  pointer(document, 'pointermove', 260, 150);
  pointer(document, 'pointerup', 260, 150);
  el.click();
  assert.ok(el.classList.contains('room-float-minimized'), 'the drag\'s own click');
  mock.timers.tick(100);
  el.click();
  assert.equal(el.classList.contains('room-float-minimized'), false);
});

test('the header\'s buttons clicked: a floating window minimises itself; a pop-out minimises, maximises and fills the screen', async () => {
  const el = open('a');
  $('room-float-minimize-btn-a').click();
  assert.ok(el.classList.contains('room-float-minimized'), 'the floating window docks');
  $('room-float-minimize-btn-a').click();
  assert.equal(el.classList.contains('room-float-minimized'), false);
  $('room-float-size-compact-btn-a').click();
  assert.ok(el.classList.contains('room-float-size-compact'));
  $('room-float-size-default-btn-a').click();
  assert.equal(el.classList.contains('room-float-size-compact'), false);
  assert.deepEqual(['maximize-btn', 'fullscreen-btn'].map((p) => $(`room-float-${p}-a`).style.display), ['none', 'none'],
    'no maximise or full screen for a floating window');

  world('http://127.0.0.1/index.html?popout=room&code=b');
  let maximized = false;
  let fullscreen = false;
  const { fw, hub } = frameworkDouble({ label: 'room-b', commands: {
    'plugin:window|is_maximized': () => maximized,
    'plugin:window|is_fullscreen': () => fullscreen,
    'plugin:window|toggle_maximize': () => { maximized = !maximized; return null; },
    'plugin:window|set_fullscreen': (args) => { fullscreen = !!args.value; return null; },
  } });
  useFramework(fw);
  open('b');
  const titles = () => [$('room-float-maximize-btn-b').title, $('room-float-maximize-btn-b').style.display,
    $('room-float-fullscreen-btn-b').title];
  await flush();
  assert.deepEqual(titles(), ['Maximize', '', 'Full Screen (F11)']);
  $('room-float-maximize-btn-b').click();
  await flush();
  assert.deepEqual(titles(), ['Restore Down', '', 'Full Screen (F11)']);
  $('room-float-fullscreen-btn-b').click();
  await flush();
  assert.deepEqual(titles(), ['Restore Down', 'none', 'Exit Full Screen (Esc)']);
  $('room-float-fullscreen-btn-b').click();
  await flush();
  assert.deepEqual(titles(), ['Restore Down', '', 'Full Screen (F11)']);
  $('room-float-minimize-btn-b').click();
  await flush();
  assert.equal(hub.callsOf('plugin:window|minimize').length, 1, 'the pop-out\'s window minimises');
  assert.equal($('room-float-modal-b').classList.contains('room-float-minimized'), false);
  $('room-float-tb-join-rooms-b').click();
  await flush();
  assert.ok(hub.callsOf('plugin:webview|create_webview_window').some((c) => /^rooms-/.test(c.args?.options?.label)),
    'the join-rooms button opens the rooms pop-out');
  $('room-float-messenger-btn-b').click();
  await flush();
  assert.equal(hub.callsOf('show_main_window').length, 1);
});
