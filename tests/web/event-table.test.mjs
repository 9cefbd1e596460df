// The global socket event table over a fake socket: every event registered once (game events not in
// game pop-outs), the table's own work for the rows it handles itself, and features plugging in.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { installDom, root } from './support/dom.mjs';
import { until } from '../e2e/support/wait.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { startServerSignOuts } from '../../web/native/auth/session-ended.js';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { onServerEvent } from '../../web/native/net/events/features.js';
import { serverSocket } from './support/server-events.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { startSessionSync } from '../../web/native/session/session-sync.js';
import { startGiftPopups } from '../../web/native/ui/gift-popup.js';
import { startInvitationOpeners } from '../../web/native/windows/openers.js';
import { keepSeams } from './support/seams.mjs';

// What the table leaves to its owners is registered once per page, as the client's start does.
startServerSignOuts();
startSessionSync();
startGiftPopups();
startInvitationOpeners();

const fixture = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'socket-events.json'), 'utf8'));
const defaults = keepSeams();
let socket;
let hub;
const unplug = [];

function windowAt(url = 'http://127.0.0.1/index.html') {
  installDom({ url });
  resetClientState();
  resetNotifications();
  provide(defaults);
  const d = frameworkDouble();
  hub = d.hub;
  useFramework(d.fw);
  socket = serverSocket('http://server', { auth: { token: 't' } });
}

beforeEach(() => windowAt());
afterEach(() => {
  mock.timers.reset();
  useFramework(undefined);
  while (unplug.length) unplug.pop()();
});

const plug = (name, fn) => unplug.push(onServerEvent(name, fn));
const messages = () => notifications.list.map((n) => `${n.title}: ${n.message}`).reverse();
const push = (name, payload) => socket.fire(name, payload);

test('every event of the table is listened to exactly once; a game pop-out leaves the game events to the relay', () => {
  const counts = (s) => Object.fromEntries([...fixture.events, ...fixture.gameEvents].map((e) => [e, (s.handlers.get(e) || []).length]));
  assert.deepEqual(counts(socket), Object.fromEntries([...fixture.events, ...fixture.gameEvents].map((e) => [e, 1])));
  const extra = [...socket.handlers.keys()].filter((e) => !fixture.events.includes(e) && !fixture.gameEvents.includes(e));
  assert.deepEqual(extra, ['connect'], 'nothing outside the table but the connect refreshers');

  windowAt('http://127.0.0.1/index.html?popout=ntt&code=lobby');
  const game = counts(socket);
  for (const e of fixture.gameEvents) assert.equal(game[e], 0, e);
  for (const e of fixture.events) assert.equal(game[e], 1, e);
});

test('features get the payload after the table\'s share, and not when the table found nothing for them', () => {
  const seen = [];
  for (const e of ['new-message', 'voice-users-update', 'channels-list', 'connect']) plug(e, (p, s) => seen.push([e, p, s === socket]));
  plug('voice-users-update', () => { throw new Error('a broken feature'); });
  plug('voice-users-update', (p) => seen.push(['second', p]));
  const errors = mock.method(console, 'error', () => {});
  push('new-message', { channelCode: 'lobby', message: { id: 1 } });
  push('voice-users-update', { channelCode: 'lobby', users: [] });
  push('channels-list', { not: 'a list' });
  push('new-message', { message: { id: 2 } });
  socket.fire('connect');
  errors.mock.restore();
  assert.deepEqual(seen, [
    ['new-message', { channelCode: 'lobby', message: { id: 1 } }, true],
    ['voice-users-update', { channelCode: 'lobby', users: [] }, true],
    ['second', { channelCode: 'lobby', users: [] }],
    ['connect', undefined, true],
  ]);
  assert.equal(errors.mock.callCount(), 1, 'a failing feature is logged and the others still run');
});

