// Remote control in jsdom over fake timers: the letterbox and message tables, the injection pacing,
// and both roles' consent machine against a fake socket and fake peer connections.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { fakeStream, fakeTrack } from './support/fake-media.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { STUN_FALLBACK } from '../../web/native/config.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { InjectionQueue, pictureFraction, remoteInputEvent } from '../../web/native/remote/remote-input.js';
import { controller, endControlling, onAnswer, onCandidate as controllerCandidate, onResponse, requestRemoteControl }
  from '../../web/native/remote/controlling.js';
import { controlled, endAllControlled, onCandidate as controlledCandidate, onOffer, onRequest }
  from '../../web/native/remote/controlled.js';
import { flush } from './support/wait.mjs';

// ---- pure tables ----

test('the pointer on a letterboxed picture, as fractions of the picture', () => {
  const rect = { left: 100, top: 50, width: 800, height: 400 };
  // A 4:3 picture in a 2:1 element: 533.3 px wide, bars of 133.3 px left and right.
  const cases = [
    ['centre', 1600, 1200, 500, 250, 0.5, 0.5],
    ['left bar clamps to 0', 1600, 1200, 120, 250, 0, 0.5],
    ['right bar clamps to 1', 1600, 1200, 880, 250, 1, 0.5],
    ['picture edge', 1600, 1200, 100 + 400 - 800 / 3 + 800 / 3 / 2, 150, 0.25, 0.25],
    // A wide picture in the same element: bars above and below.
    ['top bar clamps to 0', 3200, 800, 500, 55, 0.5, 0],
    ['bottom bar clamps to 1', 3200, 800, 500, 445, 0.5, 1],
    ['no picture size: the element', 0, 0, 300, 150, 0.25, 0.25],
    ['outside the element', 1600, 1200, -50, 900, 0, 1],
    // one side of the picture not known yet: the element
    ['no picture width', 0, 1200, 300, 150, 0.25, 0.25],
    ['no picture height', 1600, 0, 300, 150, 0.25, 0.25],
    ['an element of no size', 1600, 1200, 300, 150, 0, 0, { left: 0, top: 0, width: 0, height: 0 }],
  ];
  for (const [what, vw, vh, x, y, fx, fy, box = rect] of cases) {
    const at = pictureFraction(box, vw, vh, x, y);
    assert.ok(Math.abs(at.x - fx) < 1e-9 && Math.abs(at.y - fy) < 1e-9, `${what}: ${JSON.stringify(at)}`);
  }
});

test('messages from the channel become input events on the screen\'s pixels, or nothing', () => {
  const W = 1600;
  const H = 1000;
  const cases = [
    [{ t: 'wheel', deltaY: 120 }, { kind: 'wheel', deltaY: 120 }],
    [{ t: 'move', x: 0.5, y: 0.25 }, { kind: 'move', x: 800, y: 250 }],
    [{ t: 'move', x: 1, y: 1 }, { kind: 'move', x: W - 1, y: H - 1 }],
    [{ t: 'move', x: 7, y: -3 }, { kind: 'move', x: W - 1, y: 0 }],
    [{ t: 'down', x: 0, y: 0, button: 'right' }, { kind: 'down', x: 0, y: 0, button: 'right' }],
    [{ t: 'up', x: 0.5, button: 'left' }, { kind: 'up', button: 'left' }],
    [{ t: 'keydown', key: 'a' }, { kind: 'keydown', key: 'a' }],
    [{ t: 'keyup', key: 'Enter', deltaY: 'x' }, { kind: 'keyup', key: 'Enter' }],
    [{ t: 'move', x: '0.5', y: 0.5 }, { kind: 'move' }],
    [{ t: 'odd' }, { kind: 'odd' }],
    [{ x: 0.5, y: 0.5 }, null],
    [{ t: '' }, null],
    [{ t: 5 }, null],
    ['not json', null],
    ['[1,2]', null],
    ['null', null],
  ];
  for (const [message, want] of cases) {
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    assert.deepEqual(remoteInputEvent(text, W, H), want, text);
  }
  assert.equal(remoteInputEvent(new ArrayBuffer(4), W, H), null);
});

test('while an injection is in flight only the latest move waits; presses, wheel and keys all go, in order', async () => {
  const done = [];
  let release;
  const queue = new InjectionQueue((e) => {
    done.push(e.kind + (e.x ?? ''));
    return done.length === 1 ? new Promise((r) => { release = r; }) : Promise.resolve();
  });
  const push = (kind, x) => queue.push(x === undefined ? { kind } : { kind, x });
  push('move', 1);
  for (const x of [2, 3, 4]) push('move', x);
  push('down', 5);
  push('move', 6);
  push('move', 7);
  push('wheel');
  push('keydown');
  push('keyup');
  push('up', 8);
  assert.deepEqual(done, ['move1']);
  release();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(done, ['move1', 'move4', 'down5', 'move7', 'wheel', 'keydown', 'keyup', 'up8']);
  queue.close();
  push('down', 9);
  await new Promise((r) => setImmediate(r));
  assert.equal(done.length, 8, 'nothing after the session ended');
});

test('a rejected injection is only logged and the next one still runs', async () => {
  const seen = [];
  const warn = mock.method(console, 'warn', () => {});
  const queue = new InjectionQueue((e) => { seen.push(e.kind); return e.kind === 'down' ? Promise.reject('no permission') : Promise.resolve(); });
  queue.push({ kind: 'down' });
  queue.push({ kind: 'up' });
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(seen, ['down', 'up']);
  assert.equal(warn.mock.callCount(), 1);
  warn.mock.restore();
});

