// The room voice engine over a fake socket, fake media and fake timers: fan-out at join, incoming
// offers (replace, roll back, ignore, answer), ICE restarts, the ICE list, RTP freshness and resume.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakePeerConnection, sdp } from './support/fake-rtc.mjs';
import { enableTimers, iceRoute, resetIce, user, voiceWorld } from './support/voice.mjs';
import { fetchIceServers, iceCache, iceServersForJoin, JOIN_WAIT_MS } from '../../web/native/voice/ice-servers.js';
import { analyserReading, isFresh, rtpLevel, talkStep } from '../../web/native/voice/levels.js';
import { routeLabel } from '../../web/native/voice/peers.js';
import { flush, tick } from './support/wait.mjs';

beforeEach(() => {
  enableTimers();
  resetIce();
  iceRoute();
});
afterEach(() => mock.timers.reset());

async function joined(options) {
  const w = voiceWorld(options);
  assert.equal(await w.v.join(w.code), true);
  return w;
}

const offersTo = (w) => w.sent('voice-offer').map((e) => e.payload.targetUserId);

test('joining a crowded room offers to the mic owner first, announces it, then batches of 6; leaving stops the rest', async () => {
  const w = await joined();
  assert.deepEqual(w.sent('voice-join').map((e) => e.payload), [{ code: 'lobby' }]);
  const users = [user(1), ...Array.from({ length: 20 }, (_, i) => user(i + 2))];
  w.server('voice-existing-users', { voiceBitrate: 64, micOwnerId: 9, users });
  await flush();
  const order = () => w.shared.emitted.filter((e) => ['voice-offer', 'voice-peer-ready'].includes(e.event))
    .map((e) => (e.event === 'voice-offer' ? e.payload.targetUserId : 'ready'));
  assert.deepEqual(order().slice(0, 2), [9, 'ready']);
  assert.deepEqual(w.sent('voice-peer-ready')[0].payload, { code: 'lobby', targetUserId: 9 });
  const counts = [offersTo(w).length - 1];
  for (let i = 0; i < 3; i++) {
    await tick(100);
    counts.push(offersTo(w).length - 1 - counts.reduce((a, b) => a + b, 0));
  }
  assert.deepEqual(counts, [6, 6, 6, 1]);
  assert.equal(new Set(offersTo(w)).size, 20, 'one offer per member, none to self');
  assert.equal(w.v.audioBitrate, 64);

  // A second room fills the same way but is left after the first batch.
  const w2 = await joined();
  w2.server('voice-existing-users', { micOwnerId: 2, users: Array.from({ length: 20 }, (_, i) => user(i + 2)) });
  await flush();
  assert.equal(offersTo(w2).length, 7);
  w2.v.leave();
  await tick(500);
  assert.equal(offersTo(w2).length, 7, 'no batch after leaving');
  assert.deepEqual(w2.sent('voice-leave').map((e) => e.payload), [{ code: 'lobby', keepHand: false, keepCamera: false }]);
});

test('without a mic owner among them, every member is offered at once; bad lists are ignored', async () => {
  const w = await joined();
  for (const users of [null, 'x', [null, { id: 'seven' }, { id: -1 }, 5]]) {
    w.server('voice-existing-users', { micOwnerId: { id: 1 }, users });
    await flush();
  }
  assert.equal(offersTo(w).length, 0);
  assert.equal(w.v.getMicOwnerId(), null);
  w.server('voice-existing-users', { micOwnerId: null, users: [user(3), user('4'), user(1)] });
  await flush();
  assert.deepEqual(offersTo(w).sort(), [3, 4]);
});

// Brings the engine to a state with user 2, then delivers one offer and reads what happened.
async function offerCase({ selfId, remembered, state }) {
  const w = await joined({ selfId });
  let pc = null;
  if (remembered === 'none') {
    w.server('voice-user-joined', { user: user(2) });
  } else if (remembered === 'offer') {
    w.server('voice-user-joined', { user: user(2) });
    w.server('voice-offer', { from: { id: 2, username: 'user2' }, offer: { type: 'offer', sdp: sdp('777') } });
    await flush();
    pc = FakePeerConnection.all.at(-1);
  } else {
    w.server('voice-existing-users', { users: [user(2)] });
    await flush();
    pc = FakePeerConnection.all.at(-1);
    w.server('voice-answer', { from: { id: 2 }, answer: { type: 'answer', sdp: sdp('777') } });
    await flush();
  }
  if (state === 'have-local-offer') {
    pc.setState('failed');
    await flush();
    assert.equal(pc.signalingState, 'have-local-offer');
  }
  const answersBefore = w.sent('voice-answer').length;
  const pcsBefore = FakePeerConnection.all.length;
  return { w, pc, answersBefore, pcsBefore };
}

