// The global socket event table with the real Socket.IO client against the local test chat server:
// one listener per event on every socket, also after reconnects, and every event pushed by the server
// reaching the table and its features, or doing nothing where no feature is there yet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root, startHarness, demoSession } from './support/harness.mjs';

const fixture = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'socket-events.json'), 'utf8'));
const ALL = [...fixture.events, ...fixture.gameEvents];

// A blank page with the client's modules unbundled: the connection and the event table, with a
// recording feature on every event.
async function modulePage(h, query = '') {
  const page = await h.open({ path: `__blank.html${query}`, session: demoSession(h.chat) });
  await page.evaluate(async ({ base, names }) => {
    const [picker, socket, table, features, state] = await Promise.all(['net/server-picker.js', 'net/socket.js',
      'net/events/table.js', 'net/events/features.js', 'state/client-state.js'].map((m) => import(`/__src/${m}`)));
    picker.ServerPicker.base = base;
    table.startEventTable();
    const got = [];
    for (const n of names) features.onServerEvent(n, (p) => got.push([n, p]));
    const counts = () => Object.fromEntries(names.map((n) => [n, state.clientState.socket.listeners(n).length]));
    window.t = { socket, state, got, counts, sockets: [] };
    socket.onSocketCreated((s) => window.t.sockets.push(s));
  }, { base: h.chat.url, names: ALL });
  return page;
}

const connected = (page) => page.waitForFunction(() => window.t.socket.isConnected());

test('every event has one listener on each socket, after reconnects and on a new socket too', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await modulePage(h);
  const once = Object.fromEntries(ALL.map((n) => [n, 1]));
  await page.evaluate(() => window.t.socket.connect());
  await connected(page);
  assert.deepEqual(await page.evaluate(() => window.t.counts()), once);

  const [first] = await h.waitForLog((e) => e.event === 'connection');
  h.chat.commands.drop();
  await h.waitForLog((e) => e.event === 'connection' && e.sid !== first.sid, { what: 'the reconnection' });
  await connected(page);
  await page.evaluate(() => window.t.socket.reconnectNow());
  await connected(page);
  assert.deepEqual(await page.evaluate(() => window.t.counts()), once, 'the same socket after two reconnects');
  assert.equal(await page.evaluate(() => window.t.sockets.length), 1);

  await page.evaluate(() => window.t.socket.connect());
  await connected(page);
  assert.deepEqual(await page.evaluate(() => window.t.counts()), once, 'a new socket');
  assert.equal(await page.evaluate(() => window.t.sockets.length), 2);
  assert.deepEqual(await page.evaluate(() => window.t.sockets[0].listeners('new-message').length), 0, 'the old one let go');

  const game = await modulePage(h, '?popout=trivia&code=lobby');
  await game.evaluate(() => window.t.socket.connect());
  await connected(game);
  const counts = await game.evaluate(() => window.t.counts());
  assert.deepEqual(fixture.gameEvents.map((n) => counts[n]), fixture.gameEvents.map(() => 0));
  assert.deepEqual(h.errors, []);
});

// A payload for each event that the table's own share accepts; the rest get a room-shaped record.
function payloads(h) {
  const fixed = {
    'channels-list': [{ code: 'lobby', name: 'Lobby' }], 'active-rooms': ['lobby'], 'error-msg': 'Added river', toast: 'Hello',
    'channel-deleted': 'gone', 'my-badge-subscriptions': [{ tier: 'silver' }], 'global-online-users': { userIds: [2] },
    'friends-list': { friends: [] }, 'blocked-users-list': { blocked: [] }, 'ignored-users-list': { ignored: [] },
    'badge-display-updated': { badges: [] }, 'user-privacy-setting-updated': { key: 'dm_friends_only', value: true },
    preferences: { default_room_settings: '{}' }, 'channel-greeter-settings-updated': { channelId: 10, greeter_enabled: false },
    'room-invitation': { id: 5, channelId: 10, channelName: 'Lobby', inviterUsername: 'river' }, 'offline-dms': { threads: [] },
    'admin-renamed-you': { token: h.chat.state.issueToken('demo') },
    'admin-username-changed-you': { token: h.chat.state.issueToken('demo') },
    // A reason the client does not act on: the table ignores it.
    'force-logout': { reason: 'something else' },
  };
  const room = { channelCode: 'lobby', code: 'lobby', userId: 2, friendId: 2, requesterId: 2, targetUserId: 2, username: 'river',
    message: { id: 1, content: 'hi' }, key: 'max_upload_mb', value: '5' };
  return (n) => (n in fixed ? fixed[n] : room);
}