test('what the queue pressed is let go when it is released or closed, once, after the injection in flight', async () => {
  const cases = [
    // [events pushed, then: 'close' or 'release' while the last event is in flight, the injections after it]
    [[{ kind: 'down', x: 1, y: 1, button: 'left' }, { kind: 'move', x: 2, y: 2 }], 'close', [{ kind: 'up', button: 'left' }]],
    [[{ kind: 'keydown', key: 'Shift' }, { kind: 'down', button: 'right' }], 'close',
      [{ kind: 'keyup', key: 'Shift' }, { kind: 'up', button: 'right' }]],
    // the shell presses the left button for any name but "middle" and "right"
    [[{ kind: 'down', button: 'Middle' }, { kind: 'down', button: 'middle' }, { kind: 'wheel', deltaY: 1 }], 'release',
      [{ kind: 'up', button: 'left' }, { kind: 'up', button: 'middle' }]],
    // every key held is let go, each by its own name; a key message without a key holds nothing
    [[{ kind: 'keydown', key: 'Shift' }, { kind: 'keydown', key: 'Control' }, { kind: 'keydown' }], 'close',
      [{ kind: 'keyup', key: 'Shift' }, { kind: 'keyup', key: 'Control' }]],
    // released by the controller already; a press still waiting is dropped, not let go
    [[{ kind: 'down' }, { kind: 'up' }, { kind: 'keydown', key: 'a' }, { kind: 'keyup', key: 'a' }, { kind: 'move', x: 1, y: 1 }], 'close', []],
  ];
  for (const [events, how, want] of cases) {
    const done = [];
    let hold;
    const queue = new InjectionQueue((e) => {
      done.push(e);
      return done.length === events.length ? new Promise((r) => { hold = r; }) : Promise.resolve();
    });
    for (const e of events) queue.push(e);
    await new Promise((r) => setImmediate(r));
    assert.equal(done.length, events.length, 'the last one is in flight');
    queue.push({ kind: 'down', button: 'left', x: 9, y: 9 });
    queue[how === 'close' ? 'close' : 'releaseAll']();
    queue[how === 'close' ? 'close' : 'releaseAll']();
    assert.equal(done.length, events.length, 'nothing before the one in flight is done');
    hold();
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(done.slice(events.length), want, JSON.stringify(events));
    queue.push({ kind: 'keydown', key: 'b' });
    await new Promise((r) => setImmediate(r));
    assert.equal(done.length, events.length + want.length + (how === 'close' ? 0 : 1), 'input after a release still comes; after the end none');
  }
});

// ---- the consent machine ----

const pcs = [];
class FakePc {
  constructor(config) {
    this.config = config;
    this.remoteDescription = null;
    this.localDescription = null;
    this.candidates = [];
    this.tracks = [];
    this.transceivers = [];
    this.channels = [];
    this.closed = false;
    this.connectionState = 'new';
    pcs.push(this);
  }

  createDataChannel(label, options) {
    const ch = { label, options, readyState: 'connecting', sent: [], send(t) { this.sent.push(JSON.parse(t)); }, close() { this.readyState = 'closed'; } };
    this.channels.push(ch);
    return ch;
  }

  addTransceiver(kind, init) { this.transceivers.push({ kind, ...init }); }
  addTrack(track) { this.tracks.push(track); }
  async createOffer() { return { type: 'offer', sdp: `offer-${pcs.indexOf(this)}` }; }
  async createAnswer() { return { type: 'answer', sdp: `answer-${pcs.indexOf(this)}` }; }
  async setLocalDescription(d) { this.localDescription = d; }
  async setRemoteDescription(d) {
    if (d?.sdp === 'broken') throw new Error('bad sdp');
    this.remoteDescription = d;
  }

