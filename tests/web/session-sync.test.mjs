// One window's side of the session sync and the window broadcasts: what a received session, request,
// theme, font size or services change does, and how a pop-out waits for the session.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { flush, until } from './support/wait.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startSessionEnded, SESSION_ENDED } from '../../web/native/auth/session-ended.js';
import { banFallbackText } from '../../web/native/auth/sign-in.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { startRoomList } from '../../web/native/rooms/room-list.js';
import { notifications } from '../../web/native/state/notifications.js';
import {
  onFontSizeChanged, onServicesChanged, onThemeChanged, quelvaneBroadcastTheme, startBroadcasts,
} from '../../web/native/session/broadcasts.js';
import { onSessionRequest, onSessionSync, startSessionSync, waitForSession } from '../../web/native/session/session-sync.js';
import { clientState, resetClientState, setMe } from '../../web/native/state/client-state.js';
import { keepSeams } from './support/seams.mjs';

const defaults = keepSeams();
let hub;

function windowOf(url, label) {
  installDom({ url });
  resetClientState();
  provide(defaults);
  const d = frameworkDouble({ label });
  hub = d.hub;
  useFramework(d.fw);
}

beforeEach(() => windowOf('http://127.0.0.1/index.html', 'main'));
afterEach(() => { mock.timers.reset(); useFramework(undefined); });

const stored = () => ({ token: sessionStorage.getItem('zomel_token'), user: sessionStorage.getItem('zomel_user') });

test('a received session is stored and becomes the handshake token; only the same user merges into me', () => {
  const redraws = [];
  provide({ redrawHome: () => redraws.push('home') });
  clientState.socket = { auth: { token: 'old' } };
  clientState.me = { id: 1, username: 'demo', displayName: 'Demo' };

  onSessionSync({ token: 't2', user: { id: 1, username: 'demo', displayName: 'Renamed' } });
  assert.deepEqual(stored(), { token: 't2', user: JSON.stringify({ id: 1, username: 'demo', displayName: 'Renamed' }) });
  assert.equal(clientState.socket.auth.token, 't2');
  assert.equal(clientState.me.displayName, 'Renamed');
  assert.deepEqual(redraws, ['home']);

  onSessionSync({ token: 't3', user: { id: 9, username: 'other' } });
  assert.equal(JSON.parse(stored().user).id, 9, 'the store follows the other user');
  assert.equal(clientState.me.username, 'demo', 'me stays');
  assert.deepEqual(redraws, ['home']);

  for (const empty of [null, { token: 't4' }, { user: { id: 1 } }]) {
    sessionStorage.setItem('zomel_token', 'x');
    onSessionSync(empty);
    assert.deepEqual(stored(), { token: null, user: null }, JSON.stringify(empty));
  }
});

test('only the main window answers a session request, and only with a whole session', async () => {
  onSessionRequest();
  sessionStorage.setItem('zomel_token', 't');
  onSessionRequest();
  assert.deepEqual(hub.events, [], 'no user, no answer');
  sessionStorage.setItem('zomel_user', '{"id":1}');
  onSessionRequest();
  await new Promise(setImmediate);
  assert.deepEqual(hub.events.map((e) => [e.name, e.payload]), [['quelvane-session-sync', { token: 't', user: { id: 1 } }]]);

  windowOf('http://127.0.0.1/index.html?popout=room&code=lobby', 'room-lobby');
  sessionStorage.setItem('zomel_token', 't');
  sessionStorage.setItem('zomel_user', '{"id":1}');
  onSessionRequest();
  await new Promise(setImmediate);
  assert.deepEqual(hub.events, []);
});

test('a pop-out without a token asks and waits for the first sync, at most 1.5 s', async () => {
  await waitForSession();
  assert.deepEqual(hub.events, [], 'the main window never waits');

  windowOf('http://127.0.0.1/index.html?popout=rooms', 'rooms-self');
  await startSessionSync();
  mock.timers.enable({ apis: ['setTimeout'] });
  let done = false;
  const waiting = waitForSession().then(() => { done = true; });
  await new Promise(setImmediate);
  assert.deepEqual(hub.events.map((e) => [e.name, e.payload]), [['quelvane-session-request', {}]]);
  mock.timers.tick(1499);
  await new Promise(setImmediate);
  assert.equal(done, false);
  mock.timers.tick(1);
  await waiting;
  assert.deepEqual(stored(), { token: null, user: null }, 'it starts without a session');

  hub.events.length = 0;
  done = false;
  const answered = waitForSession().then(() => { done = true; });
  await new Promise(setImmediate);
  hub.emit('quelvane-session-sync', { token: 'tok', user: { id: 1 } });
  await answered;
  assert.equal(stored().token, 'tok');

  hub.events.length = 0;
  await waitForSession();
  assert.deepEqual(hub.events, [], 'a pop-out that holds a token does not ask');
});

