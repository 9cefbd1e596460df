// The notification centre over the event table and a fake socket: what enters the list and sounds,
// the counter through read, mark all, clear and dismiss, the mirrored clear that must not loop, and
// the panel's drawing, filters, times and targets.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { provide } from '../../web/native/core/seams.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { serverSocket } from './support/server-events.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { notice } from '../../web/native/state/notice.js';
import { startNotificationCenter } from '../../web/native/notify/notification-events.js';
import { clearAll, dismiss, markAllRead, markRead } from '../../web/native/notify/notification-center.js';
import { runStartSequence } from '../../web/native/net/socket.js';
import { closePanel, openPanel, panelElement } from '../../web/native/notify/notification-panel.js';
import { keepSeams } from './support/seams.mjs';
import { timersFired } from './support/wait.mjs';

// The centre binds the bell of the page it starts on: the one of this file (a test binds its own).
installDom();
startNotificationCenter();
const bellOfFirstPage = document.getElementById('home-notif-btn');
keepSeams();
let socket;
let played;

function windowAt(url = 'http://127.0.0.1/index.html') {
  installDom({ url });
  resetClientState();
  resetNotifications();
  played = [];
  globalThis.ZomelSFX = { play: (name, volume) => { played.push([name, volume]); return true; } };
  socket = serverSocket('http://server', { auth: { token: 't' } });
}

beforeEach(() => windowAt());
afterEach(() => {
  closePanel();
  delete globalThis.ZomelSFX;
});

let nextId = 1;
const record = (type, extra = {}) => ({ id: nextId++, type, title: `${type} title`, message: 'm', createdAt: new Date().toISOString(),
  readAt: null, ...extra });
const push = (name, payload) => socket.fire(name, payload);
const sent = () => socket.emitted.map((e) => (e.payload === undefined ? e.event : [e.event, e.payload]));

test('server notifications: what enters the list, what sounds, and with which volume', () => {
  localStorage.setItem('zomel_notif_volume', '0.3');
  localStorage.setItem('zomel_notif_mention_volume', '0.9');
  localStorage.setItem('zomel_notif_join_sound', 'coin');
  const cases = [
    // type, enters, sound played
    ['mention', true, ['bell', 0.9]],
    ['voice_join', true, ['coin', 0.3]],
    ['voice_activity', true, ['coin', 0.3]],
    ['voice_leave', true, ['drop', 0.3]],
    ['transaction', true, ['ping', 0.3]],
    ['friend_request', true, ['ping', 0.3]],
    ['dm', false, null],
  ];
  for (const [type, enters, sound] of cases) {
    played = [];
    const before = notifications.list.length;
    push('notification:new', record(type));
    assert.equal(notifications.list.length - before, enters ? 1 : 0, type);
    assert.deepEqual(played, sound ? [sound] : [], type);
  }
  assert.equal(notifications.unread, 6);
  assert.equal(document.getElementById('home-notif-badge').textContent, '6');

  // Payloads without an id change nothing; "none" plays nothing but still enters.
  for (const bad of [null, 'x', [], { type: 'mention' }, { id: '', type: 'mention' }]) push('notification:new', bad);
  assert.equal(notifications.list.length, 6);
  push('notification:new', record('system', { id: 'n-7f3a' }));
  assert.equal(notifications.list[0].id, 'n-7f3a', 'an id given as text counts');
  notifications.list.shift();
  notifications.unread -= 1;
  localStorage.setItem('zomel_notif_mention_sound', 'none');
  played = [];
  push('notification:new', record('mention'));
  assert.deepEqual(played, []);
  assert.equal(notifications.list.length, 7);
});

test('with sounds off nothing from the server enters, while local notices still do; bulk keeps its order', () => {
  localStorage.setItem('zomel_notif_enabled', 'false');
  push('notification:new', record('mention'));
  push('notification:bulk', [record('system'), record('transaction')]);
  notice('Saved', 'success');
  assert.deepEqual(notifications.list.map((n) => n.title), ['Success']);
  assert.deepEqual(played, []);

  localStorage.removeItem('zomel_notif_enabled');
  push('notification:bulk', [record('system', { title: 'first' }), record('dm'), 'junk', record('system', { title: 'last' })]);
  assert.deepEqual(notifications.list.map((n) => n.title), ['last', 'first', 'Success']);
  push('notification:bulk', { not: 'an array' });
  assert.equal(notifications.list.length, 3);
});