  async addIceCandidate(c) { this.candidates.push(c); }
  close() { this.closed = true; this.connectionState = 'closed'; }
  // The other side opening its channel.
  openChannel() {
    const ch = { readyState: 'open', onmessage: null, onclose: null };
    this.remoteChannel = ch;
    this.ondatachannel({ channel: ch });
    return (message) => ch.onmessage({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }
}

let socket;
let hub;
let captures;
const sent = (event) => socket.emitted.filter((e) => e.event === event).map((e) => e.payload);
const notes = () => notifications.list.map((n) => n.message);
const demo = { id: 1, username: 'demo' };
const river = { id: 2, username: 'river' };
const admin = { id: 3, username: 'admin' };

function answerAck(event, value) {
  const e = socket.emitted.filter((x) => x.event === event && x.ack).at(-1);
  e.ack(value);
}

beforeEach(() => {
  const win = installDom();
  Object.defineProperty(win.screen, 'width', { value: 1600, configurable: true });
  Object.defineProperty(win.screen, 'height', { value: 1000, configurable: true });
  captures = [];
  Object.defineProperty(win.navigator, 'mediaDevices', { configurable: true, value: {
    getDisplayMedia: (c) => {
      captures.push(c);
      return captures.answer ? captures.answer(c) : Promise.resolve(fakeStream([fakeTrack('video')]));
    },
  } });
  globalThis.navigator = win.navigator;
  globalThis.RTCPeerConnection = FakePc;
  globalThis.MediaStream = class { constructor(tracks) { this.tracks = tracks; } };
  pcs.length = 0;
  resetClientState();
  resetNotifications();
  socket = new FakeSocket('x', {});
  socket.connected = true;
  clientState.socket = socket;
  useHub();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
});

afterEach(() => {
  endControlling({ tell: false });
  endAllControlled({ tell: false });
  mock.timers.reset();
  useFramework(undefined);
});

function useHub() {
  const d = frameworkDouble();
  hub = d.hub;
  hub.command('accessibility_trusted', true);
  hub.command('inject_input_event', null);
  hub.command('open_accessibility_settings', null);
  useFramework(d.fw);
  return hub;
}

const ask = (requestId, from = demo, extra = {}) => onRequest({ requestId, code: 'lobby', ttlMs: 10000, from, ...extra });
const modals = () => [...document.querySelectorAll('.remote-control-request-modal')];
const click = (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent === label).click();

test('the question counts down from round(ttlMs / 1000), declines at 0 and never shows less', async () => {
  for (const [ttlMs, first] of [[10000, 10], [undefined, 30], ['soon', 30], [Infinity, 30], [2400, 2]]) {
    onRequest({ requestId: `r${first}${ttlMs}`, code: 'lobby', ...(ttlMs === undefined ? {} : { ttlMs }), from: demo });
    const m = modals().at(-1);
    assert.equal(m.querySelector('.remote-control-countdown').textContent, `Auto-declining in ${first}s`, String(ttlMs));
    mock.timers.tick(1000);
    assert.equal(m.querySelector('.remote-control-countdown').textContent, `Auto-declining in ${first - 1}s`);
    mock.timers.tick((first - 2) * 1000);
    assert.equal(m.isConnected, true, 'still asking at 1 s');
    assert.equal(m.querySelector('.remote-control-countdown').textContent, 'Auto-declining in 1s');
    assert.equal(sent('remote-control-response').filter((r) => r.requestId === `r${first}${ttlMs}`).length, 0);
    mock.timers.tick(1000);
    assert.equal(m.isConnected, false, 'gone at 0');
    assert.deepEqual(sent('remote-control-response').at(-1), { requestId: `r${first}${ttlMs}`, accepted: false });
  }
  assert.equal(sent('remote-control-response').length, 5);
  await flush();
  assert.equal(hub.callsOf('inject_input_event').length, 0);
});

test('the question: texts stay text, Decline has the focus, a bad request is ignored', () => {
  const hostile = `<img src=x onerror="globalThis.__pwned=1">"'${'x'.repeat(5000)}`;
  ask('r1', { id: 1, username: hostile });
  const m = modals()[0];
  assert.equal(m.querySelector('.remote-control-card-title').textContent, `${hostile} wants to control your screen`);
  assert.equal(m.querySelector('img'), null);
  assert.equal(m.querySelector('.remote-control-card-sub').textContent,
    'They’ll be able to move your mouse and type on your keyboard until you stop it.');
  assert.deepEqual([...m.querySelectorAll('button')].map((b) => b.textContent), ['Decline', 'Accept']);
  assert.equal(document.activeElement.textContent, 'Decline');
  assert.deepEqual([m.getAttribute('role'), m.getAttribute('aria-modal')], ['alertdialog', 'true']);
  for (const bad of [null, 'x', { code: 'lobby', from: demo }, { requestId: 'r9', code: 'lobby' }, { requestId: 'r9', from: 'demo' }]) onRequest(bad);
  ask('r1', { id: 1, username: 'again' });
  assert.equal(modals().length, 1, 'the same request twice is one question');
  for (const [id, username] of [['r2', ''], ['r3', 7], ['r4', undefined]]) {
    ask(id, { id: 4, username });
    assert.equal(modals().at(-1).querySelector('.remote-control-card-title').textContent, 'User wants to control your screen', String(username));
  }
  assert.equal(sent('remote-control-response').length, 0);
});

test('in a room with a message list the question is a card there', () => {
  const list = document.createElement('div');
  list.id = 'room-float-messages-lobby';
  document.body.append(list);
  ask('r1');
  const card = list.querySelector('.system-message.remote-control-inline-card');
  assert.ok(card);
  assert.equal(modals().length, 0);
  click(card, 'Decline');
  assert.equal(card.isConnected, false);
  assert.deepEqual(sent('remote-control-response'), [{ requestId: 'r1', accepted: false }]);
  list.remove();
});

test('two questions both show until one is accepted; then the other is declined, and new ones at once', async () => {
  ask('r1');
  ask('r2', admin);
  assert.equal(modals().length, 2);
  click(modals()[0], 'Accept');
  assert.deepEqual(sent('remote-control-response'), [{ requestId: 'r1', accepted: true }, { requestId: 'r2', accepted: false }]);
  assert.equal(modals().length, 0);
  ask('r3', admin);
  assert.equal(modals().length, 0);
  assert.deepEqual(sent('remote-control-response').at(-1), { requestId: 'r3', accepted: false });
  await flush();
  assert.equal(document.querySelector('.remote-control-banner-text').textContent, 'Being controlled by demo');
  assert.deepEqual(captures[0], { video: { cursor: 'always' }, audio: false });
});

test('a second acceptance while controlled answers declined', async () => {
  ask('r1');
  ask('r2', admin);
  const [first, second] = modals();
  const secondAccept = [...second.querySelectorAll('button')].find((b) => b.textContent === 'Accept');
  click(first, 'Accept');
  secondAccept.click();  // a click that lands on the card as it goes
  assert.deepEqual(sent('remote-control-response'), [{ requestId: 'r1', accepted: true }, { requestId: 'r2', accepted: false }]);
  await flush();
  assert.equal(document.querySelectorAll('.remote-control-banner').length, 1);
});

test('a refused capture ends it there, with the error notice, and frees the screen for the next question', async () => {
  captures.answer = () => Promise.reject(Object.assign(new Error('denied'), { name: 'NotAllowedError' }));
  ask('r1');
  click(modals()[0], 'Accept');
  await flush();
  assert.ok(notes().includes('Screen capture was not granted — remote control canceled'));
  assert.equal(document.querySelector('.remote-control-banner'), null);
  assert.equal(controlled.session, null);
  ask('r2');
  assert.equal(modals().length, 1);
});

test('every way of saying no sends the refusal and opens nothing: Decline, the countdown, sign-out', async () => {
  const ways = {
    Decline: () => click(modals()[0], 'Decline'),
    'the countdown': () => mock.timers.tick(10000),
    'sign-out': () => endAllControlled({ tell: true }),
  };
  for (const [how, act] of Object.entries(ways)) {
    socket.emitted.length = 0;
    ask(`r-${how}`);
    act();
    await flush();
    assert.deepEqual(sent('remote-control-response'), [{ requestId: `r-${how}`, accepted: false }], how);
    assert.deepEqual([modals().length, captures.length, controlled.session], [0, 0, null], how);
    assert.equal(document.querySelector('.remote-control-banner'), null, how);
    assert.deepEqual(sent('remote-control-end'), [], how);
  }
});

test('signed out while the capture is asked: the screen granted afterwards is let go at once', async () => {
  let grant;
  captures.answer = () => new Promise((r) => { grant = r; });
  ask('r1');
  click(modals()[0], 'Accept');
  await flush();
  endAllControlled({ tell: true });
  const track = fakeTrack('video');
  grant(fakeStream([track]));
  await flush();
  assert.equal(track.stopped, true);
  assert.equal(document.querySelector('.remote-control-banner'), null);
  assert.equal(controlled.session, null);
  assert.deepEqual(sent('remote-control-end'), [], 'no session id was ever known');
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'x' }, from: demo });
  await flush();
  assert.equal(pcs.length, 0);
});

