// The test chat server's account routes as a peer: privacy and badge display, the password with its
// fresh token, real two-factor codes (one step either side) and single-use backup codes, recovery
// codes, the export without secrets, self-deletion, GIF search with its key, limit and mode pushes,
// the What's New feed seen per user and published live, and the log of disconnects.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import * as OTPAuth from 'otpauth';
import { startServer } from '../server/server.mjs';
import { connectAs } from './support/chat-client.mjs';
import { until } from './support/wait.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const sockets = [];
after(() => { for (const s of sockets) s.close(); });

async function client(username) {
  const s = await connectAs(srv, username);
  sockets.push(s);
  return s;
}
const ask = (s, event, payload) => new Promise((resolve) => s.emit(event, payload, resolve));
const heard = (s, event) => new Promise((resolve, reject) => {
  const found = s.heard.find(([e]) => e === event);
  if (found) { resolve(found[1]); return; }
  const t = setTimeout(() => reject(new Error(`no ${event}`)), 3000);
  s.on(event, (p) => { clearTimeout(t); resolve(p); });
});

async function http(method, path, { token, json } = {}) {
  const res = await fetch(srv.url + path, { method, headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}),
    ...(json ? { 'Content-Type': 'application/json' } : {}) }, body: json ? JSON.stringify(json) : undefined });
  const text = await res.text();
  let body;
  try { body = JSON.parse(text); } catch { body = text; }
  return { status: res.status, body, headers: res.headers };
}
const signIn = (username, password) => http('POST', '/api/auth/login', { json: { username, password } });

function freshUser(name) {
  const id = 500 + srv.state.users.size;
  srv.state.users.set(name, { id, username: name, password: `${name}-pass`, displayName: name, isAdmin: false, status: 'online',
    statusText: '', avatar: null, effectiveLevel: 10, roles: [], permissions: [], dmFriendsOnly: false, profilePrivate: false });
  return srv.state.issueToken(name);
}

test('privacy reaches every socket of the user and the sign-in answer; badges only for held tiers', async () => {
  assert.equal((await signIn('demo', 'demo1234')).body.user.profilePrivate, false);
  const a = await client('river');
  const b = await client('river');
  assert.deepEqual(await ask(a, 'update-user-privacy-setting', { key: 'profile_private', value: true }), { success: true });
  for (const s of [a, b]) assert.deepEqual(await heard(s, 'user-privacy-setting-updated'), { key: 'profile_private', value: true });
  assert.equal((await signIn('river', 'river1234')).body.user.profilePrivate, true);
  assert.equal((await ask(a, 'update-user-privacy-setting', { key: 'isAdmin', value: true })).success, false);

  const admin = await client('admin');
  assert.deepEqual(await heard(admin, 'my-badge-subscriptions'), [{ tier: 'star', expires_at: '2099-01-01T00:00:00.000Z' }]);
  assert.deepEqual(await ask(admin, 'set-badge-display', { badges: ['star'] }), { success: true });
  assert.deepEqual(await heard(admin, 'badge-display-updated'), { badges: ['star'] });
  const demo = await client('demo');
  assert.equal((await ask(demo, 'set-badge-display', { badges: ['star'] })).success, false, 'demo holds none');
});

test('the password: current checked, length checked, a fresh token and the old one revoked', async () => {
  const token = freshUser('pwuser');
  const cases = [
    [{ currentPassword: 'wrong', newPassword: 'longenough' }, 401],
    [{ currentPassword: 'pwuser-pass', newPassword: 'short' }, 400],
    [{ currentPassword: 'pwuser-pass', newPassword: 'x'.repeat(129) }, 400],
    [{ newPassword: 'longenough' }, 400],
  ];
  for (const [json, status] of cases) {
    const r = await http('POST', '/api/auth/change-password', { token, json });
    assert.equal(r.status, status, JSON.stringify(json));
    assert.equal(typeof r.body.error, 'string');
  }
  const ok = await http('POST', '/api/auth/change-password', { token, json: { currentPassword: 'pwuser-pass', newPassword: 'longenough' } });
  assert.equal(ok.status, 200);
  assert.notEqual(ok.body.token, token);
  assert.equal((await http('GET', '/api/auth/totp/status', { token })).status, 401, 'the old token is gone');
  assert.equal((await http('GET', '/api/auth/totp/status', { token: ok.body.token })).status, 200);
  assert.equal((await signIn('pwuser', 'pwuser-pass')).status, 401);
  assert.equal((await signIn('pwuser', 'longenough')).status, 200);
});