test('a pop-out keeps the list but never sounds: the main window already does', () => {
  windowAt('http://127.0.0.1/index.html?popout=room&code=lobby');
  push('notification:new', record('mention'));
  assert.equal(notifications.list.length, 1);
  assert.deepEqual(played, []);
});

test('the 101st notification pushes the oldest out', () => {
  for (let i = 0; i < 101; i++) push('notification:new', record('system', { title: `n${i}` }));
  assert.equal(notifications.list.length, 100);
  assert.equal(notifications.list[0].title, 'n100');
  assert.equal(notifications.list[99].title, 'n1');
});

test('read, dismiss, mark all and clear: the counter and what the server is told', () => {
  const [a, b, c] = [record('system'), record('mention'), record('system')];
  for (const n of [a, b, c]) push('notification:new', n);
  notice('local one', 'info');
  socket.emitted = [];

  // Dismissing an unread item leaves the counter as it was.
  dismiss(notifications.list.find((n) => n.id === c.id));
  assert.equal(notifications.unread, 4);
  push('notification:read', { id: b.id });
  assert.equal(notifications.unread, 3);
  // The same read again (a mirrored echo) neither counts nor answers.
  push('notification:read', { id: b.id });
  push('notification:read', { id: 'unknown' });
  push('notification:read', null);
  assert.equal(notifications.unread, 3);
  markAllRead();
  assert.equal(notifications.unread, 0);
  assert.ok(notifications.list.every((n) => n.readAt));
  clearAll();
  assert.deepEqual(notifications.list, []);
  assert.deepEqual(sent(), [['delete-notification', { id: c.id }], ['mark-notification-read', { id: b.id }],
    'mark-all-notifications-read', 'clear-all-notifications']);

  // Without a connection nothing is sent and the list still changes.
  socket.connected = false;
  socket.emitted = [];
  push('notification:new', record('system'));
  markAllRead();
  assert.equal(notifications.unread, 0);
  assert.deepEqual(sent(), []);
});

test('a mirrored clear answers only when something was unread, so two windows cannot loop', () => {
  push('notification:new', record('system', { readAt: '2026-01-01T00:00:00Z' }));
  push('notification:new', record('system'));
  push('notification:new', record('mention'));
  socket.emitted = [];
  push('notification:clear');
  assert.deepEqual(sent(), ['mark-all-notifications-read']);
  assert.equal(notifications.unread, 0);
  // The server mirrors that back: nothing is unread any more, so nothing goes out again.
  push('notification:clear');
  push('notification:clear');
  assert.deepEqual(sent(), ['mark-all-notifications-read']);

  // A counter left above the list by a dismissed item is set right without telling the server.
  push('notification:new', record('system'));
  dismiss(notifications.list[0]);
  assert.equal(notifications.unread, 1);
  push('notification:clear');
  assert.equal(notifications.unread, 0);
  assert.deepEqual(sent(), ['mark-all-notifications-read', ['delete-notification', { id: nextId - 1 }]]);
  push('notification:new', record('system'));
  notifications.unread = 7;
  push('notification:count');
  assert.equal(notifications.unread, 1);
});