test('with Accessibility access, or when the check itself fails, the banner has only Stop and nothing is explained', async () => {
  for (const answer of [true, 'fails']) {
    if (answer === 'fails') hub.command('accessibility_trusted', () => { throw new Error('no bridge'); });
    resetNotifications();
    await controlledSession();
    const banner = document.querySelector('.remote-control-banner');
    assert.deepEqual([...banner.querySelectorAll('button')].map((b) => b.textContent), ['Stop'], String(answer));
    assert.equal(banner.querySelector('.remote-control-banner-text').textContent, 'Being controlled by demo');
    assert.equal(notes().some((n) => n.includes('Accessibility')), false, String(answer));
    endAllControlled({ tell: false });
  }
});

test('a session ended and a new one accepted: the old capture ending leaves the new one alone', async () => {
  const first = await controlledSession();
  click(document.querySelector('.remote-control-banner'), 'Stop');
  ask('r2', demo);
  click(modals()[0], 'Accept');
  await flush();
  const second = controlled.session;
  assert.ok(second && second !== first);
  first.stream.getTracks()[0].fire('ended');
  assert.equal(controlled.session, second);
  assert.equal(document.querySelectorAll('.remote-control-banner').length, 1);
});

async function controlledSession({ trusted = true } = {}) {
  if (!trusted) hub.command('accessibility_trusted', false);
  ask('r1');
  click(modals()[0], 'Accept');
  await flush();
  return controlled.session;
}

test('without Accessibility access the banner offers the settings and the notice says what to do', async () => {
  const s = await controlledSession({ trusted: false });
  const banner = document.querySelector('.remote-control-banner');
  assert.deepEqual([...banner.querySelectorAll('button')].map((b) => b.textContent), ['Enable Mouse/Keyboard Control…', 'Stop']);
  click(banner, 'Enable Mouse/Keyboard Control…');
  await flush();
  assert.equal(hub.callsOf('open_accessibility_settings').length, 1);
  assert.ok(notes().includes('demo can see your screen, but mouse/keyboard control needs Accessibility access — click "Enable Mouse/Keyboard Control…" in the banner, then have them try again.'));
  assert.ok(s);
});

