// My Connections in jsdom: the remembered tab, the four lists from the channel list and the server's
// answers, badges and "99+", unblocking the last user, report labels, relative times, text kept as text.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { openConnectionsView, selectTab, startConnections } from '../../web/native/connections/connections.js';
import { reportTarget, resolutionText } from '../../web/native/connections/connection-rows.js';
import { deleteConversation, openConversation } from '../../web/native/dm/dm-start.js';
import { bindHomeActions } from '../../web/native/home/home-actions.js';

installDom();
const { fw, hub } = frameworkDouble();
useFramework(fw);
// The conversations open and go through the direct messages' own operations, as in the app.
startConnections({ openConversation, deleteConversation });
// The windows the user saw open, by label.
const windowsOpened = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options.label);
const $ = (id) => document.getElementById(id);
let socket;
const rows = (id) => [...$(id).children];
const shown = (el) => el.style.display !== 'none';

beforeEach(() => {
  resetClientState();
  ServerPicker.base = 'http://127.0.0.1:4000';
  localStorage.clear();
  hub.calls.length = 0;
  clientState.me = { id: 1, username: 'demo' };
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = true;
  clientState.socket = socket;
  const now = Date.now();
  clientState.channels = [
    { code: 'lobby', id: 10, name: 'Lobby', isFavorite: true, online_user_count: 3, is_member: true },
    { code: 'secret', id: 12, name: 'Secret', isFavorite: true, is_private: true, is_member: false },
    { code: 'music', id: 11, name: 'Music', isFavorite: false },
    { code: 'dm-a', is_dm: true, latestMessageId: 5, latestMessageAt: new Date(now - 90 * 1000).toISOString(), unreadCount: 150,
      dm_target: { id: 2, username: 'river', display_name: '<img src=x onerror=window.__pwned=1>' } },
    { code: 'dm-b', is_dm: true, latestMessageId: 9, unreadCount: 0, dm_target: { id: 3, username: 'admin', avatar: 'javascript:alert(1)' } },
    { code: 'dm-c', is_dm: true, latestMessageId: 7 },
  ];
});

test('the window opens on the remembered tab; an unknown one falls back to history', () => {
  localStorage.setItem('zomel_connections_tab', 'reports');
  openConnectionsView();
  assert.equal($('connections-modal').style.display, 'flex');
  const active = [...document.querySelectorAll('.connections-tab')].filter((b) => b.classList.contains('active'));
  assert.deepEqual(active.map((b) => [b.dataset.tab, b.getAttribute('aria-selected')]), [['reports', 'true']]);
  assert.deepEqual(socket.events(), ['get-my-reports']);
  assert.deepEqual([...document.querySelectorAll('.connections-panel')].filter(shown).map((p) => p.dataset.panel), ['reports']);
  localStorage.setItem('zomel_connections_tab', 'ignored');
  openConnectionsView();
  assert.deepEqual([...document.querySelectorAll('.connections-panel')].filter(shown).map((p) => p.dataset.panel), ['history']);
  assert.equal(document.querySelector('.connections-tab[data-tab="ignored"]'), null, 'ignored users live in the blocked tab');
});

test('the main window\'s view keeps its tab when another window stores a different one', () => {
  openConnectionsView();
  selectTab('history');
  window.dispatchEvent(Object.assign(new window.Event('storage'), { key: 'zomel_connections_tab', newValue: 'reports' }));
  assert.deepEqual([...document.querySelectorAll('.connections-panel')].filter(shown).map((p) => p.dataset.panel), ['history']);
  assert.deepEqual(socket.events(), []);
});

test('history: newest first, names as text, "99+", avatars only from safe addresses, a click opens', async () => {
  selectTab('history');
  const list = rows('connections-history-list');
  assert.deepEqual(list.map((r) => r.dataset.code), ['dm-b', 'dm-a']);
  assert.equal(list[1].querySelector('.connections-row-name').textContent, '<img src=x onerror=window.__pwned=1>');
  assert.equal(list[1].querySelector('.connections-unread-badge').textContent, '99+');
  assert.equal(list[1].querySelector('.connections-row-time').textContent, '1m ago');
  assert.equal(list[0].querySelector('img'), null);
  assert.equal(list[0].querySelector('.avatar-initial').textContent, 'A');
  list[1].click();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(windowsOpened(), ['dm-dm-a'], 'a click on the row opens its conversation');
  assert.equal(shown($('connections-history-empty')), false);
  clientState.channels = clientState.channels.filter((c) => !c.is_dm);
  runFeatures('channel-deleted', { code: 'dm-a' });
  assert.equal(rows('connections-history-list').length, 0);
  assert.equal(shown($('connections-history-empty')), true);
  assert.equal(window.__pwned, undefined);
});

