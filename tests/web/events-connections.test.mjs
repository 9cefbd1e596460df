// My Connections follows the server while it shows: each event arrives through the event table on the
// window's socket, the way the server sends it, and the list on screen changes.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { openConnectionsView, selectTab, startConnections } from '../../web/native/connections/connections.js';

installDom();
useFramework(null);
startConnections({ openConversation: () => {}, deleteConversation: async () => true });
const $ = (id) => document.getElementById(id);
const codes = (id) => [...$(id).children].map((r) => r.dataset.code);
const names = (id) => [...$(id).querySelectorAll('.connections-row-name')].map((n) => n.textContent);
let socket;

const dm = (code, id, name, latest) => ({ code, is_dm: true, latestMessageId: latest, dm_target: { id, username: name } });
const ROOMS = [
  { code: 'lobby', id: 10, name: 'Lobby', isFavorite: true },
  { code: 'music', id: 11, name: 'Music', isFavorite: false },
];

beforeEach(() => {
  installDom();
  resetClientState();
  localStorage.clear();
  clientState.me = { id: 1, username: 'demo' };
  clientState.channels = [...ROOMS.map((r) => ({ ...r })), dm('dm-a', 2, 'river', 5)];
  socket = serverSocket();
});

const open = (tab) => {
  openConnectionsView();
  selectTab(tab);
  socket.emitted.length = 0;
};
const push = (event, payload) => socket.fire(event, payload);

// [event, payload, the tab showing, what the window shows after]
const ROWS = [
  ['channels-list', [...ROOMS, dm('dm-a', 2, 'river', 5), dm('dm-b', 3, 'ash', 9)], 'history',
    () => assert.deepEqual(codes('connections-history-list'), ['dm-b', 'dm-a'], 'the new conversation on top')],
  ['channels-list', [{ ...ROOMS[0], isFavorite: false }, { ...ROOMS[1], isFavorite: true }], 'favorites',
    () => assert.deepEqual(codes('connections-favorites-list'), ['music'])],
  ['room-favorited', { channelId: 11 }, 'favorites', () => {
    assert.deepEqual(codes('connections-favorites-list'), ['lobby', 'music']);
    assert.equal($('connections-favorites-count').textContent, '2');
  }],
  ['room-unfavorited', { channelId: '10' }, 'favorites', () => {
    assert.deepEqual(codes('connections-favorites-list'), []);
    assert.equal($('connections-favorites-empty').style.display !== 'none', true);
  }],
];

for (const [event, payload, tab, after] of ROWS) {
  test(`"${event}" while the ${tab} tab shows`, () => {
    open(tab);
    push(event, payload);
    after();
  });
}

// A change of the blocked or ignored sets asks the server for both lists again, and its answer is drawn.
for (const event of ['user-blocked', 'user-unblocked', 'user-ignored', 'user-unignored']) {
  test(`"${event}" while the blocked tab shows asks for the lists again and shows the answer`, () => {
    open('blocked');
    push(event, { targetUserId: 5 });
    assert.deepEqual(socket.events(), ['get-blocked-users', 'get-ignored-users']);
    push('blocked-users-list', { blocked: [{ user_id: 5, username: 'pest' }] });
    push('ignored-users-list', { ignored: [{ user_id: 6, display_name: 'Quiet' }] });
    assert.deepEqual([names('connections-blocked-list'), names('connections-ignored-list')], [['pest'], ['Quiet']]);
    assert.equal($('connections-blocked-count').textContent, '2');
  });
}

test('on another tab, or closed, the blocked lists are not asked for', () => {
  open('history');
  push('user-blocked', { targetUserId: 5 });
  $('connections-modal').style.display = 'none';
  push('user-ignored', { targetUserId: 5 });
  assert.deepEqual(socket.events(), []);
});

test('the connections pop-out opens its window when the channel list first arrives', () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=connections' });
  useFramework(null);
  localStorage.setItem('zomel_connections_tab', 'history');
  assert.equal($('connections-modal').style.display, 'none');
  push('channels-list', [dm('dm-a', 2, 'river', 5)]);
  assert.equal($('connections-modal').style.display, 'flex');
  assert.deepEqual(names('connections-history-list'), ['river']);
});

// Each new connection asks again for the lists only the server has, for the tab that shows.
for (const [tab, asked] of [['blocked', ['get-blocked-users', 'get-ignored-users']], ['reports', ['get-my-reports']],
  ['history', []], ['favorites', []]]) {
  test(`a new connection while the ${tab} tab shows asks for ${asked.join(' and ') || 'nothing'}`, () => {
    open(tab);
    push('connect');
    assert.deepEqual(socket.events(), asked);
    $('connections-modal').style.display = 'none';
    socket.emitted.length = 0;
    push('connect');
    assert.deepEqual(socket.events(), [], 'closed: nothing');
  });
}

test('a room\'s new picture shows in the favourites at once; a deleted conversation goes from the history', () => {
  open('favorites');
  push('channel-avatar-changed', { code: 'lobby', avatar: 'https://cdn.test/lobby.png' });
  assert.equal($('connections-favorites-list').querySelector('img')?.getAttribute('src'), 'https://cdn.test/lobby.png');
  open('history');
  clientState.channels = clientState.channels.filter((c) => c.code !== 'dm-a');
  push('channel-deleted', { code: 'dm-a' });
  assert.deepEqual(codes('connections-history-list'), []);
  assert.notEqual($('connections-history-empty').style.display, 'none');
});

test('a notification about one of the user\'s own reports opens My Connections on its reports, open or not', async () => {
  const { frameworkDouble } = await import('./support/framework.mjs');
  const { startNotificationCenter } = await import('../../web/native/notify/notification-events.js');
  const { openPanel, closePanel } = await import('../../web/native/notify/notification-panel.js');
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  startNotificationCenter();
  const clickNotification = (id) => {
    push('notification:new', { id, type: 'system', title: 'Report reviewed', message: 'm', data: { myReportId: 4 } });
    openPanel();
    document.querySelector(`#notification-center-modal .nc-item[data-id="${id}"]`).click();
  };
  // Closed: the window opens, and will show the reports.
  clickNotification(501);
  await new Promise((r) => setImmediate(r));
  assert.ok(hub.callsOf('plugin:webview|create_webview_window').some((c) => c.args.options.label === 'connections-self'));
  assert.equal(localStorage.getItem('zomel_connections_tab'), 'reports');
  // Open on another tab: it switches and asks for the reports.
  open('history');
  clickNotification(502);
  assert.deepEqual([...document.querySelectorAll('.connections-panel')].filter((p) => p.style.display !== 'none')
    .map((p) => p.dataset.panel), ['reports']);
  assert.deepEqual(socket.events().filter((e) => e === 'get-my-reports'), ['get-my-reports']);
  closePanel();
});
