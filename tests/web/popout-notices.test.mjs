// A pop-out's notices in the main window's bell: the settings pop-out hands them on over the window
// events, the main window lists each once with the badge, and copies of one server event's notice
// from several windows count once.
import { test, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { serverSocket } from './support/server-events.mjs';
import { flush, until } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { dropUnshownSections } from '../../web/native/page-sections.js';
import { NOTICE_RAISED, startBroadcasts } from '../../web/native/session/broadcasts.js';
import { bindAccountData } from '../../web/native/settings/account-data.js';
import { startNotificationCenter } from '../../web/native/notify/notification-events.js';
import { resetClientState } from '../../web/native/state/client-state.js';
import { notice } from '../../web/native/state/notice.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';

const MAIN = 'http://127.0.0.1/index.html';
const SETTINGS = 'http://127.0.0.1/index.html?popout=settings&code=self';

installDom();
startNotificationCenter();

const $ = (id) => document.getElementById(id);
const listed = () => notifications.list.map((n) => `${n.title}: ${n.message}`);
const badge = () => ($('home-notif-badge').style.display === 'none' ? '' : $('home-notif-badge').textContent);
// The notices a window sent (the test's own deliveries come from the shell).
const handedOn = (hub) => hub.events.filter((e) => e.name === NOTICE_RAISED && e.from !== 'shell');

// One window of the client: its page, its framework double (and hub) and its broadcasts started.
async function windowOf(url, label) {
  installDom({ url });
  resetClientState();
  resetNotifications();
  const { fw, hub } = frameworkDouble({ label });
  useFramework(fw);
  await startBroadcasts();
  return hub;
}

afterEach(() => { mock.timers.reset(); useFramework(undefined); });

test('the settings pop-out hands its notices to the main window, whose bell lists each once with the badge', async () => {
  // The settings pop-out as its kind has it: Download My Data fails, a deletion is asked without a password.
  const popout = await windowOf(SETTINGS, 'settings-self');
  dropUnshownSections('settings');
  ServerPicker.base = 'http://chat.test';
  sessionStorage.setItem('zomel_token', 't');
  routeFetch({ '/api/account/export': { status: 500, body: { error: 'Export is unavailable right now.' } } });
  bindAccountData();
  const popoutSocket = serverSocket();
  $('export-data-btn').click();
  await until(() => handedOn(popout).length === 2 && !$('export-data-btn').disabled, 'the export\'s two notices');
  $('delete-account-btn').click();
  await until(() => $('native-dialog').style.display === '', 'the password prompt');
  $('native-dialog-input').value = '';
  $('native-dialog-ok').click();
  await until(() => handedOn(popout).length === 3, 'the refusal of an empty password');
  // A server notification reaches every window's connection: the pop-out hands none of it on.
  const welcome = { id: 7, type: 'system', title: 'Welcome', message: 'Hi', createdAt: new Date().toISOString(), readAt: null };
  popoutSocket.fire('notification:new', welcome);
  await flush();
  assert.deepEqual(handedOn(popout).map((e) => [e.to, e.payload]), [
    ['main', { message: 'Preparing your data…', type: 'info', from: 'settings-self' }],
    ['main', { message: 'Export is unavailable right now.', type: 'error', from: 'settings-self' }],
    ['main', { message: 'Password is required.', type: 'error', from: 'settings-self' }],
  ]);
  assert.deepEqual(listed(), ['Welcome: Hi'], 'the pop-out keeps none of its notices');

  // The main window hears what the pop-out sent and the same server notification on its own connection.
  const main = await windowOf(MAIN, 'main');
  const mainSocket = serverSocket();
  mainSocket.fire('notification:new', welcome);
  for (const e of handedOn(popout)) main.emit(e.name, e.payload, { to: e.to });
  assert.deepEqual(listed(), ['Error: Password is required.', 'Error: Export is unavailable right now.', 'Notice: Preparing your data…',
    'Welcome: Hi']);
  assert.equal(badge(), '4');
  assert.deepEqual(notifications.list.slice(0, 3).map((n) => [n.id, n.type, n.local]),
    [['local-3', 'system', true], ['local-2', 'system', true], ['local-1', 'system', true]], 'the main window numbers them as its own');
  assert.deepEqual(handedOn(main), [], 'the main window keeps its notices');
});

test('copies of one notice from several windows count once; a window\'s own repeats count each time', async () => {
  const FRIEND = 'Friend request from river';
  const cases = [
    // [what happened, in order: 'here' (the main window's own notice), a pop-out's label, or a wait in ms], count
    ['the main window first, then a pop-out', ['here', 'room-lobby'], 1],
    ['a pop-out first, then the main window', ['room-lobby', 'here'], 1],
    ['two pop-outs', ['room-lobby', 'rooms-self'], 1],
    ['the main window, two pop-outs', ['here', 'room-lobby', 'dm-dm-1-2'], 1],
    ['one pop-out twice', ['settings-self', 'settings-self'], 2],
    ['the main window twice', ['here', 'here'], 2],
    ['a copy 9.9 s later', ['here', 9900, 'room-lobby'], 1],
    ['a copy 10 s later', ['here', 10000, 'room-lobby'], 2],
  ];
  for (const [name, steps, count] of cases) {
    const main = await windowOf(MAIN, 'main');
    mock.timers.enable({ apis: ['Date'], now: 1_000_000 });
    for (const step of steps) {
      if (typeof step === 'number') mock.timers.tick(step);
      else if (step === 'here') notice(FRIEND, 'info');
      else main.emit(NOTICE_RAISED, { message: FRIEND, type: 'info', from: step }, { to: 'main' });
    }
    assert.equal(notifications.list.length, count, name);
    assert.equal(badge(), String(count), name);
    mock.timers.reset();
  }
  // The same words under another type are another notice.
  const main = await windowOf(MAIN, 'main');
  notice('Saved', 'success');
  main.emit(NOTICE_RAISED, { message: 'Saved', type: 'error', from: 'settings-self' }, { to: 'main' });
  assert.deepEqual(listed(), ['Error: Saved', 'Success: Saved']);
});

test('what the main window takes: a text, titled by its type; anything else, and any pop-out, take nothing', async () => {
  const main = await windowOf(MAIN, 'main');
  for (const payload of [null, 'Saved', [], {}, { message: 5 }, { type: 'error' }]) main.emit(NOTICE_RAISED, payload, { to: 'main' });
  assert.deepEqual(listed(), []);
  main.emit(NOTICE_RAISED, { message: '<b>bold</b>', type: 'celebration', from: 'room-lobby' }, { to: 'main' });
  main.emit(NOTICE_RAISED, { message: 'No type', from: 'room-lobby' }, { to: 'main' });
  main.emit(NOTICE_RAISED, { message: 'Odd type', type: 'constructor', from: 'room-lobby' }, { to: 'main' });
  assert.deepEqual(listed(), ['Notice: Odd type', 'Error: No type', 'Notice: <b>bold</b>']);

  const popout = await windowOf(SETTINGS, 'settings-self');
  popout.emit(NOTICE_RAISED, { message: 'From elsewhere', type: 'info', from: 'room-lobby' });
  assert.deepEqual(listed(), []);
  assert.deepEqual(handedOn(popout), [], 'nor hands a received one on');
});
