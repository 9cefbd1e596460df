// The test chat server's voice and microphone as a peer, over real Socket.IO clients: the ICE route,
// joining and the order of what the others hear, the relay, resume and grace, the mic, hands, snatch
// and co-mic.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs, enterRoom, nextEvent as next, roundTrip } from './support/chat-client.mjs';
import { emitAck } from '../../web/native/net/ack.js';
import { RoomSocket } from '../../web/native/rooms/room-socket.js';

const srv = await startServer({ port: 0 });
after(() => srv.close());

const client = (username) => connectAs(srv, username);
const ask = (c, event, payload) => c.timeout(2000).emitWithAck(event, payload);

test('GET /api/ice-servers: bearer only, a loopback STUN entry by default, and scripted answers', async () => {
  const get = (token) => fetch(`${srv.url}/api/ice-servers`, { headers: token ? { Authorization: `Bearer ${token}` } : {} });
  assert.equal((await get()).status, 401);
  assert.equal((await get('nope')).status, 401);
  const token = srv.state.issueToken('demo');
  assert.deepEqual(await (await get(token)).json(), { iceServers: [{ urls: 'stun:127.0.0.1:3478' }] });
  srv.state.script.iceServers = { status: 503, body: { error: 'later' } };
  assert.equal((await get(token)).status, 503);
  srv.state.script.iceServers = { status: 200, raw: 'not json', headers: { 'Content-Type': 'text/plain' } };
  assert.equal(await (await get(token)).text(), 'not json');
  srv.state.script.iceServers = 'hang';
  const hung = await Promise.race([get(token).then(() => 'answered'), new Promise((r) => setTimeout(() => r('hanging'), 300))]);
  assert.equal(hung, 'hanging');
  delete srv.state.script.iceServers;
});

test('ping-check is answered only without a payload, and the voice engine\'s acknowledged request sends none', async (t) => {
  const demo = await client('demo');
  t.after(() => demo.close());
  let answered = false;
  demo.emit('ping-check', null, () => { answered = true; });
  assert.deepEqual(await roundTrip(demo), { success: true });
  assert.equal(answered, false, 'a null payload stands where the callback would be');
  assert.deepEqual(await emitAck(new RoomSocket(demo, 'lobby'), 'ping-check', undefined, 2000),
    { answered: true, answer: { success: true }, timedOut: false });
});

test('voice-join: the joiner gets the others, the others hear of it first; offers go only between members', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });
  srv.commands.setVoiceBitrate('lobby', 40);
  const first = await enterRoom(demo, { voice: true });
  assert.deepEqual([first.channelCode, first.voiceBitrate, first.micOwnerId, first.users], ['lobby', 40, null, []]);
  const heard = next(demo, 'voice-user-joined');
  const existing = await enterRoom(river, { voice: true });
  assert.deepEqual(existing.users.map((u) => u.id), [1]);
  assert.equal((await heard).user.id, 2);
  const joinedAt = demo.heard.findIndex(([e]) => e === 'voice-user-joined');

  const offer = next(demo, 'voice-offer');
  river.emit('voice-offer', { code: 'lobby', targetUserId: 1, offer: { type: 'offer', sdp: 'x' } });
  const got = await offer;
  assert.deepEqual(got, { channelCode: 'lobby', from: { id: 2, username: 'river' }, offer: { type: 'offer', sdp: 'x' } });
  assert.ok(demo.heard.findIndex(([e]) => e === 'voice-offer') > joinedAt);
  river.emit('voice-offer', { code: 'lobby', targetUserId: 3, offer: {} });
  river.emit('voice-offer', { code: 'music', targetUserId: 1, offer: {} });
  await roundTrip(river);
  await roundTrip(demo);
  assert.equal(demo.heard.filter(([e]) => e === 'voice-offer').length, 1);

  // Two offers held and then delivered crosswise.
  srv.commands.holdOffers(2);
  demo.emit('voice-offer', { code: 'lobby', targetUserId: 2, offer: { sdp: 'd' } });
  await roundTrip(demo);
  assert.equal(river.heard.filter(([e]) => e === 'voice-offer').length, 0);
  const both = Promise.all([next(demo, 'voice-offer'), next(river, 'voice-offer')]);
  river.emit('voice-offer', { code: 'lobby', targetUserId: 1, offer: { sdp: 'r' } });
  assert.deepEqual((await both).map((p) => p.offer.sdp), ['r', 'd']);

  const roster = next(demo, 'voice-users-update');
  demo.emit('request-voice-users', { code: 'lobby' });
  const r = await roster;
  assert.deepEqual(r.users.map((u) => [u.id, u.username, u.display_name, u.isMuted]), [[1, 'demo', 'Demo', false], [2, 'river', 'River', false]]);
  const later = next(demo, 'voice-users-update');
  demo.emit('request-voice-users', { code: 'lobby' });
  assert.ok((await later).timestamp > r.timestamp, 'timestamps rise');

  const speaking = next(demo, 'voice-speaking-update');
  river.emit('voice-speaking', { code: 'lobby', speaking: true });
  assert.deepEqual(await speaking, { channelCode: 'lobby', userId: 2, speaking: true });
  const left = next(demo, 'voice-user-left');
  river.emit('voice-leave', { code: 'lobby', keepHand: false, keepCamera: false });
  assert.equal((await left).user.id, 2);
  assert.deepEqual(srv.commands.voiceMembers('lobby'), [1]);
  demo.emit('voice-leave', { code: 'lobby' });
  await roundTrip(demo);
  srv.commands.setVoiceBitrate('lobby', 0);
});