test('theme, font size and services broadcasts', async () => {
  const calls = [];
  window.zomelRestoreAccent = (t) => calls.push(`accent:${t}`);
  window.zomelApplyThemeLabel = (t) => calls.push(`label:${t}`);
  await startBroadcasts();
  assert.equal(typeof window.quelvaneBroadcastTheme, 'function');

  localStorage.setItem('nord_accent', 'teal');
  await quelvaneBroadcastTheme();
  assert.deepEqual(hub.events.at(-1).payload, { theme: 'nord', nordAccent: 'teal', cloudyAccent: null });

  assert.equal(document.documentElement.getAttribute('data-theme'), 'nord', 'the sender hears its own broadcast');
  onThemeChanged({ nordAccent: 'x' });
  assert.equal(localStorage.getItem('nord_accent'), 'teal', 'ignored without a theme');
  onThemeChanged({ theme: 'daylight', nordAccent: null, cloudyAccent: 'rose' });
  await new Promise(setImmediate);
  assert.equal(document.documentElement.getAttribute('data-theme'), 'daylight');
  assert.deepEqual([localStorage.getItem('zomel_theme'), localStorage.getItem('nord_accent'), localStorage.getItem('cloudy_accent')],
    ['daylight', 'teal', 'rose']);
  const buttons = [...document.querySelectorAll('#auth-theme-bar .theme-btn')].map((b) => [b.dataset.theme, b.classList.contains('active')]);
  assert.deepEqual(buttons, [['nord', false], ['daylight', true]]);
  assert.deepEqual(calls, ['accent:nord', 'label:nord', 'accent:daylight', 'label:daylight']);
  assert.deepEqual(hub.callsOf('plugin:window|set_theme').map((c) => c.args.value), ['dark', 'light']);

  onFontSizeChanged({ fontsize: '' });
  assert.equal(document.documentElement.getAttribute('data-fontsize'), null);
  hub.emit('quelvane-fontsize-changed', { fontsize: 'large' });
  assert.equal(document.documentElement.getAttribute('data-fontsize'), 'large');

  const emitted = [];
  clientState.socket = { connected: true, emit: (e) => emitted.push(e) };
  onServicesChanged();
  assert.deepEqual(emitted, ['get-my-subscription', 'get-wallet-balance']);
  clientState.socket.connected = false;
  onServicesChanged();
  assert.equal(emitted.length, 2, 'not without a connection');
});

test('a session end another window reports: the main window asks the server about its own token, and only a refusal ends it', async () => {
  const ROOM = { code: 'only', name: 'Only Room', is_member: true };
  const MAINTENANCE = 'Server is under Maintenance, Please try again later.';
  const cases = [
    // what the pop-out reports, the channel list's answer, signed out, the notice the sign-in screen then shows
    [{}, { body: [ROOM] }, false],
    [{ ban: { live: true, reason: 'spam' } }, { body: [ROOM] }, false],
    [{ maintenance: true }, new TypeError('offline'), false],
    [{}, { status: 401, body: { error: 'Invalid token' } }, true, 'Session expired — please sign in again.'],
    [{ ban: { live: true, reason: 'spam' } }, { status: 401, body: { error: 'Invalid token' } }, true, banFallbackText()],
    [{ maintenance: true }, { status: 401, body: { error: 'Invalid token' } }, true, MAINTENANCE],
  ];
  for (const [report, answer, ends, told] of cases) {
    const what = `${JSON.stringify(report)} ${answer instanceof Error ? 'offline' : answer.status ?? 200}`;
    windowOf('http://127.0.0.1/index.html', 'main');
    ServerPicker.base = 'http://chat.test';
    const unplug = startRoomList();
    setMe({ id: 1, username: 'demo', effectiveLevel: 10, permissions: [] });
    sessionStorage.setItem('zomel_token', 'tok');
    sessionStorage.setItem('zomel_user', '{"id":1,"username":"demo"}');
    const asked = routeFetch({ '/api/channels': answer });
    await startSessionEnded();
    hub.emit(SESSION_ENDED, report, { to: 'main' });
    // What shows the check ended: the lock let go, the list's one room counted, or the offline answer handled.
    if (ends) await until(() => hub.callsOf('release_login_lock').length === 1, what);
    else if (answer instanceof Error) { await until(() => asked.length === 1, what); await flush(); }
    else await until(() => document.getElementById('home-stat-rooms').textContent === '1', what);
    assert.deepEqual(asked.map((c) => [c.path, c.headers.Authorization]), [['/api/channels', 'Bearer tok']], what);
    assert.equal(sessionStorage.getItem('zomel_token'), ends ? null : 'tok', what);
    if (ends) assert.equal(notifications.list[0]?.message, told, what);
    else assert.deepEqual(hub.callsOf('release_login_lock'), [], what);
    unplug();
  }
});