test('the panel: built once, drawn as text, filtered, answered by the server, and items open their targets', async () => {
  const opened = [];
  provide({ openRoom: async (code) => { opened.push(['room', code]); return true; },
    openMyReports: () => opened.push(['mine']) });
  // The reports page opens in the browser, with the session in the fragment.
  clientState.me = { id: 1, isAdmin: true };
  ServerPicker.base = 'http://server';
  sessionStorage.setItem('zomel_token', 'tok');
  window.open = (url) => { opened.push(['browser', url]); return {}; };
  clientState.channels = [{ id: 77, code: 'lobby', name: 'Lobby' }];
  push('notification:new', record('transaction', { title: '<img src=x onerror=alert(1)>', message: '<b>5 QV</b>' }));
  push('notification:new', record('channel_invite', { data: { channelId: 77 } }));
  push('notification:new', record('system', { data: { reportId: 3 } }));
  push('notification:new', record('review', { data: { myReportId: 4 }, readAt: '2026-01-01T00:00:00Z' }));

  openPanel();
  const panel = panelElement();
  assert.equal(panel.id, 'notification-center-modal');
  assert.ok(panel.classList.contains('notif-dropdown'));
  const ask = socket.emitted.find((e) => e.event === 'get-notifications');
  assert.deepEqual(ask.payload, { limit: 50, includeRead: true });
  const items = () => [...panel.querySelectorAll('.nc-item')];
  assert.equal(items().length, 4);
  assert.equal(panel.querySelectorAll('img').length, 0, 'titles and messages are text');
  assert.equal(items()[3].querySelector('.nc-item-title').textContent, '<img src=x onerror=alert(1)>');
  assert.deepEqual(items().map((i) => i.querySelector('.nc-icon').className),
    ['nc-icon nc-icon-default', 'nc-icon nc-icon-system', 'nc-icon nc-icon-invite', 'nc-icon nc-icon-transaction']);
  assert.equal(panel.querySelector('.nc-tab-count').textContent, '3');

  const tab = (f) => panel.querySelector(`.nc-tab[data-filter="${f}"]`).click();
  tab('unread');
  assert.equal(items().length, 3);
  tab('transactions');
  assert.equal(items().length, 1);

  // A non-array answer keeps the list.
  ask.ack({ notifications: 'nope' });
  await timersFired(0);
  assert.equal(notifications.list.length, 4);

  tab('all');
  items()[2].click();  // the invitation
  assert.deepEqual(opened, [['room', 'lobby']]);
  assert.equal(panel.style.display, 'none', 'a target closes the panel');
  assert.equal(notifications.unread, 3, 'every arrival counted, the clicked one read');

  openPanel();
  items()[1].click();
  await timersFired(0);
  openPanel();
  items()[0].click();
  assert.deepEqual(opened, [['room', 'lobby'], ['browser', 'http://server/Reports#token=tok'], ['mine']]);

  // The answer replaces the list without direct messages; an empty filter says so.
  openPanel();
  const again = socket.emitted.filter((e) => e.event === 'get-notifications').pop();
  again.ack({ notifications: [record('dm'), record('transaction', { readAt: '2026-01-01T00:00:00Z' })] });
  await timersFired(0);
  assert.equal(items().length, 1);
  assert.equal(notifications.unread, 0);
  tab('unread');
  assert.equal(panel.querySelector('.nc-empty').textContent, 'No unread notifications');
  clearAll();
  assert.equal(panel.querySelector('.nc-empty').textContent, 'No notifications yet');

  // Escape and a press outside close it; sign-out closes it too.
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(panel.style.display, 'none');
  openPanel();
  document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  assert.equal(panel.style.display, 'none');
  openPanel();
  resetNotifications();
  assert.equal(panel.style.display, 'none');
  assert.equal(document.querySelectorAll('#notification-center-modal').length, 1);
});

test('a notice of this window, read or dismissed in the panel, is the server\'s business not at all', () => {
  const server = record('system', { title: 'from the server' });
  push('notification:new', server);
  notice('made here', 'info');
  openPanel();
  socket.emitted = [];
  const item = (title) => [...panelElement().querySelectorAll('.nc-item')].find((i) => i.querySelector('.nc-item-title').textContent === title);
  const local = notifications.list.find((n) => n.local);
  item(local.title).click();
  assert.deepEqual([notifications.unread, sent()], [1, []], 'read here only');
  item(local.title).querySelector('.nc-dismiss').click();
  assert.deepEqual([notifications.list.map((n) => n.title), sent()], [['from the server'], []], 'dismissed here only');
  item('from the server').querySelector('.nc-dismiss').click();
  assert.deepEqual(sent(), [['delete-notification', { id: server.id }]]);
});

