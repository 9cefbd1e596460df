// Friends and presence in the main window: the online test and its gating, the friend events, the
// panel and its actions, Add Friend, hiding blocked users, and outside text that stays text.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, nextFrame, messages, clientState, DEMO, HOSTILE, HOSTILE_AVATARS } from './support/people.mjs';
import { isFriendOnline, friendshipState, blockedState, ignoredState } from '../../web/native/identity/presence.js';
import { showAddFriendForm } from '../../web/native/people/add-friend.js';
import { local } from '../../web/native/state/storage.js';
import { startDm } from '../../web/native/dm/start-dm.js';

before(() => startPeopleWorld());
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);
const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
const friend = (id, extra = {}) => ({ friend_id: id, username: `user${id}`, display_name: `User ${id}`, avatar: null, role: null,
  status: 'accepted', direction: 'sent', isOnline: false, userStatus: 'online', statusText: '', ...extra });
const rowOf = (id) => document.querySelector(`.friend-row[data-friend-id="${id}"]`);
const emitted = (socket, name) => socket.emitted.filter((e) => e.event === name).map((e) => e.payload);

test('the online test: the friend\'s flag while the online set is empty, only the set once it has entries; invisible is offline', () => {
  const cases = [
    // [online set, isOnline flag, status, online?]
    [[], true, 'online', true],
    [[], false, 'online', false],
    [[9], true, 'online', false],
    [[2], false, 'away', true],
    [[2], true, 'invisible', false],
    [[], true, 'invisible', false],
  ];
  for (const [set, flag, status, want] of cases) {
    clientState.onlineUsers = new Set(set);
    assert.equal(isFriendOnline(friend(2, { isOnline: flag, userStatus: status })), want, JSON.stringify([set, flag, status]));
  }
});

test('the friendship of a user id, by the record\'s status and direction; ids match as text', () => {
  clientState.friends = [friend(2), friend('3', { status: 'pending', direction: 'received' }), friend(4, { status: 'pending', direction: 'sent' }),
    friend(5, { status: 'pending' }), friend(6, { status: 'declined' }), null, friend(null, { status: 'accepted' })];
  assert.deepEqual([2, 3, '4', 5, 6, 7, null, 'null'].map(friendshipState),
    ['accepted', 'pending_received', 'pending_sent', 'pending_sent', null, null, null, null]);
});

test('the panel: the online heading counts the user, offline rows, status texts, unread badges, requests and the home figures', async () => {
  const { push } = await signIn();
  push('friends-list', { friends: [
    friend(2, { isOnline: true, statusText: 'listening' }),
    friend(3, { isOnline: true, userStatus: 'invisible', statusText: 'secret' }),
    friend(4, { isOnline: true, userStatus: 'dnd' }),
    friend(5, { status: 'pending', direction: 'received' }),
    friend(6, { status: 'pending', direction: 'sent' }),
  ] });
  push('channels-list', [{ code: 'dm-1-2', is_dm: true, dm_target: { id: 2 }, unreadCount: 120 }]);
  await nextFrame();
  assert.deepEqual(texts('#friends-list-online .friends-heading'), ['Online — 3']);
  assert.deepEqual(texts('#friends-list-offline .friends-heading'), ['Offline — 1']);
  assert.ok(document.querySelector('#friends-list-online .friend-row-self .friend-tag-self'), 'the own row, tagged "You"');
  assert.equal(rowOf(2).querySelector('.friend-status-text').textContent, 'listening');
  assert.equal(rowOf(2).querySelector('.friend-unread').textContent, '99+');
  assert.ok(rowOf(3).closest('#friends-list-offline'), 'invisible is listed offline');
  assert.equal(rowOf(3).querySelector('.friend-status-text'), null, 'without its status text');
  assert.equal(rowOf(3).querySelector('.friend-status-dot').className, 'friend-status-dot offline');
  assert.equal(rowOf(4).querySelector('.friend-status-dot').className, 'friend-status-dot dnd');
  assert.deepEqual(texts('#friends-requests-list .friends-heading'), ['Incoming — 1', 'Outgoing — 1']);
  assert.equal($('friends-pending-badge').textContent, '1');
  assert.deepEqual([$('home-stat-online').textContent, $('home-friend-count').textContent, $('home-stat-requests').textContent],
    ['2', '· 3 friends', '1']);
  assert.equal($('friends-empty').style.display, 'none');

  // With no friend online the heading still counts the user.
  push('global-online-users', { userIds: [77] });
  await nextFrame();
  assert.deepEqual(texts('#friends-list-online .friends-heading'), ['Online — 1']);
  push('friends-list', { friends: [friend(2)] });
  assert.equal($('home-friend-count').textContent, '· 1 friend');
  push('friends-list', { friends: [] });
  assert.equal($('friends-empty').style.display, '');
  assert.equal($('friends-requests-empty').style.display, '');
  assert.equal($('friends-pending-badge').style.display, 'none');
});

