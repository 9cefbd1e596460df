// The stream pop-out over the framework double, a fake socket, fake media and fake timers: the
// relay first, the direct path after 1.5 s, late and failed relays, a lost relay, retries, endings,
// and the pinned start.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { FakePeerConnection, fakeMediaLayer, resetFakes, sdp } from './support/fake-rtc.mjs';
import { enableTimers, iceRoute, resetIce } from './support/voice.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { createStreamPopout } from '../../web/native/media/stream-popout.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { useMedia } from '../../web/native/voice/media.js';
import { readPopoutQuery } from '../../web/native/windows/popout-query.js';
import { flush, tick } from './support/wait.mjs';

let warn;
beforeEach(() => {
  enableTimers();
  resetIce();
  warn = mock.method(console, 'warn', () => {});
});
afterEach(() => {
  mock.timers.reset();
  warn.mock.restore();
  useFramework(undefined);
  useMedia(null);
});

// selfId: the signed-in user; query: the pop-out's query string.
async function popout({ selfId = 2, query = '?popout=cam&code=lobby&targetUserId=1&title=Demo%27s%20Camera', ice } = {}) {
  installDom({ url: `http://127.0.0.1/index.html${query}` });
  sessionStorage.setItem('zomel_token', 'tok');
  resetClientState();
  resetFakes();
  useMedia(fakeMediaLayer(document));
  iceRoute(ice);
  const { fw, hub } = frameworkDouble({ label: 'cam-lobby-1' });
  useFramework(fw);
  clientState.me = { id: selfId, username: 'river' };
  const socket = new FakeSocket('http://server', {});
  socket.connected = true;
  clientState.socket = socket;
  const p = createStreamPopout(readPopoutQuery(query));
  p.start();
  await tick(0);
  const events = (name) => hub.events.filter((e) => e.name === name && e.from !== 'shell');
  const sent = (name) => socket.emitted.filter((e) => e.event === name);
  const status = () => {
    const el = document.getElementById('stream-popout-status');
    return el.style.display === 'none' ? '' : el.textContent;
  };
  const toPopout = (name, payload) => hub.emit(name, payload);
  const server = (name, payload) => socket.fire(name, { code: 'lobby', ...payload });
  return { p, hub, socket, events, sent, status, toPopout, server, reqId: () => events('cam-relay-request').at(-1)?.payload.reqId };
}

const offer = (id = 77) => ({ type: 'offer', sdp: sdp(id) });

test('starts pinned, titled, asks the relay first and goes direct after 1.5 s; a late relay offer is ignored', async () => {
  const w = await popout();
  assert.deepEqual(w.hub.callsOf('set_window_pinned').map((c) => c.args), [{ pinned: true }]);
  assert.equal(document.getElementById('stream-popout-pin').classList.contains('is-pinned'), true);
  assert.equal(document.getElementById('stream-popout-title').textContent, "Demo's Camera");
  assert.equal(w.status(), 'Waiting for camera…');
  assert.deepEqual(w.sent('webcam-view-start').map((e) => e.payload), [{ code: 'lobby', cameraUserId: 1 }]);
  const first = w.reqId();
  assert.match(first, /^r[0-9a-z]+$/);
  assert.deepEqual(w.events('cam-relay-request')[0].payload, { reqId: first, code: 'lobby', uid: 1 });
  await tick(1400);
  assert.equal(w.sent('stream-window-request').length, 0);
  await tick(100);
  assert.deepEqual(w.events('cam-relay-close').map((e) => e.payload), [{ reqId: first }]);
  assert.deepEqual(w.sent('stream-window-request').map((e) => e.payload), [{ code: 'lobby', targetUserId: 1, kind: 'cam' }]);
  w.toPopout('cam-relay-offer', { reqId: first, offer: offer() });
  await flush();
  assert.equal(FakePeerConnection.all.length, 0, 'the late offer makes no connection');

  // The direct offer is answered to the sender's socket; its candidates come only from that sender.
  w.server('stream-window-offer', { fromSocketId: 'sock-demo', offer: offer(5) });
  await flush();
  const [pc] = FakePeerConnection.all;
  assert.deepEqual(w.sent('stream-window-answer').map((e) => e.payload.toSocketId), ['sock-demo']);
  w.server('stream-window-ice', { fromSocketId: 'sock-other', candidate: { candidate: 'x' } });
  w.server('stream-window-ice', { fromSocketId: 'sock-demo', candidate: { candidate: 'y' } });
  await flush();
  assert.deepEqual(pc.candidates, [{ candidate: 'y' }]);
  assert.equal(w.status(), 'Connecting video…');
  w.server('stream-window-closed', { fromSocketId: 'sock-demo' });
  assert.equal(w.status(), 'Camera ended');
  await tick(1400);
  assert.equal(w.hub.callsOf('plugin:window|destroy').length, 0);
  await tick(100);
  assert.equal(w.hub.callsOf('plugin:window|destroy').length, 1);
  assert.equal(w.events('stream-popout-closed').length, 0, 'an ended stream closes without asking the owner to stop');
  assert.deepEqual(w.sent('webcam-view-stop').map((e) => e.payload), [{ code: 'lobby', cameraUserId: 1 }]);
});