test('an incoming offer replaces, rolls back, is ignored or is answered, by session, state and politeness', async () => {
  const cases = [
    // remembered from, offer session, signalling state, self id (1 gives way to 2, 3 does not) -> outcome
    { remembered: 'none', session: '777', state: 'stable', selfId: 1, expect: 'created' },
    { remembered: 'offer', session: '777', state: 'stable', selfId: 1, expect: 'answered' },
    { remembered: 'offer', session: '888', state: 'stable', selfId: 3, expect: 'replaced' },
    { remembered: 'answer', session: '777', state: 'stable', selfId: 3, expect: 'answered' },
    { remembered: 'answer', session: '888', state: 'stable', selfId: 1, expect: 'replaced' },
    { remembered: 'offer', session: '777', state: 'have-local-offer', selfId: 1, expect: 'rolled back' },
    { remembered: 'offer', session: '777', state: 'have-local-offer', selfId: 3, expect: 'ignored' },
    { remembered: 'answer', session: '888', state: 'have-local-offer', selfId: 3, expect: 'ignored' },
  ];
  for (const c of cases) {
    const { w, pc, answersBefore, pcsBefore } = await offerCase(c);
    w.server('voice-offer', { from: { id: 2 }, offer: { type: 'offer', sdp: sdp(c.session, 9) } });
    await flush();
    const label = JSON.stringify(c);
    const answered = w.sent('voice-answer').length - answersBefore;
    const current = w.v.peers.get(2).connection;
    const made = FakePeerConnection.all.length - pcsBefore;
    const outcome = c.expect;
    if (outcome === 'ignored') {
      assert.equal(answered, 0, label);
      assert.equal(current, pc, label);
      assert.equal(pc.signalingState, 'have-local-offer', label);
    } else {
      assert.equal(answered, 1, label);
      assert.deepEqual(w.sent('voice-answer').at(-1).payload.targetUserId, 2, label);
      if (outcome === 'created' || outcome === 'replaced') assert.equal(made, 1, label);
      else assert.equal(current, pc, label);
      if (outcome === 'replaced') assert.equal(pc.closed, true, label);
      if (outcome === 'rolled back') assert.ok(pc.log.some(([op, t]) => op === 'setLocal' && t === 'rollback'), label);
      assert.equal(w.v.peers.get(2).remoteSessionId, c.session, label);
    }
    w.v.leave();
  }
});

test('offers, answers and candidates from the wrong senders are dropped; broken ones wait for the next offer', async () => {
  const w = await joined({ selfId: 1 });
  const warn = mock.method(console, 'warn', () => {});
  w.server('voice-user-joined', { user: user(2) });
  const bad = [
    { from: { id: 1 }, offer: { type: 'offer', sdp: sdp('1') } },        // self
    { from: { id: 9 }, offer: { type: 'offer', sdp: sdp('1') } },        // not in voice
    { from: null, offer: { type: 'offer', sdp: sdp('1') } },
    { from: { id: 2 }, offer: 'v=0' },
    { from: { id: 2 }, offer: { type: 'answer', sdp: sdp('1') } },
  ];
  for (const p of bad) w.server('voice-offer', p);
  w.server('voice-answer', { from: { id: 2 }, answer: { type: 'answer', sdp: sdp('1') } });
  w.server('voice-ice-candidate', { from: { id: 2 }, candidate: { candidate: 'x' } });
  await flush();
  assert.equal(FakePeerConnection.all.length, 0);
  assert.equal(w.sent('voice-answer').length, 0);

  // A garbled SDP: logged, no answer, and the next good offer is answered; a candidate that comes
  // while the offer is still being applied is added after it.
  w.server('voice-offer', { from: { id: 2 }, offer: { type: 'offer', sdp: 'garbage' } });
  await flush();
  assert.equal(w.sent('voice-answer').length, 0);
  w.server('voice-offer', { from: { id: 2 }, offer: { type: 'offer', sdp: sdp('5') } });
  w.server('voice-ice-candidate', { from: { id: 2 }, candidate: { candidate: 'early' } });
  await flush();
  assert.equal(w.sent('voice-answer').length, 1);
  const pc = w.v.peers.get(2).connection;
  assert.ok(pc.candidates.some((c) => c.candidate === 'early'), 'a candidate that came early is added after the offer');
  w.server('voice-ice-candidate', { from: { id: 2 }, candidate: { bad: true } });
  await flush();
  assert.ok(warn.mock.calls.length >= bad.length + 2);
  warn.mock.restore();
});