test('friend events change the list as the server says; a duplicate request still tells the user', async () => {
  const { push } = await signIn();
  push('friends-list', { friends: [friend(2)] });
  const steps = [
    ['friend-request-received', { requesterId: 5, username: 'five', display_name: null, avatar: null, role: null }],
    ['friend-request-received', { requesterId: 5, username: 'five' }],
    ['friend-request-sent', { friendId: 6, username: 'six', display_name: 'Six' }],
    ['friend-request-sent', { friendId: 6, username: 'six' }],
    ['friend-request-accepted', { friendId: 6, username: 'six', display_name: 'Six Now', avatar: '/a.png', role: null }],
    ['friend-request-accepted', { friendId: 7, username: 'seven', display_name: 'Seven' }],
    ['friend-request-sent', { friendId: 10, username: 'ten', display_name: 'Ten', avatar: '/t.png', role: { color: '#123456' } }],
    ['friend-request-accepted', { friendId: 10 }],
    ['friend-status-changed', { userId: 2, status: 'away', statusText: 'brb' }],
    ['friend-removed', { friendId: 7 }],
    ['friend-removed', {}],
    ['friend-request-received', { username: 'no id' }],
    ['friend-request-received', { requesterId: 8 }],
  ];
  for (const [name, payload] of steps) push(name, payload);
  await nextFrame();
  const state = (id) => friendshipState(id);
  assert.deepEqual([state(2), state(5), state(6), state(7), state(9)], ['accepted', 'pending_received', 'accepted', null, null]);
  assert.equal(clientState.friends.filter((f) => f.friend_id === 5).length, 1);
  assert.equal(clientState.friends.find((f) => f.friend_id === 5).display_name, 'five', 'the name falls back to the username');
  assert.equal(clientState.friends.find((f) => f.friend_id === 6).display_name, 'Six Now');
  const ten = clientState.friends.find((f) => f.friend_id === 10);
  assert.deepEqual([ten.status, ten.display_name, ten.avatar, ten.role], ['accepted', 'Ten', '/t.png', { color: '#123456' }],
    'an acceptance without the fields keeps what the request had');
  assert.deepEqual(messages().filter((m) => m.includes('Friend request')),
    ['Notice: Friend request from five', 'Notice: Friend request from five', 'Notice: Friend request from Someone']);
  assert.equal(rowOf(2).querySelector('.friend-status-text').textContent, 'brb');
  assert.equal(rowOf(2).querySelector('.friend-status-dot').className, 'friend-status-dot offline', 'not online: shown offline');
});

test('presence before the first online set changes nothing; after it the set follows and the toasts queue', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'] });
  const { push, hub } = await signIn();
  push('friends-list', { friends: [friend(2)] });
  push('friend:presence', { userId: 2, online: true, display_name: 'User 2' });
  assert.equal(clientState.onlineUsers.size, 0);
  mock.timers.tick(300);
  assert.equal(hub.callsOf('plugin:webview|create_webview_window').length, 0, 'no toast');

  push('global-online-users', { userIds: ['3'] });
  assert.deepEqual([...clientState.onlineUsers], [3], 'ids as numbers');
  push('friend:presence', { userId: 2, online: true, display_name: 'User 2' });
  mock.timers.tick(16);
  assert.ok(rowOf(2).closest('#friends-list-online'), 'redrawn on the next frame');
  push('friend:presence', { userId: 2, online: false });
  mock.timers.tick(16);
  assert.ok(rowOf(2).closest('#friends-list-offline'));
  mock.timers.tick(250);
  await new Promise((r) => setImmediate(r));
  const made = hub.callsOf('plugin:webview|create_webview_window').map((c) => new URL(c.args.options.url, 'http://x/').searchParams.get('kind'));
  assert.deepEqual(made.sort(), ['offline', 'online']);
});

