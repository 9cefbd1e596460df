// The quit flow in jsdom on a controlled clock: what closing the main window does, the confirmation's
// answers, the cleanup's order and its limits (three silent rooms still quit in 2 s), room pop-outs
// reporting their leave, and a client that goes on after the cleanup being signed out.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, DEMO } from './support/people.mjs';
import { HANG, routeFetch } from './support/fetch-routes.mjs';
import { HANG as NEVER, reject } from '../e2e/support/double-hub.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { useFramework, framework } from '../../web/native/host/framework.js';
import {
  closeMainWindow, confirmQuit, quitCleanup, quitSequence, startQuitFlow,
} from '../../web/native/quit/quit-flow.js';
import { rooms, roomState } from '../../web/native/rooms/room-registry.js';
import { ROOM_LEFT } from '../../web/native/windows/quit-rooms.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { local, session } from '../../web/native/state/storage.js';
import { flush } from './support/wait.mjs';

// What the quit flow gives the rest of the client (the cards' close buttons, the update gate), kept for
// the sign-ins of the tests that go through it.
let quitSeams;
before(async () => {
  await startPeopleWorld();
  ServerPicker.base = 'http://chat.test';
  startQuitFlow();
  quitSeams = { closeMainWindow: seams.closeMainWindow, quitCleanup: seams.quitCleanup, afterQuitFailed: seams.afterQuitFailed };
});
afterEach(() => { mock.timers.reset(); rooms.states.clear(); return stopPeopleTimers(); });

const cmds = (hub) => hub.calls.map((c) => c.cmd).filter((c) => ['confirm_quit', 'quit_app', 'plugin:window|hide',
  'plugin:window|minimize', 'release_login_lock'].includes(c));

test('closing the main window: hide to the tray, or ask; the answer decides', async () => {
  const cases = [
    // [signed in, tray pref, confirm_quit answer, commands that follow, the desktop has a tray]
    [true, null, true, ['plugin:window|hide']],
    [true, 'true', true, ['plugin:window|hide']],
    [true, 'false', true, ['confirm_quit', 'release_login_lock', 'quit_app']],
    [true, 'false', false, ['confirm_quit']],
    [true, 'false', reject('no dialog'), ['confirm_quit', 'release_login_lock', 'quit_app']],
    [false, null, true, ['confirm_quit', 'quit_app']],
    [false, 'false', false, ['confirm_quit']],
    // No tray to keep the application in: the close asks, and staying minimises the window.
    [true, null, true, ['confirm_quit', 'release_login_lock', 'quit_app'], false],
    [true, null, false, ['confirm_quit', 'plugin:window|minimize'], false],
    [true, 'false', false, ['confirm_quit'], false],
    [false, null, false, ['confirm_quit'], false],
  ];
  for (const [signedIn, pref, answer, want, tray = true] of cases) {
    const { hub, socket } = await signIn(DEMO, {
      commands: { confirm_quit: answer, quit_app: NEVER, 'framework:tray_available': tray },
    });
    routeFetch({ '/api/auth/logout': { body: {} }, '/api/channel-leave': { body: {} } });
    if (!signedIn) { session.remove('zomel_token'); resetClientState(); }
    if (pref === null) local.remove('zomel_minimize_to_tray'); else local.set('zomel_minimize_to_tray', pref);
    closeMainWindow();  // quit_app never answers: the process would be gone
    await flush();
    assert.deepEqual(cmds(hub), want, JSON.stringify([signedIn, pref, answer, tray]));
    if (want.length === 1 || want.includes('plugin:window|minimize')) {
      assert.equal(socket.disconnectCalls, 0, 'nothing else changes: the connection stays');
      if (signedIn) assert.equal(session.get('zomel_token'), 'token-1');
    }
  }
});

