// The room microphone over fake media and timers: a refused claim, capture on demand, recapture
// limits, co-mic records and invitation cards, hands and snatch, devices at join, talk detection.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { FakeAudioContext } from './support/fake-rtc.mjs';
import { enableTimers, iceRoute, resetIce, user, voiceWorld } from './support/voice.mjs';
import { mayCapture } from '../../web/native/voice/mic-capture.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { flush, tick } from './support/wait.mjs';

beforeEach(() => {
  enableTimers();
  resetIce();
  iceRoute();
});
afterEach(() => mock.timers.reset());

async function inRoom({ selfId = 1, onDemand = false, users = [user(2), user(3)], owner = null } = {}) {
  const w = voiceWorld({ selfId });
  w.v.onDemand = onDemand;
  assert.equal(await w.v.join(w.code), true);
  w.server('voice-existing-users', { micOwnerId: owner, users: [user(selfId), ...users] });
  await flush();
  return w;
}

// Every value the current gate was ever given.
const gateHistory = (v) => v.micGate.gain.history;
const rawTrack = (v) => v.rawStream?.getAudioTracks()[0] || null;

test('a claim the server refuses returns the mic to its owner and never opens the gate', async () => {
  for (const previous of [null, 3]) {
    const w = await inRoom({ owner: previous });
    const owners = [];
    w.v.onMicOwnerChanged = (id) => owners.push(id);
    const claim = w.v.claimMicOwnership();
    await flush();
    assert.equal(w.v.getMicOwnerId(), 1, 'owner locally while the server decides');
    assert.equal(w.v.micOpen, false);
    w.answer('mic-claim-ownership', { ok: false });
    assert.equal(await claim, false);
    assert.equal(w.v.getMicOwnerId(), previous);
    assert.deepEqual(owners, [1, previous]);
    assert.equal(w.v.isMicActive, false);
    assert.ok(!gateHistory(w.v).includes(1), `gate opened: ${gateHistory(w.v)}`);
    w.v.leave();
  }

  // Accepted: the gate opens, and the refresh option reopens the microphone.
  const w = await inRoom();
  const claim = w.v.claimMicOwnership({ refresh: true });
  await flush();
  w.answer('mic-claim-ownership', { ok: true });
  assert.equal(await claim, true);
  await flush();
  assert.equal(w.v.micOpen, true);
  assert.equal(w.v.micGate.gain.value, 1);
  assert.equal(w.layer.captures.length, 2, 'opened at join, reopened by the refresh');

  // The server hands it to someone else: the mic closes and stops speaking.
  w.server('mic-owner-changed', { newOwner: 2 });
  assert.equal(w.v.micOpen, false);
  assert.equal(w.v.micGate.gain.value, 0);
  assert.deepEqual(w.sent('voice-speaking').at(-1).payload, { code: 'lobby', speaking: false });
});

test('on demand: a listener drops the capture 600 ms later, an owner again within 600 ms keeps it', async () => {
  const w = await inRoom({ onDemand: true });
  assert.equal(w.layer.captures.length, 0, 'a listener opens no microphone');
  w.server('mic-owner-changed', { newOwner: 1 });
  await flush();
  assert.equal(w.layer.captures.length, 1);
  const track = rawTrack(w.v);
  assert.equal(w.v.micOpen, true);
  assert.deepEqual(w.sent('voice-speaking').at(-1).payload, { code: 'lobby', speaking: true });

  w.server('mic-owner-changed', { newOwner: 2 });
  await tick(599);
  assert.equal(track.readyState, 'live');
  await tick(1);
  assert.equal(track.readyState, 'ended');
  assert.equal(w.v.rawStream, null);
  const senders = [...w.v.peers.values()].flatMap((p) => p.connection.getSenders());
  assert.ok(senders.length > 0 && senders.every((s) => s.track === w.v.processedStream.getAudioTracks()[0]));

  w.server('mic-owner-changed', { newOwner: 1 });
  await flush();
  const second = rawTrack(w.v);
  assert.equal(w.layer.captures.length, 2);
  w.server('mic-owner-changed', { newOwner: 2 });
  await tick(300);
  w.server('mic-owner-changed', { newOwner: 1 });
  await tick(1000);
  assert.equal(rawTrack(w.v), second, 'the same capture');
  assert.equal(second.readyState, 'live');
  assert.equal(w.layer.captures.length, 2);
});