test('presence counts only once the online set arrived; friend records follow the friend events', () => {
  const redraws = [];
  plug('friend:presence', (p) => redraws.push(p.userId));
  push('friend:presence', { userId: 2, online: true });
  assert.deepEqual([clientState.onlineUsers.size, redraws], [0, []], 'before the first list nothing changes');
  push('global-online-users', { userIds: ['2', 3, 'x'] });
  assert.deepEqual([...clientState.onlineUsers], [2, 3]);
  push('friend:presence', { userId: 4, online: true });
  push('friend:presence', { userId: '2', online: false });
  assert.deepEqual([...clientState.onlineUsers].sort(), [3, 4]);
  assert.deepEqual(redraws, [4, '2']);

  push('friends-list', { friends: [{ friend_id: 2, username: 'river', status: 'accepted' }] });
  push('friend-request-received', { requesterId: 7, username: 'ann', display_name: 'Ann' });
  push('friend-request-received', { requesterId: 7, username: 'ann' });
  push('friend-request-sent', { friendId: 8, username: 'bo' });
  push('friend-request-accepted', { friendId: 8, username: 'bo', display_name: 'Bo' });
  push('friend-request-accepted', { friendId: 9, username: 'cy' });
  clientState.channels = [{ code: 'dm-1-2', is_dm: true, dm_target: { id: 2 } }];
  push('friend-status-changed', { userId: 2, status: 'away', statusText: 'brb' });
  const friends = clientState.friends.map((f) => [f.friend_id, f.status, f.direction || '', f.userStatus || '']);
  assert.deepEqual(friends, [[2, 'accepted', '', 'away'], [7, 'pending', 'received', ''], [8, 'accepted', 'sent', ''], [9, 'accepted', 'sent', '']]);
  assert.deepEqual(clientState.channels[0].dm_target, { id: 2, status: 'away', statusText: 'brb' });
  assert.deepEqual(messages(), ['Notice: Friend request from ann', 'Notice: Friend request from ann']);

  push('blocked-users-list', { blocked: [{ user_id: 8 }, { user_id: '9' }] });
  push('user-blocked', { targetUserId: 7 });
  push('user-unblocked', { targetUserId: 8 });
  push('ignored-users-list', { ignored: [{ user_id: 3 }] });
  push('user-ignored', { targetUserId: 4 });
  push('user-unignored', { targetUserId: 3 });
  push('friend-removed', { friendId: 9 });
  assert.deepEqual([[...clientState.blockedUsers], [...clientState.ignoredUsers]], [[9, 7], [4]]);
  assert.deepEqual(clientState.friends.map((f) => f.friend_id), [2, 8]);
});

test('a burst of channel changes asks for the channel list once, 450 ms after the last', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  clientState.channels = [{ code: 'lobby', id: 10, name: 'Lobby' }, { code: 'gone', id: 11 }];
  push('channel-renamed', { code: 'lobby', name: 'Main Hall' });
  mock.timers.tick(300);
  push('channel-topic-changed', { code: 'lobby', topic: 'hi' });
  push('channel-deleted', 'gone');
  mock.timers.tick(449);
  assert.deepEqual(socket.events(), []);
  mock.timers.tick(1);
  assert.deepEqual(socket.events(), ['get-channels', 'get-welcome-room-counts']);
  assert.deepEqual(clientState.channels, [{ code: 'lobby', id: 10, name: 'Main Hall', topic: 'hi' }]);

  push('channel-greeter-settings-updated', { channelId: 10, greeter_enabled: true, greeter_config: { text: 'hey' } });
  push('room:settings_updated', { channelCode: 'lobby', settings: { is_private: true, slow_mode: 5 } });
  push('room:sub_updated', { channelCode: 'lobby', owner_crown_tier: 'gold' });
  push('channel-created', { code: 'new', name: 'New' });
  push('dm-opened', { code: 'dm-1-2', name: 'dm', is_dm: true, dm_target: { id: 2 } });
  clientState.channels.find((c) => c.code === 'dm-1-2').unreadCount = 4;
  push('dm-opened', { code: 'dm-1-2', unreadCount: 0 });
  const lobby = clientState.channels[0];
  assert.deepEqual([lobby.greeter_enabled, lobby.greeter_config, lobby.is_private, lobby.slow_mode, lobby.owner_crown_tier],
    [true, '{"text":"hey"}', true, undefined, 'gold']);
  assert.equal(clientState.channels.find((c) => c.code === 'new').is_member, true);
  assert.equal(clientState.channels.find((c) => c.code === 'dm-1-2').unreadCount, 4, 'the unread count stays');
  assert.ok(clientState.dmCodes.has('dm-1-2'));
});

