// The test chat server's people as a peer: presence and the online set, status changes, friendships
// and requests on both sides, blocking, the user search, profiles, renames and avatar uploads.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { peerAs } from './support/chat-client.mjs';
import { until } from './support/wait.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const open = new Set();
after(() => { for (const c of open) c.close(); });

const connectAs = (username) => peerAs(srv, username, open);

const socketsOf = (name) => srv.commands.connectedSockets().filter((s) => s.data.user?.username === name).length;

test('each connection gets its record, the online set and the reports count; first in and last out tell the friends', async () => {
  const demo = await connectAs('demo');
  const info = await demo.next('session-info');
  assert.equal(info.username, 'demo');
  assert.equal(info.password, undefined, 'no secrets');
  assert.deepEqual((await demo.next('global-online-users')).userIds, [1]);
  assert.deepEqual(await demo.next('reports-count'), { allowed: false, count: 0 });

  const river = await connectAs('river');
  assert.deepEqual(await demo.next('friend:presence'), { userId: 2, online: true, username: 'river', display_name: 'River', avatar: null, role: null });
  assert.deepEqual((await river.next('global-online-users')).userIds.sort(), [1, 2]);
  assert.equal((await river.next('session-info')).bio, 'Plays bass in the lobby.');

  const second = await connectAs('river');
  second.close();
  await until(() => socketsOf('river') === 1, 'the second socket gone');
  assert.equal((await demo.settled('friend:presence')).length, 1, 'a second socket in and out says nothing');
  river.close();
  assert.equal((await demo.next('friend:presence', (p) => !p.online)).userId, 2);

  const admin = await connectAs('admin');
  assert.deepEqual(await admin.next('reports-count'), { allowed: true, count: 2 });
  admin.socket.emit('get-reports-count');
  await admin.next('reports-count');
  for (const c of [demo, admin]) c.close();
});

test('set-status reaches the user\'s sockets and the friends; invisible is offline to them and back again', async () => {
  const demo = await connectAs('demo');
  const river = await connectAs('river');
  const long = 'x'.repeat(200);
  river.socket.emit('set-status', { status: 'dnd', statusText: long });
  assert.deepEqual(await river.next('status-updated'), { status: 'dnd', statusText: 'x'.repeat(128) });
  assert.deepEqual(await demo.next('friend-status-changed'), { userId: 2, status: 'dnd', statusText: 'x'.repeat(128) });

  river.socket.emit('set-status', { status: 'invisible', statusText: '' });
  assert.equal((await demo.next('friend:presence', (p) => !p.online)).userId, 2);
  demo.socket.emit('get-friends');
  const list = await demo.next('friends-list');
  assert.equal(list.friends[0].isOnline, false);
  river.socket.emit('set-status', { status: 'online', statusText: 'back' });
  await demo.next('friend:presence', (p) => p.online);
  assert.deepEqual(await demo.next('friend-status-changed', (p) => p.statusText === 'back'), { userId: 2, status: 'online', statusText: 'back' });

  assert.deepEqual(await river.socket.timeout(2000).emitWithAck('set-status', { status: 'asleep' }), { success: false, error: 'Invalid status' });
  srv.state.script.fail.set('set-status', 'Status changes are off');
  assert.deepEqual(await river.socket.timeout(2000).emitWithAck('set-status', { status: 'away' }), { success: false, error: 'Status changes are off' });
  assert.equal(await river.next('error-msg'), 'Status changes are off');
  srv.state.script.fail.clear();
  river.close();
  demo.close();
});