async function connectedPeer(iceServers) {
  resetIce();
  iceRoute([{ status: 200, body: { iceServers } }]);
  const w = await joined();
  w.server('voice-existing-users', { users: [user(2)] });
  await flush();
  const pc = FakePeerConnection.all.at(-1);
  w.server('voice-answer', { from: { id: 2 }, answer: { type: 'answer', sdp: sdp('42') } });
  await flush();
  pc.setState('connected');
  await flush();
  return { w, pc };
}

test('ICE restarts: relay-only from the second failure when a TURN server is listed, one outage counted once', async () => {
  const TURN = { urls: 'turn:relay.test:3478', username: 'u', credential: 'secret' };
  const cases = [
    { servers: [{ urls: 'stun:a.test' }, TURN], failures: 1, relay: false },
    { servers: [{ urls: 'stun:a.test' }, TURN], failures: 2, relay: true },
    { servers: [{ urls: ['turns:relay.test:443'] }], failures: 2, relay: true },
    { servers: [{ urls: 'stun:a.test' }, { urls: 'stun:b.test' }], failures: 3, relay: false },
    // one TURN address among several urls of an entry is enough
    { servers: [{ urls: ['stun:a.test', 'turn:relay.test'] }], failures: 2, relay: true },
    // a STUN server on a host called "turn" is no relay
    { servers: [{ urls: 'stun:turn:3478' }], failures: 2, relay: false },
  ];
  for (const c of cases) {
    const { w, pc } = await connectedPeer(c.servers);
    for (let i = 0; i < c.failures; i++) {
      pc.setState('failed');
      await flush();
      w.server('voice-answer', { from: { id: 2 }, answer: { type: 'answer', sdp: sdp('42', i + 2) } });
      await flush();
    }
    assert.equal(pc.config.iceTransportPolicy === 'relay', c.relay, JSON.stringify(c));
    assert.ok(pc.log.filter(([op, o]) => op === 'createOffer' && o?.iceRestart).length === c.failures);
    w.v.leave();
  }

  // Disconnected for 8 s restarts; a failure within those 8 s restarts once and the timer is gone.
  const { w, pc } = await connectedPeer([{ urls: 'stun:a.test' }, TURN]);
  const restarts = () => pc.log.filter(([op, o]) => op === 'createOffer' && o?.iceRestart).length;
  pc.setState('disconnected');
  await tick(3000);
  pc.setState('failed');
  await flush();
  assert.equal(restarts(), 1);
  await tick(8000);
  assert.equal(restarts(), 1, 'the outage counted once');
  assert.equal(w.v.peers.get(2).iceFailures, 1);
  w.server('voice-answer', { from: { id: 2 }, answer: { type: 'answer', sdp: sdp('42', 7) } });
  await flush();
  pc.setState('connected');
  pc.setState('disconnected');
  await tick(7999);
  assert.equal(restarts(), 1);
  await tick(1);
  assert.equal(restarts(), 2);
  assert.notEqual(pc.config.iceTransportPolicy, 'relay', 'a reconnection in between reset the count');

  // A restart that cannot make its offer removes the peer.
  pc.createOffer = async () => { throw new Error('closed'); };
  pc.setState('failed');
  await flush();
  assert.equal(w.v.peers.has(2), false);
});