test('general messages, gifts, invitations and direct-message notices', async () => {
  const cases = [
    ['error-msg', 'Kicked river from the room', 'Success: Kicked river from the room'],
    ['error-msg', 'You were not Kicked', 'Error: You were not Kicked'],
    ['error-msg', 'Deleted user ann', 'Success: Deleted user ann'],
    ['error-msg', '', null], ['error-msg', { text: 'x' }, null],
    ['toast', 'Saved', 'Notice: Saved'], ['toast', { message: 'Careful', type: 'warning' }, 'Warning: Careful'],
    ['toast', { message: 'Plain' }, 'Notice: Plain'], ['toast', { type: 'error' }, null],
    ['gift-color-received', { from: 'ann', tier: 'gold' }, 'Success: 🎁 ann gifted you the gold color!'],
    ['gift-crown-received', { from: 'ann', fromDm: true }, null],
    ['gift-namecolor-received', {}, 'Success: 🎁 Someone gifted you a custom name color! Pick yours in Services ▸ User.'],
    ['gift-room-crown-received', { from: 'bo' }, 'Success: 🎁 bo gifted your room a crown!'],
    ['gift-badge-insufficient', { need: 50 }, 'Error: Insufficient QV — need 50, have 0.'],
    ['room-invitation-response', { invitedUsername: 'ann', accepted: true, channelName: 'Lobby' }, 'Success: ann joined #Lobby'],
    ['room-invitation-response', { accepted: false, channelName: 'Lobby' }, 'Notice: User declined #Lobby'],
  ];
  for (const [event, payload, expected] of cases) {
    resetNotifications();
    push(event, payload);
    assert.deepEqual(messages(), expected ? [expected] : [], `${event} ${JSON.stringify(payload)}`);
  }
  assert.equal(document.querySelectorAll('.gift-popup').length, 3, 'a pop-up for each gift shown');

  resetNotifications();
  push('offline-dms', { threads: [{ code: 'dm-a', dm_target: { username: 'ann' } }] });
  assert.deepEqual(messages(), [], 'the main window opens DMs itself');
  clientState.serverSettings.dm_auto_popup = 'false';
  push('offline-dms', { threads: [{ code: 'dm-a' }, { code: 'dm-b', dm_target: { display_name: 'Bo' } }] });
  push('offline-dms', { threads: [{ code: 'dm-a' }, { code: 'dm-b' }, { code: 'dm-c', dm_target: { username: 'cy' } }] });
  assert.deepEqual(messages(), ['Notice: New messages from Bo and 1 other', 'Notice: New messages from cy and 2 others']);
  assert.ok(['dm-a', 'dm-b', 'dm-c'].every((c) => clientState.dmCodes.has(c)));
  assert.equal(socket.events().filter((e) => e === 'get-channels').length, 3);

  push('room-invitation', { id: 77, channelId: 10, channelName: 'Lobby', inviterUsername: 'ann' });
  push('room-invite-received', { channelCode: 'music', channelName: 'Music', inviterUsername: 'bo' });
  await hub.waitFor(() => hub.callsOf('plugin:webview|create_webview_window').length === 2);
  assert.deepEqual(hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options.label), ['roominvite-invite-77', 'roominvite-ping-music']);

  windowAt('http://127.0.0.1/index.html?popout=room&code=lobby');
  push('offline-dms', { threads: [{ code: 'dm-a' }] });
  push('room-invitation', { id: 78 });
  push('room-invitation-response', { invitedUsername: 'ann', accepted: true, channelName: 'Lobby' });
  assert.deepEqual(messages(), ['Notice: New message from someone'], 'pop-outs tell instead; the answer to an invitation is the main window\'s');
  await new Promise(setImmediate);
  assert.equal(hub.callsOf('plugin:webview|create_webview_window').length, 0, 'only the main window opens invitations');
});

test('the own record: session info, rights, reports, privacy, badges, a rename and new tokens', async () => {
  clientState.me = { id: 1, username: 'demo', displayName: 'Demo', isAdmin: false, effectiveLevel: 10 };
  sessionStorage.setItem('zomel_token', 't');
  push('session-info', { status: 'dnd', bio: 'hi' });
  push('roles-updated', { roles: ['mod'], effectiveLevel: 99 });
  push('reports-count', { allowed: true, count: 3 });
  push('user-privacy-setting-updated', { key: 'dm_friends_only', value: true });
  push('user-privacy-setting-updated', { key: 'something_else', value: true });
  push('badge-display-updated', { badges: ['a'] });
  push('my-badge-subscriptions', [{ tier: 'silver' }, { tier: 'gold' }]);
  push('my-highlight-subscription', { tier: 'neon' });
  push('user-sub-updated', { userId: 1, subColor: 'url(x)', subTier: 'vip' });
  push('preferences', { default_room_settings: '{"bold":true}' });
  const me = JSON.parse(sessionStorage.getItem('zomel_user'));
  assert.deepEqual({ status: me.status, bio: me.bio, roles: me.roles, level: me.effectiveLevel, reports: me.canViewReports,
    friendsOnly: me.dmFriendsOnly, badges: me.badgeDisplay, tiers: me.badgeTiers, hl: me.highlightTier, sub: [me.subColor, me.subTier] },
  { status: 'dnd', bio: 'hi', roles: ['mod'], level: 99, reports: true, friendsOnly: true, badges: ['a'], tiers: ['silver', 'gold'],
    hl: 'neon', sub: [null, 'vip'] });
  assert.equal(me.something_else, undefined);
  assert.equal(document.getElementById('home-reports-badge').textContent, '3');
  assert.equal(localStorage.getItem('zomel_rt_default'), '{"bold":true}');
  assert.ok(socket.events().includes('get-reports-count'));
  push('reports-count', { allowed: false, count: 3 });
  assert.equal(document.getElementById('home-reports-badge').style.display, 'none');

  push('admin-gcash-payments-refresh');
  assert.ok(socket.events().includes('admin-get-gcash-payments'), 'level 99 may see payments');
  clientState.me.effectiveLevel = 50;
  socket.emitted.length = 0;
  push('admin-gcash-payment-submitted', {});
  assert.deepEqual(socket.events(), []);

  push('renamed', { token: 't2', user: { displayName: '' } });
  assert.equal(sessionStorage.getItem('zomel_token'), 't2');
  assert.equal(socket.auth.token, 't2');
  assert.equal(clientState.me.displayName, 'demo', 'no display name: the user name');
  await new Promise(setImmediate);
  const sync = hub.events.find((e) => e.name === 'quelvane-session-sync');
  assert.equal(sync.payload.token, 't2');
  assert.equal(sync.payload.user.displayName, 'demo');
  push('admin-username-changed-you', { token: 't3' });
  push('admin-renamed-you', {});
  assert.equal(socket.auth.token, 't3');
});