test('blocked and ignored: one answer per fill; unblocking the last one shows the empty text and lowers the badge', () => {
  selectTab('blocked');
  assert.deepEqual(socket.events(), ['get-blocked-users', 'get-ignored-users']);
  socket.fire('blocked-users-list', { blocked: [{ user_id: 5, username: 'banned' }, { user_id: 6, display_name: 'Six' }] });
  socket.fire('ignored-users-list', { ignored: [{ user_id: 7, username: 'quiet' }] });
  socket.fire('blocked-users-list', { blocked: [] });
  assert.equal(rows('connections-blocked-list').length, 2, 'a later answer nobody asked for changes nothing');
  assert.equal($('connections-blocked-count').textContent, '3');
  for (const r of rows('connections-blocked-list')) r.querySelector('button').click();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'unblock-user').map((e) => e.payload), [{ targetUserId: 5 }, { targetUserId: 6 }]);
  assert.equal(shown($('connections-blocked-empty')), true);
  assert.equal($('connections-blocked-empty').textContent, 'No blocked users');
  assert.equal($('connections-blocked-count').textContent, '1');
  rows('connections-ignored-list')[0].querySelector('button').click();
  assert.equal($('connections-blocked-count').style.display, 'none');
  assert.equal(socket.emitted.at(-1).event, 'unignore-user');
});

test('Unblock and Unignore offline: the refusal shows and the rows stay', () => {
  selectTab('blocked');
  socket.fire('blocked-users-list', { blocked: [{ user_id: 5, username: 'banned' }] });
  socket.fire('ignored-users-list', { ignored: [{ user_id: 7, username: 'quiet' }] });
  socket.connected = false;
  for (const id of ['connections-blocked-list', 'connections-ignored-list']) rows(id)[0].querySelector('button').click();
  assert.equal(notifications.list[0]?.message, 'Not connected to the server.');
  assert.equal(notifications.list[0]?.title, 'Warning');
  assert.deepEqual([rows('connections-blocked-list').length, rows('connections-ignored-list').length], [1, 1]);
  assert.equal($('connections-blocked-count').textContent, '2');
  assert.equal(socket.emitted.filter((e) => /^un(block|ignore)-user$/.test(e.event)).length, 0);
});

test('favourites: rooms only, online counts, the heart unfavourites, a private room of others does not open', () => {
  selectTab('favorites');
  const list = rows('connections-favorites-list');
  assert.deepEqual(list.map((r) => r.dataset.code), ['lobby', 'secret']);
  assert.equal($('connections-favorites-count').textContent, '2');
  assert.equal(list[0].textContent.includes('3 online'), true);
  list[0].querySelector('.connections-heart').click();
  assert.deepEqual(socket.emitted.at(-1), { event: 'unfavorite-room', payload: { channelId: 10 }, ack: null });
  assert.deepEqual(rows('connections-favorites-list').map((r) => r.dataset.code), ['secret']);
  assert.equal($('connections-favorites-count').textContent, '1');
});

test('reports: labels, targets, resolutions and the open count', () => {
  selectTab('reports');
  socket.fire('my-reports-list', { reports: [
    { type: 'user', category: 'spam', reason: '<b>x</b>', target_user_name: 'banned', status: 'open', created_at: new Date().toISOString() },
    { type: 'room', category: 'inappropriate', reason: 'bad topic', status: 'resolved', action_taken: 'dismiss' },
    { type: 'user', category: 'weird', status: 'escalated', action_taken: 'ban' },
    { type: 'app', category: 'bug', status: 'reviewed', action_taken: 'reviewed' },
  ] });
  const list = rows('connections-reports-list');
  const head = (r) => [...r.querySelector('.connections-report-head').children].slice(0, 3).map((s) => s.textContent);
  assert.deepEqual(list.map(head), [['Open', 'Spam', 'banned'], ['Resolved', 'Inappropriate content', '#Deleted room'],
    ['escalated', 'weird', 'Deleted user'], ['Reviewed', 'Bug', 'App issue']]);
  assert.deepEqual(list.map((r) => r.querySelector('.connections-report-resolution')?.textContent ?? null),
    [null, 'Reviewed — no action needed', 'Action taken by moderators', 'Reviewed by moderators']);
  assert.equal(list[0].querySelector('.connections-report-reason').textContent, '<b>x</b>');
  assert.equal($('connections-reports-count').textContent, '1');
  assert.equal(reportTarget({ type: 'room', target_channel_name: 'Music' }), '#Music');
  assert.equal(resolutionText({ status: 'open', action_taken: 'dismiss' }), '');
});

