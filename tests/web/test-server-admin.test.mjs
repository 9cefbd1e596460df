// The test chat server's administration as a peer: one rights check for every event (demo refused,
// a moderator never over an equal rank), bans reaching the member and the watchers, role changes.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const open = [];
after(() => { for (const c of open) c.close(); });
const as = async (name) => { const s = await connectAs(srv, name); open.push(s); return s; };
const ask = (s, event, payload) => s.timeout(3000).emitWithAck(event, payload);
const idOf = (name) => srv.state.users.get(name).id;
const heardOnce = (s, event) => new Promise((resolve) => s.once(event, resolve));

test('demo is refused every administrative event and changes nothing', async () => {
  const demo = await as('demo');
  for (const [event, payload] of [['get-all-members', {}], ['get-role-assignment-data', { channelId: null }],
    ['admin-member-profile', { userId: idOf('river') }], ['assign-role', { userId: idOf('river'), roleId: 1, channelId: null }],
    ['update-server-setting', { key: 'max_upload_mb', value: '999' }], ['create-role', { name: 'X', level: 5 }]]) {
    assert.deepEqual(await ask(demo, event, payload), { success: false, error: 'Permission denied' }, event);
  }
  const refused = heardOnce(demo, 'error-msg');
  demo.emit('ban-user', { userId: idOf('river'), reason: 'forged' });
  assert.equal(await refused, 'Permission denied');
  assert.equal(srv.state.users.get('river').banned, undefined);
  assert.notEqual(srv.state.settings.max_upload_mb, '999');
  const res = await fetch(`${srv.url}/api/admin/audit-logs?page=1&limit=50`, { headers: { Authorization: `Bearer ${srv.state.issueToken('demo')}` } });
  assert.equal(res.status, 403);
  assert.deepEqual(await res.json(), { error: 'Permission denied' });
});

test('a moderator lists members but acts only below its rank', async () => {
  const warden = await as('warden');
  const answer = await ask(warden, 'get-all-members', {});
  assert.equal(answer.callerPerms.canBan, true);
  assert.equal(answer.callerPerms.isAdmin, false);
  assert.equal(answer.members.some((m) => 'qvBalance' in m), false);
  const refused = heardOnce(warden, 'error-msg');
  warden.emit('ban-user', { userId: idOf('keeper'), reason: 'equal rank' });
  assert.equal(await refused, 'Permission denied');
  assert.equal(srv.state.users.get('keeper').banned, undefined);
  assert.deepEqual(await ask(warden, 'remove-from-channel', { userId: idOf('keeper'), channelId: 10 }), { error: 'Permission denied' });
});

test('a ban reaches the member and the watchers; unban restores; the administrator sees network facts', async () => {
  const admin = await as('admin');
  const river = await as('river');
  const members = await ask(admin, 'get-all-members', {});
  const r = members.members.find((m) => m.username === 'river');
  assert.equal(r.online, true);
  assert.equal(r.ip, '203.0.113.6');
  assert.equal(typeof r.qvBalance, 'number');
  admin.emit('watch-member-rooms');
  await ask(admin, 'get-all-members', {});
  const changed = heardOnce(admin, 'user-ban-changed');
  const told = heardOnce(river, 'banned');
  admin.emit('ban-user', { userId: r.id, reason: 'Too loud', scrubMessages: false });
  assert.deepEqual(await told, { reason: 'Too loud' });
  assert.deepEqual(await changed, { userId: r.id, banned: true });
  const after = await ask(admin, 'get-all-members', {});
  assert.equal(after.members.find((m) => m.id === r.id).banned, true);
  const profile = await ask(admin, 'admin-member-profile', { userId: r.id });
  assert.equal(profile.profile.id, r.id);
  assert.equal(profile.profile.banned.reason, 'Too loud');
  const back = heardOnce(admin, 'user-ban-changed');
  admin.emit('unban-user', { userId: r.id });
  assert.deepEqual(await back, { userId: r.id, banned: false });
});

test('roles: levels at or above the caller and permissions it lacks are refused; a grant tells the member', async () => {
  const admin = await as('admin');
  const warden = await as('warden');
  const sprout = await as('sprout');
  srv.state.users.get('warden').permissions.push('promote_user');
  const data = await ask(warden, 'get-role-assignment-data', { channelId: null });
  assert.equal(data.callerLevel, 40);
  assert.equal(data.users.some((u) => u.username === 'keeper' || u.username === 'admin'), false);
  const id = idOf('sprout');
  assert.deepEqual(await ask(warden, 'assign-role', { userId: id, roleId: 2, channelId: null, customLevel: 40, customPerms: null }),
    { error: 'Permission denied' });
  assert.deepEqual(await ask(warden, 'assign-role', { userId: id, roleId: 2, channelId: null, customLevel: 30,
    customPerms: ['manage_server'] }), { error: 'Permission denied' });
  const told = heardOnce(sprout, 'roles-updated');
  assert.deepEqual(await ask(admin, 'assign-role', { userId: id, roleId: 1, channelId: null, customLevel: 40, customPerms: null }),
    { success: true });
  const update = await told;
  assert.equal(update.effectiveLevel, 40);
  assert.deepEqual(update.roles.map((x) => x.name), ['Moderator']);
  srv.state.users.get('warden').permissions.pop();
});

test('invite-to-channel: a room\'s creator invites, staff over the member add any other room at once, others are refused', async () => {
  const admin = await as('admin');
  const demo = await as('demo');
  const river = await as('river');
  const warden = await as('warden');
  const channelsOf = (name) => srv.state.users.get(name).channelIds || [];
  const invited = heardOnce(river, 'room-invitation');
  assert.equal((await ask(admin, 'invite-to-channel', { targetUserId: idOf('secure'), channelId: 10 })).success, true);
  assert.equal((await ask(admin, 'invite-to-channel', { targetUserId: idOf('river'), channelId: 10 })).success, true);
  assert.deepEqual({ ...await invited, id: 0 }, { id: 0, channelId: 10, channelName: 'Lobby', inviterUsername: 'admin' });
  assert.deepEqual(channelsOf('secure'), [10], 'an invitation waits for the answer');

  assert.deepEqual(await ask(admin, 'invite-to-channel', { targetUserId: idOf('secure'), channelId: 11 }), { success: true });
  assert.deepEqual(channelsOf('secure'), [10, 11], 'the directory adds Music Lounge, which admin did not create');
  const fromCreator = heardOnce(river, 'room-invitation');
  await ask(demo, 'invite-to-channel', { targetUserId: idOf('river'), channelId: 11 });
  assert.equal((await fromCreator).inviterUsername, 'demo');

  for (const [sender, target] of [[river, 'demo'], [warden, 'keeper']]) {
    const refused = heardOnce(sender, 'error-msg');
    const invitations = srv.state.invitations.size;
    const rooms = channelsOf(target);
    await ask(sender, 'invite-to-channel', { targetUserId: idOf(target), channelId: 11 });
    assert.equal(await refused, 'You do not have permission to do that in this room.');
    assert.equal(srv.state.invitations.size, invitations);
    assert.equal(channelsOf(target), rooms);
  }
});
