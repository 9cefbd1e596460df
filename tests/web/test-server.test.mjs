// The local test chat server as a peer: CORS for the application and loopback origins only, the
// scripted version answers, the handshake checks and the commands tests use.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { io as ioClient } from 'socket.io-client';
import { startServer } from '../server/server.mjs';
import { handshakeError } from '../server/routes/socket-handshake.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());

test('CORS: preflights with Authorization pass for the app and loopback origins only', async () => {
  const cases = [['app://localhost', true], ['http://127.0.0.1:5173', true], ['http://localhost:3000', true],
    ['https://evil.example', false], ['app://elsewhere', false], ['null', false]];
  for (const [origin, allowed] of cases) {
    const res = await fetch(`${srv.url}/api/services`, { method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' } });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
    if (allowed) assert.match(res.headers.get('access-control-allow-headers'), /Authorization/);
  }
  assert.ok(srv.url.startsWith('http://127.0.0.1:'));
});

test('the version answers are scripted, including errors and a hang', async () => {
  srv.state.script.version = { body: { version: '2', preferredServer: 'https://two.example' } };
  assert.deepEqual(await (await fetch(`${srv.url}/api/version`)).json(), { version: '2', preferredServer: 'https://two.example' });
  srv.state.script.version = { status: 503, body: { error: 'down' } };
  assert.equal((await fetch(`${srv.url}/api/version`)).status, 503);
  srv.state.script.version = 'hang';
  const ctrl = new AbortController();
  const pending = fetch(`${srv.url}/api/version`, { signal: ctrl.signal });
  setTimeout(() => ctrl.abort(), 100);
  await assert.rejects(pending);
  srv.state.script.nativeVersion = (r) => ({ body: { minVersion: '9', platform: r.url.searchParams.get('platform') } });
  assert.deepEqual(await (await fetch(`${srv.url}/api/native/version?platform=other`)).json(), { minVersion: '9', platform: 'other' });
  assert.ok(srv.log.some((e) => e.path === '/api/native/version' && e.query === '?platform=other'));
});

test('handshake checks', () => {
  const token = srv.state.issueToken('demo');
  const good = { token, sessionId: crypto.randomUUID(), isNative: true, deviceId: crypto.randomUUID(), macAddresses: [] };
  const cases = [
    [good, null], [{ ...good, token: undefined }, 'Authentication required'], [{ ...good, token: 'nope' }, 'Invalid token'],
    [{ ...good, isNative: 'yes' }, 'Invalid handshake'], [{ ...good, sessionId: 'short' }, 'Invalid handshake'],
    [{ ...good, macAddresses: 'x' }, 'Invalid handshake'], [undefined, 'Authentication required'],
  ];
  for (const [auth, error] of cases) assert.equal(handshakeError(auth, srv.state), error, JSON.stringify(auth));
});

test('a connected client gets the seeded data, acknowledgements, and can be refused', async () => {
  const auth = { token: srv.state.issueToken('demo'), sessionId: crypto.randomUUID(), isNative: true,
    deviceId: crypto.randomUUID(), macAddresses: ['02:00:00:00:00:01'] };
  const client = ioClient(srv.url, { transports: ['websocket'], auth, reconnection: false, forceNew: true });
  try {
    const channels = new Promise((resolve) => client.once('channels-list', resolve));
    await new Promise((resolve, reject) => { client.once('connect', resolve); client.once('connect_error', reject); });
    client.emit('get-channels');
    assert.deepEqual((await channels).map((c) => c.code), ['lobby', 'music', 'dm-demo-river']);
    const ack = await client.timeout(2000).emitWithAck('get-notifications', { limit: 50, includeRead: true });
    assert.equal(ack.notifications.length, 1);
    assert.deepEqual(await client.timeout(2000).emitWithAck('anything-else', {}), { success: true });
    srv.commands.silence('hush');
    await assert.rejects(client.timeout(200).emitWithAck('hush', {}));
    srv.commands.answerNormally();
  } finally {
    client.close();
  }
  srv.commands.refuse('ACCESS_RESTRICTED');
  const refused = ioClient(srv.url, { transports: ['websocket'], auth, reconnection: false, forceNew: true });
  const err = await new Promise((resolve) => refused.once('connect_error', resolve));
  refused.close();
  srv.commands.refuse(null);
  assert.equal(err.message, 'ACCESS_RESTRICTED');
  const entry = srv.log.find((e) => e.event === 'connection');
  assert.deepEqual(entry.auth, auth);
});

test('a second handler for an event or a route is refused, naming both, and the first keeps answering', async () => {
  const noop = () => ({ body: {} });
  const refused = [
    ['event', () => srv.ctx.onEvent('join-channel', () => undefined), /"join-channel" of a test is already handled by routes\/rooms\.mjs/],
    ['same path', () => srv.ctx.route('GET', '/api/gifts', noop), /GET \/api\/gifts of a test .* routes\/admin-managers\.mjs/],
    ['any method over GET', () => srv.ctx.route('*', '/api/gifts', noop), /routes\/admin-managers\.mjs/],
    ['same pattern', () => srv.ctx.route('GET', /^\/uploads\/(?<name>[A-Za-z0-9._-]+)$/, noop), /routes\/uploads\.mjs/],
    ['a path an earlier pattern takes', () => srv.ctx.route('GET', '/uploads/a.png', noop), /routes\/uploads\.mjs/],
  ];
  for (const [what, register, message] of refused) assert.throws(register, message, what);
  srv.ctx.route('GET', '/__test/probe', noop);
  srv.ctx.route('POST', '/__test/probe', noop);
  assert.throws(() => srv.ctx.route('POST', '/__test/probe', noop), /already handled/);
  const gifts = await (await fetch(`${srv.url}/api/gifts`)).json();
  assert.deepEqual(gifts.gifts.map((g) => g.name), ['Rose']);
});