test('on demand: a failed capture tells the user once, and tries again only after 8 s', async () => {
  resetNotifications();
  const w = await inRoom({ onDemand: true });
  w.layer.answers.push(new Error('NotAllowedError'), new Error('NotAllowedError'), new Error('NotAllowedError'));
  w.server('mic-owner-changed', { newOwner: 1 });
  await flush();
  assert.deepEqual(notifications.list.map((n) => n.message),
    ['Could not open your microphone. Check that Quelvane is allowed to use it in System Settings.']);
  w.v.applyMicState();
  await tick(7000);
  assert.equal(w.layer.captures.length, 0);
  assert.equal(w.layer.answers.length, 2, 'no attempt within 8 s');
  await tick(2000);
  assert.equal(w.layer.answers.length, 1, 'the 2-second loop tried again');
  assert.equal(notifications.list.length, 1);
});

test('recaptures of a dead microphone: 3 s apart, 15 s after four within 30 s, 8 s after a failure', () => {
  const now = 100_000;
  const live = { getAudioTracks: () => [] };
  const cases = [
    [{ rawStream: live, recaptures: [], lastCaptureAt: now - 2999 }, false],
    [{ rawStream: live, recaptures: [], lastCaptureAt: now - 3000 }, true],
    [{ rawStream: live, recaptures: [now - 20000, now - 17000, now - 14000, now - 3000], lastCaptureAt: now - 3000 }, false],
    [{ rawStream: live, recaptures: [now - 20000, now - 17000, now - 14000, now - 14999], lastCaptureAt: now - 14999 }, false],
    [{ rawStream: live, recaptures: [now - 25000, now - 20000, now - 17000, now - 15000], lastCaptureAt: now - 15000 }, true],
    [{ rawStream: live, recaptures: [now - 31000, now - 20000, now - 17000, now - 3000], lastCaptureAt: now - 3000 }, true],
    [{ rawStream: null, recaptures: [], lastFailAt: now - 7999 }, false],
    [{ rawStream: null, recaptures: [], lastFailAt: now - 8000 }, true],
    [{ rawStream: null, recaptures: [], lastFailAt: 0 }, true],
  ];
  for (const [v, allowed] of cases) assert.equal(mayCapture({ ...v }, now), allowed, JSON.stringify(v));
});

test('a microphone that keeps dying is reopened at most so often: the fifth waits 15 s after the fourth', async () => {
  const w = await inRoom();
  w.v.claimMicOwnership();
  await flush();
  w.answer('mic-claim-ownership', { ok: true });
  await flush();
  const captureTimes = [];
  const start = Date.now();
  for (let i = 0; i < 5; i++) {
    const before = w.layer.captures.length;
    rawTrack(w.v).end();
    for (let waited = 0; w.layer.captures.length === before && waited < 40000; waited += 250) await tick(250);
    captureTimes.push(Date.now() - start);
  }
  const gaps = captureTimes.map((t, i) => t - (captureTimes[i - 1] ?? 0));
  assert.ok(gaps.slice(1, 4).every((g) => g >= 3000 && g < 6000), `gaps ${gaps}`);
  assert.ok(gaps[4] >= 15000 && gaps[4] < 18000, `the fifth after ${gaps[4]} ms`);
});

test('co-mic: ids only from a record of the current owner, guests talk, the echo wish reopens the microphone', async () => {
  const w = await inRoom({ owner: 2, users: [user(2), user(3)] });
  const changes = [];
  w.v.onCoMicChange = (ids) => changes.push(ids);
  w.server('co-mic-update', { ownerId: 3, userIds: [1] });
  assert.deepEqual(w.v.getCoMicIds(), [], 'owner 3 does not hold the mic');
  assert.equal(w.v.isCoMic(), false);
  w.server('co-mic-update', { ownerId: 2, userIds: ['1', 3, 9, 'x'] });
  assert.deepEqual(w.v.getCoMicIds(), [1, 3], 'members still in voice only');
  assert.equal(w.v.isCoMic(), true);
  assert.equal(w.v.micOpen, true, 'a guest talks');
  await flush();
  assert.equal(w.layer.captures.at(-1).constraints.audio.echoCancellation, true, 'reopened with echo cancellation');
  w.v.toggleMute();
  assert.equal(w.v.micOpen, false);
  assert.equal(localStorage.getItem('zomel_voice_muted_1_lobby'), '1');
  w.v.toggleMute();

  w.v.leaveCoMic();
  assert.deepEqual(w.sent('co-mic-leave').map((e) => e.payload), [{ code: 'lobby' }]);
  assert.equal(w.v.isCoMic(), false);
  assert.equal(w.v.micOpen, false);
  w.server('co-mic-update', { ownerId: 2, userIds: [] });
  assert.equal(w.v.coMic, null);
  assert.ok(changes.length >= 4);
});