test('two-factor: real codes one step either side, eight single-use backup codes, password to turn off', async () => {
  const token = freshUser('tfuser');
  const setup = await http('POST', '/api/auth/totp/setup', { token });
  assert.match(setup.body.qrDataUrl, /^data:image\/png;base64,/);
  const totp = new OTPAuth.TOTP({ secret: OTPAuth.Secret.fromBase32(setup.body.base32Secret) });
  const at = (steps) => totp.generate({ timestamp: Date.now() + steps * 30000 });
  assert.equal((await http('POST', '/api/auth/totp/verify-setup', { token, json: { code: at(3) } })).status, 400);
  const on = await http('POST', '/api/auth/totp/verify-setup', { token, json: { code: at(-1) } });
  assert.equal(on.body.backupCodes.length, 8);
  assert.deepEqual((await http('GET', '/api/auth/totp/status', { token })).body, { enabled: true, backupCodesRemaining: 8 });

  const challenge = async () => (await signIn('tfuser', 'tfuser-pass')).body.challengeToken;
  const validate = async (code) => (await http('POST', '/api/auth/totp/validate', { json: { challengeToken: await challenge(), code } })).status;
  assert.equal(await validate(at(1)), 200);
  assert.equal(await validate(at(4)), 401);
  assert.equal(await validate('000000' === at(0) ? '111111' : '000000'), 401);
  assert.equal(await validate(on.body.backupCodes[0]), 200);
  assert.equal(await validate(on.body.backupCodes[0]), 401, 'a backup code works once');
  assert.equal(await validate('123456' === at(0) ? '654321' : '123456'), 401, 'the seeded fixed code is only the seeded account\'s');
  assert.equal((await http('POST', '/api/auth/totp/disable', { token, json: { password: 'nope' } })).status, 401);
  assert.equal((await http('POST', '/api/auth/totp/disable', { token, json: { password: 'tfuser-pass' } })).status, 200);
  assert.equal((await signIn('tfuser', 'tfuser-pass')).body.requiresTOTP, undefined);
  // The seeded account keeps its fixed code.
  const secure = (await signIn('secure', 'secure1234')).body.challengeToken;
  assert.equal((await http('POST', '/api/auth/totp/validate', { json: { challengeToken: secure, code: '123456' } })).status, 200);
});

test('recovery codes: none yet, ten after the password, the count', async () => {
  const token = freshUser('rcuser');
  assert.deepEqual((await http('GET', '/api/auth/recovery-codes/status', { token })).body, { remaining: null });
  assert.equal((await http('POST', '/api/auth/recovery-codes/generate', { token, json: { password: 'x' } })).status, 401);
  const made = await http('POST', '/api/auth/recovery-codes/generate', { token, json: { password: 'rcuser-pass' } });
  assert.equal(made.body.codes.length, 10);
  assert.deepEqual((await http('GET', '/api/auth/recovery-codes/status', { token })).body, { remaining: 10 });
});

test('the export: the records without secrets, its name exposed to the page; scripted answers', async () => {
  const token = freshUser('exuser');
  await http('POST', '/api/auth/recovery-codes/generate', { token, json: { password: 'exuser-pass' } });
  const r = await fetch(`${srv.url}/api/account/export`, { headers: { Authorization: `Bearer ${token}`, Origin: 'app://localhost' } });
  assert.equal(r.headers.get('content-disposition'), 'attachment; filename="quelvane-data-exuser.json"');
  assert.match(r.headers.get('access-control-expose-headers'), /Content-Disposition/);
  const text = await r.text();
  for (const secret of ['exuser-pass', token, 'recoveryCodes', 'password']) assert.ok(!text.includes(secret), secret);
  assert.equal(JSON.parse(text).account.username, 'exuser');
  srv.state.script.exportAnswer = 'no-header';
  assert.equal((await http('GET', '/api/account/export', { token })).headers.get('content-disposition'), null);
  srv.state.script.exportAnswer = 'error';
  assert.deepEqual(await http('GET', '/api/account/export', { token }).then((x) => [x.status, x.body]), [500, { error: 'Export is unavailable right now.' }]);
  srv.state.script.exportAnswer = undefined;
  assert.equal((await http('GET', '/api/account/export')).status, 401);
});

test('self-deletion: a wrong password refuses; the right one removes the account and signs out its other sockets', async () => {
  freshUser('gone');
  const a = await client('gone');
  const b = await client('gone');
  assert.deepEqual(await ask(a, 'self-delete-account', { password: 'nope', scrubMessages: false }),
    { success: false, error: 'Incorrect password.' });
  srv.state.script.selfDelete = { error: 'Deletion is paused.' };
  assert.deepEqual(await ask(a, 'self-delete-account', { password: 'gone-pass', scrubMessages: false }), { error: 'Deletion is paused.' });
  srv.state.script.selfDelete = undefined;
  assert.deepEqual(await ask(a, 'self-delete-account', { password: 'gone-pass', scrubMessages: false }), { success: true });
  assert.deepEqual(await heard(b, 'force-logout'), { reason: 'account_deleted' });
  assert.ok(!a.heard.some(([e]) => e === 'force-logout'), 'not to the socket that asked');
  assert.equal(srv.state.users.has('gone'), false);
  assert.ok(![...srv.state.tokens.values()].includes('gone'));
});