test('the cleanup: beacon, room leaves, the quit event, logout, then the socket and the lock', async () => {
  const { hub, socket } = await signIn();
  const calls = routeFetch({ '/api/auth/logout': { body: {} } });
  globalThis.navigator = { sendBeacon: (url, body) => { calls.push({ path: new URL(url).pathname, beacon: body }); return true; } };
  roomState('lobby').visible = true;
  const done = quitCleanup();
  await flush();
  const leave = socket.emitted.find((e) => e.event === 'leave-room-modal');
  assert.deepEqual(leave.payload, { code: 'lobby' });
  assert.deepEqual(calls.map((c) => c.path), ['/api/channel-leave'], 'no logout before the leave settled');
  assert.ok(hub.events.some((e) => e.name === 'app-quit-cleanup'));
  leave.ack({ success: true });
  await done;
  assert.deepEqual(calls.map((c) => c.path), ['/api/channel-leave', '/api/auth/logout']);
  assert.deepEqual([calls[1].method, calls[1].headers.Authorization], ['POST', 'Bearer token-1']);
  assert.equal(JSON.parse(calls[0].beacon).code, '');
  assert.equal(clientState.socket, null);
  assert.equal(socket.disconnectCalls, 1);
  assert.deepEqual(cmds(hub), ['release_login_lock']);
  delete globalThis.navigator;
});

test('three silent rooms and a silent server: the cleanup ends at 2 s, the logout goes after 1.2 s', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'Date'] });
  const { socket } = await signIn();
  const calls = routeFetch({ '/api/auth/logout': HANG, '/api/channel-leave': HANG });
  for (const code of ['a', 'b', 'c']) roomState(code).visible = true;
  let ended = false;
  const done = quitCleanup().then(() => { ended = true; });
  await flush();
  assert.equal(socket.emitted.filter((e) => e.event === 'leave-room-modal').length, 3, 'the leaves run side by side');
  mock.timers.tick(1199);
  await flush();
  assert.ok(!calls.some((c) => c.path === '/api/auth/logout'));
  mock.timers.tick(1);
  await flush();
  assert.ok(calls.some((c) => c.path === '/api/auth/logout'), 'logout once the leaves timed out');
  mock.timers.tick(799);
  await flush();
  assert.equal(ended, false);
  mock.timers.tick(1);
  await flush();
  await done;
  assert.equal(ended, true);
});

test('room pop-outs: the logout waits for each one\'s leave report, at most 1.2 s', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const { hub } = await signIn();
  const calls = routeFetch({ '/api/auth/logout': { body: {} } });
  hub.windows.set('room-lobby', { label: 'room-lobby' });
  hub.windows.set('room-music', { label: 'room-music' });
  hub.windows.set('settings-self', { label: 'settings-self' });
  const done = quitCleanup();
  await flush();
  hub.emit(ROOM_LEFT, { label: 'room-lobby' });
  await flush();
  assert.ok(!calls.some((c) => c.path === '/api/auth/logout'), 'one room is still leaving');
  hub.emit(ROOM_LEFT, { label: 'room-music' });
  await flush();
  assert.ok(calls.some((c) => c.path === '/api/auth/logout'), 'both left: logout at once');
  await done;

  // A pop-out that never reports holds the logout back 1.2 s and no more.
  const second = await signIn();
  const calls2 = routeFetch({ '/api/auth/logout': { body: {} } });
  second.hub.windows.set('room-quiet', { label: 'room-quiet' });
  const again = quitCleanup();
  await flush();
  mock.timers.tick(1199);
  await flush();
  assert.ok(!calls2.some((c) => c.path === '/api/auth/logout'));
  mock.timers.tick(1);
  await flush();
  assert.ok(calls2.some((c) => c.path === '/api/auth/logout'));
  await again;
  for (const l of ['room-lobby', 'room-music', 'settings-self', 'room-quiet']) hub.windows.delete(l);
});

test('"quit-requested" runs the quit without asking; a failing quit_app hides the window and signs out', async () => {
  const { hub } = await signIn(DEMO, { commands: { quit_app: reject('exit refused') } });
  routeFetch({ '/api/auth/logout': { body: {} } });
  const signOut = mock.fn(async () => {});
  provide({ signOut });
  hub.emit('quit-requested', null);
  await flush();
  assert.deepEqual(cmds(hub), ['release_login_lock', 'quit_app', 'plugin:window|hide']);
  assert.ok(!hub.callsOf('confirm_quit').length);
  assert.deepEqual(signOut.mock.calls.map((c) => c.arguments[0]), [{ forced: false }]);
});

test('without the native interface the quit sequence cleans up and the client signs out', async () => {
  await signIn();
  routeFetch({ '/api/auth/logout': { body: {} } });
  const signOut = mock.fn(async () => {});
  provide({ signOut });
  const fw = framework();
  useFramework(null);
  try {
    await confirmQuit();
    assert.equal(signOut.mock.callCount(), 1);
    await quitSequence();
    assert.equal(signOut.mock.callCount(), 2);
  } finally {
    useFramework(fw);
  }
});

