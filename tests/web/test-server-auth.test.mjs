// The local test chat server's sign-in peer: answers of the sign-in and two-factor paths, the
// countdown to the rate limit, registration, logouts, and the push of events to one user's sockets.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { io as ioClient } from 'socket.io-client';
import { startServer } from '../server/server.mjs';
import { until } from '../e2e/support/wait.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());

const post = async (path, body, headers = {}) => {
  const res = await fetch(`${srv.url}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body) });
  return { status: res.status, body: await res.json().catch(() => null) };
};
const login = (username, password) => post('/api/auth/login', { username, password });

test('sign-in answers: accounts, refusals and the scripted answer', async () => {
  const ok = await login('DEMO', 'demo1234');
  assert.equal(ok.status, 200);
  assert.equal(ok.body.user.username, 'demo', 'the server writes the name its own way');
  assert.equal(ok.body.user.password, undefined);
  assert.ok(srv.state.userByToken(ok.body.token));
  const cases = [
    [['nobody', 'x'], 401, { error: 'Username is invalid.' }],
    [['banned', 'banned1234'], 403, { error: 'Your account has been suspended.', reason: 'Spamming the lobby', bannedAt: '2026-03-04T12:00:00.000Z' }],
    [['river', 'nope'], 401, { error: 'Incorrect password.', attemptsLeft: 4 }],
  ];
  for (const [[u, p], status, body] of cases) assert.deepEqual(await login(u, p), { status, body }, u);
  assert.equal((await post('/api/auth/login', '{broken')).status, 400);
  srv.state.script.login = { status: 503, body: { code: 'GATEKEEPER', error: 'Maintenance' } };
  assert.deepEqual(await login('demo', 'demo1234'), { status: 503, body: { code: 'GATEKEEPER', error: 'Maintenance' } });
  srv.state.script.login = undefined;
});

test('wrong passwords count down to a rate limit; a right one resets the count', async () => {
  const left = [];
  for (let i = 0; i < 3; i++) left.push((await login('demo', 'bad')).body.attemptsLeft);
  assert.deepEqual(left, [4, 3, 2]);
  assert.equal((await login('demo', 'demo1234')).status, 200);
  for (let i = 0; i < 4; i++) await login('demo', 'bad');
  assert.deepEqual(await login('demo', 'bad'), { status: 429, body: { error: 'Too many sign-in attempts.', retryAfter: 90 } });
  assert.equal((await login('demo', 'demo1234')).status, 429, 'locked even with the right password');
  srv.state.loginFailures.clear();
});

test('two-factor: a challenge, a wrong code, a backup code once, an unknown challenge', async () => {
  const first = await login('secure', 'secure1234');
  assert.deepEqual(Object.keys(first.body), ['requiresTOTP', 'challengeToken']);
  const validate = (challengeToken, code) => post('/api/auth/totp/validate', { challengeToken, code });
  assert.deepEqual(await validate(first.body.challengeToken, '999999'), { status: 401, body: { error: 'Invalid code' } });
  const done = await validate(first.body.challengeToken, 'ABCD-EFGH');
  assert.equal(done.body.user.username, 'secure');
  assert.equal(done.body.user.totp, undefined);
  assert.deepEqual(await validate(first.body.challengeToken, '123456'), { status: 401, body: { error: 'Invalid or expired challenge' } });
  const again = await login('secure', 'secure1234');
  assert.equal((await validate(again.body.challengeToken, 'ABCD-EFGH')).status, 401, 'a backup code works once');
  assert.equal((await validate(again.body.challengeToken, '123456')).status, 200);
});

test('registration, the username check, the forgotten password and both logouts', async () => {
  const check = async (name) => (await fetch(`${srv.url}/api/auth/check-username?username=${encodeURIComponent(name)}`)).json();
  assert.deepEqual(await check('river'), { valid: false, error: 'Username is already taken.' });
  assert.deepEqual(await check('fresh_one'), { valid: true });
  assert.equal((await check('Bad-')).valid, false);
  const reg = await post('/api/auth/register', { username: 'fresh_one', email: 'f@example.com', age: '30', gender: 'other', password: 'pw123456', referrer: '' });
  assert.equal(reg.body.user.username, 'fresh_one');
  assert.deepEqual((await post('/api/auth/register', { username: 'fresh_one', email: 'g@example.com', age: '30' })).body,
    { error: 'Username is already taken.', field: 'username' });
  assert.equal((await post('/api/auth/register', { username: 'fresh_two', email: 'F@example.com', age: '30' })).body.field, 'email');
  assert.equal((await post('/api/auth/register', { username: 'fresh_two', email: 'h@example.com', age: '30', referrer: 'ghost' })).body.field, 'referrer');
  assert.equal((await post('/api/auth/forgot-password', {})).status, 400);
  assert.equal((await post('/api/auth/forgot-password', { username: 'demo' })).status, 200);

  await post('/api/auth/logout', undefined, { Authorization: `Bearer ${reg.body.token}` });
  assert.equal(srv.state.userByToken(reg.body.token), null);
  const other = srv.state.issueToken('demo');
  const res = await fetch(`${srv.url}/api/session-logout`, { method: 'POST', body: JSON.stringify({ token: other, sessionId: 'x' }) });
  assert.equal(res.status, 200);
  assert.equal(srv.state.userByToken(other), null);
});

test('the push reaches every socket of that user and no one else', { timeout: 20000 }, async () => {
  const open = (username) => new Promise((resolve, reject) => {
    const s = ioClient(srv.url, { transports: ['websocket'], forceNew: true, reconnection: false, auth: {
      token: srv.state.issueToken(username), sessionId: crypto.randomUUID(), isNative: true, deviceId: crypto.randomUUID(), macAddresses: [] } });
    s.on('connect', () => resolve(s));
    s.on('connect_error', (e) => { s.close(); reject(e); });
  });
  const sockets = [await open('demo'), await open('demo'), await open('river')];
  const got = sockets.map(() => []);
  sockets.forEach((s, i) => s.on('toast', (p) => got[i].push(p)));
  const res = await post('/__test/push', { username: 'demo', event: 'toast', payload: { message: 'hi' } });
  assert.deepEqual(res.body, { sent: 2 });
  await post('/__test/push', { username: 'river', event: 'toast', payload: 'plain' });
  await until(() => got.flat().length === 3, { interval: 10, what: 'the pushed toasts' });
  assert.deepEqual(got, [[{ message: 'hi' }], [{ message: 'hi' }], ['plain']]);
  assert.equal((await post('/__test/push', { event: 'toast' })).status, 400);
  for (const s of sockets) s.close();
});
