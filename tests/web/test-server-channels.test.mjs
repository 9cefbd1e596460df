// The test server's rooms as a peer: the HTTP channel list with its token check and scripted
// failures, the room counts, and creating, renaming, changing and deleting rooms with their rights.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs as connect, roundTrip } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());

const clients = [];
after(() => { for (const c of clients) c.close(); });

const connectAs = async (username) => {
  const c = await connect(srv, username);
  clients.push(c);
  return c;
};

// Waits until the client heard an event matching the predicate; resolves its payload.
function next(c, event, pred = () => true) {
  return new Promise((resolve) => {
    const found = c.heard.find(([e, p]) => e === event && pred(p));
    if (found) { resolve(found[1]); return; }
    const on = (p) => { if (pred(p)) { c.off(event, on); resolve(p); } };
    c.on(event, on);
  });
}

const channels = async (token) => fetch(`${srv.url}/api/channels`, { headers: token ? { Authorization: `Bearer ${token}` } : {} });

test('GET /api/channels: the token, each user\'s membership, and scripted answers', async () => {
  assert.equal((await channels()).status, 401);
  assert.equal((await channels('nope')).status, 401);
  const res = await channels(srv.state.issueToken('demo'));
  assert.equal(res.status, 200);
  assert.deepEqual((await res.json()).map((c) => [c.code, c.is_member]), [['lobby', true], ['music', false],
    ['dm-demo-river', undefined]], 'the rooms, then the seeded conversation');

  srv.state.script.channelsHttp = { status: 503, body: { error: 'down' } };
  assert.equal((await channels(srv.state.issueToken('demo'))).status, 503);
  srv.state.script.channelsHttp = { status: 200, raw: 'not json', headers: { 'Content-Type': 'application/json' } };
  await assert.rejects((await channels(srv.state.issueToken('demo'))).json());
  srv.state.script.channelsHttp = undefined;
});

test('room counts and active rooms answer the welcome request', async () => {
  const demo = await connectAs('demo');
  srv.commands.setRoomUserCounts({ lobby: 3 });
  srv.commands.setActiveRooms(['lobby']);
  demo.emit('get-welcome-room-counts');
  assert.deepEqual(await next(demo, 'channel-user-counts'), { lobby: 3, music: 0 });
  assert.deepEqual(await next(demo, 'active-rooms'), ['lobby']);
  srv.commands.setRoomUserCounts({});
  srv.commands.setActiveRooms([]);
});

test('creating rooms: the right to, the name check, and "channel-created" to the creator\'s windows only', async () => {
  const demo = await connectAs('demo');
  const demoPopout = await connectAs('demo');
  const river = await connectAs('river');
  const user = srv.state.users.get('demo');

  demo.emit('create-channel', { name: 'Nope', isPrivate: false, roomCategory: 'general' });
  assert.equal(await next(demo, 'error-msg'), 'You do not have permission to create rooms.');

  user.permissions = [{ name: 'create_channel' }];
  try {
    for (const [name, error] of [['   ', 'Room name is required.'], ['x'.repeat(51), 'Room name is too long (max 50 characters).'],
      [42, 'Room name is required.']]) {
      demo.heard.length = 0;
      demo.emit('create-channel', { name });
      assert.equal(await next(demo, 'error-msg'), error);
    }
    demo.emit('create-channel', { name: '  Night Owls ', isPrivate: true, roomCategory: 'adult', countryCode: 'de' });
    const created = await next(demo, 'channel-created');
    assert.deepEqual([created.name, created.is_private, created.code_visibility, created.room_category, created.country_code,
      created.created_by, created.is_member], ['Night Owls', true, 'private', 'adult', 'DE', 1, true]);
    assert.match(created.code, /^night-owls-[0-9a-f]{4}$/);
    assert.equal((await next(demoPopout, 'channel-created')).code, created.code, 'every window of the creator');
    await roundTrip(river);
    assert.equal(river.heard.filter(([e]) => e === 'channel-created').length, 0);

    river.emit('get-channels');
    const seen = await next(river, 'channels-list');
    assert.equal(seen.find((c) => c.code === created.code).is_member, false, 'membership is per user');
  } finally {
    user.permissions = [];
  }
});

test('managing rooms: creator, level 50 and administrators; everyone hears the change', async () => {
  const admin = await connectAs('admin');
  const demo = await connectAs('demo');
  const river = await connectAs('river');
  admin.emit('create-channel', { name: 'Admin Room' });
  const room = await next(admin, 'channel-created');
  const [mine] = srv.commands.fillChannels(1, { prefix: 'Demo' });
  srv.state.channels.find((c) => c.code === mine).created_by = 1;

  river.emit('rename-channel', { code: room.code, name: 'Taken' });
  assert.equal(await next(river, 'error-msg'), 'You do not have permission to manage this room.');
  river.emit('delete-channel', { code: 'no-such-room' });
  assert.equal(await next(river, 'error-msg', (t) => t === 'Room not found.'), 'Room not found.');

  demo.emit('rename-channel', { code: mine, name: '  Demo Den ' });
  assert.deepEqual(await next(river, 'channel-renamed'), { code: mine, name: 'Demo Den' });
  demo.emit('rename-channel', { code: mine, name: '' });
  assert.equal(await next(demo, 'error-msg'), 'Room name is required.');

  srv.state.users.get('river').effectiveLevel = 50;
  try {
    river.emit('toggle-channel-private', { code: room.code });
    assert.deepEqual(await next(demo, 'room:settings_updated'),
      { channelCode: room.code, settings: { is_private: true, code_visibility: 'private' } });
  } finally {
    srv.state.users.get('river').effectiveLevel = 10;
  }

  admin.emit('delete-channel', { code: mine });
  assert.deepEqual(await next(demo, 'channel-deleted'), { code: mine });
  assert.equal(srv.state.channels.some((c) => c.code === mine), false);
  admin.emit('delete-channel', { code: room.code });
  await next(admin, 'channel-deleted', (p) => p.code === room.code);
});

test('filling the server with many rooms', async () => {
  const before = srv.state.channels.length + srv.state.dmChannelsFor(srv.state.users.get('demo')).length;
  const codes = srv.commands.fillChannels(10000);
  assert.equal(new Set(codes).size, 10000);
  const res = await channels(srv.state.issueToken('demo'));
  assert.equal((await res.json()).length, before + 10000);
  const added = new Set(codes);
  srv.state.channels = srv.state.channels.filter((c) => !added.has(c.code));
});