test('toasts come from the main window only: a pop-out follows presence without one', async () => {
  // The pop-out check reads the page address; the page is the main one, so pretend for one call.
  const { onPresence } = await import('../../web/native/people/friends.js');
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'] });
  const { hub } = await signIn();
  window.history.replaceState(null, '', '/index.html?popout=dm&code=dm-1-2');
  try {
    onPresence({ userId: 2, online: true, display_name: 'User 2' });
    mock.timers.tick(300);
  } finally {
    window.history.replaceState(null, '', '/index.html');
  }
  await new Promise((r) => setImmediate(r));
  assert.equal(hub.callsOf('plugin:webview|create_webview_window').length, 0);
});

test('row actions: offline refusals, decline and cancel at once, remove after the confirmation', async () => {
  const { socket, push } = await signIn(DEMO, { provided: { startDm } });
  push('friends-list', { friends: [friend(2), friend(5, { status: 'pending', direction: 'received' }),
    friend(6, { status: 'pending', direction: 'sent' }), friend(7, { status: 'pending', direction: 'received' })] });
  socket.connected = false;
  rowOf(2).querySelector('[data-action="remove"]').click();
  rowOf(5).querySelector('[data-action="accept"]').click();
  assert.deepEqual(messages().slice(-2), ['Warning: Not connected to the server.', 'Warning: Not connected to the server.']);
  socket.connected = true;

  rowOf(5).querySelector('[data-action="accept"]').click();
  assert.deepEqual(emitted(socket, 'friend-request-action'), [{ requesterId: 5, action: 'accept' }]);
  assert.ok(rowOf(5), 'accept waits for the server');
  rowOf(7).querySelector('[data-action="decline"]').click();
  rowOf(6).querySelector('[data-action="cancel"]').click();
  assert.equal(rowOf(7), null);
  assert.equal(rowOf(6), null);
  assert.deepEqual(emitted(socket, 'cancel-friend-request'), [{ targetUserId: 6 }]);

  rowOf(2).querySelector('[data-action="remove"]').click();
  assert.equal($('native-dialog-title').textContent, 'Remove Friend');
  assert.equal($('native-dialog-text').textContent, 'Remove User 2 from your friends list?');
  $('native-dialog-ok').click();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(emitted(socket, 'remove-friend'), [{ friendId: 2 }]);

  // Message: without a channel the server is asked for one and the partner is remembered.
  rowOf(2).dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
  assert.deepEqual(emitted(socket, 'start-dm'), [{ targetUserId: 2 }]);
  assert.equal(clientState.pendingDmTarget, 2);
});

test('the tabs show one section and remember the choice', async () => {
  await signIn();
  $('friends-tab-requests').click();
  assert.deepEqual([$('friends-list-section').style.display, $('friends-requests-section').style.display], ['none', '']);
  assert.equal(local.get('zomel_friends_active_tab'), 'requests');
  $('friends-tab-friends').click();
  assert.equal(local.get('zomel_friends_active_tab'), 'friends');
  assert.ok($('friends-tab-friends').classList.contains('active'));
});

test('blocking drops the friend at once and hides messages of blocked and ignored users, never the user\'s own', async () => {
  const { push } = await signIn();
  push('friends-list', { friends: [friend(2), friend(3)] });
  document.body.insertAdjacentHTML('beforeend', '<div id="msgs"><div class="message" data-user-id="2"></div>' +
    '<div class="dm-float-msg-wrap" data-user-id="3"></div><div class="message" data-user-id="1"></div></div>');
  const hidden = () => [...document.querySelectorAll('#msgs [data-user-id]')].map((e) => e.classList.contains('user-blocked-hidden'));
  push('user-blocked', { targetUserId: 2 });
  assert.equal(rowOf(2), null);
  assert.deepEqual(hidden(), [true, false, false]);
  push('ignored-users-list', { ignored: [{ user_id: 3 }, { user_id: 1 }] });
  assert.deepEqual(hidden(), [true, true, false]);
  assert.deepEqual([blockedState(2), ignoredState('3'), blockedState(3)], ['blocked', 'ignored', 'none']);
  push('user-unblocked', { targetUserId: 2 });
  assert.deepEqual(hidden(), [false, true, false], 'unblocked messages show again at once');
  $('msgs').remove();
});