test('invitation cards: one at a time, text as text, closed by a new owner, 60 s unless told otherwise', async () => {
  resetNotifications();
  const w = await inRoom({ owner: 2 });
  const cards = () => document.querySelectorAll('.voice-co-mic-card');
  w.server('co-mic-invite', { ownerId: 2, ownerName: '<img src=x onerror=alert(1)>', expiresIn: 'soon' });
  assert.equal(cards()[0].querySelector('.voice-co-mic-card-title').textContent,
    '🎤 <img src=x onerror=alert(1)> invited you to join them on the mic');
  assert.equal(cards()[0].querySelectorAll('img').length, 0);
  w.server('co-mic-invite', { ownerId: 2, ownerName: '', expiresIn: -5 });
  assert.equal(cards().length, 1, 'the second replaces the first');
  assert.match(cards()[0].textContent, /^🎤 The mic owner invited you/);
  await tick(59999);
  assert.equal(cards().length, 1);
  await tick(1);
  assert.equal(cards().length, 0, 'a bad expiry means 60 s');

  w.server('co-mic-invite', { ownerId: 2, ownerName: 'Ann', expiresIn: 5000 });
  w.server('mic-owner-changed', { newOwner: 3 });
  assert.equal(cards().length, 0, 'the mic went to someone else');

  w.server('co-mic-invite', { ownerId: 3, ownerName: 'Bo', expiresIn: 5000 });
  w.server('co-mic-invite', { channelCode: 'other', ownerId: 3 });
  [...cards()[0].querySelectorAll('button')].find((b) => b.textContent === 'Join mic').click();
  assert.equal(cards().length, 0);
  assert.deepEqual(w.sent('co-mic-respond').at(-1).payload, { code: 'lobby', accept: true });
  w.answer('co-mic-respond', { ok: false });
  await flush();
  assert.deepEqual(notifications.list.map((n) => [n.message, n.title]), [['Could not join the mic', 'Error']]);

  w.server('mic-removed', { byName: 7 });
  w.server('co-mic-declined', { username: 'Cy' });
  assert.deepEqual(notifications.list.slice(0, 2).map((n) => n.message), ['Cy declined to join the mic', 'A room moderator removed you from the mic']);
});

test('the invitation answered: Decline tells the server no and stays a listener; a refused Join mic says why', async () => {
  const cases = [
    // [button, the server's answer, what the server is sent, the notice shown]
    ['Decline', { ok: true }, false, []],
    ['Decline', { ok: false, error: 'The invitation has expired' }, false, []],
    ['Join mic', { ok: true }, true, []],
    ['Join mic', { ok: false, error: 'The invitation has expired' }, true, ['The invitation has expired']],
    ['Join mic', { ok: false, error: '  ' }, true, ['Could not join the mic']],
    ['Join mic', undefined, true, []],
  ];
  for (const [label, reply, accept, shown] of cases) {
    resetNotifications();
    const w = await inRoom({ owner: 2 });
    w.server('co-mic-invite', { ownerId: 2, ownerName: 'Ann', expiresIn: 5000 });
    const card = document.querySelector('.voice-co-mic-card');
    [...card.querySelectorAll('button')].find((b) => b.textContent === label).click();
    assert.equal(card.isConnected, false, label);
    assert.deepEqual(w.sent('co-mic-respond').map((e) => e.payload), [{ code: 'lobby', accept }], label);
    w.answer('co-mic-respond', reply);
    await flush();
    assert.deepEqual(notifications.list.map((n) => n.message), shown, `${label} ${JSON.stringify(reply)}`);
    assert.equal(w.v.micOpen, false, 'only the server\'s co-mic list lets the user talk');
    await tick(5000);
    assert.equal(w.sent('co-mic-respond').length, 1, 'answered once');
    w.v.leave();
  }
});