test('the route is named by candidate types, never by server addresses or credentials', async () => {
  const servers = [{ urls: 'stun:a.test' }, { urls: 'stun:b.test' }, { urls: 'turn:one.test', username: 'n', credential: 'c1' },
    { urls: 'turn:two.test', username: 'n', credential: 'c2' }];
  const table = [
    [{ candidateType: 'host' }, 'direct'],
    [{ candidateType: 'srflx' }, 'stun'],
    [{ candidateType: 'relay', url: 'turn:one.test' }, 'turn (primary)'],
    [{ candidateType: 'relay', url: 'turn:two.test' }, 'turn (backup)'],
    [{ candidateType: 'relay', url: 'turn:elsewhere.test' }, 'turn'],
  ];
  for (const [local, label] of table) assert.equal(routeLabel(local, servers), label);

  const info = mock.method(console, 'info', () => {});
  iceRoute([{ status: 200, body: { iceServers: servers } }]);
  const w = await joined();
  w.server('voice-existing-users', { users: [user(2)] });
  await flush();
  const pc = FakePeerConnection.all.at(-1);
  pc.stats = [
    { id: 't', type: 'transport', selectedCandidatePairId: 'p' },
    { id: 'p', type: 'candidate-pair', localCandidateId: 'l', remoteCandidateId: 'r', currentRoundTripTime: 0.012 },
    { id: 'l', type: 'local-candidate', candidateType: 'relay', protocol: 'udp', url: 'turn:one.test' },
    { id: 'r', type: 'remote-candidate', candidateType: 'host' },
  ];
  pc.setState('connected');
  pc.setState('connected');
  await flush();
  const lines = info.mock.calls.map((c) => c.arguments.join(' ')).filter((l) => l.includes('route to'));
  info.mock.restore();
  assert.deepEqual(lines, ['[RoomVoice] route to 2: turn (primary) (local relay/udp, remote host, rtt 12 ms)']);
  assert.ok(!lines.join('').includes('c1') && !lines.join('').includes('one.test'));
  w.v.leave();
});

test('the ICE list: no fetch without a session, a 10-minute cache, three tries, one shared fetch, a capped wait at join', async () => {
  installDom();
  let calls = iceRoute();
  assert.equal(await fetchIceServers(), null);
  assert.equal(calls.length, 0);
  sessionStorage.setItem('zomel_token', 'tok');

  // Two failures, then a list: the waits are 500 ms and 1000 ms; both callers share the fetch.
  calls = iceRoute(['throw', { status: 502, body: {} }, { status: 200, body: { iceServers: [{ urls: 'turn:x.test', username: 'a', credential: 'b' }, { urls: 'http://no' }, 7] } }]);
  const a = fetchIceServers();
  const b = fetchIceServers();
  await flush();
  assert.equal(calls.length, 1);
  await tick(499);
  assert.equal(calls.length, 1);
  await tick(1);
  assert.equal(calls.length, 2);
  await tick(999);
  assert.equal(calls.length, 2, 'the second wait is twice the first');
  await tick(1);
  assert.equal(calls.length, 3);
  assert.deepEqual(await a, [{ urls: 'turn:x.test', username: 'a', credential: 'b' }]);
  assert.equal(await b, await a);
  assert.equal(calls[0].init.headers.Authorization, 'Bearer tok');

  // Within 10 minutes the cache answers; after, a fetch runs; three failures keep the old list.
  await tick(599_000);
  await fetchIceServers();
  assert.equal(calls.length, 3);
  await tick(1000);
  calls = iceRoute(['throw', { status: 500, body: {} }, { status: 200, raw: 'nope' }]);
  const kept = fetchIceServers();
  await tick(500);
  await tick(1000);
  assert.deepEqual(await kept, [{ urls: 'turn:x.test', username: 'a', credential: 'b' }]);
  assert.equal(calls.length, 3, 'at 10 minutes the list is fetched again');

  // A stale list serves a join at once while its refetch hangs.
  await tick(600_000);
  iceRoute(['hang']);
  let stale = null;
  iceServersForJoin().then((l) => { stale = l; });
  await flush();
  assert.deepEqual(stale, [{ urls: 'turn:x.test', username: 'a', credential: 'b' }]);
  iceCache.inFlight = null;

  // An empty answer is not retried and changes nothing.
  resetIce();
  calls = iceRoute([{ status: 200, body: { iceServers: [] } }]);
  assert.equal(await fetchIceServers(), null);
  assert.equal(calls.length, 1);

  // A route that hangs holds a first join for 3 s at most, then the fallback serves.
  resetIce();
  iceRoute(['hang']);
  let list = null;
  iceServersForJoin().then((l) => { list = l; });
  await tick(JOIN_WAIT_MS - 1);
  assert.equal(list, null);
  await tick(1);
  assert.deepEqual(list, [{ urls: 'stun:127.0.0.1:3478' }]);
  iceCache.inFlight = null;
});