test('Add Friend: the hints, the search after 300 ms, the results and their buttons by friendship state', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const { socket, push } = await signIn();
  push('friends-list', { friends: [friend(2), friend(5, { status: 'pending', direction: 'received' }),
    friend(6, { status: 'pending', direction: 'sent' })] });
  showAddFriendForm();
  const hint = () => $('add-friend-empty-text').textContent;
  assert.equal(hint(), '🔎 Type at least 2 characters to search for a username.');
  const type = (v) => { $('add-friend-search-input').value = v; $('add-friend-search-input').dispatchEvent(new window.Event('input')); };
  type('u');
  mock.timers.tick(300);
  assert.equal(emitted(socket, 'search-users').length, 0);
  type(' us');
  mock.timers.tick(299);
  assert.equal(emitted(socket, 'search-users').length, 0);
  type(' use ');
  mock.timers.tick(300);
  assert.deepEqual(emitted(socket, 'search-users'), [{ query: 'use' }], 'one search, after the last key');
  assert.equal(hint(), '⏳ Searching…');

  push('user-search-results', { users: [2, 5, 6, 8].map((id) => ({ id, username: `user${id}`, display_name: null })) });
  const buttons = () => [...document.querySelectorAll('.add-friend-btn')].map((b) => [b.textContent, b.disabled]);
  assert.deepEqual(buttons(), [['Friends', true], ['Accept Request', false], ['Cancel Request', false], ['Add', false]]);
  assert.equal(texts('.add-friend-name')[3], 'user8');
  const [, accept, cancel, add] = document.querySelectorAll('.add-friend-btn');
  add.click();
  cancel.click();
  accept.click();
  assert.deepEqual(buttons().map(([t]) => t), ['Friends', 'Friends', 'Add', 'Cancel Request']);
  assert.deepEqual(socket.emitted.slice(-3).map((e) => [e.event, e.payload]), [
    ['send-friend-request', { targetUserId: 8 }], ['cancel-friend-request', { targetUserId: 6 }],
    ['friend-request-action', { requesterId: 5, action: 'accept' }]]);

  // Entries without an id are no results; a list of only those says so.
  push('user-search-results', { users: [null, 'river', 7, { username: 'no id' }, { id: null, username: 'null id' },
    { id: 0, username: 'zero', avatar: 'https://cdn.test/z.png' }] });
  assert.deepEqual(texts('.add-friend-name'), ['zero']);
  assert.equal(document.querySelector('.add-friend-avatar img').getAttribute('src'), 'https://cdn.test/z.png');
  push('user-search-results', { users: [null, { username: 'no id' }] });
  assert.equal(hint(), '🙈 No users found.');
  push('user-search-results', { users: [] });
  assert.equal(hint(), '🙈 No users found.');
  socket.connected = false;
  type('river');
  mock.timers.tick(300);
  assert.equal(hint(), '⚠️ Not connected to the server.');
});

test('outside text stays text in rows, requests, search results and the own row; refused avatars show the initial', async () => {
  const { push } = await signIn({ ...DEMO, statusText: HOSTILE[0], displayName: HOSTILE[1] });
  const friends = HOSTILE.map((t, i) => friend(10 + i, { display_name: t, statusText: t, isOnline: true,
    avatar: HOSTILE_AVATARS[i % HOSTILE_AVATARS.length] }));
  friends.push(friend(30, { status: 'pending', direction: 'received', display_name: HOSTILE[2] }));
  push('friends-list', { friends });
  showAddFriendForm();
  push('user-search-results', { users: HOSTILE.map((t, i) => ({ id: 40 + i, username: t, display_name: t, avatar: HOSTILE_AVATARS[0] })) });
  push('friend-request-received', { requesterId: 31, username: HOSTILE[3] });
  const scope = ['friends-list-online', 'friends-list-offline', 'friends-requests-list', 'add-friend-results-list', 'home-avatar']
    .map($);
  for (const root of scope) {
    assert.equal(root.querySelectorAll('script, svg, a, img[onerror]').length, 0);
    assert.equal([...root.querySelectorAll('img')].filter((i) => !/^http/.test(i.getAttribute('src'))).length, 0);
  }
  assert.deepEqual(texts('.friend-row[data-friend-id="10"] .friend-name, .friend-row[data-friend-id="10"] .friend-status-text'),
    [HOSTILE[0], HOSTILE[0]]);
  assert.equal(document.querySelector('.friend-row[data-friend-id="10"] .avatar-initial').textContent, '<');
  assert.equal(document.querySelectorAll('.add-friend-row .avatar-initial').length, HOSTILE.length);
  assert.equal(texts('.add-friend-name')[1], HOSTILE[1]);
  assert.equal(document.querySelector('.friend-row-self .friend-status-text').textContent, HOSTILE[0]);
  assert.equal(globalThis.__pwned ?? window.__pwned, undefined);
});