test('history: only conversations with a partner record, newest first, one without a message id last', () => {
  clientState.channels = [
    { code: 'dm-old', is_dm: true, latestMessageId: 3, dm_target: { id: 2, username: 'old' } },
    { code: 'dm-none', is_dm: true, dm_target: { id: 3, username: 'none' } },
    { code: 'dm-text-id', is_dm: true, latestMessageId: '12', dm_target: { id: 4, username: 'text' } },
    { code: 'dm-null', is_dm: true, latestMessageId: 20, dm_target: null },
    { code: 'dm-string', is_dm: true, latestMessageId: 21, dm_target: 'river' },
    { code: 'room', latestMessageId: 30, name: 'Room' },
    null,
    { code: 'dm-new', is_dm: true, latestMessageId: 8, dm_target: { id: 5, username: 'new' } },
  ];
  selectTab('history');
  assert.deepEqual(rows('connections-history-list').map((r) => r.dataset.code), ['dm-text-id', 'dm-new', 'dm-old', 'dm-none']);
});

test('reports: the status colour only from a short lower-case word, no reason as empty, malformed rows dropped', () => {
  selectTab('reports');
  const statuses = ['open', 'resolved', 'a'.repeat(20), 'a'.repeat(21), 'Open', 'open now', 'x-open', ''];
  socket.fire('my-reports-list', { reports: [...statuses.map((status, i) => ({ type: 'user', category: 'spam', status,
    reason: [null, undefined, 0][i % 3] })), null, 'report', 7] });
  const list = rows('connections-reports-list');
  assert.deepEqual(list.map((r) => r.querySelector('.connections-report-status').dataset.status),
    ['open', 'resolved', 'a'.repeat(20), 'other', 'other', 'other', 'other', 'other']);
  assert.deepEqual(list.slice(0, 3).map((r) => r.querySelector('.connections-report-reason').textContent), ['', '', '0']);
  assert.equal($('connections-reports-count').textContent, '1');
});

test('blocked and ignored lists drop malformed entries', () => {
  selectTab('blocked');
  socket.fire('blocked-users-list', { blocked: [null, 5, 'pest', { user_id: 6, username: 'six' }] });
  socket.fire('ignored-users-list', { ignored: [undefined, { user_id: 7, username: 'seven' }, []] });
  assert.deepEqual([rows('connections-blocked-list').length, rows('connections-ignored-list').length], [1, 2]);
  assert.equal(rows('connections-blocked-list')[0].querySelector('.connections-row-name').textContent, 'six');
});

test('offline, or with no socket at all, the server\'s lists are not asked for and a heart changes nothing', () => {
  for (const given of [{ connected: false }, null]) {
    clientState.socket = given && socket;
    if (given) socket.connected = false;
    for (const tab of ['blocked', 'reports']) selectTab(tab);
    assert.deepEqual(socket.events(), [], JSON.stringify(given));
    if (!given) {
      selectTab('favorites');
      rows('connections-favorites-list')[0].querySelector('.connections-heart').click();
      assert.deepEqual([rows('connections-favorites-list').length, clientState.channels[0].isFavorite], [2, true]);
    }
  }
});

test('history: the delete button asks first and deletes through the conversation\'s own question; it never opens the row', async () => {
  selectTab('history');
  const $d = (id) => document.getElementById(id);
  for (const [answer, deleted] of [['cancel', false], ['ok', true]]) {
    socket.emitted = [];
    hub.calls.length = 0;
    rows('connections-history-list')[0].querySelector('.connections-delete-btn').click();
    assert.equal($d('native-dialog-title').textContent, 'Delete DM');
    $d(answer === 'ok' ? 'native-dialog-ok' : 'native-dialog-cancel').click();
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(socket.emitted.filter((e) => e.event === 'delete-dm').map((e) => e.payload), deleted ? [{ code: 'dm-b' }] : [], answer);
    assert.deepEqual(windowsOpened(), [], `${answer}: the conversation did not open`);
  }
});

