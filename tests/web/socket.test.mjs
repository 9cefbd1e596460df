// The connection against a fake Socket.IO client: the acknowledged request, the signs of loss and
// recovery, connect errors, keepalive, and the start sequence per window kind.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { installFakeIo } from './support/fake-socket.mjs';
import { provide } from '../../web/native/core/seams.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { startConnectionSigns } from '../../web/native/ui/connection-signs.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

let sockets;
let fresh = 0;
keepSeams();
// Each test gets the connection module with its per-window flags fresh.
const loadSocketModule = () => import(`../../web/native/net/socket.js?fresh=${++fresh}`);
const messages = () => notifications.list.map((n) => `${n.title}: ${n.message}`);
const $ = (id) => document.getElementById(id);

function addRoomBanner(code) {
  const el = $('room-float-conn-banner').cloneNode(true);
  el.id = `room-float-conn-banner-${code}`;
  document.body.appendChild(el);
  return el;
}

beforeEach(() => {
  installDom();
  sessionStorage.setItem('zomel_token', 'token-1');
  sockets = installFakeIo();
  resetClientState();
  resetNotifications();
  startConnectionSigns();
  globalThis.fetch = async () => ({ ok: false, json: async () => ({}) });
});
afterEach(() => {
  mock.timers.reset();
  delete globalThis.io;
});

async function connected(m) {
  await m.connect();
  const s = sockets.at(-1);
  s.serverConnect();
  return s;
}

test('the socket is made for the server base with the handshake fields and options', async () => {
  const m = await loadSocketModule();
  const { ServerPicker } = await import('../../web/native/net/server-picker.js');
  ServerPicker.base = 'http://127.0.0.1:4000/';
  localStorage.setItem('zomel_device_id', '0f0f0f0f-0000-4000-8000-000000000001');
  await m.connect();
  const s = sockets[0];
  assert.equal(s.url, 'http://127.0.0.1:4000');
  assert.deepEqual(s.opts.transports, ['websocket']);
  assert.deepEqual(s.opts.auth, { token: 'token-1', sessionId: sessionStorage.getItem('zomel_tab_id'), isNative: true,
    deviceId: '0f0f0f0f-0000-4000-8000-000000000001', macAddresses: [] });
  assert.match(s.opts.auth.sessionId, /^[0-9a-f-]{36}$/);
  const { reconnection, reconnectionAttempts, reconnectionDelay, reconnectionDelayMax, randomizationFactor, timeout } = s.opts;
  assert.deepEqual({ reconnection, reconnectionAttempts, reconnectionDelay, reconnectionDelayMax, randomizationFactor, timeout },
    { reconnection: true, reconnectionAttempts: Infinity, reconnectionDelay: 1500, reconnectionDelayMax: 10000,
      randomizationFactor: 0.4, timeout: 30000 });

  sessionStorage.removeItem('zomel_token');
  await m.connect();
  assert.equal(sockets.length, 1, 'no token, no connection');
});

test('what is asked before the window has a socket runs once, on the first socket made', async () => {
  const m = await loadSocketModule();
  const got = [];
  m.whenSocket((s) => got.push(s));
  assert.deepEqual(got, [], 'no socket yet: nothing runs, and nothing is dropped');
  await m.connect();
  assert.deepEqual(got, [sockets[0]]);
  m.closeConnection();
  await m.connect();
  assert.equal(sockets.length, 2);
  assert.equal(got.length, 1, 'a later socket does not run it again');
  m.whenSocket((s) => got.push(s));
  assert.equal(got.at(-1), clientState.socket, 'with a socket there it runs at once');
});

test('the acknowledged request always settles with the fixed records', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const m = await loadSocketModule();
  assert.deepEqual(await m.request('x', {}), { success: false, error: 'Not connected to the server.' });
  const s = await connected(m);
  const answer = async (value) => {
    const p = m.request('get-thing', { a: 1 });
    s.emitted.at(-1).ack(value);
    return p;
  };
  assert.deepEqual(await answer('ok'), { success: true }, 'a plain value');
  assert.deepEqual(await answer(null), { success: true });
  assert.deepEqual(await answer({ success: false, error: 'Nope' }), { success: false, error: 'Nope' });

  let result = null;
  const slow = m.request('slow', { b: 2 }).then((r) => { result = r; });
  const { ack } = s.emitted.at(-1);
  mock.timers.tick(7999);
  await flush();
  assert.equal(result, null);
  mock.timers.tick(1);
  await slow;
  assert.deepEqual(result, { success: false, error: 'No response from server' });
  ack({ success: true, late: true });  // ignored
  assert.deepEqual(result, { success: false, error: 'No response from server' });

  const quick = m.request('quick', undefined, 300);
  assert.equal(s.emitted.at(-1).payload, undefined, 'no payload is sent as none');
  mock.timers.tick(300);
  assert.equal((await quick).error, 'No response from server');
});

