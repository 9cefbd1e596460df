// The test chat server's room video and camera hearts as a peer, over real Socket.IO clients: the
// active lists on voice join, who may ask for a viewer connection, signalling kept within its pair,
// and hearts paid from the wallet.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs, enterRoom, nextEvent, roundTrip } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());

const none = async (c, event, during) => {
  let got = null;
  const fn = (p) => { got = p; };
  c.on(event, fn);
  await during();
  await roundTrip(c);
  c.off(event, fn);
  return got;
};

async function inVoice(username) {
  const c = await connectAs(srv, username);
  await enterRoom(c, { voice: true });
  return c;
}

test('active cameras and screens on voice join; viewer connections only for room members while live', async (t) => {
  const demo = await inVoice('demo');
  t.after(() => demo.close());
  demo.emit('webcam-started', { code: 'lobby' });
  demo.emit('screen-share-started', { code: 'lobby', hasAudio: true });
  await roundTrip(demo);
  const river = await connectAs(srv, 'river');
  t.after(() => river.close());
  const cams = nextEvent(river, 'active-webcam-users');
  const screens = nextEvent(river, 'active-screen-sharers');
  river.emit('request-online-users', { code: 'lobby' });
  river.emit('voice-join', { code: 'lobby' });
  assert.deepEqual((await cams).users, [{ id: 1 }]);
  assert.deepEqual((await screens).sharers, [{ id: 1, username: 'demo' }]);

  // Someone without the room open is refused; so is a stream that is not live.
  const admin = await connectAs(srv, 'admin');
  t.after(() => admin.close());
  const refused = nextEvent(admin, 'stream-window-unavailable');
  const leaked = await none(demo, 'stream-window-request', async () => {
    admin.emit('stream-window-request', { code: 'lobby', targetUserId: 1, kind: 'cam' });
    await refused;
  });
  assert.equal(leaked, null);
  const offStream = nextEvent(river, 'stream-window-unavailable');
  river.emit('stream-window-request', { code: 'lobby', targetUserId: 2, kind: 'cam' });
  assert.deepEqual(await offStream, { code: 'lobby', channelCode: 'lobby' });

  // A member's request reaches the streamer; signalling passes within the pair, with the sender's socket.
  const popout = await connectAs(srv, 'river');
  t.after(() => popout.close());
  popout.emit('request-online-users', { code: 'lobby' });
  await roundTrip(popout);
  const asked = nextEvent(demo, 'stream-window-request');
  popout.emit('stream-window-request', { code: 'lobby', targetUserId: 1, kind: 'screen' });
  const request = await asked;
  assert.equal(request.fromSocketId, popout.id);
  assert.equal(request.kind, 'screen');
  const offer = nextEvent(popout, 'stream-window-offer');
  demo.emit('stream-window-offer', { code: 'lobby', toSocketId: popout.id, offer: { type: 'offer', sdp: 'x' } });
  assert.deepEqual(await offer, { code: 'lobby', channelCode: 'lobby', fromSocketId: demo.id, offer: { type: 'offer', sdp: 'x' } });
  const stray = await none(popout, 'stream-window-ice', async () => {
    admin.emit('stream-window-ice', { code: 'lobby', toSocketId: popout.id, candidate: { candidate: 'forged' } });
    river.emit('stream-window-ice', { code: 'lobby', toSocketId: popout.id, candidate: { candidate: 'not its pair' } });
    await roundTrip(admin);
    await roundTrip(river);
  });
  assert.equal(stray, null);
  const answer = nextEvent(demo, 'stream-window-answer');
  popout.emit('stream-window-answer', { code: 'lobby', toSocketId: demo.id, answer: { type: 'answer', sdp: 'y' } });
  assert.equal((await answer).fromSocketId, popout.id);
  const closed = nextEvent(popout, 'stream-window-closed');
  demo.emit('stream-window-closed', { code: 'lobby', toSocketId: popout.id });
  assert.equal((await closed).fromSocketId, demo.id);
  const late = await none(popout, 'stream-window-offer', async () => {
    demo.emit('stream-window-offer', { code: 'lobby', toSocketId: popout.id, offer: { type: 'offer', sdp: 'z' } });
    await roundTrip(demo);
  });
  assert.equal(late, null, 'a closed pair carries nothing');

  // A leave that keeps the camera keeps it listed; the screen always ends.
  const stopped = nextEvent(river, 'screen-share-stopped');
  demo.emit('voice-leave', { code: 'lobby', keepCamera: true });
  await stopped;
  assert.deepEqual(srv.commands.camerasOn('lobby'), [1]);
  assert.deepEqual(srv.commands.screensOn('lobby'), []);
});

test('hearts: paid from the wallet, "insufficient" beyond it, updates to every watcher', async (t) => {
  const river = await connectAs(srv, 'river');
  const demo = await connectAs(srv, 'demo');
  t.after(() => { river.close(); demo.close(); });
  const watch = await demo.timeout(2000).emitWithAck('cam-hearts-watch', { cameraUserId: 1 });
  assert.deepEqual(watch, { ok: true, total: 0, costQV: 1 });
  const tooMany = await river.timeout(2000).emitWithAck('cam-heart', { code: 'lobby', cameraUserId: 1, count: 4 });
  assert.deepEqual(tooMany, { ok: false, reason: 'insufficient', have: 3 });
  const update = nextEvent(demo, 'cam-hearts-update');
  const paid = await river.timeout(2000).emitWithAck('cam-heart', { code: 'lobby', cameraUserId: 1, count: 3 });
  assert.deepEqual(paid, { ok: true, total: 3, wallet: { balance: 0, coins: 0 } });
  assert.deepEqual(await update, { cameraUserId: 1, total: 3, fromUserId: 2, fromName: 'River', added: 3 });
  const broke = await river.timeout(2000).emitWithAck('cam-heart', { code: 'lobby', cameraUserId: 1, count: 1 });
  assert.equal(broke.reason, 'insufficient');
  for (const count of [0, 21, 1.5, 'x']) {
    assert.equal((await demo.timeout(2000).emitWithAck('cam-heart', { code: 'lobby', cameraUserId: 2, count })).ok, false);
  }
  assert.equal((await demo.timeout(2000).emitWithAck('cam-heart', { code: 'lobby', cameraUserId: 1, count: 1 })).ok, false,
    'no hearts to one\'s own camera');
});