test('only the accepted controller\'s offer is taken; a second one closes the first connection; input is injected', async () => {
  const s = await controlledSession();
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'x' }, from: admin });
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'x' }, from: { id: 1 }, extra: 1 });
  await flush();
  assert.equal(pcs.length, 1);
  assert.equal(sent('remote-answer').length, 1);
  assert.deepEqual(sent('remote-answer')[0], { sessionId: 's1', answer: { type: 'answer', sdp: 'answer-0' } });
  assert.equal(pcs[0].tracks.length, 1, 'the captured screen is sent');
  const first = pcs[0];
  const sendOld = first.openChannel();
  onOffer({ sessionId: 's2', offer: { type: 'offer', sdp: 'y' }, from: demo });
  assert.equal(first.closed, true, 'the earlier connection closes first');
  await flush();
  sendOld({ t: 'down', x: 0.5, y: 0.5, button: 'left' });
  const sendNew = pcs[1].openChannel();
  sendNew({ t: 'down', x: 0.5, y: 0.5, button: 'left' });
  sendNew('{broken');
  sendNew({ x: 1 });
  sendNew({ t: 'wheel', deltaY: 120 });
  await flush();
  assert.deepEqual(hub.callsOf('inject_input_event').map((c) => c.args.event),
    [{ kind: 'down', x: 800, y: 500, button: 'left' }, { kind: 'wheel', deltaY: 120 }]);
  controlledCandidate({ sessionId: 's1', candidate: { candidate: 'old' } });
  controlledCandidate({ sessionId: 's2', candidate: { candidate: 'new' } });
  assert.deepEqual(pcs[1].candidates, [{ candidate: 'new' }]);
  assert.equal(s.sessionId, 's2');
});

test('offers and candidates that are not the session\'s are dropped; of two quick offers only the last is answered', async () => {
  onOffer({ sessionId: 's0', offer: { type: 'offer', sdp: 'x' }, from: demo });
  controlledCandidate({ sessionId: 's0', candidate: { candidate: 'c' } });
  controlledCandidate(null);
  await controlledSession();
  for (const bad of [{ offer: { type: 'offer', sdp: 'x' }, from: demo }, { sessionId: 's1', from: demo }, { sessionId: 's1', offer: { type: 'offer', sdp: 'x' } }]) onOffer(bad);
  await flush();
  assert.equal(pcs.length, 0);
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'x' }, from: demo });
  onOffer({ sessionId: 's2', offer: { type: 'offer', sdp: 'y' }, from: demo });
  await flush();
  assert.deepEqual(sent('remote-answer').map((a) => a.sessionId), ['s2']);
  assert.deepEqual(pcs.map((pc) => pc.closed), [true, false]);
});

test('the controlled connection: the build\'s STUN servers, its own candidates to the controller, a replaced one ignored', async () => {
  await controlledSession();
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'x' }, from: demo });
  await flush();
  const old = pcs[0];
  assert.deepEqual(old.config, { iceServers: STUN_FALLBACK.map((urls) => ({ urls })) });
  old.onicecandidate({ candidate: { candidate: 'a', toJSON: () => ({ candidate: 'a', sdpMid: '0' }) } });
  old.onicecandidate({ candidate: null });
  assert.deepEqual(sent('remote-ice-candidate'), [{ sessionId: 's1', candidate: { candidate: 'a', sdpMid: '0' } }]);
  const sendOld = old.openChannel();
  onOffer({ sessionId: 's2', offer: { type: 'offer', sdp: 'y' }, from: demo });
  await flush();
  const pc = pcs[1];
  pc.openChannel()({ t: 'down', x: 0.5, y: 0.5, button: 'left' });
  await flush();
  const before = hub.callsOf('inject_input_event').length;
  // What the old connection still does changes nothing: no candidates sent, no input, the button stays held.
  old.onicecandidate({ candidate: { candidate: 'late' } });
  sendOld({ t: 'keydown', key: 'a' });
  old.connectionState = 'failed';
  old.onconnectionstatechange();
  old.remoteChannel.onclose();
  for (const state of ['connected', 'disconnected']) {
    pc.connectionState = state;
    pc.onconnectionstatechange();
  }
  await flush();
  assert.equal(sent('remote-ice-candidate').length, 1);
  assert.equal(hub.callsOf('inject_input_event').length, before, 'nothing let go or injected');
});

test('an offer that comes while the capture is asked waits for it, with its candidates', async () => {
  let grant;
  captures.answer = () => new Promise((r) => { grant = r; });
  ask('r1');
  click(modals()[0], 'Accept');
  await flush();
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'x' }, from: demo });
  controlledCandidate({ sessionId: 's1', candidate: { candidate: 'early' } });
  controlledCandidate({ sessionId: 's0', candidate: { candidate: 'another session' } });
  assert.equal(pcs.length, 0);
  grant(fakeStream([fakeTrack('video')]));
  await flush();
  assert.equal(pcs.length, 1);
  assert.deepEqual(pcs[0].candidates, [{ candidate: 'early' }]);
  assert.equal(sent('remote-answer').length, 1);
});

test('a broken offer that a newer one already replaced leaves the session to the newer one', async () => {
  await controlledSession();
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'broken' }, from: demo });
  onOffer({ sessionId: 's2', offer: { type: 'offer', sdp: 'y' }, from: demo });
  await flush();
  assert.ok(controlled.session);
  assert.deepEqual(sent('remote-control-end'), []);
  assert.deepEqual(sent('remote-answer').map((a) => a.sessionId), ['s2']);
  assert.ok(document.querySelector('.remote-control-banner'));
});

test('signed out while the Accessibility check is answered: no banner and no notice come after', async () => {
  let trust;
  hub.command('accessibility_trusted', () => new Promise((r) => { trust = r; }));
  ask('r1');
  click(modals()[0], 'Accept');
  await flush();
  assert.equal(typeof trust, 'function', 'the check is asked');
  endAllControlled({ tell: true });
  trust(false);
  await flush();
  assert.equal(document.querySelector('.remote-control-banner'), null);
  assert.equal(notes().some((n) => n.includes('Accessibility')), false);
});