test('of the ICE list only the entries a browser takes reach the engine, each with what it may carry', async () => {
  const cases = [
    // [the route's iceServers, what the engine is given (null: the fallback)]
    [[{ urls: 'turn:x.test', username: 'a', credential: 'b', extra: 1 }], [{ urls: 'turn:x.test', username: 'a', credential: 'b' }]],
    [[{ urls: 'TURNS:x.test:443' }, { urls: 'Stun:y.test' }], [{ urls: 'TURNS:x.test:443' }, { urls: 'Stun:y.test' }]],
    [[{ urls: ['stun:a.test', 'http://b.test', 5, 'turn:c.test'] }], [{ urls: ['stun:a.test', 'turn:c.test'] }]],
    [[{ urls: 'stun:a.test', username: 5, credential: null }], [{ urls: 'stun:a.test' }]],
    [[{ urls: 'https://turn:x.test' }, { urls: 'xstun:y.test' }, { urls: ['http://b.test'] }, { urls: 7 }], null],
    [[null, 'stun:a.test', 7, { urls: 'stun:kept.test' }], [{ urls: 'stun:kept.test' }]],
    ['stun:a.test', null],
  ];
  for (const [iceServers, want] of cases) {
    resetIce();
    const calls = iceRoute([{ status: 200, body: { iceServers } }]);
    const w = await joined();
    assert.deepEqual(w.v.rtcConfig.iceServers, want || [{ urls: 'stun:127.0.0.1:3478' }], JSON.stringify(iceServers));
    assert.equal(calls.length, 1, `a valid answer is not retried: ${JSON.stringify(iceServers)}`);
    w.v.leave();
  }
  // An answer without a body is a valid answer without servers, not a failure.
  resetIce();
  const calls = iceRoute([{ status: 200, body: null }]);
  assert.equal(await fetchIceServers(), null);
  assert.equal(calls.length, 1);
});

test('a hanging ICE route never blocks voice: the join goes on after 3 s', async () => {
  iceRoute(['hang']);
  const w = voiceWorld();
  let done = null;
  w.v.join('lobby').then((ok) => { done = ok; });
  await tick(2999);
  assert.equal(done, null);
  await tick(1);
  assert.equal(done, true);
  assert.deepEqual(w.v.rtcConfig.iceServers, [{ urls: 'stun:127.0.0.1:3478' }]);
  assert.equal(w.sent('voice-join').length, 1);
});

test('RTP levels count only with a timestamp near one of the three clocks', () => {
  const wall = 1_700_000_000_000;
  const mono = 50_000;
  const origin = wall - mono;
  const clocks = [wall, mono, origin + mono];
  const cases = [
    [wall - 1400, true], [wall - 1600, false], [mono - 1000, true], [mono + 1501, false],
    [origin + mono - 10, true], [null, false], [Number.NaN, false],
    [wall - 1500, true], [wall + 1500, true], [wall + 1501, false], [String(wall), false],
  ];
  for (const [ts, fresh] of cases) assert.equal(isFresh(ts, clocks), fresh, String(ts));
  const receiver = (audioLevel, timestamp) => ({ getSynchronizationSources: () => [{ audioLevel, timestamp }] });
  assert.equal(rtpLevel(receiver(1, wall), clocks), 100);
  assert.equal(rtpLevel(receiver(0.1, mono), clocks), 60);
  assert.equal(rtpLevel(receiver(0.001, wall), clocks), 0);
  assert.equal(rtpLevel(receiver(0.5, wall - 5000), clocks), 0);
  assert.equal(rtpLevel(receiver(0, wall), clocks), 0);
  assert.equal(rtpLevel({ getSynchronizationSources: () => [] }, clocks), 0);
  assert.equal(rtpLevel(null, clocks), 0);
  assert.equal(rtpLevel({}, clocks), 0);
  assert.equal(rtpLevel({ getSynchronizationSources: () => { throw new Error('closed'); } }, clocks), 0);
});

test('talking starts above the threshold and ends once the level stayed below it for 300 ms', () => {
  const cases = [
    // [[level, at ms], ...], the changes reported
    [[[16, 0]], [true]],
    [[[15, 0], [15, 1000]], []],
    [[[16, 0], [17, 50], [0, 100], [0, 399]], [true]],
    [[[16, 0], [0, 100], [0, 400]], [true, false]],
    // back above within the 300 ms: the wait starts again at the next pause
    [[[16, 0], [0, 100], [20, 300], [0, 350], [0, 649]], [true]],
    [[[16, 0], [0, 100], [20, 300], [0, 350], [0, 650]], [true, false]],
    [[[16, 0], [0, 100], [0, 400], [0, 2000], [16, 2100]], [true, false, true]],
  ];
  for (const [steps, want] of cases) {
    const state = { talking: false, belowSince: null };
    const got = steps.map(([level, at]) => talkStep(state, level, 15, at)).filter((c) => c !== null);
    assert.deepEqual(got, want, JSON.stringify(steps));
  }
  const reading = (bytes) => analyserReading({ analyser: { getByteFrequencyData: (b) => b.set(bytes) }, buffer: new Uint8Array(bytes.length) });
  assert.deepEqual(reading([10, 30, 20, 0]), { sum: 60, mean: 15 });
  assert.deepEqual(reading([]), { sum: 0, mean: 0 });
  assert.deepEqual(analyserReading({ buffer: new Uint8Array(4) }), { sum: 0, mean: 0 });
  assert.deepEqual(analyserReading({ analyser: { getByteFrequencyData: (b) => b.fill(9) } }), { sum: 0, mean: 0 });
  assert.deepEqual(analyserReading(null), { sum: 0, mean: 0 });
});