test('a list the server answered before it heard our mark-all is asked for again, not shown', async () => {
  const welcome = record('system', { title: 'Welcome' });
  push('notification:new', welcome);
  openPanel();
  const asks = () => socket.emitted.filter((e) => e.event === 'get-notifications');
  markAllRead();
  asks()[0].ack({ notifications: [welcome] });  // answered in order: before the mark-all reached it
  await timersFired(0);
  assert.equal(notifications.unread, 0, 'the stale answer does not make it unread again');
  assert.equal(asks().length, 2, 'asked again');
  asks()[1].ack({ notifications: [{ ...welcome, readAt: '2026-01-01T00:00:00Z' }, record('mention')] });
  await timersFired(0);
  assert.equal(notifications.list.length, 2);
  assert.equal(notifications.unread, 1);
});

test('the server\'s answer, to the bell or at connect, replaces its records; the notices raised here stay in their place by time', async () => {
  const T = Date.parse('2026-03-01T12:00:00Z');
  const at = (minutes) => new Date(T + minutes * 60000).toISOString();
  const shown = () => notifications.list.map((n) => `${n.readAt ? '' : '*'}${n.local ? `${n.title}: ${n.message}` : n.title}`);
  const answer = async (list) => {
    socket.emitted.filter((e) => e.event === 'get-notifications').pop().ack({ notifications: list });
    await timersFired(0);
  };
  for (const [how, ask] of [['the bell opening', openPanel], ['a connection', () => runStartSequence(socket)]]) {
    windowAt();
    mock.timers.enable({ apis: ['Date'], now: T });
    try {
      push('notification:new', record('system', { title: 'gone from the server', createdAt: at(-5) }));
      notice('Password is required.');
      mock.timers.tick(2 * 60000);
      notice('Preparing your data…', 'info');
      markRead(notifications.list[0]);
      mock.timers.tick(2 * 60000);
      notice('dismissed here', 'info');
      dismiss(notifications.list[0]);

      ask();
      await answer([record('mention', { title: 'newest', createdAt: at(3) }), record('dm', { createdAt: at(2) }),
        record('system', { title: 'between', createdAt: at(1), readAt: at(1) }), record('system', { title: 'oldest', createdAt: at(-1) })]);
      const expected = ['*newest', 'Notice: Preparing your data…', 'between', '*Error: Password is required.', '*oldest'];
      assert.deepEqual(shown(), expected, how);
      assert.equal(document.getElementById('home-notif-badge').textContent, '3', `${how}: the counter recounted from it`);
      if (how === 'the bell opening') {
        assert.deepEqual([...panelElement().querySelectorAll('.nc-item-message')].map((m) => m.textContent),
          ['m', 'Preparing your data…', 'm', 'Password is required.', 'm'], 'and drawn');
      }

      // A longer answer keeps them too, cut with it to 100: the oldest entries go, whoever raised them.
      ask();
      await answer(Array.from({ length: 99 }, (_, i) => record('system', { title: `n${i}`, createdAt: at(100 - i) })));
      assert.equal(notifications.list.length, 100, how);
      assert.deepEqual(shown().slice(-2), ['*n98', 'Notice: Preparing your data…'], how);
    } finally {
      mock.timers.reset();
      closePanel();
    }
  }
});

test('the bell toggles the panel in the main window; a pop-out\'s bell is not bound', () => {
  // The bell the centre bound when it started, on the first page of this file.
  bellOfFirstPage.click();
  assert.equal(panelElement().style.display, '');
  bellOfFirstPage.click();
  assert.equal(panelElement().style.display, 'none');
  // A pop-out starting the centre (keep this test last: the server events now have two handlers).
  windowAt('http://127.0.0.1/index.html?popout=room&code=lobby');
  startNotificationCenter();
  document.getElementById('home-notif-btn').click();
  assert.equal(panelElement().style.display, 'none');
});
