// The game relay on the room window's side: which emits it passes, hellos and byes, the active flag at
// hello, forwarded events, search answers, and windows not in charge of the room.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import {
  allowedEmit, forgetGamePopout, handleGameAction, onGameEvent, onGameHello, popoutRelay, relaySearchResults,
} from '../../web/native/games/relay.js';
import { searchOwner } from '../../web/native/music/music-state.js';
import { newRoomState, rooms } from '../../web/native/rooms/room-registry.js';
import { clientState } from '../../web/native/state/client-state.js';
import { timersFired } from './support/wait.mjs';

installDom({ html: '<!doctype html><body><button id="room-float-tb-ntt-music"></button></body>' });
let hub;
let sent;
beforeEach(() => {
  ({ hub } = (() => { const d = frameworkDouble(); useFramework(d.fw); return d; })());
  sent = [];
  clientState.socket = { connected: true, emit: (event, payload) => sent.push({ event, payload }) };
  rooms.windows.set('music', document.body);
  rooms.states.set('music', { ...newRoomState('music'), visible: true });
  forgetGamePopout('ntt', 'music');
  forgetGamePopout('trivia', 'music');
});
const relayed = () => hub.events.filter((e) => e.name === 'game-panel-event').map((e) => e.payload);

test('emits pass only with the kind as prefix, or music-search for NTT', () => {
  const cases = [
    ['ntt', 'ntt-start', true], ['ntt', 'music-search', true], ['trivia', 'trivia-start', true],
    ['ntt', 'trivia-start', false], ['trivia', 'ntt-start', false], ['trivia', 'music-search', false],
    ['ntt', 'ntt-', false], ['ntt', 'music-share', false], ['ntt', 42, false], ['other', 'other-x', false],
  ];
  for (const [kind, event, ok] of cases) assert.equal(allowedEmit(kind, event), ok, `${kind} ${event}`);
});

test('emit goes to the socket with this room code; foreign names and hidden rooms send nothing', () => {
  handleGameAction({ code: 'music', kind: 'ntt', action: 'emit', event: 'trivia-start', data: {} });
  handleGameAction({ code: 'music', kind: 'trivia', action: 'emit', event: 'trivia-start', data: { code: 'lobby', questionCount: 3 } });
  handleGameAction({ code: 'music', kind: 'trivia', action: 'emit', event: 'trivia-get-state' });
  rooms.states.get('music').visible = false;
  handleGameAction({ code: 'music', kind: 'trivia', action: 'emit', event: 'trivia-end', data: {} });
  assert.deepEqual(sent, [
    { event: 'trivia-start', payload: { code: 'music', questionCount: 3 } },
    { event: 'trivia-get-state', payload: { code: 'music' } },
  ]);
});

test('hello lights the button and gets the active flag at once; events are forwarded until bye', async () => {
  let active = true;
  onGameHello('ntt', (code) => (active ? { event: 'ntt-active', data: { channelCode: code, active: true, gameMasterId: 1 } } : null));
  const seen = [];
  onGameEvent('ntt-round-win', (p, how) => seen.push([p.channelCode, how.relayed]));
  handleGameAction({ code: 'music', kind: 'ntt', action: 'hello' });
  await timersFired();
  assert.ok(document.getElementById('room-float-tb-ntt-music').classList.contains('active'));
  assert.deepEqual(relayed(), [{ code: 'music', kind: 'ntt', event: 'ntt-active', data: { channelCode: 'music', active: true, gameMasterId: 1 } }]);
  runFeatures('ntt-round-win', { channelCode: 'music', scores: {} });
  runFeatures('ntt-round-win', { channelCode: 'lobby', scores: {} });
  await timersFired();
  assert.equal(relayed().length, 2);
  assert.deepEqual(seen, [['music', false], ['lobby', false]]);
  handleGameAction({ code: 'music', kind: 'ntt', action: 'bye' });
  runFeatures('ntt-round-win', { channelCode: 'music', scores: {} });
  await timersFired();
  assert.equal(relayed().length, 2);
  assert.ok(!document.getElementById('room-float-tb-ntt-music').classList.contains('active'));
  active = false;
});

test('a relayed music-search claims the answer for the pop-out; bye gives the room its searches back', async () => {
  handleGameAction({ code: 'music', kind: 'ntt', action: 'hello' });
  handleGameAction({ code: 'music', kind: 'ntt', action: 'emit', event: 'music-search', data: { query: 'harbour', offset: 0 } });
  assert.equal(searchOwner('music'), 'ntt-relay');
  assert.equal(relaySearchResults({ code: 'music', results: [], query: 'harbour', offset: 0 }), true);
  await timersFired();
  assert.equal(relayed().at(-1).event, 'music-search-results');
  handleGameAction({ code: 'music', kind: 'ntt', action: 'bye' });
  assert.equal(searchOwner('music'), 'picker');
  assert.equal(relaySearchResults({ code: 'music', results: [] }), false);
});

test("a game pop-out's emits wait for its hello: the room forwards the answer to its first state request", async () => {
  window.history.replaceState(null, '', '/index.html?popout=trivia&code=music');
  try {
    const relay = popoutRelay();
    const actions = () => hub.events.filter((e) => e.name === 'game-panel-action').map((e) => [e.payload.action, e.payload.event]);
    // The trivia panel asks for the game's state as soon as it is built, before the relay listens.
    relay.emit('trivia-get-state', { code: 'music' });
    await timersFired();
    assert.deepEqual(actions(), [], 'nothing goes out before the pop-out listens');
    await relay.start(() => {});
    await timersFired();
    assert.deepEqual(actions(), [['hello', undefined], ['emit', 'trivia-get-state']]);
    relay.bye();
  } finally {
    window.history.replaceState(null, '', '/index.html');
  }
});