test('each event pushed by the server reaches the table and its features', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await modulePage(h);
  await page.evaluate(() => window.t.socket.connect());
  // The answers to the start sequence come first; "preferences" answers its last request.
  await page.waitForFunction(() => window.t.got.some(([n]) => n === 'preferences'));
  await page.evaluate(() => { window.t.got.length = 0; });
  // "banned" signs out: it has a test of its own below.
  const payloadOf = payloads(h);
  // The own record and the online set come first: the events that change them need them.
  await page.evaluate(() => window.t.state.setMe({ id: 1, username: 'demo' }));
  const order = ['global-online-users', ...ALL.filter((x) => x !== 'banned' && x !== 'global-online-users')];
  for (const n of order) assert.equal(h.chat.commands.push('demo', n, payloadOf(n)), 1, n);
  const names = ALL.filter((n) => n !== 'banned' && n !== 'force-logout');
  // Some events make the client ask again, so the server's answers come along too: look for each pushed one.
  const expected = names.map((n) => [n, payloadOf(n)]);
  await page.waitForFunction((list) => list.every(([n, p]) => window.t.got.some(([m, q]) => m === n && JSON.stringify(q) === JSON.stringify(p))),
    expected);
  const got = await page.evaluate(() => window.t.got);
  assert.equal(got.filter(([n]) => n === 'force-logout').length, 0, 'a reason the client does not act on goes nowhere');
  assert.deepEqual(got.find(([n]) => n === 'error-msg')[1], 'Added river');
  assert.deepEqual(h.errors, []);
});

test('the whole client takes every event without a fault, and a live ban ends the session', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open({ session: demoSession(h.chat) });
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the start sequence' });
  const payloadOf = payloads(h);
  for (const n of ALL.filter((x) => x !== 'banned')) h.chat.commands.push('demo', n, payloadOf(n));
  h.chat.commands.push('demo', 'toast', { message: 'last', type: 'success' });
  await page.waitForFunction(() => /\d/.test(document.getElementById('home-notif-badge').textContent));
  assert.equal(h.chat.commands.push('demo', 'banned', { reason: 'Flooding' }), 1);
  await page.waitForFunction(() => document.getElementById('auth-screen').style.display === '');
  await h.hub.waitForCall('release_login_lock');
  const notice = await h.hub.waitFor(() => h.hub.callsOf('plugin:webview|create_webview_window')
    .find((c) => c.args.options.label.startsWith('authnotice-')));
  const options = JSON.parse(new URL(notice.args.options.url, 'http://x/').searchParams.get('o'));
  assert.equal(options.title, 'Your account has been suspended');
  assert.deepEqual(options.details[1], ['Reason', 'Flooding']);
  assert.ok(!h.chat.log.some((e) => e.path === '/api/auth/logout'), 'the server ended it: no logout is sent');
  assert.deepEqual(h.errors, []);
});

test('the administrator\'s room look reaches every window, at connect and when it changes', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const settings = h.chat.state.settings;
  Object.assign(settings, { room_button_shape: 'rectangular', room_design: 'studio' });
  const local = { quelvane_server_active: h.chat.url };
  const windows = [await h.open({ session: demoSession(h.chat), local }),
    await h.open({ label: 'settings-self', path: 'index.html?popout=settings&code=self', session: demoSession(h.chat), local })];
  const look = (shape, design) => Promise.all(windows.map((page) => page.waitForFunction(([s, d]) => {
    const root = document.documentElement;
    return root.dataset.roomBtn === s && root.dataset.roomDesign === d &&
      localStorage.getItem('qv_room_btn_shape') === s && localStorage.getItem('qv_room_design') === d;
  }, [shape, design])));
  // Both windows asked for the settings over their own connection.
  await h.waitForLog((e) => e.event === 'get-server-settings' && h.chat.log.some((f) => f.event === 'get-server-settings' && f.sid !== e.sid),
    { what: 'the settings asked for by both windows' });
  await look('rectangular', 'studio');

  // An administrator changes one setting: the server stores it and tells every socket.
  const change = (key, value) => {
    settings[key] = value;
    assert.equal(h.chat.commands.push('demo', 'server-setting-changed', { key, value }), 2);
  };
  change('room_design', 'stage');
  await look('rectangular', 'stage');
  change('room_button_shape', 'hexagonal');
  change('room_design', 'studio');
  await look('rounded', 'studio');
  assert.deepEqual(h.errors, []);
});