test('requests between two users reach both sides; a block ends the friendship; self, unknown ids and duplicates do nothing', async () => {
  const demo = await connectAs('demo');
  const river = await connectAs('river');
  demo.socket.emit('get-friends');
  assert.deepEqual((await demo.next('friends-list')).friends.map((f) => [f.friend_id, f.status, f.statusText]), [[2, 'accepted', 'back']]);

  river.socket.emit('remove-friend', { friendId: 1 });
  assert.deepEqual(await river.next('friend-removed'), { friendId: 1 });
  assert.deepEqual(await demo.next('friend-removed'), { friendId: 2 });

  river.socket.emit('send-friend-request', { targetUserId: 1 });
  assert.equal((await river.next('friend-request-sent')).friendId, 1);
  assert.deepEqual(await demo.next('friend-request-received'), { requesterId: 2, username: 'river', display_name: 'River', avatar: null, role: null });
  for (const p of [{ targetUserId: 1 }, { targetUserId: 2 }, { targetUserId: 999 }, {}]) river.socket.emit('send-friend-request', p);
  demo.socket.emit('friend-request-action', { requesterId: 999, action: 'accept' });
  assert.equal((await river.settled('friend-request-sent')).length, 1, 'a duplicate, self and unknown ids send nothing');

  demo.socket.emit('friend-request-action', { requesterId: 2, action: 'accept' });
  assert.equal((await demo.next('friend-request-accepted')).friendId, 2);
  assert.equal((await river.next('friend-request-accepted')).friendId, 1);
  demo.socket.emit('get-friends');
  assert.equal((await demo.next('friends-list')).friends[0].status, 'accepted');

  // Decline and cancel tell the other side.
  const admin = await connectAs('admin');
  admin.socket.emit('send-friend-request', { targetUserId: 1 });
  await demo.next('friend-request-received', (p) => p.requesterId === 3);
  demo.socket.emit('friend-request-action', { requesterId: 3, action: 'decline' });
  assert.deepEqual(await admin.next('friend-removed'), { friendId: 1 });
  admin.socket.emit('send-friend-request', { targetUserId: 1 });
  await demo.next('friend-request-received', (p) => p.requesterId === 3);
  admin.socket.emit('cancel-friend-request', { targetUserId: 1 });
  assert.deepEqual(await demo.next('friend-removed', () => true), { friendId: 3 });

  demo.socket.emit('block-user', { targetUserId: 2 });
  assert.deepEqual(await demo.next('user-blocked'), { targetUserId: 2 });
  assert.deepEqual(await river.next('friend-removed', (p) => p.friendId === 1), { friendId: 1 });
  demo.socket.emit('get-blocked-users');
  assert.deepEqual((await demo.next('blocked-users-list', (p) => p.blocked.length)).blocked.map((b) => b.user_id), [5, 2],
    'the seeded block of banned, then river');
  river.socket.emit('send-friend-request', { targetUserId: 1 });
  demo.socket.emit('unblock-user', { targetUserId: 2 });
  await demo.next('user-unblocked');
  assert.equal((await demo.settled('friend-request-received')).filter((p) => p.requesterId === 2).length, 1, 'no request while blocked');
  demo.socket.emit('ignore-user', { targetUserId: 2 });
  assert.deepEqual(await demo.next('user-ignored'), { targetUserId: 2 });
  demo.socket.emit('unignore-user', { targetUserId: 2 });
  await demo.next('user-unignored');

  // Friends again for the tests that follow.
  river.socket.emit('send-friend-request', { targetUserId: 1 });
  await demo.next('friend-request-received', (p) => p.requesterId === 2);
  demo.socket.emit('friend-request-action', { requesterId: 2, action: 'accept' });
  await river.next('friend-request-accepted');
  for (const c of [demo, river, admin]) c.close();
});

test('the user search finds others by either name, at most 20', async () => {
  for (let i = 0; i < 25; i++) {
    srv.state.users.set(`fan${i}`, { id: 100 + i, username: `fan${i}`, password: 'x', displayName: `Fan ${i}`, status: 'online' });
  }
  const demo = await connectAs('demo');
  demo.socket.emit('search-users', { query: 'FAN' });
  const found = await demo.next('user-search-results');
  assert.equal(found.users.length, 20);
  assert.deepEqual(Object.keys(found.users[0]).sort(), ['avatar', 'display_name', 'id', 'role', 'subColor', 'username']);
  demo.socket.emit('search-users', { query: 'dem' });
  assert.deepEqual((await demo.next('user-search-results')).users, [], 'never the user');
  demo.close();
});

