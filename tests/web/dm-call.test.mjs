// The call engine's rules without a browser: durations and texts, quality, media error texts, and
// the signalling machine over a stand-in socket with fake timers (ring and invitation time-outs, busy,
// another device answering, only the partner counting, socket drops with and without a rebind, keys).
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { camIssue, duration, endedText, micIssue, quality, qualityTitle } from '../../web/native/calls/call-texts.js';
import { personIndex, verifiedBytes } from '../../web/native/calls/segmenter.js';
import { createHash } from 'node:crypto';
import { backgroundBlurPx } from '../../web/native/calls/blur-pipeline.js';
import { DmCall } from '../../web/native/calls/dm-call.js';
import { createMedia as createMediaFor } from '../../web/native/calls/call-media.js';
import { createConnection } from '../../web/native/calls/call-connection.js';
import { FakeStream, FakeTrack } from './support/fake-rtc.mjs';
import { flush } from './support/wait.mjs';

test('durations, end texts and the quality bars', () => {
  for (const [ms, text] of [[0, '0:00'], [1499, '0:01'], [59500, '1:00'], [61000, '1:01'], [3599000, '59:59'], [3600000, '1:00:00'], [3725000, '1:02:05'], [-5000, '0:00']]) {
    assert.equal(duration(ms), text, String(ms));
  }
  assert.equal(endedText({ startedAt: 0 }), '📹 Call ended');
  assert.equal(endedText({ startedAt: 1000 }, 66000), '📹 Call ended · 1:05');
  for (const [rtt, loss, level] of [[0.1, 0, 3], [0.29, 2.9, 3], [0.3, 0, 2], [0.1, 3, 2], [0.59, 9.9, 2], [0.6, 0, 1], [0.1, 10, 1], [undefined, 0, 0], [NaN, 0, 0], [Infinity, 0, 0]]) {
    assert.equal(quality(rtt, loss), level, `${rtt} ${loss}`);
  }
  assert.equal(qualityTitle(3, { rtt: 0.042, loss: 1.25 }), 'Good connection · 42 ms · 1.3% loss');
  assert.equal(qualityTitle(1, {}), 'Poor connection');
  assert.equal(qualityTitle(2, { rtt: 0.4 }), 'Fair connection · 400 ms');
});

test('media error texts by error name', () => {
  const cases = [
    ['NotAllowedError', 'Camera permission was denied', 'Microphone permission was denied'],
    ['SecurityError', 'Camera permission was denied', 'Microphone permission was denied'],
    ['NotFoundError', 'No camera found', 'Microphone unavailable'],
    ['OverconstrainedError', 'No camera found', 'Microphone unavailable'],
    ['NotReadableError', 'Camera is in use by another app', 'Microphone unavailable'],
    ['AbortError', 'Camera is in use by another app', 'Microphone unavailable'],
    ['TypeError', 'Could not start camera', 'Microphone unavailable'],
  ];
  for (const [name, cam, mic] of cases) {
    assert.equal(camIssue({ name }), cam, name);
    assert.equal(micIssue({ name }), mic, name);
  }
});

test('the person label and the background blur radius', () => {
  assert.equal(personIndex(['background', 'person']), 1);
  assert.equal(personIndex(['Selfie']), 0);
  assert.equal(personIndex(['bg', 'Foreground', 'x']), 1);
  assert.equal(personIndex(['a', 'b']), 1);
  assert.equal(personIndex(['a']), 0);
  assert.equal(personIndex([]), 0);
  assert.equal(backgroundBlurPx(640, 480), 4);
  assert.equal(backgroundBlurPx(1280, 720), 8);
  assert.equal(backgroundBlurPx(100, 100), 2);
});

test('a segmenter file that could not be fetched is fetched again by a later load; one that failed its digest is not', async () => {
  const good = new TextEncoder().encode('model bytes');
  const sha256 = createHash('sha256').update(good).digest('hex');
  const answers = { network: () => { throw new TypeError('Failed to fetch'); }, status: () => ({ ok: false, status: 503 }),
    digest: () => ({ ok: true, status: 200, arrayBuffer: async () => new TextEncoder().encode('tampered').buffer }) };
  const fetchBefore = globalThis.fetch;
  try {
    for (const [failure, fetchesAfter] of [['network', 2], ['status', 2], ['digest', 1]]) {
      // A file of its own per case: what an earlier case left in the page's cache never answers for it.
      const file = { path: `vendor/model-${failure}.tflite`, sha256 };
      let fetches = 0;
      globalThis.fetch = async () => {
        fetches += 1;
        return fetches === 1 ? answers[failure]() : { ok: true, status: 200, arrayBuffer: async () => good.slice().buffer };
      };
      await assert.rejects(verifiedBytes('http://server/', file), failure);
      const second = await verifiedBytes('http://server/', file).then((b) => new TextDecoder().decode(b), (e) => e.message);
      assert.deepEqual([fetches, second], [fetchesAfter, fetchesAfter === 2 ? 'model bytes' : `digest mismatch for ${file.path}`], failure);
    }
  } finally {
    globalThis.fetch = fetchBefore;
  }
});

// ---- the engine over a stand-in socket ----

class Socket {
  constructor(id) { this.id = id; this.connected = true; this.handlers = new Map(); this.sent = []; this.acks = []; }
  on(e, fn) { (this.handlers.get(e) || this.handlers.set(e, []).get(e)).push(fn); }
  emit(event, payload, ack) { this.sent.push({ event, payload }); if (ack) this.acks.push({ event, payload, ack }); }
  fire(e, p) { for (const fn of this.handlers.get(e) || []) fn(p); }
  signals(kind) { return this.sent.filter((s) => s.event === 'dm-call-signal' && s.payload.kind === kind).map((s) => s.payload); }
}