test('GIF search: the local provider pages its files, the key decides, the limit counts, mode changes are pushed', async () => {
  const token = freshUser('gifuser');
  const page1 = await http('GET', '/api/gif/trending?offset=0', { token });
  assert.equal(page1.body.results.length, 5);
  assert.ok(page1.body.results.every((r) => r.tiny.startsWith(`${srv.url}/__gifs/`)));
  const gif = await fetch(page1.body.results[0].tiny);
  assert.equal(gif.headers.get('content-type'), 'image/gif');
  assert.equal(Buffer.from(await gif.arrayBuffer()).subarray(0, 6).toString(), 'GIF89a');
  assert.ok(page1.body.results.some((r) => r.title.includes('<img')), 'one title carries markup');
  const cats = await http('GET', '/api/gif/search?q=cats&offset=0', { token });
  assert.deepEqual(cats.body.results.map((r) => r.title), ['Night cats']);

  const admin = srv.state.issueToken('admin');
  const rec = await http('GET', '/api/admin/gif-settings', { token: admin });
  assert.deepEqual([rec.body.mode, rec.body.key.set, rec.body.key.source], ['free', true, 'database']);
  assert.equal((await http('GET', '/api/admin/gif-settings', { token })).status, 403);
  assert.deepEqual((await http('POST', '/api/admin/gif-settings/test', { token: admin, json: { apiKey: 'bad' } })).body,
    { ok: false, tested: 'typed', message: 'GIPHY rejected the API key (401).' });
  await http('POST', '/api/admin/gif-settings', { token: admin, json: { apiKey: 'bad-key' } });
  const failed = await http('GET', '/api/gif/trending?offset=0', { token });
  assert.deepEqual([failed.status, failed.body.error], [502, 'GIPHY rejected the API key (401).']);
  await http('POST', '/api/admin/gif-settings', { token: admin, json: { clearKey: true } });
  assert.equal((await http('GET', '/api/gif/trending?offset=0', { token })).body.error, 'gif_not_configured');
  await http('POST', '/api/admin/gif-settings', { token: admin, json: { apiKey: 'local-test-key' } });
  await http('POST', '/api/admin/gif-settings', { token: admin, json: { rateLimit: 5 } });
  const fresh = srv.state.issueToken('gifuser');
  const statuses = [];
  for (let i = 0; i < 6; i++) statuses.push((await http('GET', '/api/gif/trending?offset=0', { token: fresh })).status);
  assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429], 'five a minute from one token');

  const member = await client('river');
  await http('POST', '/api/admin/gif-settings', { token: admin, json: { mode: 'subscription', rateLimit: 60 } });
  assert.deepEqual(await heard(member, 'gif-access-changed'), { mode: 'subscription' });
  const me = await http('GET', '/api/gif/me', { token: srv.state.issueToken('river') });
  assert.deepEqual([me.body.allowed, me.body.hidden], [false, false]);
  assert.equal((await http('GET', '/api/gif/trending?offset=0', { token: srv.state.issueToken('river') })).body.code, 'gif_locked');
  await http('POST', '/api/admin/gif-settings', { token: admin, json: { mode: 'free' } });
  const usage = (await http('GET', '/api/admin/gif-settings', { token: admin })).body.usage;
  assert.ok(usage.searches >= 1 && usage.trending >= 6 && usage.errors >= 1 && usage.lastError);
});

test('What\'s New: a feed per user, seen per user, published live; disconnects land in the log', async () => {
  const t1 = srv.state.issueToken('demo');
  const t2 = srv.state.issueToken('river');
  const feed = (t, platform = 'desktop') => http('GET', `/api/announcements?platform=${platform}`, { token: t }).then((r) => r.body);
  const first = await feed(t1);
  assert.deepEqual(first.items.map((i) => i.id), ['rel-4.7.0', 'rel-4.7.1', 'ann-karaoke']);
  assert.deepEqual(new Set(first.items.flatMap((i) => (i.changes || []).map((c) => c.type))),
    new Set(['new', 'improved', 'fixed', 'security', 'removed']));
  assert.equal(first.latestRelease.version, '4.7.1');
  assert.deepEqual((await feed(t1, 'ios')).items.map((i) => i.id), ['rel-4.7.0', 'ann-karaoke'], 'platforms by name');
  await http('POST', '/api/announcements/seen', { token: t1, json: { until: first.serverTime } });
  assert.deepEqual((await feed(t1)).unseenIds, []);
  assert.equal((await feed(t2)).unseenIds.length, 3, 'seen is per user');
  srv.state.script.whatsNew = { shouldShow: true, recap: { releases: 2, text: 'x' } };
  assert.deepEqual([(await feed(t1)).shouldShow, (await feed(t1)).recap.releases], [true, 2]);
  srv.state.script.whatsNew = {};

  const s = await client('demo');
  const published = await http('POST', '/__test/announce', { json: { item: { title: 'Hello', priority: 'critical' } } });
  assert.ok(published.body.id && published.body.publishedAt);
  assert.deepEqual(await heard(s, 'announcement:published'),
    { kind: 'announcement', title: 'Hello', priority: 'critical', platforms: 'all' });
  assert.deepEqual((await feed(t1)).unseenIds, [published.body.id]);

  const sid = s.id;
  s.disconnect();
  const entry = await until(async () => (await http('GET', '/__test/log')).body.find((e) => e.event === 'disconnect' && e.sid === sid),
    'the disconnect in the log', 3000);
  assert.equal(entry.reason, 'client namespace disconnect');
  assert.equal(entry.kind, 'socket');
});
