// The test chat server's call routes as a peer: the invitation's checks and the ring to every
// partner socket, signals limited to the two members' sockets with the sender's other sockets told,
// the calls switch, and the gone notice of a socket that took part.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs, nextEvent } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const sockets = [];
after(() => { for (const s of sockets) s.close(); });
const client = async (name) => { const s = await connectAs(srv, name); sockets.push(s); return s; };
const ask = (s, event, payload) => new Promise((resolve) => s.emit(event, payload, resolve));
const CODE = 'dm-demo-river';
const signalsOf = (s) => s.heard.filter(([e]) => e === 'dm-call-signal').map(([, p]) => p);
// Answered in turn: the server has handled what the first socket sent, and what it sent the others on
// account of it has reached them, since each answer follows the events before it on its connection.
const roundTrips = async (...sockets) => { for (const s of sockets) await s.timeout(2000).emitWithAck('ping-check'); };
// A signal already heard, or the next one.
const signal = (s, pick) => {
  const seen = signalsOf(s).find(pick);
  return seen ? Promise.resolve(seen) : nextEvent(s, 'dm-call-signal', pick);
};

test('invitations: membership, friends only, calls switched off; a ring reaches every partner socket', async () => {
  const demo = await client('demo');
  const river1 = await client('river');
  const river2 = await client('river');
  const admin = await client('admin');
  assert.deepEqual(await ask(admin, 'dm-call-invite', { code: CODE, callId: 'x' }), { ok: false, error: 'Conversation not found' });
  const rings = Promise.all([river1, river2].map((s) => nextEvent(s, 'dm-call-signal', (p) => p.kind === 'ring')));
  assert.deepEqual(await ask(demo, 'dm-call-invite', { code: CODE, callId: 'c1' }), { ok: true });
  for (const ring of await rings) {
    assert.deepEqual([ring.channelCode, ring.callId, ring.fromSocketId, ring.fromSelf, ring.toSocketId], [CODE, 'c1', demo.id, false, null]);
  }
  assert.equal(signalsOf(demo).length, 0, 'the caller hears no ring of its own');

  const river = srv.state.users.get('river');
  river.dmCallsOff = true;
  const declined = nextEvent(river1, 'dm-call-auto-declined');
  const refused = await ask(demo, 'dm-call-invite', { code: CODE, callId: 'c2' });
  assert.equal(refused.ok, false);
  assert.deepEqual(await declined, { channelCode: CODE, fromUsername: srv.state.users.get('demo').displayName || 'demo' });
  river.dmCallsOff = false;

  const friendships = srv.state.friendships;
  srv.state.friendships = [];
  assert.equal((await ask(demo, 'dm-call-invite', { code: CODE, callId: 'c3' })).ok, false, 'not friends');
  srv.state.friendships = friendships;
});

test('a signal addressed to no socket reaches every socket of the partner', async () => {
  const demo1 = await client('demo');
  const demo2 = await client('demo');
  const river = await client('river');
  river.emit('dm-call-signal', { code: CODE, kind: 'rebind', callId: 'c7', toSocketId: null });
  for (const s of [demo1, demo2]) {
    const p = await signal(s, (x) => x.kind === 'rebind' && x.callId === 'c7');
    assert.deepEqual([p.fromSocketId, p.fromSelf, p.toSocketId], [river.id, false, null]);
  }
});

test('signals: only the two members\' sockets, the sender\'s other sockets told, and gone when a caller leaves', async () => {
  const demo = await client('demo');
  const demo2 = await client('demo');
  const river = await client('river');
  const admin = await client('admin');
  demo.emit('dm-call-signal', { code: CODE, kind: 'offer', callId: 'c9', toSocketId: admin.id, sdp: 'v=0' });
  demo.emit('dm-call-signal', { code: CODE, kind: 'offer', callId: 'c9', toSocketId: river.id, sdp: 'v=0' });
  const got = await signal(river, (p) => p.kind === 'offer');
  assert.deepEqual([got.fromSocketId, got.fromSelf, got.toSocketId, got.sdp, got.code], [demo.id, false, river.id, 'v=0', undefined]);
  const echo = await signal(demo2, (p) => p.kind === 'offer' && p.toSocketId === null);
  assert.equal(signalsOf(river).filter((p) => p.kind === 'offer').length, 1, 'the offer addressed to a third user went nowhere');
  assert.deepEqual([echo.fromSelf, echo.toSocketId], [true, null]);
  admin.emit('dm-call-signal', { code: CODE, kind: 'hangup', callId: 'c9' });
  await roundTrips(admin, river, demo, demo2);
  assert.equal(signalsOf(admin).length, 0, 'a third user reaches nothing and hears nothing');
  assert.deepEqual([river, demo, demo2].map((s) => signalsOf(s).filter((p) => p.kind === 'hangup').length), [0, 0, 0]);

  const gone = nextEvent(river, 'dm-call-gone');
  const id = demo.id;
  demo.close();
  assert.deepEqual(await gone, { channelCode: CODE, fromSocketId: id });
});