test('a broken offer ends the session and tells the controller', async () => {
  await controlledSession();
  onOffer({ sessionId: 's1', offer: { type: 'offer', sdp: 'broken' }, from: demo });
  await flush();
  assert.equal(controlled.session, null);
  assert.deepEqual(sent('remote-control-end'), [{ sessionId: 's1' }]);
  assert.equal(document.querySelector('.remote-control-banner'), null);
});

test('the controlled side ends by Stop, by the capture ending and by the other side; nothing is injected after', async () => {
  for (const how of ['stop', 'track', 'remote']) {
    const s = await controlledSession();
    onOffer({ sessionId: `s-${how}`, offer: { type: 'offer', sdp: 'x' }, from: demo });
    await flush();
    const send = pcs.at(-1).openChannel();
    const track = s.stream.getTracks()[0];
    if (how === 'stop') click(document.querySelector('.remote-control-banner'), 'Stop');
    if (how === 'track') track.fire('ended');
    if (how === 'remote') {
      onEndFromServer({ sessionId: 'other' });
      assert.ok(controlled.session, 'another session id changes nothing');
      onEndFromServer({ sessionId: `s-${how}` });
      assert.ok(notes().includes('Remote control session ended'));
    }
    assert.equal(controlled.session, null, how);
    assert.equal(track.stopped, true, how);
    assert.equal(pcs.at(-1).closed, true, how);
    assert.equal(document.querySelector('.remote-control-banner'), null, how);
    assert.deepEqual(sent('remote-control-end').length, how === 'remote' ? 2 : how === 'track' ? 2 : 1, how);
    send({ t: 'keydown', key: 'a' });
    await flush();
    assert.equal(hub.callsOf('inject_input_event').length, 0, how);
  }
});

test('a button or key the controller holds is let go by Stop, a dropped channel or connection, a new offer and sign-out', async () => {
  const ways = {
    stop: () => click(document.querySelector('.remote-control-banner'), 'Stop'),
    'channel closed': (pc) => pc.remoteChannel.onclose(),
    'connection failed': (pc) => { pc.connectionState = 'failed'; pc.onconnectionstatechange(); },
    'connection closed': (pc) => { pc.connectionState = 'closed'; pc.onconnectionstatechange(); },
    'a new offer': () => onOffer({ sessionId: 's-new', offer: { type: 'offer', sdp: 'z' }, from: demo }),
    'sign-out': () => endAllControlled({ tell: true }),
  };
  for (const [how, act] of Object.entries(ways)) {
    if (!controlled.session) await controlledSession();
    onOffer({ sessionId: `s-${how}`, offer: { type: 'offer', sdp: 'x' }, from: demo });
    await flush();
    const pc = pcs.at(-1);
    const send = pc.openChannel();
    send({ t: 'down', x: 0.5, y: 0.5, button: 'left' });
    send({ t: 'keydown', key: 'Control' });
    send({ t: 'move', x: 0.6, y: 0.6 });
    await flush();
    const before = hub.callsOf('inject_input_event').length;
    act(pc);
    await flush();
    assert.deepEqual(hub.callsOf('inject_input_event').slice(before).map((c) => c.args.event),
      [{ kind: 'up', button: 'left' }, { kind: 'keyup', key: 'Control' }], how);
  }
});

// The server's end event through the main window's own handler.
let onEndFromServer;
{
  const { onServerEvent, runFeatures } = await import('../../web/native/net/events/features.js');
  const { startRemoteControl } = await import('../../web/native/remote/remote-control.js');
  void onServerEvent;
  startRemoteControl();
  onEndFromServer = (p) => runFeatures('remote-control-end', p, socket);
}

// ---- the controlling side ----

async function request(name = 'river') {
  const p = requestRemoteControl(2, 'lobby', name);
  answerAck('remote-control-request', { ok: true });
  await p;
}

test('the request is refused while offline, while a session is open and while one is pending', async () => {
  socket.connected = false;
  await requestRemoteControl(2, 'lobby', 'river');
  socket.connected = true;
  await request();
  await requestRemoteControl(2, 'lobby', 'river');
  assert.deepEqual(notes().slice(0, 3).reverse(),
    ['Not connected', 'Remote control request sent to river…', 'A remote control request is already pending']);
  onResponse({ accepted: true, timedOut: false, sessionId: 's1', from: river });
  await flush();
  await requestRemoteControl(2, 'lobby', 'river');
  assert.equal(notes()[0], 'A remote control session is already open');
  assert.equal(sent('remote-control-request').length, 1);
  assert.deepEqual(sent('remote-control-request'), [{ code: 'lobby', targetUserId: 2 }]);
});

