// Camera hearts over a fake socket and fake timers: the count text, batching of quick taps, the
// known balance, the answer's time-out, updates from other watchers and the owner's button.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { FakeSocket } from './support/fake-socket.mjs';
import { pageWithScripts, click } from './support/page-scripts.mjs';

beforeEach(() => mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 }));
afterEach(() => mock.timers.reset());

async function widget({ isOwner, myUserId = 2, wallet } = {}) {
  const win = await pageWithScripts({ html: '<!DOCTYPE html><html><body><div id="wrap"></div></body></html>',
    scripts: ['js/cam-hearts.js'], before: (w) => {
      // The script's timers run on the test's fake clock.
      for (const name of ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval']) w[name] = globalThis[name];
      if (wallet !== undefined) w._wallet = wallet;
    } });
  const socket = new FakeSocket('http://server', {});
  const host = win.document.getElementById('wrap');
  const w = win.CamHearts.attach(host, { socket, code: 'lobby', cameraUserId: 1, myUserId, isOwner });
  // Payloads made in the page's realm, compared as plain data.
  const sent = (e) => socket.emitted.filter((x) => x.event === e).map((x) => ({ ...x, payload: JSON.parse(JSON.stringify(x.payload)) }));
  const btn = () => host.querySelector('.camh-btn');
  return { win, socket, host, w, sent, btn, count: () => host.querySelector('.camh-count').textContent,
    from: () => host.querySelector('.camh-from') };
}

test('the count text', async () => {
  const { win } = await widget();
  const table = [[0, '0'], [999, '999'], [1000, '1K'], [1250, '1.3K'], [9999, '10K'], [12400, '12K'], [999499, '999K'],
    [999500, '1M'], [999999, '1M'], [1000000, '1M'], [1250000, '1.3M'], [12000000, '12M'], [-5, '0'], ['x', '0']];
  for (const [n, text] of table) assert.equal(win.CamHearts.format(n), text, String(n));
});

test('twenty-five quick taps send 20 hearts, then 5 hearts 350 ms later; the label counts them all', async () => {
  const h = await widget();
  assert.deepEqual(h.sent('cam-hearts-watch').map((e) => e.payload), [{ cameraUserId: 1 }]);
  h.sent('cam-hearts-watch')[0].ack({ ok: true, total: 7, costQV: 1 });
  for (let i = 0; i < 25; i++) click(h.win, h.btn());
  assert.equal(h.count(), '32');
  assert.equal(h.btn().title, 'Send a heart — 1 QV each (32 hearts)');
  mock.timers.tick(349);
  assert.equal(h.sent('cam-heart').length, 0);
  mock.timers.tick(1);
  assert.deepEqual(h.sent('cam-heart').map((e) => e.payload), [{ code: 'lobby', cameraUserId: 1, count: 20 }]);
  mock.timers.tick(350);
  assert.deepEqual(h.sent('cam-heart').map((e) => e.payload.count), [20, 5]);
  h.sent('cam-heart')[0].ack({ ok: true, total: 27, wallet: { balance: 0, coins: 80 } });
  h.sent('cam-heart')[1].ack({ ok: true, total: 32 });
  assert.equal(h.count(), '32');
  assert.ok(h.host.querySelectorAll('.camh-heart').length <= 60, 'at most 60 flying hearts');
});

test('with a balance of 3, the fourth tap before any answer shows the no-funds notice', async () => {
  const h = await widget();
  h.socket.fire('wallet-balance', { balance: 250, coins: 1 });
  for (let i = 0; i < 4; i++) click(h.win, h.btn());
  assert.equal(h.from().textContent, 'Not enough QV · 1 QV per heart (you have 3)');
  assert.ok(h.from().classList.contains('warn'));
  assert.equal(h.count(), '3');
  mock.timers.tick(350);
  assert.deepEqual(h.sent('cam-heart').map((e) => e.payload.count), [3]);
  mock.timers.tick(2600);
  assert.equal(h.from().classList.contains('show'), false);

  // The server says it cannot pay: pending hearts are dropped and the balance taken from the answer.
  const s = await widget({ wallet: { totalQV: () => 10 } });
  for (let i = 0; i < 2; i++) click(s.win, s.btn());
  mock.timers.tick(350);
  click(s.win, s.btn());
  s.sent('cam-heart')[0].ack({ ok: false, reason: 'insufficient', have: 0 });
  assert.equal(s.count(), '0');
  assert.equal(s.from().textContent, 'Not enough QV · 1 QV per heart (you have 0)');
});

test('without an answer the hearts in flight return after 8 s; others\' hearts float, own only count', async () => {
  const h = await widget();
  click(h.win, h.btn());
  click(h.win, h.btn());
  mock.timers.tick(350);
  assert.equal(h.count(), '2');
  mock.timers.tick(7999);
  assert.equal(h.count(), '2');
  mock.timers.tick(1);
  assert.equal(h.count(), '0', 'the label is right once the wait is over');
  h.sent('cam-heart')[0].ack({ ok: true, total: 2 });
  assert.equal(h.count(), '0', 'a late answer changes nothing');

  h.socket.fire('cam-hearts-update', { cameraUserId: 1, total: 12, fromUserId: 5, fromName: '<b>Sky</b>', added: 10 });
  assert.equal(h.count(), '12');
  assert.equal(h.from().textContent, '❤ <b>Sky</b>');
  assert.equal(h.from().querySelector('b'), null, 'names stay text');
  mock.timers.tick(36 * 55 + 50);
  assert.equal(h.host.querySelectorAll('.camh-heart').length, 36, 'ten added hearts start 36, not 60');
  h.socket.fire('cam-hearts-update', { cameraUserId: 1, total: 13, fromUserId: 2, fromName: 'me', added: 1 });
  assert.equal(h.count(), '13');
  assert.equal(h.from().textContent, '❤ <b>Sky</b>', 'the user\'s own hearts only update the count');
  h.socket.fire('cam-hearts-update', { cameraUserId: 9, total: 500 });
  assert.equal(h.count(), '13');
});

test('the owner sees the count and cannot tap; detaching sends the rest and unwatches once', async () => {
  const o = await widget({ myUserId: 1 });
  assert.ok(o.btn().classList.contains('camh-own'));
  o.sent('cam-hearts-watch')[0].ack({ ok: true, total: 1, costQV: 2 });
  assert.equal(o.btn().title, '1 heart on your camera');
  click(o.win, o.btn());
  mock.timers.tick(400);
  assert.equal(o.sent('cam-heart').length, 0);

  const h = await widget();
  const other = h.win.document.createElement('div');
  h.win.document.body.append(other);
  const second = h.win.CamHearts.attach(other, { socket: h.socket, code: 'lobby', cameraUserId: 1, myUserId: 2 });
  assert.equal(h.sent('cam-hearts-watch').length, 1, 'one watch per camera and socket');
  assert.equal(h.win.CamHearts.attach(h.host, { socket: h.socket, code: 'lobby', cameraUserId: 1 }), h.w, 'the live widget stays');
  click(h.win, h.btn());
  h.w.detach();
  assert.deepEqual(h.sent('cam-heart').map((e) => e.payload.count), [1], 'pending hearts go at once');
  assert.equal(h.sent('cam-hearts-unwatch').length, 0);
  other.remove();
  mock.timers.tick(2000);
  assert.equal(second.dead, true, 'a widget whose host left the page goes');
  assert.deepEqual(h.sent('cam-hearts-unwatch').map((e) => e.payload), [{ cameraUserId: 1 }]);
  assert.equal(h.win.CamHearts.attach(null, { socket: h.socket, code: 'lobby', cameraUserId: 1 }), null);
});