test('hands and snatch: nothing sent without a change, refusals undone, errors given', async () => {
  const w = await inRoom({ owner: 2 });
  assert.equal(await w.v.lowerHand(), false);
  assert.equal(w.sent('lower-hand').length, 0);
  const raised = w.v.raiseHand();
  assert.equal(w.v.isHandRaised, true);
  assert.equal(await w.v.raiseHand(), false);
  w.answer('raise-hand', { ok: false });
  assert.equal(await raised, true);
  assert.equal(w.v.isHandRaised, false, 'refused, lowered again');
  w.server('hand-raised', { userId: 1 });
  assert.equal(w.v.isHandRaised, true);
  w.server('hand-lowered', { userId: 1, channelCode: 'lobby' });
  assert.equal(w.v.isHandRaised, false);

  const cases = [
    ['jumpActivate', 'jump_activate', { ok: false, error: 'SNATCH is off here' }, 'SNATCH is off here', false],
    ['jumpActivate', 'jump_activate', { ok: false }, 'Jump activation failed', false],
    ['jumpActivate', 'jump_activate', { ok: true }, null, true],
    ['jumpDeactivate', 'jump_deactivate', {}, 'Jump deactivation failed', true],
    ['jumpDeactivate', 'jump_deactivate', { ok: true }, null, false],
  ];
  for (const [op, event, reply, error, armedAfter] of cases) {
    const run = w.v[op]();
    await flush();
    assert.deepEqual(w.sent(event).at(-1).payload, { channelCode: 'lobby' });
    w.answer(event, reply);
    if (error) await assert.rejects(run, { message: error });
    else await run;
    assert.equal(w.v.isJumpActivated(), armedAfter, `${op} ${JSON.stringify(reply)}`);
  }
  w.server('jump-state-updated', { jumpUsers: [2, { id: 3 }, 1] });
  assert.deepEqual([...w.v.jumpUsers].sort(), [2, 3], 'the server does not arm the user');
  w.v.leave();
  await assert.rejects(w.v.jumpActivate(), { message: 'Not in voice' });
});

test('join: a refused microphone fails it; a saved device that fails is forgotten for the default', async () => {
  const warn = mock.method(console, 'warn', () => {});
  const w = voiceWorld();
  w.layer.answers.push(new Error('NotAllowedError'));
  assert.equal(await w.v.join('lobby'), false);
  assert.equal(w.sent('voice-join').length, 0);
  assert.equal(w.v.inVoice, false);
  assert.equal(FakeAudioContext.all.at(-1).state, 'closed');

  localStorage.setItem('zomel_input_device', 'usb-mic');
  localStorage.setItem('zomel_audio_processing', 'voice');
  w.layer.answers.push(new Error('OverconstrainedError'));
  assert.equal(await w.v.join('lobby'), true);
  assert.deepEqual(w.layer.captures.at(-1).constraints.audio.deviceId, undefined);
  assert.equal(localStorage.getItem('zomel_input_device'), null);
  assert.ok(warn.mock.calls.some((c) => c.arguments[0] === '[RoomVoice] Saved mic device failed, falling back to default:'));
  const audio = w.layer.captures.at(-1).constraints.audio;
  assert.deepEqual([audio.echoCancellation, audio.noiseSuppression, audio.autoGainControl, audio.channelCount], [true, true, true, 1]);
  warn.mock.restore();
});

test('talk detection: "pod-speaking" only while the user may talk, repeated every 2 s, false after a true', async () => {
  const w = await inRoom();
  const talking = [];
  w.v.onTalkingChange = (who, on) => talking.push([who, on]);
  w.v.talk.analyser.level = 80;
  await tick(120);
  assert.deepEqual(talking, [], 'a closed mic does not talk');
  w.server('mic-owner-changed', { newOwner: 1 });
  await tick(120);
  assert.deepEqual(talking, [['self', true]]);
  assert.ok(w.v.getMicLevel() > 60);
  const pods = () => w.sent('pod-speaking').map((e) => e.payload.speaking);
  assert.deepEqual(pods(), [true]);
  await tick(2000);
  assert.deepEqual(pods(), [true, true]);
  w.v.talk.analyser.level = 0;
  await tick(240);
  assert.deepEqual(talking.at(-1), ['self', true], 'a short pause keeps talking');
  await tick(180);
  assert.deepEqual(talking.at(-1), ['self', false]);
  assert.deepEqual(pods(), [true, true, false]);
});
