// The test chat server's remote control as a peer: who may ask whom, the scripted ttlMs, answers only
// from the target, the time-out, and signalling relayed only between a session's two users.
import { test, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs, heardSoFar } from './support/chat-client.mjs';
import { until } from './support/wait.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const open = [];
afterEach(() => {
  while (open.length) open.pop().close();
  delete srv.state.script.remoteTtlMs;
});

async function client(username, room = 'lobby') {
  const s = await connectAs(srv, username);
  open.push(s);
  if (room) await s.emitWithAck('request-online-users', { code: room });
  return s;
}
const ask = (s, payload) => s.timeout(3000).emitWithAck('remote-control-request', payload);
const heard = async (s, event) => (await until(() => s.heard.find(([e]) => e === event), event, 3000))[1];

test('remote control is switched on, and a request needs both users online in the same room and not oneself', async () => {
  assert.equal(srv.state.settings.remote_control_enabled, 'true');
  const demo = await client('demo');
  await client('admin', 'music');
  const cases = [
    [{ code: 'lobby', targetUserId: 1 }, 'You cannot control your own screen'],
    [{ code: 'lobby', targetUserId: 2 }, 'User is not online'],
    [{ code: 'lobby', targetUserId: 3 }, 'User is not in this room'],
    [{ code: 'music', targetUserId: 3 }, 'You are not in this room'],
    [{ targetUserId: 3 }, 'You are not in this room'],
  ];
  for (const [payload, error] of cases) assert.deepEqual(await ask(demo, payload), { ok: false, error }, JSON.stringify(payload));
});

test('the request reaches the target with the scripted ttlMs; only the target answers; the session relays with from', async () => {
  const demo = await client('demo');
  const river = await client('river');
  const admin = await client('admin');
  srv.state.script.remoteTtlMs = 10000;
  assert.deepEqual(await ask(demo, { code: 'lobby', targetUserId: 2 }), { ok: true });
  const req = await heard(river, 'remote-control-request');
  assert.deepEqual({ ...req, requestId: typeof req.requestId }, { requestId: 'string', code: 'lobby', ttlMs: 10000, from: { id: 1, username: 'demo' } });
  assert.deepEqual(await admin.timeout(2000).emitWithAck('remote-control-response', { requestId: req.requestId, accepted: true }), { ok: false });
  river.emit('remote-control-response', { requestId: req.requestId, accepted: true });
  const res = await heard(demo, 'remote-control-response');
  assert.equal(typeof res.sessionId, 'string');
  assert.deepEqual({ ...res, sessionId: 'id' }, { accepted: true, timedOut: false, sessionId: 'id', from: { id: 2, username: 'river' } });

  const sessionId = res.sessionId;
  demo.emit('remote-offer', { sessionId, offer: { type: 'offer', sdp: 'o' } });
  admin.emit('remote-answer', { sessionId, answer: { type: 'answer', sdp: 'forged' } });
  river.emit('remote-answer', { sessionId, answer: { type: 'answer', sdp: 'a' } });
  river.emit('remote-ice-candidate', { sessionId: 'unknown', candidate: {} });
  assert.deepEqual(await heard(river, 'remote-offer'), { sessionId, offer: { type: 'offer', sdp: 'o' }, from: { id: 1, username: 'demo' } });
  assert.deepEqual(await heardSoFar(demo, 'remote-answer'), [{ sessionId, answer: { type: 'answer', sdp: 'a' }, from: { id: 2, username: 'river' } }]);
  assert.deepEqual(await heardSoFar(demo, 'remote-ice-candidate'), []);
  assert.deepEqual(await heardSoFar(admin, 'remote-offer'), []);
  river.emit('remote-control-end', { sessionId });
  assert.deepEqual(await heard(demo, 'remote-control-end'), { sessionId, from: { id: 2, username: 'river' } });
  assert.deepEqual(srv.commands.remoteSessions(), []);
});

test('an unanswered request times out to the requester; a scripted missing ttlMs is left out', async () => {
  const demo = await client('demo');
  const river = await client('river');
  srv.state.script.remoteTtlMs = null;
  await ask(demo, { code: 'lobby', targetUserId: 2 });
  const req = await heard(river, 'remote-control-request');
  assert.equal('ttlMs' in req, false);
  srv.state.script.remoteTtlMs = 50;
  await ask(demo, { code: 'lobby', targetUserId: 2 });
  assert.deepEqual(await heard(demo, 'remote-control-response'), { accepted: false, timedOut: true, from: { id: 2, username: 'river' } });
  const late = river.heard.filter(([e]) => e === 'remote-control-request').at(-1)[1];
  assert.deepEqual(await river.timeout(2000).emitWithAck('remote-control-response', { requestId: late.requestId, accepted: true }), { ok: false });
});