test('a relay that fails to answer goes direct at once; "none" goes direct without using a retry', async () => {
  const w = await popout();
  w.toPopout('cam-relay-offer', { reqId: w.reqId(), offer: { type: 'offer', sdp: 'no session line' } });
  await flush();
  assert.ok(warn.mock.calls.some((c) => String(c.arguments[0]) === '[StreamPopout] Relay failed — retrying'));
  assert.equal(w.status(), 'Reconnecting…');
  assert.equal(w.sent('stream-window-request').length, 1, 'the retry goes direct at once');
  assert.equal(w.events('cam-relay-request').length, 1);
  assert.equal(w.p.state.retries, 2);

  const n = await popout();
  n.toPopout('cam-relay-none', { reqId: n.reqId() });
  await flush();
  assert.equal(n.sent('stream-window-request').length, 1);
  assert.equal(n.p.state.retries, 3);
});

test('a lost relay reconnects 2 s later with a new relay id, without using a retry', async () => {
  const w = await popout();
  const first = w.reqId();
  w.toPopout('cam-relay-offer', { reqId: first, offer: offer() });
  await flush();
  assert.equal(w.events('cam-relay-answer')[0].payload.reqId, first);
  w.toPopout('cam-relay-lost', { reqId: 'r-someone-else' });
  assert.equal(w.status(), 'Connecting video…', 'events of other relays are not ours');
  w.toPopout('cam-relay-lost', { reqId: first });
  assert.equal(w.status(), 'Reconnecting…');
  await tick(1900);
  assert.equal(w.events('cam-relay-request').length, 1);
  await tick(200);
  assert.equal(w.events('cam-relay-request').length, 2);
  assert.notEqual(w.reqId(), first);
  assert.equal(w.p.state.retries, 3);
  assert.equal(w.sent('stream-window-request').length, 0);
});

test('the own camera never uses the relay; after three retries the reason stays on screen', async () => {
  const w = await popout({ selfId: 1 });
  assert.equal(w.events('cam-relay-request').length, 0);
  assert.equal(w.sent('webcam-view-start').length, 0, 'no viewer record of one\'s own camera');
  const statuses = [];
  for (let i = 0; i < 4; i++) {
    await tick(8000);
    statuses.push(w.status());
  }
  assert.deepEqual(statuses, ['Reconnecting…', 'Reconnecting…', 'Reconnecting…', 'Camera owner did not respond']);
  assert.equal(w.sent('stream-window-request').length, 4);
  assert.equal(w.events('cam-relay-request').length, 0);
  await tick(20000);
  assert.equal(w.sent('stream-window-request').length, 4, 'nothing after the last failure');
  assert.equal(document.getElementById('stream-popout-viewers').style.display, '', 'the own stream shows its viewers');
});

test('an ICE list that errors or hangs gives the fallback; unavailable streams close after 1.8 s', async () => {
  for (const ice of [['throw', 'throw'], ['hang'], [{ status: 200, body: { iceServers: [] } }]]) {
    const w = await popout({ ice: [...ice] });
    if (ice[0] === 'hang') {
      assert.equal(w.status(), 'Connecting…');
      assert.deepEqual(w.sent('webcam-view-start').map((e) => e.payload), [{ code: 'lobby', cameraUserId: 1 }], 'watching before the list');
      await tick(3000);
    }
    assert.equal(w.status(), 'Waiting for camera…');
    w.toPopout('cam-relay-offer', { reqId: w.reqId(), offer: offer() });
    await flush();
    assert.deepEqual(FakePeerConnection.all[0].config.iceServers, [{ urls: 'stun:127.0.0.1:3478' }]);
  }
  const w = await popout({ query: '?popout=screen&code=lobby&targetUserId=1' });
  assert.equal(w.events('cam-relay-request').length, 0, 'screens never go through the relay');
  assert.deepEqual(w.sent('stream-watch').map((e) => e.payload), [{ code: 'lobby', sharerId: 1 }]);
  w.server('stream-window-unavailable', {});
  assert.equal(w.status(), 'No longer available');
  await tick(1800);
  assert.equal(w.hub.callsOf('plugin:window|destroy').length, 1);
});

test('another member\'s camera takes a gift through the microphone gift dialog; the own camera and screens offer none', async () => {
  const cases = [
    ['?popout=cam&code=lobby&targetUserId=1&name=Demo', 2, true],
    ['?popout=cam&code=lobby&targetUserId=1&name=Demo', 1, false],
    ['?popout=screen&code=lobby&targetUserId=1&name=Demo', 2, false],
  ];
  for (const [query, selfId, giftable] of cases) {
    const w = await popout({ query, selfId });
    const gift = document.querySelector('.stream-popout-gift');
    assert.equal(!!gift, giftable, `${query} as ${selfId}`);
    if (!gift) continue;
    clientState.wallet = { balance: 0, coins: 50, conversionRate: 1 };
    gift.click();
    const dialog = document.querySelector('.mic-gift-dialog-overlay');
    assert.equal(dialog.querySelector('.mic-gift-sub').textContent, 'to Demo');
    dialog.querySelector('.mic-gift-card').click();
    dialog.querySelector('.mic-gift-send').click();
    assert.deepEqual(w.sent('mic-gift-send').map((e) => e.payload), [{ code: 'lobby', giftId: 'rose', targetUserId: 1, source: 'camera' }]);
  }
});