test('what ends a request: sign-out while it is sent or waits, an acceptance that cannot be used', async () => {
  const list = document.createElement('div');
  list.id = 'room-float-messages-lobby';
  document.body.append(list);
  const card = () => list.querySelector('.remote-control-inline-card');
  // Signed out before the server took it: its late ack shows nothing.
  const p = requestRemoteControl(2, 'lobby', 'river');
  endControlling({ tell: true });
  answerAck('remote-control-request', { ok: true });
  await p;
  assert.deepEqual([card(), notes().some((n) => n.includes('request sent')), controller.pending], [null, false, null]);
  // Signed out while it waits: the card goes and a late acceptance starts nothing.
  await request();
  assert.ok(card());
  assert.equal(notes().some((n) => n.includes('request sent')), false, 'the card says it; no notice');
  endControlling({ tell: true });
  assert.equal(card(), null);
  onResponse({ accepted: true, sessionId: 's1', from: river });
  await flush();
  assert.deepEqual([controller.session, pcs.length, sent('remote-control-end').length], [null, 0, 0]);
  // An acceptance without a session id or without who sent it: the request is over, nothing starts.
  for (const answer of [{ accepted: true, from: river }, { accepted: true, sessionId: '', from: river }, { accepted: true, sessionId: 7, from: river },
    { accepted: true, sessionId: 's1' }]) {
    await request();
    onResponse(answer);
    await flush();
    assert.deepEqual([controller.pending, controller.session, card(), pcs.length], [null, null, null, 0], JSON.stringify(answer));
  }
  // Who answered without an id is taken as the one asked, by the name they answered with.
  await request();
  onResponse({ accepted: false, from: { username: 'River Two' } });
  assert.equal(notes()[0], 'River Two declined the remote control request');
  list.remove();
});

test('a refused request shows the server\'s error or the fallback and can be asked again', async () => {
  for (const [ack, text] of [[{ ok: false, error: 'User is not in this room' }, 'User is not in this room'],
    [{ ok: false }, 'Could not send remote control request'], [{ success: false, error: 'No response from server' }, 'No response from server']]) {
    const p = requestRemoteControl(2, 'lobby', 'river');
    socket.emitted.filter((e) => e.ack).at(-1).ack(ack);
    await p;
    assert.equal(notes()[0], text);
    assert.equal(controller.pending, null);
  }
});

test('the answer: only while pending and only from the target; the card reads the outcome for 4 s', async () => {
  const list = document.createElement('div');
  list.id = 'room-float-messages-lobby';
  document.body.append(list);
  const card = () => list.querySelector('.remote-control-inline-card');
  const cases = [
    [{ accepted: false, timedOut: true, from: river }, 'river did not respond', 'river did not respond'],
    [{ accepted: false, timedOut: false, from: river }, 'river declined', 'river declined the remote control request'],
    [{ accepted: false, timedOut: true }, 'river did not respond', 'river did not respond'],
  ];
  for (const [answer, cardText, noteText] of cases) {
    await request();
    assert.equal(card().textContent, 'Requesting remote control from river…Waiting for them to respond.');
    onResponse({ ...answer, accepted: true, sessionId: 'forged', from: admin });
    assert.ok(controller.pending, 'an answer from someone else is ignored');
    onResponse(answer);
    assert.equal(controller.pending, null);
    assert.equal(card().textContent, cardText);
    assert.equal(notes()[0], noteText);
    mock.timers.tick(4000);
    assert.equal(card(), null);
  }
  onResponse({ accepted: true, sessionId: 'late', from: river });
  assert.equal(controller.session, null, 'nothing pending: nothing starts');
  list.remove();
});

test('accepted: the modal, the offer with a video to receive, input only on an open channel, and Stop', async () => {
  await request();
  onResponse({ accepted: true, timedOut: false, sessionId: 's1', from: river });
  await flush();
  const modal = document.querySelector('.remote-control-modal');
  assert.equal(modal.querySelector('.remote-control-modal-title').textContent, 'Controlling river’s screen');
  assert.equal(modal.querySelector('.remote-control-status').textContent, 'Connecting…');
  const pc = pcs[0];
  assert.deepEqual(pc.transceivers, [{ kind: 'video', direction: 'recvonly' }]);
  assert.deepEqual(pc.channels.map((c) => [c.label, c.options]), [['remote-input', { ordered: true }]]);
  assert.deepEqual(sent('remote-offer'), [{ sessionId: 's1', offer: { type: 'offer', sdp: 'offer-0' } }]);
  assert.equal(notes()[0], 'Remote control started with river');

  controllerCandidate({ sessionId: 's1', candidate: { candidate: 'before' } });
  controllerCandidate({ sessionId: 'other', candidate: { candidate: 'not ours' } });
  controllerCandidate({ sessionId: 's1' });
  onAnswer({ sessionId: 's1' });
  onAnswer({ sessionId: 'other', answer: { type: 'answer', sdp: 'z' } });
  await flush();
  assert.equal(pc.remoteDescription, null, 'an answer without its description or of another session is not taken');
  onAnswer({ sessionId: 's1', answer: { type: 'answer', sdp: 'a' } });
  await flush();
  assert.deepEqual(pc.remoteDescription, { type: 'answer', sdp: 'a' });
  assert.deepEqual(pc.candidates, [{ candidate: 'before' }]);

  const video = modal.querySelector('video');
  const statusLine = modal.querySelector('.remote-control-status');
  const picture = fakeStream([fakeTrack('video')]);
  pc.ontrack({ track: picture.getTracks()[0], streams: [picture] });
  assert.deepEqual([video.srcObject, statusLine.hidden], [picture, true], 'the picture shows and the status line goes');
  video.getBoundingClientRect = () => ({ left: 0, top: 0, width: 400, height: 200 });
  const fire = (type, init) => video.dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
  fire('mousedown', { clientX: 100, clientY: 50, button: 0 });
  assert.deepEqual(pc.channels[0].sent, [], 'nothing before the channel opens');
  video.blur();
  fire('click', { clientX: 100, clientY: 50 });
  assert.equal(document.activeElement, video, 'a click gives the keys to the picture');
  pc.channels[0].readyState = 'open';
  fire('mousemove', { clientX: 200, clientY: 100 });
  fire('mousedown', { clientX: 100, clientY: 50, button: 2 });
  fire('mouseup', { clientX: 100, clientY: 50, button: 4 });
  fire('mousedown', { clientX: 100, clientY: 50, button: 1 });
  const key = new window.KeyboardEvent('keydown', { key: 'a', bubbles: true, cancelable: true });
  video.dispatchEvent(key);
  const wheel = new window.WheelEvent('wheel', { deltaY: 120, bubbles: true, cancelable: true });
  video.dispatchEvent(wheel);
  const menu = new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  video.dispatchEvent(menu);
  assert.deepEqual(pc.channels[0].sent, [
    { t: 'move', x: 0.5, y: 0.5 },
    { t: 'down', x: 0.25, y: 0.25, button: 'right' },
    { t: 'up', x: 0.25, y: 0.25, button: 'left' },
    { t: 'down', x: 0.25, y: 0.25, button: 'middle' },
    { t: 'keydown', key: 'a' },
    { t: 'wheel', deltaY: 120 },
  ]);
  assert.equal(key.defaultPrevented && wheel.defaultPrevented && menu.defaultPrevented, true);

  pc.connectionState = 'connected';
  pc.onconnectionstatechange();
  assert.equal(modal.querySelector('.remote-control-status').textContent, 'Connecting…');
  pc.connectionState = 'failed';
  pc.onconnectionstatechange();
  assert.equal(modal.querySelector('.remote-control-status').textContent, 'Connection lost');
  assert.equal(statusLine.hidden, false, 'over the picture');
  click(modal, 'Stop');
  assert.deepEqual(sent('remote-control-end'), [{ sessionId: 's1' }]);
  assert.equal(pc.closed, true);
  assert.equal(pc.channels[0].readyState, 'closed', 'the other side sees the input channel close');
  assert.equal(document.querySelector('.remote-control-modal'), null);
});

