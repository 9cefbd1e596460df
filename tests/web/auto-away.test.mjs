// Automatic away on a fake clock: 5 minutes visible, 2 hidden, one return 300 ms after the first
// activity of a burst, hand-picked statuses left alone, and pop-outs feeding the main window's timer.
import { test, before, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, clientState } from './support/people.mjs';
import { ACTIVITY_EVENT, AWAY, VISIBILITY_EVENT, noteActivity, restartIdleTimer } from '../../web/native/home/auto-away.js';
import { ownStatus, adoptServerStatus } from '../../web/native/home/own-status.js';

before(() => startPeopleWorld());
let world;
beforeEach(async () => {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'] });
  world = await signIn();
  ownStatus.manual = false;
  restartIdleTimer();
});
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const statusSent = () => world.socket.emitted.filter((e) => e.event === 'set-status').map((e) => e.payload.status);
const setHidden = (hidden) => {
  Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
  document.dispatchEvent(new window.Event('visibilitychange'));
};

test('an online user becomes away after 5 minutes visible, 2 minutes hidden', () => {
  const cases = [[false, AWAY.visibleMs], [true, AWAY.hiddenMs]];
  for (const [hidden, ms] of cases) {
    clientState.me.status = 'online';
    world.socket.emitted.length = 0;
    setHidden(hidden);
    mock.timers.tick(ms - 1);
    assert.deepEqual(statusSent(), [], `not before ${ms} ms`);
    mock.timers.tick(1);
    assert.deepEqual(statusSent(), ['away'], `hidden: ${hidden}`);
    assert.equal(clientState.me.status, 'away');
    assert.ok(document.getElementById('home-status-dot').classList.contains('away'));
  }
  setHidden(false);
});

test('a burst of activity while away sends one "online", 300 ms after the first event', () => {
  mock.timers.tick(AWAY.visibleMs);
  world.socket.emitted.length = 0;
  for (const type of ['keydown', 'mousedown', 'click', 'scroll', 'touchstart']) {
    document.dispatchEvent(new window.Event(type));
    mock.timers.tick(50);
  }
  mock.timers.tick(49);
  assert.deepEqual(statusSent(), []);
  mock.timers.tick(1);
  assert.deepEqual(statusSent(), ['online']);
  mock.timers.tick(1000);
  assert.deepEqual(statusSent(), ['online']);
  assert.equal(clientState.me.status, 'online');
});

test('a status chosen by hand is never changed: away and dnd stay, and an idle dnd user is not made away', () => {
  for (const status of ['away', 'dnd', 'invisible']) {
    clientState.me.status = status;
    adoptServerStatus(status === 'away' ? 'dnd' : status);  // the server says it was picked
    ownStatus.manual = true;
    world.socket.emitted.length = 0;
    noteActivity();
    mock.timers.tick(AWAY.visibleMs * 2);
    assert.deepEqual(statusSent(), [], status);
    assert.equal(clientState.me.status, status);
  }
});

test('"session-info" marks every status but online and away as chosen by hand', () => {
  const cases = [['online', false], ['away', false], ['dnd', true], ['invisible', true]];
  for (const [status, manual] of cases) {
    world.push('session-info', { status });
    assert.equal(ownStatus.manual, manual, status);
  }
});

test('activity in a pop-out keeps the main window\'s user from going away', async () => {
  mock.timers.tick(AWAY.visibleMs - 1000);
  // The pop-out's activity arrives as a window event.
  world.hub.emit(ACTIVITY_EVENT, {});
  await new Promise((r) => setImmediate(r));
  mock.timers.tick(AWAY.visibleMs - 1);
  assert.deepEqual(statusSent(), []);
  mock.timers.tick(1);
  assert.deepEqual(statusSent(), ['away']);
});

test('with the main window hidden, a pop-out on screen keeps the 5-minute rule; hidden or closed, 2 minutes again', async () => {
  const report = async (payload) => {
    world.hub.emit(VISIBILITY_EVENT, payload);
    await new Promise((r) => setImmediate(r));
  };
  const goesAwayAfter = (ms, what) => {
    clientState.me.status = 'online';
    world.socket.emitted.length = 0;
    mock.timers.tick(ms - 1);
    assert.deepEqual(statusSent(), [], `${what}: not before ${ms} ms`);
    mock.timers.tick(1);
    assert.deepEqual(statusSent(), ['away'], what);
  };
  setHidden(true);
  await report({ label: 'room-lobby', hidden: false });
  goesAwayAfter(AWAY.visibleMs, 'a room pop-out on screen');
  await report({ label: 'room-lobby', hidden: true });
  goesAwayAfter(AWAY.hiddenMs, 'the pop-out minimised too');
  await report({ label: 'dm-dm-1-2', hidden: false });
  await report({ label: 'room-lobby', hidden: false });
  await report({ label: 'dm-dm-1-2', gone: true });
  goesAwayAfter(AWAY.visibleMs, 'one of two pop-outs closed');
  await report({ label: 'room-lobby', gone: true });
  await report({ hidden: false });
  goesAwayAfter(AWAY.hiddenMs, 'the last one closed; a report without a label counts for nothing');
  setHidden(false);
});

test('without a connection the status changes locally and nothing is sent', () => {
  world.socket.connected = false;
  mock.timers.tick(AWAY.visibleMs);
  assert.equal(clientState.me.status, 'away');
  assert.deepEqual(statusSent(), []);
});

// Last: these put a pop-out's page in place of the main one, with the feature started there.
async function popoutPage(kind, code) {
  const { installDom } = await import('./support/dom.mjs');
  const { frameworkDouble } = await import('./support/framework.mjs');
  const { useFramework } = await import('../../web/native/host/framework.js');
  const { startAutoAway, stopAutoAway } = await import('../../web/native/home/auto-away.js');
  stopAutoAway();
  installDom({ url: `http://127.0.0.1/index.html?popout=${kind}&code=${code}` });
  const d = frameworkDouble({ label: `${kind}-${code}` });
  useFramework(d.fw);
  startAutoAway();
  return d;
}

test('a pop-out runs no timer of its own and hands its activity on at most once a second', async () => {
  const d = await popoutPage('dm', 'dm-1-2');
  for (let i = 0; i < 10; i++) {
    document.dispatchEvent(new window.Event('keydown'));
    mock.timers.tick(250);
  }
  await new Promise((r) => setImmediate(r));
  assert.equal(d.hub.events.filter((e) => e.name === ACTIVITY_EVENT).length, 3, 'at 0, 1 and 2 s');
  mock.timers.tick(AWAY.visibleMs * 2);
  assert.deepEqual(statusSent(), [], 'the pop-out never sets away');
});

test('a pop-out tells the main window whether it shows, and that it is gone', async () => {
  const d = await popoutPage('room', 'lobby');
  setHidden(true);
  setHidden(false);
  window.dispatchEvent(new window.Event('pagehide'));
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(d.hub.events.filter((e) => e.name === VISIBILITY_EVENT).map((e) => [e.to, e.payload]), [
    ['main', { label: 'room-lobby', hidden: false }],
    ['main', { label: 'room-lobby', hidden: true }],
    ['main', { label: 'room-lobby', hidden: false }],
    ['main', { label: 'room-lobby', hidden: false, gone: true }],
  ]);
});