const CODE = 'dm-demo-river';
let notes;

function engine({ mode = 'host', admin = false } = {}) {
  notes = [];
  document.body.replaceChildren();
  const eng = new DmCall({
    mode, getSelfId: () => 1, getSelfName: () => 'demo', getPartnerName: () => 'River', getPartnerId: () => 2, isAdmin: () => admin,
    canCall: () => true, note: (code, text) => notes.push(text), closeWindow: () => { eng.closed += 1; }, fetchIceServers: async () => null,
    notify: mode === 'relay',
  });
  eng.closed = 0;
  // Media and the peer connection are the browser's; here they only mark what happened.
  eng.media.acquire = async (call) => { call.micOn = true; call.acquired = true; };
  eng.media.release = () => {};
  for (const m of ['offer', 'takeOffer', 'takeAnswer', 'addIce']) eng.connection[m] = async (call, x) => { (call.steps ||= []).push([m, x]); };
  eng.connection.prefetch = () => {};
  globalThis.RTCPeerConnection = function () {};
  globalThis.navigator.mediaDevices = { getUserMedia: async () => { throw new Error('no'); } };
  const socket = new Socket('me-1');
  eng.bindSocket(socket);
  eng.attach(CODE);
  return { eng, socket };
}
const from = (kind, extra = {}) => ({ channelCode: CODE, kind, callId: 'c1', fromSocketId: 'river-1', fromUserId: 2, fromUsername: 'River', fromSelf: false,
  toSocketId: null, ...extra });

beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body><div id="host"></div></body>' });
  Object.defineProperty(globalThis, 'navigator', { value: window.navigator, configurable: true, writable: true });
  globalThis.CSS ??= { escape: (s) => s };
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'] });
});
afterEach(() => { mock.timers.reset(); delete globalThis.dmCallTrace; });

test('an unanswered invitation times out after 8 s; an unanswered ring cancels at 45 s; a callee gives up at 50 s', async () => {
  let { eng, socket } = engine();
  eng.start(CODE);
  await flush();
  assert.equal(socket.acks[0].event, 'dm-call-invite');
  mock.timers.tick(7999);
  assert.ok(eng.call);
  mock.timers.tick(1);
  await flush();
  assert.equal(eng.call, null);
  assert.equal(notes.at(-1), '📹 Call timed out — try again');

  ({ eng, socket } = engine());
  eng.start(CODE);
  await flush();
  socket.acks[0].ack({ ok: true });
  await flush();
  mock.timers.tick(44999);
  assert.equal(eng.call?.state, 'outgoing');
  mock.timers.tick(1);
  assert.deepEqual(socket.signals('cancel').map((s) => [s.reason, s.toSocketId]), [['timeout', null]]);
  assert.equal(notes.at(-1), '📹 No answer');

  ({ eng, socket } = engine());
  socket.fire('dm-call-signal', from('ring'));
  assert.equal(eng.call?.state, 'incoming');
  mock.timers.tick(50000);
  assert.equal(notes.at(-1), '📹 Missed video call from River');
  assert.equal(document.querySelector('.dm-call-win').dataset.state, 'ended');
  assert.equal(document.querySelector('.dm-call-status').textContent, 'Missed video call from River', 'shown without its emoji');
  mock.timers.tick(1799);
  assert.equal(eng.closed, 0);
  mock.timers.tick(1);
  assert.equal(eng.closed, 1, 'the window closes 1.8 s after the end');
});

test('refused invitations end with the server text; the caller reads decline, busy and hang-up', async () => {
  const cases = [
    [{ ok: false, error: 'River is not taking video calls' }, null, '📹 River is not taking video calls'],
    [{ ok: false }, null, '📹 Call failed'],
    [{ ok: true }, 'decline', '📹 River declined the call'],
    [{ ok: true }, 'busy', '📹 River is on another call'],
    [{ ok: true }, 'hangup', '📹 Call ended'],
  ];
  for (const [answer, kind, text] of cases) {
    const { eng, socket } = engine();
    eng.start(CODE);
    await flush();
    const id = eng.call.id;
    socket.acks[0].ack(answer);
    await flush();
    if (kind) socket.fire('dm-call-signal', from(kind, { callId: id }));
    assert.equal(notes.at(-1), text, JSON.stringify([answer, kind]));
    assert.equal(eng.call, null);
  }
});

test('the ringing window\'s buttons: what the caller is sent, and only Accept opens the camera and microphone', async () => {
  const cases = [
    // [button clicked while it rings, the one signal the caller gets, media opened, the window's status]
    ['.dm-call-decline', 'decline', false, 'Call declined'],
    ['.dm-call-close', 'decline', false, 'Call declined'],
    ['.dm-call-end', 'decline', false, 'Call declined'],
    ['.dm-call-accept', 'accept', true, 'Connecting…'],
  ];
  for (const [selector, kind, opened, status] of cases) {
    const { eng, socket } = engine();
    socket.fire('dm-call-signal', from('ring'));
    const call = eng.call;
    const before = socket.sent.length;
    document.querySelector(selector).click();
    await flush();
    const signals = socket.sent.slice(before).filter((s) => s.event === 'dm-call-signal').map((s) => [s.payload.kind, s.payload.callId, s.payload.toSocketId]);
    assert.deepEqual(signals, [[kind, 'c1', 'river-1']], selector);
    assert.equal(!!call.acquired, opened, `${selector}: media`);
    assert.equal(document.querySelector('.dm-call-status').textContent, status, selector);
    assert.equal(eng.call === null, kind === 'decline', selector);
    if (kind === 'decline') assert.equal(notes.at(-1), '📹 Call declined');
    eng.end(eng.call, '📹 Call ended');
  }
});