test('unread and count badges: a number up to 99, "99+" from 100, nothing at 0', () => {
  for (const [unread, shown] of [[0, null], [1, '1'], [99, '99'], [100, '99+']]) {
    clientState.channels = [{ code: 'dm-x', is_dm: true, latestMessageId: 1, unreadCount: unread, dm_target: { id: 2, username: 'river' } }];
    selectTab('history');
    assert.equal(rows('connections-history-list')[0].querySelector('.connections-unread-badge')?.textContent ?? null, shown, String(unread));
  }
  for (const [n, shown] of [[0, null], [1, '1'], [99, '99'], [100, '99+']]) {
    clientState.channels = Array.from({ length: n }, (_, i) => ({ code: `r${i}`, id: i, name: `R${i}`, isFavorite: true }));
    selectTab('favorites');
    const badge = $('connections-favorites-count');
    assert.equal(badge.style.display === 'none' ? null : badge.textContent, shown, String(n));
  }
});

test('favourites: a click opens the room unless it is private and the user no member; "1 online" only above 0', async () => {
  const rooms = [];
  provide({ openRoom: async (code) => { rooms.push(code); return true; } });
  clientState.channels = [
    { code: 'open', id: 1, name: 'Open', isFavorite: true, online_user_count: 1 },
    { code: 'empty', id: 2, name: 'Empty', isFavorite: true, online_user_count: 0 },
    { code: 'priv', id: 3, name: 'Priv', isFavorite: true, is_private: true },
    { code: 'vis-private', id: 4, name: 'P2', isFavorite: true, code_visibility: 'private' },
    { code: 'invite', id: 5, name: 'Inv', isFavorite: true, code_visibility: 'invite_only' },
    { code: 'mine', id: 6, name: 'Mine', isFavorite: true, code_visibility: 'invite_only', is_member: true },
    { code: 'listed', id: 7, name: '', isFavorite: true, code_visibility: 'public' },
    { code: 'dm-z', id: 8, is_dm: true, isFavorite: true, dm_target: { id: 2 } },
  ];
  selectTab('favorites');
  const list = rows('connections-favorites-list');
  assert.deepEqual(list.map((r) => r.dataset.code), ['open', 'empty', 'priv', 'vis-private', 'invite', 'mine', 'listed']);
  assert.deepEqual(list.map((r) => r.querySelector('.connections-row-time')?.textContent ?? null),
    ['1 online', null, null, null, null, null, null]);
  assert.equal(list[6].querySelector('.connections-row-name').textContent, 'listed', 'a room without a name shows its code');
  for (const r of list) r.click();
  assert.deepEqual(rooms, ['open', 'empty', 'mine', 'listed']);
});

test('the connections pop-out follows a tab chosen in another window while it shows', () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=connections' });
  const shownPanels = () => [...document.querySelectorAll('.connections-panel')].filter(shown).map((p) => p.dataset.panel);
  // The pop-out listens from its start, before it first shows: this page starts the feature once more, as a
  // pop-out (keep this test last: the feature's server events now have two handlers).
  startConnections({ openConversation, deleteConversation });
  const storage = (key, newValue) => window.dispatchEvent(Object.assign(new window.Event('storage'), { key, newValue }));
  storage('zomel_connections_tab', 'reports');
  assert.deepEqual(socket.events(), [], 'a closed window draws nothing and asks the server nothing');
  openConnectionsView();
  for (const [key, value, panel] of [['zomel_connections_tab', 'favorites', 'favorites'], ['zomel_connections_tab', 'bogus', 'favorites'],
    ['other_key', 'reports', 'favorites'], ['zomel_connections_tab', 'history', 'history']]) {
    storage(key, value);
    assert.deepEqual(shownPanels(), [panel], JSON.stringify([key, value]));
  }
  // Its window is titled for it, and its close button closes the window rather than hiding the view.
  assert.deepEqual(hub.callsOf('plugin:window|set_title').map((c) => c.args.value), ['My Connections']);
  bindHomeActions();
  $('connections-modal-close').click();
  assert.equal(hub.callsOf('plugin:window|close').length + hub.callsOf('plugin:window|destroy').length, 1);
  assert.equal($('connections-modal').style.display, 'flex', 'the view itself stays until the window goes');
});