test('a dropped connection leaves at once, or resumes within the grace', async (t) => {
  const demo = await client('demo');
  t.after(() => demo.close());
  await enterRoom(demo, { voice: true });
  let river = await client('river');
  await enterRoom(river, { voice: true });
  const left = next(demo, 'voice-user-left');
  river.close();
  assert.equal((await left).user.id, 2);

  srv.state.script.voiceGraceMs = 5000;
  t.after(() => { delete srv.state.script.voiceGraceMs; });
  river = await client('river');
  await enterRoom(river, { voice: true });
  river.close();
  const back = await client('river');
  t.after(() => back.close());
  assert.deepEqual(await ask(back, 'voice-resume', { code: 'lobby' }), { ok: true, users: [{ id: 1, username: 'demo',
    display_name: 'Demo', avatar: null, isMuted: false }], voiceBitrate: 0, micOwnerId: null });
  assert.deepEqual(srv.commands.voiceMembers('lobby'), [1, 2]);
  assert.equal(demo.heard.filter(([e]) => e === 'voice-user-left').length, 1, 'no leave seen for the resumed member');
  assert.deepEqual(await ask(demo, 'voice-resume', { code: 'music' }), { ok: false });
  back.emit('voice-leave', { code: 'lobby' });
  demo.emit('voice-leave', { code: 'lobby' });
  await roundTrip(back);
  await roundTrip(demo);
});

test('the mic: one owner, "Mic is already in use", release, hands, snatch and co-mic', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });
  await enterRoom(demo, { voice: true });
  await enterRoom(river, { voice: true });
  const granted = next(river, 'mic-owner-changed');
  const update = next(river, 'mic-owner-update');
  assert.deepEqual(await ask(demo, 'mic-claim-ownership', { code: 'lobby' }), { ok: true });
  assert.deepEqual(await granted, { channelCode: 'lobby', newOwner: 1 });
  assert.deepEqual(await update, { channelCode: 'lobby', micOwnerId: 1 });
  const busy = next(river, 'error-msg');
  assert.deepEqual(await ask(river, 'mic-claim-ownership', { code: 'lobby' }), { ok: false });
  assert.equal(await busy, 'Mic is already in use');

  // A raised hand, then an armed snatch that takes the mic when it is released.
  const raised = next(demo, 'raised-hands-update');
  assert.deepEqual(await ask(river, 'raise-hand', { code: 'lobby' }), { ok: true });
  assert.deepEqual((await raised).queue, [{ userId: 2 }]);
  const armed = next(demo, 'jump-state-updated');
  assert.deepEqual(await ask(river, 'jump_activate', { channelCode: 'lobby' }), { ok: true });
  assert.deepEqual((await armed).jumpUsers, [2]);
  const snatched = next(demo, 'mic-owner-changed', (p) => p.newOwner === 2);
  assert.deepEqual(await ask(demo, 'jump_release_mic', { channelCode: 'lobby' }), { ok: true });
  await snatched;
  assert.equal(srv.commands.micOwner('lobby'), 2);

  // Co-mic: an invitation, an answer, a removal.
  const invite = next(demo, 'co-mic-invite');
  assert.deepEqual(await ask(river, 'co-mic-invite', { code: 'lobby', targetUserId: 1 }), { ok: true });
  assert.deepEqual(await invite, { channelCode: 'lobby', ownerId: 2, ownerName: 'River', expiresIn: 60000 });
  const coMic = next(river, 'co-mic-update');
  assert.deepEqual(await ask(demo, 'co-mic-respond', { code: 'lobby', accept: true }), { ok: true });
  assert.deepEqual(await coMic, { channelCode: 'lobby', ownerId: 2, userIds: [1] });
  assert.deepEqual(await ask(demo, 'co-mic-respond', { code: 'lobby', accept: true }), { ok: false, error: 'The invitation has expired' });
  const removed = next(demo, 'mic-removed');
  await ask(river, 'co-mic-remove', { code: 'lobby', targetUserId: 1 });
  assert.deepEqual(await removed, { channelCode: 'lobby', byName: 'River' });

  // Scripts: a refused claim, and a room without snatch.
  srv.state.script.voiceAnswers = { 'mic-claim-ownership': { ok: false } };
  assert.deepEqual(await ask(river, 'mic-claim-ownership', { code: 'lobby' }), { ok: false });
  delete srv.state.script.voiceAnswers;
  const lobby = srv.state.channels.find((c) => c.code === 'lobby');
  lobby.snatch_enabled = 0;
  t.after(() => { delete lobby.snatch_enabled; });
  assert.deepEqual(await ask(demo, 'jump_activate', { channelCode: 'lobby' }), { ok: false, error: 'SNATCH is turned off in this room' });
  const released = next(demo, 'mic-ownership-released');
  river.emit('mic-release-ownership', { code: 'lobby' });
  await released;
  assert.equal(srv.commands.micOwner('lobby'), null);
  for (const c of [demo, river]) c.emit('voice-leave', { code: 'lobby' });
  await roundTrip(demo);
  await roundTrip(river);
});