test('the main window\'s own close request goes through the same rules and never closes the window itself', async () => {
  // [tray pref, confirm_quit answer, commands that follow]
  for (const [pref, answer, want] of [[null, true, ['plugin:window|hide']], ['false', false, ['confirm_quit']]]) {
    const { hub, socket } = await signIn(DEMO, { commands: { confirm_quit: answer, quit_app: NEVER, 'framework:tray_available': true } });
    if (pref === null) local.remove('zomel_minimize_to_tray'); else local.set('zomel_minimize_to_tray', pref);
    hub.emit('framework://close-requested', null, { to: 'main' });
    await flush(20);
    assert.deepEqual(cmds(hub), want, String(pref));
    assert.deepEqual(hub.callsOf('plugin:window|destroy'), [], 'the default close is prevented');
    assert.equal(socket.disconnectCalls, 0);
  }
});

test('the home\'s close button goes through the same rules; without a window there is nothing to close', async () => {
  const { startFrame } = await import('../../web/native/windows/frame.js');
  startFrame();
  // [tray pref, confirm_quit answer, commands that follow]
  for (const [pref, answer, want] of [[null, true, ['plugin:window|hide']], ['false', false, ['confirm_quit']]]) {
    const { hub } = await signIn(DEMO, { commands: { confirm_quit: answer, quit_app: NEVER, 'framework:tray_available': true },
      provided: quitSeams });
    if (pref === null) local.remove('zomel_minimize_to_tray'); else local.set('zomel_minimize_to_tray', pref);
    document.getElementById('home-close').click();
    await flush(20);
    assert.deepEqual(cmds(hub), want, String(pref));
  }
  await signIn();
  const signOut = mock.fn(async () => {});
  provide({ signOut });
  const fw = framework();
  useFramework(null);
  try {
    await closeMainWindow();
    assert.equal(signOut.mock.callCount(), 0, 'a page without its window quits nothing');
    assert.equal(session.get('zomel_token'), 'token-1');
  } finally {
    useFramework(fw);
  }
});

test('a session half gone is nobody signed in: the cleanup tells the server nothing and ends at once', async () => {
  // [what is left of the session]
  for (const [what, leave] of [['a user without a token', () => session.remove('zomel_token')],
    ['a token without a user', () => { clientState.me = null; }]]) {
    const { hub, socket } = await signIn();
    const calls = routeFetch({ '/api/auth/logout': { body: {} }, '/api/channel-leave': { body: {} } });
    roomState('lobby').visible = true;
    leave();
    await quitCleanup();
    assert.deepEqual(calls, [], `${what}: no request`);
    assert.ok(!hub.events.some((e) => e.name === 'app-quit-cleanup'), `${what}: no quit event`);
    assert.equal(socket.emitted.filter((e) => e.event === 'leave-room-modal').length, 0, `${what}: no room left`);
    assert.equal(socket.disconnectCalls, 0, what);
  }
});

test('an update that fails after the cleanup signs out once; a failure without a cleanup signs nothing out', async () => {
  await signIn(DEMO, { provided: quitSeams });
  routeFetch({ '/api/auth/logout': { body: {} } });
  const signOut = mock.fn(async () => {});
  provide({ signOut });
  // What the update gate asks of the quit flow, as it asks it.
  await seams.afterQuitFailed();
  assert.equal(signOut.mock.callCount(), 0, 'nothing was cleaned up: the client goes on signed in');
  await seams.quitCleanup();
  await seams.afterQuitFailed();
  await seams.afterQuitFailed();
  assert.deepEqual(signOut.mock.calls.map((c) => c.arguments[0]), [{ forced: false }]);
});

test('a room pop-out that reports its leave before it is waited for does not hold the logout back', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const { hub } = await signIn();
  const calls = routeFetch({ '/api/auth/logout': { body: {} } });
  hub.windows.set('room-lobby', { label: 'room-lobby' });
  try {
    const done = quitCleanup();
    // The pop-out answers the quit event at once, before the list of windows is back.
    hub.emit(ROOM_LEFT, { label: 'room-lobby' });
    await flush();
    assert.ok(calls.some((c) => c.path === '/api/auth/logout'), 'logout without the 1.2 s wait');
    await done;
  } finally {
    hub.windows.delete('room-lobby');
  }
});