test('Remove friend asks first: only an OK while still connected sends, and the question names the friend', async () => {
  const { socket, push } = await signIn();
  const answer = {
    ok: () => $('native-dialog-ok').click(),
    cancel: () => $('native-dialog-cancel').click(),
    escape: () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
    backdrop: () => $('native-dialog').click(),
    'ok after the connection dropped': () => { socket.connected = false; $('native-dialog-ok').click(); },
  };
  const cases = [
    // [names of the friend, how the question is answered, the question's text, sent?]
    [{}, 'ok', 'Remove User 2 from your friends list?', true],
    [{ display_name: null }, 'ok', 'Remove user2 from your friends list?', true],
    [{ display_name: null, username: '' }, 'ok', 'Remove this person from your friends list?', true],
    [{}, 'cancel', 'Remove User 2 from your friends list?', false],
    [{}, 'escape', 'Remove User 2 from your friends list?', false],
    [{}, 'backdrop', 'Remove User 2 from your friends list?', false],
    [{}, 'ok after the connection dropped', 'Remove User 2 from your friends list?', false],
  ];
  for (const [names, how, question, sent] of cases) {
    socket.connected = true;
    socket.emitted.length = 0;
    push('friends-list', { friends: [friend(2, names)] });
    rowOf(2).querySelector('[data-action="remove"]').click();
    assert.equal($('native-dialog').style.display, '', how);
    assert.equal($('native-dialog-text').textContent, question, how);
    assert.equal($('native-dialog-ok').textContent, 'Remove');
    assert.ok($('native-dialog-ok').classList.contains('danger'));
    answer[how]();
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(emitted(socket, 'remove-friend'), sent ? [{ friendId: 2 }] : [], how);
    assert.ok(rowOf(2), `${how}: the row waits for the server's "friend-removed"`);
  }
  push('friend-removed', { friendId: 2 });
  assert.equal(rowOf(2), null);
});

test('Message on a friend row opens the conversation there is, else asks the server; the own row and buttons do not message', async () => {
  const { socket, push, hub } = await signIn();
  push('friends-list', { friends: [friend(2, { isOnline: true }), friend(3, { isOnline: true })] });
  push('channels-list', [{ code: 'dm-1-2', is_dm: true, dm_target: { id: 2, username: 'user2', display_name: 'User 2' } }]);
  const dmWindows = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options.label);
  rowOf(2).querySelector('[data-action="message"]').click();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(dmWindows(), ['dm-dm-1-2'], 'the existing conversation opens');
  assert.deepEqual(emitted(socket, 'start-dm'), []);
  rowOf(3).querySelector('[data-action="message"]').click();
  assert.deepEqual(emitted(socket, 'start-dm'), [{ targetUserId: 3 }]);

  socket.emitted.length = 0;
  const own = document.querySelector('.friend-row-self');
  own.dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
  rowOf(3).querySelector('[data-action="remove"]').dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
  push('friends-list', { friends: [friend(3), friend(5, { status: 'pending', direction: 'received' })] });
  rowOf(5).dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
  assert.deepEqual(emitted(socket, 'start-dm'), [], 'nobody is messaged from the own row, a button or a request');
  assert.equal($('native-dialog').style.display, 'none');
});