test('a second ring while in a call answers busy and leaves the call alone', () => {
  const { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring'));
  socket.fire('dm-call-signal', from('ring', { callId: 'c2', fromSocketId: 'river-2' }));
  assert.deepEqual(socket.signals('busy').map((s) => [s.callId, s.toSocketId]), [['c2', 'river-2']]);
  socket.fire('dm-call-signal', from('ring'));
  assert.equal(socket.signals('busy').length, 1, 'the same call id is ignored');
  assert.equal(eng.call.id, 'c1');
  assert.equal(eng.call.state, 'incoming');
});

test('answered or declined on another device ends the ringing here', () => {
  for (const [kind, text] of [['accept', '📹 Answered on another device'], ['decline', '📹 Call declined']]) {
    const { eng, socket } = engine();
    socket.fire('dm-call-signal', from('ring'));
    socket.fire('dm-call-signal', from(kind, { callId: 'other', fromSelf: true, fromUserId: 1, fromSocketId: 'me-2' }));
    assert.ok(eng.call, 'another call id changes nothing');
    socket.fire('dm-call-signal', from(kind, { fromSelf: true, fromUserId: 1, fromSocketId: 'me-2' }));
    assert.equal(eng.call, null);
    assert.equal(notes.at(-1), text);
  }
});

test('only the partner takes part: others, own user id, other sockets and malformed signals are ignored', async () => {
  const { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring', { fromUserId: 3, fromSocketId: 'mallory' }));
  assert.equal(eng.call, null, 'a ring from a third user');
  socket.fire('dm-call-signal', from('ring'));
  await eng.accept();
  const call = eng.call;
  assert.deepEqual(socket.signals('accept').map((s) => s.toSocketId), ['river-1']);
  const bad = [
    from('hangup', { fromUserId: 3 }), from('hangup', { fromSocketId: 'river-9' }), from('hangup', { channelCode: undefined }),
    from('hangup', { toSocketId: 'someone-else' }), from('hangup', { fromUserId: 1 }), from('hangup', { callId: 'c9' }),
    from('offer', { sdp: { evil: 1 } }), from('ice', { candidate: 'x' }), from('ice', { candidate: { candidate: 5 } }), { kind: 'nope' }, null,
  ];
  for (const p of bad) socket.fire('dm-call-signal', p);
  await flush();
  assert.equal(eng.call, call);
  assert.equal(call.steps, undefined, 'no bad offer or candidate reached the connection');
  socket.fire('dm-call-signal', from('offer', { sdp: 'v=0' }));
  socket.fire('dm-call-signal', from('ice', { candidate: { candidate: 'candidate:1', sdpMid: '0' } }));
  await flush();
  assert.deepEqual(call.steps.map(([m]) => m), ['takeOffer', 'addIce']);
  socket.fire('dm-call-signal', from('media', { mic: false, cam: true }));
  assert.deepEqual([call.remoteMic, call.remoteCam], [false, true]);
});

test('a socket drop: ringing ends at once; a connected call waits 20 s for the socket, and a rebind moves it', () => {
  let { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring'));
  socket.connected = false;
  socket.fire('disconnect');
  assert.equal(notes.at(-1), '📹 Call ended — connection lost');

  for (const recover of [false, true]) {
    ({ eng, socket } = engine());
    socket.fire('dm-call-signal', from('ring'));
    eng.call.state = 'active';
    eng.call.startedAt = Date.now();
    eng.call.pc = { connectionState: 'connected', close() {} };
    socket.connected = false;
    socket.fire('disconnect');
    mock.timers.tick(19000);
    assert.ok(eng.call);
    if (recover) {
      socket.connected = true;
      socket.id = 'me-2';
      socket.fire('connect');
      assert.deepEqual(socket.signals('rebind').map((s) => [s.callId, s.toSocketId]), [['c1', null]], 'to every socket of the partner');
      mock.timers.tick(5000);
      assert.ok(eng.call, 'the call goes on');
      // The partner came back after us and missed that rebind: its own is answered with ours, once.
      for (let i = 0; i < 2; i++) socket.fire('dm-call-signal', from('rebind', { fromSocketId: 'river-new' }));
      assert.equal(eng.call.peerSocket, 'river-new');
      assert.deepEqual(socket.signals('rebind').map((s) => s.toSocketId), [null, 'river-new']);
      socket.fire('dm-call-signal', from('hangup'));
      assert.ok(eng.call, 'the old socket no longer counts');
    } else {
      mock.timers.tick(1000);
      assert.equal(eng.call, null);
      assert.equal(notes.at(-1), '📹 Call ended — connection lost');
    }
  }
});

test('the partner socket gone: a live call waits 20 s, a ringing one is missed', () => {
  let { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring'));
  socket.fire('dm-call-gone', { channelCode: CODE, fromSocketId: 'river-1' });
  assert.equal(notes.at(-1), '📹 Missed video call from River');
  ({ eng, socket } = engine());
  socket.fire('dm-call-signal', from('ring'));
  eng.call.state = 'connecting';
  socket.fire('dm-call-gone', { channelCode: CODE, fromSocketId: 'someone' });
  socket.fire('dm-call-gone', { channelCode: CODE, fromSocketId: 'river-1' });
  assert.equal(eng.call.peerGone, true);
  mock.timers.tick(20000);
  assert.equal(eng.call, null);
  assert.equal(notes.at(-1), '📹 Call ended — connection lost');
});

test('keys: while incoming only V works (answering with or without camera); M, V and F during a call', () => {
  const { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring'));
  const key = (k, extra = {}) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, ...extra }));
  let mic = 0;
  const toggleMic = eng.toggleMic.bind(eng);
  eng.toggleMic = () => { mic += 1; toggleMic(); };
  key('m');
  assert.equal(mic, 0);
  assert.equal(eng.call.answerCam, true);
  key('v');
  assert.equal(eng.call.answerCam, false);
  assert.match(document.querySelector('.dm-call-cam').title, /^Camera off when you answer/);
  key('V', { ctrlKey: true });
  assert.equal(eng.call.answerCam, false, 'with Ctrl nothing happens');
  eng.call.state = 'active';
  eng.call.micOn = true;
  key('m');
  assert.equal(mic, 1);
  assert.equal(eng.call.micOn, false);
  assert.equal(document.querySelector('.dm-call-mic').title, 'Unmute microphone (M)');
});

test('relay windows: a ring opens the call window, a snapshot drives the dock and the button', () => {
  document.body.innerHTML = '<div id="dm-float-modal-dm-demo-river"><button id="dm-float-call-btn-dm-demo-river"></button><div class="dm-float-body"></div></div>';
  const opened = [];
  const eng = new DmCall({ mode: 'relay', notify: true, getSelfId: () => 1, canCall: () => true, callLockReason: () => '',
    getModalEl: () => document.getElementById('dm-float-modal-dm-demo-river'), openCallWindow: (code, o) => opened.push([code, o]),
    sendCommand: (code, cmd) => opened.push(['cmd', cmd]), focusCallWindow: () => {} });
  const socket = new Socket('main');
  eng.bindSocket(socket);
  eng.attach(CODE);
  socket.fire('dm-call-signal', from('ring', { fromUsername: '<b>River</b>' }));
  assert.deepEqual(opened[0], [CODE, { incoming: true, userId: 2, name: '<b>River</b>', avatar: '' }]);
  assert.equal(globalThis.dmCallTrace, undefined, 'relay windows keep no trace');
  eng.setRemoteState(CODE, { callId: 'c1', state: 'incoming', startedAt: 0, shaky: false, peerName: '<img src=x onerror=alert(1)>' });
  const dock = document.querySelector('.dm-call-dock');
  assert.equal(dock.querySelector('.dm-call-dock-sub').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(dock.querySelector('img'), null);
  const btn = document.getElementById('dm-float-call-btn-dm-demo-river');
  assert.deepEqual([btn.classList.contains('ringing'), btn.title], [true, 'Incoming video call']);
  dock.querySelector('.dm-call-dock-accept-nocam').click();
  assert.deepEqual(opened.at(-1), ['cmd', 'accept-nocam']);
  eng.setRemoteState(CODE, { callId: 'c1', state: 'active', startedAt: Date.now() - 65000, shaky: false, peerName: 'River' });
  assert.equal(dock.querySelector('.dm-call-dock-sub').textContent, '1:05');
  mock.timers.tick(1000);
  assert.equal(dock.querySelector('.dm-call-dock-sub').textContent, '1:06', 'the dock runs every second');
  dock.querySelector('.dm-call-dock-hangup').click();
  assert.deepEqual(opened.at(-1), ['cmd', 'hangup']);
  eng.setRemoteState(CODE, null);
  assert.equal(dock.style.display, 'none');
  assert.equal(btn.title, 'Start video call');
  const said = [];
  eng.options.note = (code, text) => said.push(text);
  socket.fire('dm-call-auto-declined', { channelCode: CODE, fromUsername: '<i>Mallory</i>' });
  socket.fire('dm-call-auto-declined', { channelCode: CODE });
  assert.deepEqual(said, ['📵 <i>Mallory</i> tried to video call you — your video calls are off',
    '📵 Someone tried to video call you — your video calls are off']);
});

test('hiding the page (minimising) keeps the call; leaving the page hangs up', () => {
  const { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring'));
  eng.call.state = 'active';
  eng.call.startedAt = Date.now();
  Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
  window.dispatchEvent(new Event('blur'));
  assert.ok(eng.call, 'a hidden window stays in the call');
  window.dispatchEvent(new Event('pagehide'));
  assert.equal(eng.call, null);
  assert.deepEqual(socket.signals('hangup').map((s) => s.toSocketId), ['river-1']);
});

test('the ICE list: a good list is cached for 10 minutes; errors, malformed lists and a hang give the fallback', async () => {
  const { FALLBACK_ICE } = await import('../../web/native/calls/call-connection.js');
  const good = [{ urls: 'stun:127.0.0.1:9' }];
  const cases = [
    ['error', async () => { throw new Error('500'); }, FALLBACK_ICE],
    ['null', async () => null, FALLBACK_ICE],
    ['empty', async () => [], FALLBACK_ICE],
    ['malformed', async () => [{ url: 5 }], FALLBACK_ICE],
    ['one bad entry among good ones', async () => [...good, 7], FALLBACK_ICE],
    ['an entry with no usable urls', async () => [...good, { urls: 5 }], FALLBACK_ICE],
    ['urls as a list', async () => [{ urls: ['stun:a.test', 'stun:b.test'] }], [{ urls: ['stun:a.test', 'stun:b.test'] }]],
    ['not a list', async () => 'stun:x', FALLBACK_ICE],
    ['good', async () => good, good],
  ];
  for (const [name, fetchIceServers, expected] of cases) {
    const { eng } = engine();
    eng.options.fetchIceServers = fetchIceServers;
    const list = eng.connection.iceServers();
    mock.timers.tick(0);
    assert.deepEqual(await list, expected, name);
  }
  // A clock far from zero: an age counted the wrong way round then shows.
  mock.timers.setTime(1_700_000_000_000);
  const { eng } = engine();
  let fetches = 0;
  eng.options.fetchIceServers = () => { fetches += 1; return fetches === 1 ? good : new Promise(() => {}); };
  const [first, second] = [eng.connection.iceServers(), eng.connection.iceServers()];
  assert.deepEqual([await first, await second], [good, good]);
  assert.equal(fetches, 1, 'two at once share one fetch');
  mock.timers.tick(599999);
  assert.deepEqual(await eng.connection.iceServers(), good);
  assert.equal(fetches, 1, 'cached');
  mock.timers.tick(1);
  const hanging = eng.connection.iceServers();
  await flush();
  mock.timers.tick(3000);
  assert.deepEqual(await hanging, good, 'a hanging fetch falls back to the older list after 3 s');
  assert.equal(fetches, 2);
});

test('hearing: the RTP level scale and the decaying level', async () => {
  const { nextHear, rtpLevel } = await import('../../web/native/calls/hearing.js');
  for (const [a, level] of [[0, 0], [1, 1], [10 ** (-45 / 20), 0], [10 ** (-10 / 20), 1], [10 ** (-27.5 / 20), 0.5]]) {
    assert.ok(Math.abs(rtpLevel(a) - level) < 1e-9, String(a));
  }
  assert.equal(nextHear(0, 0.05, true), 0, 'below 0.06 is not heard');
  assert.equal(nextHear(0, 0.06, true), 0, '0.06 itself is not heard');
  assert.equal(nextHear(0, 0.061, true), 0.061);
  assert.equal(nextHear(0, 0.5, true), 0.5);
  assert.ok(Math.abs(nextHear(0.5, 0, true) - 0.41) < 1e-9, 'decays by 0.82');
  assert.equal(nextHear(0.012, 0, true), 0, 'under 0.01 is silence');
  assert.equal(nextHear(0.9, 0.9, false), 0, 'a muted partner is not heard');
});

test('media failures: the notes of a call that goes on muted or without camera', async () => {
  const cases = [
    ['NotAllowedError', ['🎙️ Microphone permission was denied — you are muted', '📷 Camera permission was denied — joining with camera off']],
    ['NotFoundError', ['🎙️ Microphone unavailable — you are muted', '📷 No camera found — joining with camera off']],
    ['TypeError', ['🎙️ Microphone unavailable — you are muted', '📷 Could not start camera — joining with camera off']],
  ];
  for (const [name, expected] of cases) {
    const { eng, socket } = engine();
    const real = createMediaFor(eng);
    let opens = 0;
    navigator.mediaDevices.getUserMedia = async () => { opens += 1; throw Object.assign(new Error(name), { name }); };
    socket.fire('dm-call-signal', from('ring'));
    const call = eng.call;
    call.state = 'connecting';
    const done = real.acquire(call);
    await flush();
    mock.timers.tick(700);  // a busy camera is tried once more
    await done;
    assert.deepEqual(notes, expected, name);
    assert.deepEqual([call.micOn, call.camOn, call.camWant], [false, false, false], 'the call goes on without them');
    assert.equal(call.camIssue, expected[1].replace(/^📷 | — joining with camera off$/g, ''));
    assert.ok(opens >= 2);
    eng.end(call, '📹 Call ended');
  }
});

test('render classes and texts by call state', () => {
  const { eng, socket } = engine();
  socket.fire('dm-call-signal', from('ring'));
  const call = eng.call;
  const root = () => document.querySelector('.dm-call-win');
  const has = (c) => root().classList.contains(c);
  const text = (sel) => document.querySelector(sel).textContent;
  const cases = [
    [{}, () => {
      assert.deepEqual([has('dm-call-show-local'), text('.dm-call-status'), text('.dm-call-timer')], [false, 'is calling you…', 'Incoming video call']);
      assert.equal(document.querySelector('.dm-call-accept').style.display, '');
    }],
    [{ state: 'active', startedAt: Date.now() - 5000, remoteMic: false, remoteCam: false, micOn: true }, () => {
      assert.deepEqual([has('dm-call-show-local'), has('dm-call-remote-muted'), has('dm-call-show-remote')], [true, true, false]);
      assert.equal(text('.dm-call-status'), 'Camera is off · Muted');
      assert.equal(text('.dm-call-timer'), '0:05');
      assert.equal(document.querySelector('.dm-call-accept').style.display, 'none');
    }],
    [{ remoteMic: true, remoteCam: true, micOn: false, camIssue: 'No camera found' }, () => {
      assert.deepEqual([has('dm-call-remote-muted'), has('dm-call-self-muted'), has('dm-call-cam-issue')], [false, true, true]);
      assert.equal(text('.dm-call-issue'), 'No camera found');
      assert.equal(document.querySelector('.dm-call-mic').getAttribute('aria-pressed'), 'true');
    }],
    [{ reconnecting: true }, () => {
      assert.deepEqual([has('dm-call-reconnecting'), text('.dm-call-status'), text('.dm-call-timer')], [true, 'Reconnecting…', 'Reconnecting…']);
      assert.equal(document.querySelector('.dm-call-q').dataset.level, '1');
    }],
    [{ reconnecting: false, testPattern: true, micSim: true, camOn: true }, () => {
      assert.deepEqual([has('dm-call-sim'), text('.dm-call-sim-label'), has('dm-call-self-cam')], [true, 'SIM cam + mic', true]);
      assert.equal(document.querySelector('.dm-call-cam').title, 'Turn off camera (V)');
    }],
  ];
  for (const [patch, check] of cases) {
    Object.assign(call, patch);
    eng.render();
    check();
  }
});

test('ICE restarts: at most four before the next connection; the callee asks the caller instead', async () => {
  const { eng, socket } = engine();
  eng.start(CODE);
  await flush();
  const call = eng.call;
  socket.acks[0].ack({ ok: true });
  await flush();
  socket.fire('dm-call-signal', from('accept', { callId: call.id }));
  let offers = 0;
  call.pc = { connectionState: 'failed', signalingState: 'stable', close() {}, createOffer: async (o) => { offers += o?.iceRestart ? 1 : 0; return { sdp: 'v=0' }; },
    setLocalDescription: async () => {} };
  // No restart while the socket to the partner is lost.
  socket.connected = false;
  socket.fire('disconnect');
  eng.connection.restartIce(call);
  await flush();
  assert.equal(offers, 0);
  socket.connected = true;
  socket.fire('connect');
  for (let i = 0; i < 6; i++) eng.connection.restartIce(call);
  await flush();
  await flush();
  assert.equal(offers, 4);
  assert.deepEqual(socket.signals('offer').map((o) => o.sdp), ['v=0', 'v=0', 'v=0', 'v=0']);

  const callee = engine();
  callee.socket.fire('dm-call-signal', from('ring'));
  callee.eng.call.pc = { connectionState: 'failed', close() {} };
  callee.eng.connection.restartIce(callee.eng.call);
  assert.equal(callee.socket.signals('restart').length, 1);
});

// A browser connection as far as the engine's own connection code drives it.
class DownPc {
  constructor() {
    Object.assign(this, { connectionState: 'new', signalingState: 'stable', restarts: 0, remoteDescription: null, candidates: [] });
    DownPc.last = this;
  }

  addTransceiver(kind) {
    const sender = { track: null, params: { encodings: [{}] }, async replaceTrack(t) { this.track = t; },
      getParameters() { return structuredClone(this.params); }, async setParameters(p) { this.params = p; } };
    const tr = { kind, sender, setCodecPreferences() {} };
    (this.transceivers ||= []).push(tr);
    return tr;
  }

  getTransceivers() { return []; }
  async createOffer(o) { this.restarts += o?.iceRestart ? 1 : 0; return { type: 'offer', sdp: 'v=0' }; }
  async createAnswer() { return { type: 'answer', sdp: 'v=0 answer' }; }
  async setLocalDescription(d) { this.signalingState = d.type === 'offer' ? 'have-local-offer' : 'stable'; }
  async setRemoteDescription(d) { this.remoteDescription = d; this.signalingState = d.type === 'offer' ? 'have-remote-offer' : 'stable'; }
  // As a browser: no candidate before the other side's description.
  async addIceCandidate(c) {
    if (!this.remoteDescription) throw new Error('no remote description');
    this.candidates.push(c.candidate);
  }

  close() { this.connectionState = 'closed'; }
  async getStats() { return new Map((this.stats || []).map((r, i) => [`r${i}`, r])); }
  setState(s) { this.connectionState = s; this.onconnectionstatechange(); }
}

// A caller's call accepted by the partner, with the engine's own connection over a DownPc.
async function acceptedCall() {
  const { eng, socket } = engine();
  eng.connection = createConnection(eng);
  globalThis.RTCPeerConnection = DownPc;
  eng.start(CODE);
  await flush();
  socket.acks[0].ack({ ok: true });
  await flush();
  const call = eng.call;
  socket.fire('dm-call-signal', from('accept', { callId: call.id }));
  await flush();
  assert.equal(socket.signals('offer').length, 1);
  return { eng, socket, call, pc: DownPc.last };
}

test('a connection down for 25 s ends the call and tells the partner; back up within them, the call goes on', async (t) => {
  const streamBefore = globalThis.MediaStream;
  globalThis.MediaStream = FakeStream;
  t.after(() => { globalThis.MediaStream = streamBefore; });
  const cases = [
    // [connected first, then down as, back up after ms (or never), the note]
    [true, 'disconnected', null, '📹 Call dropped · 0:30'],
    [false, 'failed', null, '📹 Call could not connect'],
    [true, 'disconnected', 24999, null],
  ];
  // A clock far from its zero: a call started at 0 reads as never started.
  mock.timers.setTime(1_700_000_000_000);
  const accepted = acceptedCall;
  for (const [live, down, backAfter, text] of cases) {
    const { eng, socket, call, pc } = await accepted();
    if (live) {
      pc.setState('connected');
      mock.timers.tick(5000);
    }
    pc.setState(down);
    mock.timers.tick(2500);
    await flush();
    assert.equal(pc.restarts, 1, 'a restart is tried meanwhile');
    const label = JSON.stringify([live, down, backAfter]);
    if (backAfter !== null) {
      mock.timers.tick(backAfter - 2500);
      pc.setState('connected');
      mock.timers.tick(60000);
      assert.equal(eng.call, call, label);
      assert.deepEqual(socket.signals('hangup'), [], label);
      eng.end(call, '📹 Call ended');
      continue;
    }
    mock.timers.tick(25000 - 2500 - 1);
    assert.equal(eng.call, call, `${label}: still waiting at 24.999 s`);
    mock.timers.tick(1);
    assert.equal(eng.call, null, label);
    assert.equal(notes.at(-1), text, label);
    assert.deepEqual(socket.signals('hangup').map((s) => s.callId), [call.id], `${label}: the partner is told`);
  }

  // An outage that ended, however it went down, leaves the next one its own 25 s.
  const { eng, call, pc } = await accepted();
  pc.setState('connected');
  pc.setState('disconnected');
  mock.timers.tick(5000);
  pc.setState('failed');
  mock.timers.tick(5000);
  pc.setState('connected');
  mock.timers.tick(10000);
  pc.setState('disconnected');
  mock.timers.tick(24999);
  assert.equal(eng.call, call, 'the first outage\'s wait is gone');
  mock.timers.tick(1);
  assert.equal(notes.at(-1), '📹 Call dropped · 0:45');
});

test('what the user is shown of the partner\'s sound: heard, blocked with a chip that plays it, nothing arriving', async (t) => {
  const frames = [];
  const rafBefore = [globalThis.requestAnimationFrame, globalThis.cancelAnimationFrame];
  globalThis.requestAnimationFrame = (fn) => frames.push(fn);
  globalThis.cancelAnimationFrame = () => {};
  t.after(() => { [globalThis.requestAnimationFrame, globalThis.cancelAnimationFrame] = rafBefore; });
  let at = 0;
  const frame = () => { at += 40; for (const fn of frames.splice(0)) fn(at); };
  const now = Math.round(performance.timeOrigin + performance.now());
  const cases = [
    // [audio element paused, partner's mic on, RTP sources (level, age ms), ms since the call went active, chip, classes on]
    [false, true, [[0.5, 0]], 0, '', ['dm-call-hearing']],
    [false, true, [[0.005, 0]], 0, '', []],
    [true, true, [[0.5, 0]], 0, 'Click to hear River', ['dm-call-hear-blocked']],
    [true, false, [[0.5, 0]], 0, '', []],
    [false, true, [], 3900, '', []],
    [false, true, [], 4100, 'No audio arriving from River', ['dm-call-no-audio']],
    [false, true, [[0, 5000]], 0, 'No audio arriving from River', ['dm-call-no-audio']],
    [false, false, [], 4100, '', []],
    // no RTP sources, but the waveform of the partner's audio track: heard when it moves, else nothing arriving
    [false, true, [], 4100, '', ['dm-call-hearing'], 0.5],
    [false, true, [], 4100, 'No audio arriving from River', ['dm-call-no-audio'], 0.005],
    [false, true, [], 4100, '', [], 0.008],  // amplified 1.6 times: above the 0.01 of silence, below what is heard
  ];
  let peak = 0;
  const ctxBefore = globalThis.AudioContext;
  globalThis.AudioContext = class {
    createAnalyser() { return { getFloatTimeDomainData: (buf) => { buf.fill(-peak); buf[3] = peak / 100; } }; }
    createMediaStreamSource() { return { connect() {} }; }
    async resume() {}
  };
  const streamBefore = globalThis.MediaStream;
  globalThis.MediaStream = FakeStream;
  t.after(() => { globalThis.AudioContext = ctxBefore; globalThis.MediaStream = streamBefore; });
  for (const [paused, remoteMic, sources, since, chip, on, wave = null] of cases) {
    peak = wave ?? 0;
    mock.timers.setTime(now);
    const { eng, socket } = engine();
    socket.fire('dm-call-signal', from('ring'));
    const call = eng.call;
    const audio = document.querySelector('.dm-call-win audio');
    let plays = 0;
    Object.defineProperty(audio, 'paused', { configurable: true, get: () => paused });
    audio.play = async () => { plays += 1; };
    Object.assign(call, { state: 'active', startedAt: now, remoteMic, remoteAudio: new FakeStream(wave === null ? [] : [new FakeTrack('audio')]),
      audioTr: { receiver: { getSynchronizationSources: () => sources.map(([audioLevel, age]) => ({ audioLevel, timestamp: now - age })) } } });
    eng.render();
    mock.timers.tick(since);
    for (let i = 0; i < 3; i++) frame();
    const label = JSON.stringify([paused, remoteMic, sources, since]);
    const root = document.querySelector('.dm-call-win');
    const chipEl = document.querySelector('.dm-call-hear-chip');
    assert.equal(chipEl.textContent, chip, label);
    assert.deepEqual(['dm-call-hearing', 'dm-call-hear-blocked', 'dm-call-no-audio'].filter((c) => root.classList.contains(c)), on, label);
    assert.equal(document.querySelector('.dm-call-head-avatar').title,
      chip.startsWith('Click') ? 'River’s audio is blocked — click to hear' : 'You can hear River', label);
    // The equalisers on the avatars follow the level that arrives from a partner whose mic is on.
    const loud = remoteMic && (sources.some(([audioLevel]) => audioLevel >= 0.5) || wave >= 0.5);
    for (const avatar of ['.dm-call-head-avatar', '.dm-call-ph-avatar', '.dm-call-tag']) {
      const level = Number(document.querySelector(avatar).style.getPropertyValue('--dmc-lvl'));
      assert.equal(level > 0.06, loud, `${label}: ${avatar} level ${level}`);
    }
    chipEl.click();
    assert.equal(plays, 1, `${label}: the chip plays the partner's audio`);
    eng.end(call, '📹 Call ended');
    frames.length = 0;
  }
});

test('the quality bars read the nominated pair\'s round trip and the loss since the last reading', async (t) => {
  const streamBefore = globalThis.MediaStream;
  globalThis.MediaStream = FakeStream;
  t.after(() => { globalThis.MediaStream = streamBefore; });
  mock.timers.setTime(1_700_000_000_000);
  const { eng, pc } = await acceptedCall();
  pc.setState('connected');
  const bars = document.querySelector('.dm-call-q');
  const cases = [
    // [round trip s, packets lost and received in all, the bars, their title]
    [0.1, 0, 100, '3', 'Good connection · 100 ms · 0.0% loss'],
    [0.1, 3, 197, '2', 'Fair connection · 100 ms · 3.0% loss'],
    [0.1, 3, 297, '3', 'Good connection · 100 ms · 0.0% loss'],
    [0.7, 3, 397, '1', 'Poor connection · 700 ms · 0.0% loss'],
    [0.1, 3, 397, '3', 'Good connection · 100 ms · 0.0% loss'],
  ];
  for (const [rtt, lost, received, level, title] of cases) {
    pc.stats = [
      { type: 'candidate-pair', nominated: true, state: 'succeeded', currentRoundTripTime: rtt },
      { type: 'candidate-pair', nominated: false, state: 'succeeded', currentRoundTripTime: 9 },
      { type: 'candidate-pair', nominated: true, state: 'failed', currentRoundTripTime: 8 },
      { type: 'inbound-rtp', kind: 'audio', packetsLost: lost, packetsReceived: received },
    ];
    mock.timers.tick(13 * 150);
    await flush();
    assert.deepEqual([bars.dataset.level, bars.title], [level, title], JSON.stringify([rtt, lost, received]));
  }
  eng.end(eng.call, '📹 Call ended');
});

test('the description exchange both ways: the callee answers the offer, candidates that come early wait for it', async (t) => {
  const streamBefore = globalThis.MediaStream;
  globalThis.MediaStream = FakeStream;
  t.after(() => { globalThis.MediaStream = streamBefore; });
  const { eng, socket } = engine();
  eng.connection = createConnection(eng);
  globalThis.RTCPeerConnection = DownPc;
  socket.fire('dm-call-signal', from('ring'));
  document.querySelector('.dm-call-accept').click();
  await flush();
  const ice = (candidate) => socket.fire('dm-call-signal', from('ice', { candidate: { candidate } }));
  ice('early');
  socket.fire('dm-call-signal', from('ice', { candidate: { candidate: 5 } }));
  socket.fire('dm-call-signal', from('offer', { sdp: 'v=0 offer' }));
  await flush();
  const pc = DownPc.last;
  assert.deepEqual(pc.remoteDescription, { type: 'offer', sdp: 'v=0 offer' });
  assert.deepEqual(socket.signals('answer').map((a) => [a.sdp, a.toSocketId]), [['v=0 answer', 'river-1']], 'the caller gets the answer');
  ice('late');
  await flush();
  assert.deepEqual(pc.candidates, ['early', 'late']);
  socket.fire('dm-call-signal', from('answer', { sdp: 'v=0 stray' }));
  await flush();
  assert.deepEqual(pc.remoteDescription.sdp, 'v=0 offer', 'a callee takes no answer');
  eng.end(eng.call, '📹 Call ended');

  // The caller takes the answer to its offer, once, and the candidates that came before it; it answers no offer.
  const caller = await acceptedCall();
  caller.socket.fire('dm-call-signal', from('ice', { callId: caller.call.id, candidate: { candidate: 'before' } }));
  caller.socket.fire('dm-call-signal', from('offer', { callId: caller.call.id, sdp: 'v=0 offer' }));
  await flush();
  assert.deepEqual(caller.socket.signals('answer'), []);
  caller.socket.fire('dm-call-signal', from('answer', { callId: caller.call.id, sdp: 'v=0 theirs' }));
  await flush();
  caller.socket.fire('dm-call-signal', from('answer', { callId: caller.call.id, sdp: 'v=0 again' }));
  await flush();
  assert.deepEqual(caller.pc.remoteDescription, { type: 'answer', sdp: 'v=0 theirs' });
  assert.deepEqual(caller.pc.candidates, ['before']);
  caller.eng.end(caller.call, '📹 Call ended');
});

test('the partner\'s picture: shown while it flows, hidden once stalled 4 s; audio the page may not play is noted once', async (t) => {
  const streamBefore = globalThis.MediaStream;
  globalThis.MediaStream = FakeStream;
  t.after(() => { globalThis.MediaStream = streamBefore; });
  mock.timers.setTime(1_700_000_000_000);
  const { eng, pc } = await acceptedCall();
  const video = document.querySelector('.dm-call-remote-video');
  const audio = document.querySelector('.dm-call-remote-audio');
  Object.defineProperty(video, 'videoWidth', { configurable: true, get: () => 640 });
  video.play = async () => {};
  audio.play = async () => { throw new Error('NotAllowedError'); };
  pc.setState('connected');
  const shown = () => document.querySelector('.dm-call-win').classList.contains('dm-call-show-remote');
  const picture = new FakeTrack('video');
  pc.ontrack({ track: picture });
  pc.ontrack({ track: new FakeTrack('audio') });
  await flush();
  assert.equal(shown(), true);
  assert.deepEqual(notes.filter((n) => n.includes('to hear')), ['🔈 Click the call window to hear River']);
  picture.muted = true;
  picture.onmute();
  mock.timers.tick(4049);
  assert.equal(shown(), true, 'a short stall keeps the picture');
  mock.timers.tick(1);
  assert.equal(shown(), false, 'stalled for 4 s: the avatar instead');
  picture.muted = false;
  picture.onunmute();
  assert.equal(shown(), true);
  // A new picture replaces the old one in the same stream; the note is not repeated.
  const next = new FakeTrack('video');
  pc.ontrack({ track: next });
  pc.ontrack({ track: new FakeTrack('audio') });
  await flush();
  assert.deepEqual(video.srcObject.getVideoTracks(), [next]);
  assert.equal(notes.filter((n) => n.includes('to hear')).length, 1);
  eng.end(eng.call, '📹 Call ended');
});

test('the camera sent in a call: 600 kbit/s, 1.2 Mbit/s with the 720 setting, at 24 frames, from the connection on', async (t) => {
  const streamBefore = globalThis.MediaStream;
  globalThis.MediaStream = FakeStream;
  t.after(() => { globalThis.MediaStream = streamBefore; localStorage.removeItem('zomel_cam_res'); });
  for (const [setting, maxBitrate] of [[null, 600000], ['480', 600000], ['720', 1200000]]) {
    if (setting) localStorage.setItem('zomel_cam_res', setting);
    const { eng, pc } = await acceptedCall();
    const [, videoTr] = pc.transceivers;
    assert.equal(videoTr.kind, 'video');
    pc.setState('connected');
    await flush();
    assert.deepEqual(videoTr.sender.params.encodings[0], { maxBitrate, maxFramerate: 24 }, String(setting));
    eng.end(eng.call, '📹 Call ended');
  }
});
