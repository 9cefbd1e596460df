// The main page in Chromium with the framework double, against the local test chat server: start-up
// and server choice, showing the window, and each window kind's start sequence on the socket.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, demoSession } from './support/harness.mjs';
import { until } from './support/wait.mjs';

const MAIN_SEQUENCE = ['get-friends', 'get-blocked-users', 'get-ignored-users', 'get-channels',
  'get-welcome-room-counts', 'get-server-settings', 'get-my-subscription', 'get-wallet-balance', 'get-preferences',
  'get-notifications'];

// The start sequence's requests; the room-banner script fetches its banners at load on its own.
const httpPaths = (h) => h.chat.log.filter((e) => e.kind === 'http' && e.path !== '/api/room-banners').map((e) => e.path + e.query);

// What a room pop-out sends to open its room once the channel list is in, whenever that lands.
const ROOM_OPEN = ['join-channel', 'request-online-users', 'get-messages', 'get-active-announcements', 'request-voice-users'];

// The events one connection sent before the probe that a window focus triggers: its start sequence.
async function startSequenceOf(h, page) {
  const [conn] = await h.waitForLog((e) => e.event === 'connection', { what: 'a socket connection' });
  await h.waitForLog((e) => e.sid === conn.sid && e.event !== 'connection', { what: 'the first request' });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await h.waitForLog((e) => e.sid === conn.sid && e.event === 'ping-check', { what: 'the keepalive probe' });
  const events = h.chat.log.filter((e) => e.kind === 'socket' && e.sid === conn.sid && e.event !== 'connection' &&
    !ROOM_OPEN.includes(e.event)).map((e) => e.event);
  return { conn, events: events.slice(0, events.indexOf('ping-check')) };
}

test('the main window settles its server, passes the version check and shows the sign-in card', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open();
  const show = await h.hub.waitForCall('show_main_window');

  const cmds = h.hub.calls.map((c) => c.cmd);
  for (const c of ['default_server_url', 'os_perf_tier', 'low_end_info', 'is_app_store', 'get_mac_addresses']) {
    assert.equal(cmds.filter((x) => x === c).length, 1, c);
  }
  const first = h.hub.callsOf('plugin:window|set_size', 'main')[0];
  assert.ok(first && h.hub.calls.indexOf(first) < h.hub.calls.indexOf(show), 'sized before it is shown');
  assert.equal(first.args.value.type, 'Logical');

  // The probe, the version check, then the sign-in card's own server line, after which the window
  // fits the card as it is drawn now.
  await page.waitForFunction(() => document.getElementById('server-status-dot').classList.contains('online'));
  const fitted = async () => {
    const card = await page.evaluate(() => {
      const r = document.querySelector('#auth-screen .auth-card').getBoundingClientRect();
      return { width: Math.ceil(r.width), height: Math.ceil(r.height), sw: screen.availWidth, sh: screen.availHeight };
    });
    const size = h.hub.callsOf('plugin:window|set_size', 'main').at(-1).args.value;
    return size.width === Math.min(card.width, card.sw - 16) && size.height === Math.min(card.height, card.sh - 16);
  };
  await until(fitted, { timeoutMs: 10000, interval: 50, what: 'the window fitted to the sign-in card' });
  assert.ok(h.hub.callsOf('plugin:window|center', 'main').length);

  assert.deepEqual(httpPaths(h), ['/api/version', '/api/native/version?platform=other', '/api/version']);
  assert.equal(await page.evaluate(() => document.getElementById('server-status-label').textContent),
    h.chat.url.replace('http://', ''));
  const state = await page.evaluate(() => ({
    auth: document.getElementById('auth-screen').style.display,
    gate: document.getElementById('update-gate-screen').style.display,
    offer: document.getElementById('update-available-modal').style.display,
    root: [...document.documentElement.classList],
    active: localStorage.getItem('quelvane_server_active'),
    placeholder: document.getElementById('server-url-input').placeholder,
    device: localStorage.getItem('zomel_device_id'),
  }));
  assert.equal(state.auth, '');
  assert.equal(state.gate, 'none');
  assert.equal(state.offer, 'none');
  assert.ok(state.root.includes('qv-no-topup') && state.root.includes('perf-mode'), state.root.join(' '));
  assert.equal(state.active, h.chat.url);
  assert.equal(state.placeholder, h.chat.url);
  assert.equal(state.device, null, 'no device identifier is made before it is needed');
  assert.ok(!h.chat.log.some((e) => e.event === 'connection'), 'signed out: no socket');
  assert.deepEqual(h.errors, []);
});

test('with the first allowed origin down, the second one answers and is remembered', async (t) => {
  let down;
  const h = await startHarness({ origins: (chat, dead) => { down = dead; return [dead, chat]; } });
  t.after(() => h.close());
  h.hub.command('default_server_url', down);
  const page = await h.open();
  await h.hub.waitForCall('show_main_window');
  await page.waitForFunction(() => document.getElementById('server-status-dot').classList.contains('online'));
  assert.deepEqual(httpPaths(h), ['/api/version', '/api/native/version?platform=other', '/api/version']);
  assert.equal(await page.evaluate(() => localStorage.getItem('quelvane_server_active')), h.chat.url);
  assert.deepEqual(h.errors, []);
});

test('the main window connects with the handshake fields and asks for everything', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const session = demoSession(h.chat);
  const page = await h.open({ session });
  const { conn, events } = await startSequenceOf(h, page);
  const stored = await page.evaluate(() => ({
    tab: sessionStorage.getItem('zomel_tab_id'), device: localStorage.getItem('zomel_device_id'),
  }));
  assert.deepEqual(conn.auth, { token: session.zomel_token, sessionId: stored.tab, isNative: true,
    deviceId: stored.device, macAddresses: ['02:00:00:00:00:01'] });
  assert.match(stored.device, /^[0-9a-f-]{36}$/);
  assert.deepEqual(events, MAIN_SEQUENCE);

  const [services] = await h.waitForLog((e) => e.path === '/api/services', { what: 'the service catalogue' });
  assert.equal(services.headers.authorization, `Bearer ${session.zomel_token}`);
  await h.waitForLog((e) => e.path === '/api/gifts', { what: 'the gift list' });
  // The notifications answered at connect fill the bell.
  await page.waitForFunction(() => document.getElementById('home-notif-badge').textContent === '1');
  assert.equal(await page.evaluate(() => document.getElementById('home-conn').title), 'Connected — live');
  assert.deepEqual(h.errors, []);
});

test('pop-outs never probe: a panel asks only for its own data, a room for everything', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const local = { quelvane_server_active: h.chat.url };

  const settings = await h.open({ label: 'settings-self', path: 'index.html?popout=settings', session: demoSession(h.chat), local });
  const panel = await startSequenceOf(h, settings);
  assert.deepEqual(panel.events, ['get-server-settings', 'get-my-subscription']);
  await settings.close();

  h.chat.log.length = 0;
  const room = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat), local });
  const full = await startSequenceOf(h, room);
  assert.deepEqual(full.events, MAIN_SEQUENCE);

  assert.ok(!h.chat.log.some((e) => e.path === '/api/version' || e.path === '/api/native/version'), 'no probe, no version check');
  assert.equal(h.hub.callsOf('show_main_window').length, 0);
  assert.deepEqual(h.errors, []);
});