test('resumeVoice: one request at a time, false after 5 s or a room change, and the mesh catches up', async () => {
  const w = await joined();
  w.server('voice-existing-users', { users: [user(2), user(3), user(4)] });
  await flush();
  const [p2, p3, p4] = [2, 3, 4].map((id) => w.v.peers.get(id).connection);

  // Unanswered for 5 s: false; a second call while it waits is the same promise.
  const first = w.v.resumeVoice();
  assert.equal(w.v.resumeVoice(), first);
  await tick(4999);
  assert.equal(w.sent('voice-resume').length, 1);
  await tick(1);
  assert.equal(await first, false);

  // Answered after the room changed: false.
  const second = w.v.resumeVoice();
  w.v.leave({ silent: true });
  w.answer('voice-resume', { ok: true, users: [] });
  assert.equal(await second, false);
  assert.equal(w.v.pendingReconnect, true);

  // Answered: users who went lose their peers, closed and missing ones are offered, failed ones restart.
  const w2 = await joined();
  w2.server('voice-existing-users', { micOwnerId: 3, users: [user(2), user(3), user(4)] });
  await flush();
  const [q2, q3] = [2, 3].map((id) => w2.v.peers.get(id).connection);
  q2.connectionState = 'closed';
  q3.connectionState = 'failed';
  const made = FakePeerConnection.all.length;
  const resumed = w2.v.resumeVoice();
  w2.answer('voice-resume', { ok: true, users: [user(2), user(3), user(5)], voiceBitrate: 48, micOwnerId: 5 });
  assert.equal(await resumed, true);
  await flush();
  assert.equal(w2.v.peers.has(4), false);
  assert.equal(FakePeerConnection.all.length - made, 2, 'a new one for 2 and one for 5');
  assert.ok(q3.log.some(([op, o]) => op === 'createOffer' && o?.iceRestart));
  assert.equal(w2.v.getMicOwnerId(), 5);
  assert.equal(w2.v.audioBitrate, 48);
  assert.deepEqual([...w2.v.voiceUsers.keys()], [2, 3, 5]);
  for (const pc of [p2, p3, p4]) assert.equal(pc.closed, true, 'the first room left');
});

test('a member who leaves takes their peer, audio element and mic with them', async () => {
  const w = await joined();
  w.server('voice-existing-users', { micOwnerId: 2, users: [user(2), user(3)] });
  await flush();
  const pc = w.v.peers.get(2).connection;
  pc.deliverTrack('audio');
  assert.ok(document.getElementById('voice-audio-lobby-2'));
  w.server('voice-user-left', { user: { id: 2 } });
  assert.equal(document.getElementById('voice-audio-lobby-2'), null);
  assert.equal(pc.closed, true);
  assert.equal(w.v.getMicOwnerId(), null);
  assert.deepEqual([...w.v.voiceUsers.keys()], [3]);
  w.server('voice-user-left', { user: 'nobody' });
  w.server('voice-user-left', null);
});

test('a voice track that unmutes is re-slotted once, 150 ms after the last unmute', async () => {
  const w = await joined();
  w.server('voice-existing-users', { micOwnerId: 2, users: [user(2)] });
  await flush();
  const { track } = w.v.peers.get(2).connection.deliverTrack('audio');
  const el = document.getElementById('voice-audio-lobby-2');
  const first = el.srcObject;
  assert.deepEqual(first.getTracks(), [track]);
  track.fire('unmute');
  await tick(100);
  track.fire('unmute');
  await tick(149);
  assert.equal(el.srcObject, first);
  await tick(1);
  assert.notEqual(el.srcObject, first, 'a fresh stream');
  assert.deepEqual(el.srcObject.getTracks(), [track]);
  const again = el.srcObject;
  await tick(500);
  assert.equal(el.srcObject, again, 're-slotted once');
});