test('a loss shows only after 2.5 s, a recovery only after a shown loss', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  provide({ openRoomCodes: () => ['lobby'] });
  const banner = addRoomBanner('lobby');
  const m = await loadSocketModule();
  const s = await connected(m);
  assert.equal($('home-conn').title, 'Connected — live');
  assert.equal($('home-conn-dot').className, 'server-status-dot online');
  assert.deepEqual(messages(), [], 'the first connect is not a recovery');

  s.serverDrop();
  mock.timers.tick(2400);
  s.serverConnect();
  mock.timers.tick(5000);
  assert.deepEqual(messages(), [], 'a quick reconnect shows nothing');
  assert.equal(banner.style.display, 'none');

  s.serverDrop();
  mock.timers.tick(2500);
  assert.deepEqual(messages(), ['Warning: Connection lost — attempting to reconnect…']);
  assert.equal($('home-conn').title, 'Reconnecting…');
  assert.equal($('home-conn-dot').className, 'server-status-dot');
  assert.equal(banner.className, 'room-float-conn-banner room-float-conn-banner--lost');
  assert.equal(banner.style.display, '');
  s.io.fire('reconnect_attempt', 1);
  assert.equal(banner.querySelector('.room-float-conn-banner-text').textContent, 'Reconnecting…');
  s.io.fire('reconnect_attempt', 3);
  assert.equal(banner.querySelector('.room-float-conn-banner-text').textContent, 'Reconnecting (attempt 3)…');

  s.serverConnect();
  assert.equal(messages()[0], 'Success: Back online — connection restored.');
  assert.equal(banner.className, 'room-float-conn-banner room-float-conn-banner--restored');
  assert.equal(banner.querySelector('.room-float-conn-banner-text').textContent, 'Back online — connection restored');
  mock.timers.tick(3200);
  assert.ok(banner.classList.contains('room-float-conn-banner--hiding'));
  mock.timers.tick(200);
  assert.equal(banner.style.display, 'none');

  s.serverDrop('io client disconnect');
  mock.timers.tick(3000);
  assert.equal(notifications.list.length, 2, 'our own disconnect is no loss');
});

test('voice is dropped silently after 30 s without a connection', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  let dropped = 0;
  provide({ dropVoiceSilently: () => { dropped += 1; } });
  const m = await loadSocketModule();
  const s = await connected(m);
  s.serverDrop();
  mock.timers.tick(29999);
  assert.equal(dropped, 0);
  mock.timers.tick(1);
  assert.equal(dropped, 1);
  s.serverDrop();
  mock.timers.tick(10000);
  s.serverConnect();
  mock.timers.tick(30000);
  assert.equal(dropped, 1, 'a reconnect in time keeps voice');
});

test('connect errors: maintenance, ended session, ban, anything else', async () => {
  const cases = [
    ['ACCESS_RESTRICTED: under maintenance', [{ maintenance: true }]],
    ['access_restricted', [{ maintenance: true }]],
    ['Invalid token', [undefined]],
    ['Authentication required', [undefined]],
    ['You are banned from this server.', [{ ban: { network: true } }]],
    ['websocket error', ['loadChannelsHttp']],
  ];
  const m = await loadSocketModule();
  for (const [message, expected] of cases) {
    const seen = [];
    provide({
      endSession: (notes) => seen.push(notes),
      loadChannelsHttp: () => seen.push('loadChannelsHttp'),
    });
    await m.connect();
    sockets.at(-1).fire('connect_error', new Error(message));
    assert.deepEqual(seen, expected, message);
    assert.equal($('home-conn').title, 'Realtime connection failed');
    assert.equal($('home-conn-dot').className, 'server-status-dot offline');
  }
});