test('profiles: the record, the silent name, renames with a new token, the bio and shapes to everyone', async () => {
  const demo = await connectAs('demo');
  const river = await connectAs('river');
  demo.socket.emit('get-user-profile', { userId: 2 });
  const p = await demo.next('user-profile');
  assert.deepEqual([p.id, p.displayName, p.bio, p.online, typeof p.createdAt], [2, 'River', 'Plays bass in the lobby.', true, 'string']);
  for (const k of ['roles', 'isPrivate', 'subTier', 'subColor', 'patronSpent', 'patronReceived', 'patronRankDeduction', 'avatarShape']) {
    assert.ok(k in p, k);
  }
  assert.deepEqual(await demo.socket.timeout(2000).emitWithAck('get-user-profile', { userId: 2, silent: true }), { username: 'river' });

  demo.socket.emit('rename-user', { username: 'Abcd' });
  assert.equal(await demo.next('error-msg'), 'Display name must be 5–20 characters');
  demo.socket.emit('rename-user', { username: '  Demo   Five ' });
  const renamed = await demo.next('renamed');
  assert.deepEqual(renamed.user, { displayName: 'Demo Five' });
  assert.equal(srv.state.userByToken(renamed.token).username, 'demo');
  assert.deepEqual(await river.next('user-profile-changed'), { userId: 1, displayName: 'Demo Five', username: 'demo' });
  demo.socket.emit('remove-display-name');
  assert.deepEqual((await demo.next('renamed')).user, { displayName: null });

  demo.socket.emit('set-bio', { bio: 'b'.repeat(300) });
  assert.equal((await river.next('user-profile-changed', (x) => 'bio' in x)).bio.length, 190);
  demo.socket.emit('set-avatar-shape', { shape: 'hex' });
  assert.deepEqual(await river.next('user-profile-changed', (x) => 'avatarShape' in x), { userId: 1, avatarShape: 'hex' });
  demo.close();
  river.close();
});

test('avatar uploads: images to 5 MB served back with their type, other files and failures with an error', async () => {
  const token = srv.state.issueToken('demo');
  const upload = (type, bytes, { auth = true, field = 'avatar' } = {}) => {
    const form = new FormData();
    form.append(field, new Blob([bytes], { type }), 'a.bin');
    return fetch(`${srv.url}/api/upload-avatar`, { method: 'POST', body: form, headers: auth ? { Authorization: `Bearer ${token}` } : {} });
  };
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47]), Buffer.alloc(5 * 1024 * 1024 - 4)]);
  const ok = await upload('image/png', png);
  assert.equal(ok.status, 200);
  const { url } = await ok.json();
  const back = await fetch(srv.url + url);
  assert.equal(back.headers.get('content-type'), 'image/png');
  assert.equal((await back.arrayBuffer()).byteLength, png.length, 'exactly 5 MB is accepted');

  const cases = [
    [upload('image/png', Buffer.alloc(5 * 1024 * 1024 + 1)), 413, 'Image too large (max 5 MB)'],
    [upload('text/html', Buffer.from('<script>1</script>')), 400, 'Only images can be uploaded'],
    [upload('image/png', png.subarray(0, 10), { field: 'other' }), 400, 'No file uploaded'],
    [upload('image/png', png.subarray(0, 10), { auth: false }), 401, 'Authentication required'],
  ];
  for (const [pending, status, error] of cases) {
    const res = await pending;
    assert.deepEqual([res.status, (await res.json()).error], [status, error]);
  }
  srv.state.script.uploadAvatar = { status: 500, body: { error: 'Storage is full' } };
  assert.equal((await upload('image/png', png.subarray(0, 10))).status, 500);
  srv.state.script.uploadAvatar = undefined;

  const shape = (body) => fetch(`${srv.url}/api/set-avatar-shape`, { method: 'POST', body: JSON.stringify(body),
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' } });
  assert.equal((await shape({ shape: 'diamond' })).status, 200);
  assert.equal((await shape({ shape: 'star' })).status, 400);
});