test('the server ends the session: maintenance, a deleted account or a live ban sign out silently', async () => {
  const cases = [
    [{ reason: 'gatekeeper' }, 'force-logout', 'Error: Server is under Maintenance, Please try again later.'],
    [{ reason: 'account_deleted' }, 'force-logout', /^Error: You have been banned from this server/],
    [{ reason: 'Spam' }, 'banned', /^Error: You have been banned from this server/],
    [{ reason: 'other' }, 'force-logout', null],
  ];
  const requests = [];
  const realFetch = globalThis.fetch;
  globalThis.fetch = async (url) => { requests.push(String(url)); return { ok: true, json: async () => ({}) }; };
  for (const [payload, event, expected] of cases) {
    windowAt();
    sessionStorage.setItem('zomel_token', 't');
    clientState.me = { id: 1, username: 'demo' };
    push(event, payload);
    if (!expected) {
      // The table ignores the reason at once: nothing was started that could sign out later.
      await new Promise(setImmediate);
      assert.equal(sessionStorage.getItem('zomel_token'), 't', `${event} ${payload.reason}`);
      assert.equal(hub.callsOf('release_login_lock').length, 0);
      continue;
    }
    // The notice is the last step of a sign-out.
    await until(() => messages().length > 0, { what: `the notice after ${event} ${payload.reason}` });
    assert.equal(sessionStorage.getItem('zomel_token'), null);
    assert.equal(messages().length, 1);
    if (expected instanceof RegExp) assert.match(messages()[0], expected);
    else assert.equal(messages()[0], expected);
    assert.equal(clientState.me, null);
    assert.equal(hub.callsOf('release_login_lock').length, 1);
  }
  assert.deepEqual(requests, [], 'a silent sign-out sends nothing to the server');
  globalThis.fetch = realFetch;
});

test('server settings: the whole set, one key, and what each key changes', () => {
  const policy = [];
  window.setDarkThemeEnabledCache = (v) => policy.push(`cache:${v}`);
  window.enforceDarkThemePolicy = () => policy.push('enforce');
  window.applyRoomButtonShape = (v) => policy.push(`shape:${v}`);
  window.applyRoomDesign = (v) => policy.push(`design:${v}`);
  const item = document.querySelector('.room-menu-services-item') || document.body.appendChild(Object.assign(document.createElement('div'),
    { className: 'room-menu-services-item' }));
  push('server-settings', { services_enabled: 'false', dark_theme_enabled: 'true', room_design: 'studio' });
  assert.equal(item.style.display, 'none');
  push('server-setting-changed', { key: 'services_enabled', value: 'true' });
  assert.equal(item.style.display, '');
  push('server-setting-changed', { key: 'dark_theme_enabled', value: 'false' });
  push('server-setting-changed', { key: 'max_upload_mb', value: '5' });
  push('server-setting-changed', { key: 'room_button_shape', value: 'rectangular' });
  push('server-setting-changed', { key: 'room_design', value: 'stage' });
  push('server-setting-changed', { value: 'x' });
  assert.deepEqual(clientState.serverSettings, { services_enabled: 'true', dark_theme_enabled: 'false', room_design: 'stage',
    max_upload_mb: '5', room_button_shape: 'rectangular' });
  assert.deepEqual(policy, ['cache:true', 'enforce', 'shape:undefined', 'design:studio', 'cache:false', 'enforce',
    'shape:rectangular', 'design:stage']);
});