test('keepalive probes at most once a second and reconnects when the probe goes unanswered', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 });
  const m = await loadSocketModule();
  m.keepalive();
  await flush();
  assert.equal(sockets.length, 1, 'without a socket it connects');
  const s = sockets[0];
  mock.timers.tick(1000);
  m.keepalive();
  assert.equal(s.connectCalls, 1, 'a socket that is not connected is asked to connect');
  s.serverConnect();
  const pings = () => s.emitted.filter((e) => e.event === 'ping-check');
  mock.timers.tick(1000);
  m.keepalive();
  m.keepalive();
  assert.equal(pings().length, 1, 'two triggers within a second send one probe');
  pings()[0].ack({ ok: true });
  mock.timers.tick(5000);
  await flush();
  assert.equal(s.disconnectCalls, 0, 'an answered probe does nothing');
  m.keepalive();
  assert.equal(pings().length, 2);
  mock.timers.tick(5000);
  await flush();
  assert.equal(s.disconnectCalls, 1, 'an unanswered probe reconnects now');
  assert.equal(s.connectCalls, 2);
  sessionStorage.removeItem('zomel_token');
  mock.timers.tick(1000);
  m.keepalive();
  assert.equal(pings().length, 2, 'no token, no probe');
});

test('the main window asks for everything, in order, then resynchronises', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  let rejoined = 0;
  let shown = 0;
  provide({
    openDmCodes: () => ['dm-7'],
    visibleRoomWindows: () => [{ code: 'lobby', newestMessageId: 42 }, { code: 'music' }],
    visibleDmWindows: () => [{ code: 'dm-7', showNextHistory: () => { shown += 1; } }],
    silentVoiceRejoin: () => { rejoined += 1; },
  });
  clientState.me = { id: 1 };
  const m = await loadSocketModule();
  const s = await connected(m);
  assert.deepEqual(s.emitted.map((e) => [e.event, e.payload]), [
    ['get-friends', undefined], ['get-blocked-users', undefined], ['get-ignored-users', undefined],
    ['dm-window-open', { code: 'dm-7' }],
    ['get-channels', undefined], ['get-welcome-room-counts', undefined], ['get-server-settings', undefined],
    ['get-my-subscription', undefined], ['get-wallet-balance', undefined], ['get-preferences', undefined],
    ['get-notifications', { limit: 50, includeRead: true }],
    ['request-online-users', { code: 'lobby' }], ['get-messages', { code: 'lobby', after: 42 }],
    ['request-online-users', { code: 'music' }], ['get-messages', { code: 'music' }],
    ['get-messages', { code: 'dm-7' }],
  ]);
  assert.equal(shown, 1);
  s.emitted[10].ack({ notifications: [{ id: 1, readAt: null }, { id: 2, readAt: 'x' }] });
  await flush();
  assert.deepEqual(notifications.list.map((n) => n.id), [1, 2]);
  assert.equal(notifications.unread, 1);
  mock.timers.tick(500);
  assert.equal(rejoined, 1, 'the silent voice rejoin follows 500 ms later');
});

test('panel pop-outs ask only for their own data', async () => {
  const cases = [
    ['settings', [['get-server-settings'], ['get-my-subscription']]],
    ['wallet', [['get-wallet-balance'], ['get-my-subscription']]],
    ['addfriend', [['get-friends'], ['get-blocked-users'], ['get-ignored-users']]],
    ['services', [['get-server-settings'], ['get-my-subscription'], ['get-wallet-balance'], ['get-channels']]],
    ['profile&code=17', [['get-user-profile', { userId: 17 }]]],
    ['editprofile&code=self', [['get-user-profile', { userId: 5 }], ['get-my-subscription']]],
    ['rooms', [['get-channels'], ['get-welcome-room-counts']]],
    ['connections', [['get-channels']]],
    ['whatsnew', []],
    ['gift', []],
  ];
  for (const [query, expected] of cases) {
    installDom({ url: `http://127.0.0.1/index.html?popout=${query}` });
    sessionStorage.setItem('zomel_token', 'token-1');
    clientState.me = { id: 5 };
    const m = await loadSocketModule();
    const s = await connected(m);
    assert.deepEqual(s.emitted.map((e) => (e.payload === undefined ? [e.event] : [e.event, e.payload])), expected, query);
  }
});

test('a room pop-out runs the whole start sequence', async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
  sessionStorage.setItem('zomel_token', 'token-1');
  const m = await loadSocketModule();
  const s = await connected(m);
  assert.deepEqual(s.events().slice(0, 3), ['get-friends', 'get-blocked-users', 'get-ignored-users']);
  assert.ok(s.events().includes('get-notifications'));
});