test('Add Friend: two characters search and one does not; a result while closed is dropped; the home button, close, backdrop and minimise', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const { socket, push, hub } = await signIn();
  $('home-open-addfriend-btn').click();
  await new Promise((r) => setImmediate(r));
  assert.ok(hub.callsOf('plugin:webview|create_webview_window').some((c) => c.args.options.label === 'addfriend-self'),
    'the home button opens the Add Friend window');

  showAddFriendForm();
  const type = (v) => { $('add-friend-search-input').value = v; $('add-friend-search-input').dispatchEvent(new window.Event('input')); };
  for (const [typed, sent] of [['r', []], [' r ', []], ['ri', [{ query: 'ri' }]], [' ri ', [{ query: 'ri' }]]]) {
    socket.emitted.length = 0;
    type(typed);
    mock.timers.tick(300);
    assert.deepEqual(emitted(socket, 'search-users'), sent, JSON.stringify(typed));
  }
  $('add-friend-modal-min').click();
  assert.equal(hub.callsOf('plugin:window|minimize').length, 1);
  $('add-friend-modal-close').click();
  assert.equal($('add-friend-modal').style.display, 'none');
  push('user-search-results', { users: [{ id: 8, username: 'user8' }] });
  assert.equal(document.querySelectorAll('.add-friend-row').length, 0, 'nothing is drawn into a closed form');

  showAddFriendForm();
  $('add-friend-search-input').click();
  assert.equal($('add-friend-modal').style.display, '', 'a click inside keeps it open');
  $('add-friend-modal').click();
  assert.equal($('add-friend-modal').style.display, 'none', 'the backdrop closes it');
  socket.emitted.length = 0;
  type('river');
  $('add-friend-modal-close').click();
  mock.timers.tick(300);
  assert.deepEqual(emitted(socket, 'search-users'), [], 'closing drops the search still waiting');
});

test('a friend row\'s colours: the role\'s colour on the name and behind the initial; without one the name is muted', async () => {
  const { push } = await signIn();
  push('friends-list', { friends: [friend(300, { role: { color: '#123456' } }), friend(301)] });
  const colours = (id) => [rowOf(id).querySelector('.friend-name').style.color, rowOf(id).querySelector('.friend-avatar').style.background];
  assert.deepEqual(colours(300), ['rgb(18, 52, 86)', 'rgb(18, 52, 86)']);
  assert.deepEqual(colours(301), ['var(--text-muted)', '']);
});

test('a friend row\'s picture: http(s) as given, server paths made absolute; anything else the initial', async () => {
  const { ServerPicker } = await import('../../web/native/net/server-picker.js');
  ServerPicker.base = 'http://chat.test';
  const { push } = await signIn();
  const cases = [
    // [the avatar the server sent, the picture loaded (null: the initial)]
    ['http://cdn.test/a.png', 'http://cdn.test/a.png'],
    ['HTTPS://cdn.test/b.png', 'HTTPS://cdn.test/b.png'],
    ['  https://cdn.test/c.png  ', 'https://cdn.test/c.png'],
    ['/uploads/d.png', 'http://chat.test/uploads/d.png'],
    ['uploads/e.png', 'http://chat.test/uploads/e.png'],
    ['//cdn.test/f.png', null],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
    ['blob:http://127.0.0.1/x', null],
    ['ftp://cdn.test/g.png', null],
    ['', null],
    [null, null],
  ];
  push('friends-list', { friends: cases.map(([avatar], i) => friend(100 + i, { avatar, display_name: ` émile ${i}` })) });
  for (const [i, [avatar, src]] of cases.entries()) {
    const box = rowOf(100 + i).querySelector('.friend-avatar');
    assert.equal(box.querySelector('img')?.getAttribute('src') ?? null, src, JSON.stringify(avatar));
    assert.equal(box.querySelector('.avatar-initial')?.textContent ?? null, src ? null : 'É', JSON.stringify(avatar));
  }
  // A picture that fails to load gives way to the initial, once, keeping the dot.
  const box = rowOf(100).querySelector('.friend-avatar');
  box.querySelector('img').dispatchEvent(new window.Event('error'));
  assert.deepEqual([box.querySelector('img'), box.querySelector('.avatar-initial')?.textContent, !!box.querySelector('.friend-status-dot')],
    [null, 'É', true]);
  // A whole emoji is one initial.
  push('friends-list', { friends: [friend(200, { display_name: '🎸 Bass' }), friend(201, { display_name: '   ', username: '' })] });
  assert.equal(rowOf(200).querySelector('.avatar-initial').textContent, '🎸');
  assert.equal(rowOf(201).querySelector('.avatar-initial').textContent, '?');
});