test('the other side ending closes the controlling session with its notice', async () => {
  await request();
  onResponse({ accepted: true, sessionId: 's1', from: river });
  await flush();
  pcs[0].close();
  pcs[0].onconnectionstatechange();
  assert.equal(document.querySelector('.remote-control-status').textContent, 'Connection lost');
  onEndFromServer({ sessionId: 's1' });
  assert.equal(notes()[0], 'river ended the remote control session');
  assert.equal(document.querySelector('.remote-control-modal'), null);
  assert.equal(controller.session, null);
  assert.equal(sent('remote-control-end').length, 0);
});

test('sign-out ends both roles and tells the other sides', async () => {
  await controlledSession();
  onOffer({ sessionId: 's-in', offer: { type: 'offer', sdp: 'x' }, from: demo });
  await flush();
  await request();
  onResponse({ accepted: true, sessionId: 's-out', from: river });
  await flush();
  ask('r2', admin);
  const { seams } = await import('../../web/native/core/seams.js');
  seams.endRemoteControl();
  assert.equal(controller.session, null);
  assert.equal(controlled.session, null);
  assert.deepEqual(sent('remote-control-end'), [{ sessionId: 's-out' }, { sessionId: 's-in' }]);
  assert.equal(document.querySelector('.remote-control-modal, .remote-control-banner'), null);
});

test('the controlling connection: its own candidates go to the other side until Stop; an answer that fails reads "Could not connect"', async () => {
  await request();
  onResponse({ accepted: true, sessionId: 's1', from: river });
  await flush();
  const pc = pcs[0];
  pc.onicecandidate({ candidate: { candidate: 'a', toJSON: () => ({ candidate: 'a', sdpMid: '0' }) } });
  pc.onicecandidate({ candidate: { candidate: 'plain' } });
  pc.onicecandidate({ candidate: null });
  assert.deepEqual(sent('remote-ice-candidate'), [{ sessionId: 's1', candidate: { candidate: 'a', sdpMid: '0' } },
    { sessionId: 's1', candidate: { candidate: 'plain' } }]);
  onAnswer({ sessionId: 's1', answer: { type: 'answer', sdp: 'broken' } });
  await flush();
  assert.equal(document.querySelector('.remote-control-status').textContent, 'Could not connect');
  click(document.querySelector('.remote-control-modal'), 'Stop');
  pc.onicecandidate({ candidate: { candidate: 'late' } });
  assert.equal(sent('remote-ice-candidate').length, 2, 'nothing after Stop');
});

test('a pop-out\'s request reaches the main window, which alone asks the server', async () => {
  const { startRemoteControl, ASK_EVENT } = await import('../../web/native/remote/remote-control.js');
  startRemoteControl();
  hub.emit(ASK_EVENT, { code: 'lobby', name: 'river' });
  hub.emit(ASK_EVENT, null);
  await flush();
  assert.deepEqual(sent('remote-control-request'), [], 'a request without its user is dropped');
  hub.emit(ASK_EVENT, { userId: 2, code: 'lobby', name: 7 });
  await flush();
  assert.deepEqual(sent('remote-control-request'), [{ code: 'lobby', targetUserId: 2 }]);
  answerAck('remote-control-request', { ok: true });
  await flush();
  assert.equal(notes()[0], 'Remote control request sent to User…', 'a name that is no text reads "User"');
});
