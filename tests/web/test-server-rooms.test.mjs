// The test chat server's rooms and messages as a peer, over real Socket.IO clients: joining, who is
// in a room, the room limit, counts for everyone, the message store, sending and posting as a user.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs, nextEvent, roundTrip } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());

async function client(username) {
  const c = await connectAs(srv, username);
  c.got = c.heard;
  return c;
}

const next = nextEvent;

async function enter(c, code) {
  const online = next(c, 'room-modal-online-users', (p) => p.channelCode === code);
  c.emit('request-online-users', { code });
  return online;
}

test('joining keeps the membership; the online list names everyone in the room; counts go to all', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });

  const joined = next(demo, 'channel-joined');
  demo.emit('join-channel', { code: 'music' });
  assert.deepEqual(await joined, { code: 'music' });
  assert.ok(srv.state.channelMembers.get('music').has(srv.state.users.get('demo').id));
  srv.state.channels.push({ id: 99, code: 'secret', name: 'Secret', is_private: true, is_member: false });
  t.after(() => { srv.state.channels = srv.state.channels.filter((c) => c.code !== 'secret'); });
  const refused = next(demo, 'error-msg');
  demo.emit('join-channel', { code: 'secret' });
  assert.equal(await refused, 'This room is private.');

  const counted = next(river, 'channel-user-counts', (p) => p.lobby === 1);
  assert.deepEqual((await enter(demo, 'lobby')).users.map((u) => u.username), ['demo']);
  await counted;
  const both = await enter(river, 'lobby');
  assert.deepEqual(both.users.map((u) => u.username).sort(), ['demo', 'river']);
  assert.equal(both.users[0].password, undefined, 'public records only');

  const left = next(demo, 'channel-user-counts', (p) => p.lobby === 1);
  assert.deepEqual(await river.timeout(10000).emitWithAck('leave-room-modal', { code: 'lobby' }), { success: true });
  await left;
  const gone = next(river, 'channel-user-counts', (p) => p.lobby === 0);
  demo.close();
  await gone;
});

test('past a user\'s room limit the online check answers with the limit and the rooms open', async (t) => {
  const demo = await client('demo');
  const popout = await client('demo');
  t.after(() => { demo.close(); popout.close(); delete srv.state.users.get('demo').roomLimit; });
  srv.state.users.get('demo').roomLimit = 1;
  await enter(demo, 'lobby');
  const limit = next(popout, 'room-join-limit-reached');
  popout.emit('request-online-users', { code: 'music' });
  assert.deepEqual(await limit, { channelCode: 'music', channelName: 'Music Lounge', subTier: null, roomLimit: 1,
    currentRooms: [{ code: 'lobby', name: 'Lobby' }] });
  assert.deepEqual((await enter(popout, 'lobby')).users.map((u) => u.username), ['demo'], 'the same room again is no new room');
  await demo.timeout(10000).emitWithAck('leave-room-modal', { code: 'lobby' });
  await popout.timeout(10000).emitWithAck('leave-room-modal', { code: 'lobby' });
  await enter(popout, 'music');
});

test('silence and delay hold back the room answers', async (t) => {
  const demo = await client('demo');
  t.after(() => { demo.close(); srv.commands.answerNormally(); });
  srv.commands.silence('join-channel');
  demo.emit('join-channel', { code: 'music' });
  await roundTrip(demo);
  assert.equal(demo.got.some(([e]) => e === 'channel-joined'), false);
  srv.commands.answerNormally();
  srv.commands.delay('request-online-users', 300);
  const started = Date.now();
  await enter(demo, 'lobby');
  assert.ok(Date.now() - started >= 280);
});

test('the message store: history, catch-up after an id, sending to the room, posting as anyone', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  const outside = await client('admin');
  t.after(() => { demo.close(); river.close(); outside.close(); });
  const filled = srv.commands.fillRoom('music', 150);
  assert.equal(filled.length, 150);
  assert.ok(filled.every((m, i) => i === 0 || m.id === filled[i - 1].id + 1));

  const full = next(demo, 'message-history', (p) => p.channelCode === 'music');
  demo.emit('get-messages', { code: 'music' });
  assert.deepEqual((await full).messages.map((m) => m.id), filled.slice(-100).map((m) => m.id));
  const after = filled[20].id;
  const catchup = next(demo, 'message-history');
  demo.emit('get-messages', { code: 'music', after });
  assert.deepEqual((await catchup).messages.map((m) => m.id), filled.slice(21, 121).map((m) => m.id));

  assert.deepEqual(await demo.timeout(10000).emitWithAck('send-message', { code: 'music', content: 'hi' }),
    { success: false, error: 'Join the room first.' });
  await enter(demo, 'music');
  await enter(river, 'music');
  const toRiver = next(river, 'new-message');
  const sent = await demo.timeout(10000).emitWithAck('send-message', { code: 'music', content: 'hello <b>all</b>' });
  assert.equal(sent.success, true);
  const got = await toRiver;
  assert.deepEqual([got.channelCode, got.message.id, got.message.content, got.message.username],
    ['music', filled.at(-1).id + 1, 'hello <b>all</b>', 'demo']);
  assert.equal((await demo.timeout(10000).emitWithAck('send-message', { code: 'music', content: ' ' })).success, false);

  const said = next(demo, 'new-message', (p) => p.message.content === 'from the test');
  const res = await fetch(`${srv.url}/__test/say`, { method: 'POST', body: JSON.stringify({ username: 'river', code: 'music', content: 'from the test' }) });
  assert.equal(res.status, 200);
  assert.equal((await said).message.username, 'river');
  for (const body of [{ username: 'nobody', code: 'music', content: 'x' }, { username: 'river', code: 'nowhere', content: 'x' }, {}]) {
    assert.equal((await fetch(`${srv.url}/__test/say`, { method: 'POST', body: JSON.stringify(body) })).status, 400);
  }
  await roundTrip(outside);
  assert.equal(outside.got.some(([e]) => e === 'new-message'), false, 'only the room hears it');
});

test('announcements, voice users, read marks and leaving are answered', async (t) => {
  const demo = await client('demo');
  t.after(() => { demo.close(); srv.state.announcements = []; });
  srv.state.announcements = [{ id: 1, senderName: 'Admin', content: 'Hi', createdAt: new Date(0).toISOString(), bannerUrl: null }];
  assert.deepEqual(await demo.timeout(10000).emitWithAck('get-active-announcements', {}), { success: true, announcements: srv.state.announcements });
  const voice = next(demo, 'voice-users-update');
  demo.emit('request-voice-users', { code: 'lobby' });
  assert.deepEqual({ ...(await voice), timestamp: 0 }, { channelCode: 'lobby', users: [], micOwnerId: null, raisedHandQueue: [], timestamp: 0 });
  assert.deepEqual(await demo.timeout(10000).emitWithAck('mark-read', { code: 'lobby', messageId: 5 }), { success: true });
  assert.equal(srv.state.reads.get('demo|lobby'), 5);
  assert.deepEqual(await demo.timeout(10000).emitWithAck('leave-room-modal', { code: 'lobby' }), { success: true });
});
