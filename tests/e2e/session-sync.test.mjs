// Session sync across windows in Chromium with the framework double: a pop-out opened after sign-in
// gets the session from the main window in time, and a sign-out in the main window reaches it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { reject } from './support/double-hub.mjs';
import { startHarness } from './support/harness.mjs';
import { until } from './support/wait.mjs';

async function signedInMain(h) {
  const page = await h.open();
  await h.hub.waitForCall('show_main_window');
  await page.fill('#login-username', 'demo');
  await page.keyboard.press('Escape');
  await page.fill('#login-password', 'demo1234');
  await page.evaluate(() => { document.getElementById('age-verify-login').checked = true; });
  await page.click('#login-form button[type=submit]');
  await page.waitForFunction(() => document.getElementById('home-screen').style.display === '');
  return page;
}

const session = (page) => page.evaluate(() => ({ token: sessionStorage.getItem('zomel_token'), user: sessionStorage.getItem('zomel_user') }));

test('a pop-out opened after sign-in shares the session within 1.5 s and connects with it', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const main = await signedInMain(h);

  const room = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby',
    local: { quelvane_server_active: h.chat.url } });
  const asked = await h.hub.waitFor(() => h.hub.events.find((e) => e.name === 'quelvane-session-request' && e.from === 'room-lobby'));
  await room.waitForFunction(() => sessionStorage.getItem('zomel_token'));
  // The main window's record takes what its connection brings (status, rights) until it answers.
  const mine = await session(main);
  const answer = h.hub.events.find((e) => e.name === 'quelvane-session-sync' && e.from === 'main' && e.at >= asked.at);
  assert.ok(answer.at - asked.at < 1500, `answered after ${answer.at - asked.at} ms`);
  assert.deepEqual(await session(room), mine);

  await room.waitForFunction(() => sessionStorage.getItem('zomel_tab_id'));
  const tabs = await Promise.all([main, room].map((p) => p.evaluate(() => sessionStorage.getItem('zomel_tab_id'))));
  assert.notEqual(tabs[0], tabs[1], 'each window has its own tab identifier');
  const [conn] = await h.waitForLog((e) => e.event === 'connection' && e.auth.sessionId === tabs[1], { what: "the pop-out's connection" });
  assert.equal(conn.auth.token, mine.token);
  assert.deepEqual(h.errors, []);
});

test('a pop-out opened while signed out waits 1.5 s and starts without a session', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  await h.open();
  await h.hub.waitForCall('show_main_window');
  const rooms = await h.open({ label: 'rooms-self', path: 'index.html?popout=rooms', local: { quelvane_server_active: h.chat.url } });
  const asked = await h.hub.waitFor(() => h.hub.events.find((e) => e.name === 'quelvane-session-request'));
  // A pop-out has no sign-in card: once the wait is over it has nothing to show and nobody to connect as.
  await until(() => Date.now() - asked.sentAt >= 1600, { timeoutMs: 5000, interval: 50, what: 'the wait to pass' });
  await rooms.waitForFunction(() => document.readyState === 'complete');
  assert.deepEqual(await session(rooms), { token: null, user: null });
  assert.equal(h.hub.events.filter((e) => e.name === 'quelvane-session-sync').length, 0);
  assert.ok(!h.chat.log.some((e) => e.event === 'connection'));
  assert.deepEqual(h.errors, []);
});

test('a sign-out in the main window reaches the pop-outs and closes them', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const main = await signedInMain(h);
  const dm = await h.open({ label: 'dm-dm-1-2', path: 'index.html?popout=dm&code=dm-1-2', local: { quelvane_server_active: h.chat.url } });
  await dm.waitForFunction(() => sessionStorage.getItem('zomel_token'));
  // Keep the pop-out's page open past its close, to look at what it kept.
  h.hub.command('plugin:window|close', reject('kept open by the test'));

  await main.click('#home-logout');
  await main.click('#native-dialog-ok');
  await h.hub.waitForCall('release_login_lock');
  await dm.waitForFunction(() => sessionStorage.getItem('zomel_token') === null);
  assert.deepEqual(await session(dm), { token: null, user: null });
  assert.deepEqual(h.hub.callsOf('plugin:window|close').map((c) => c.args.label), ['dm-dm-1-2']);
  const syncs = h.hub.events.filter((e) => e.name === 'quelvane-session-sync').map((e) => [e.from, e.payload === null]);
  assert.deepEqual(syncs.at(-1), ['main', true]);
  assert.deepEqual(h.errors, []);
});

test('a pop-out whose handshake is refused leaves the main window signed in with its lock, until the server refuses the main window\'s token too', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const main = await signedInMain(h);
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the main window connected' });
  const token = (await session(main)).token;
  h.chat.commands.refuse('Invalid token');
  const refusedHandshake = async () => {
    const wallet = await h.open({ label: 'wallet-self', path: 'index.html?popout=wallet&code=self', local: { quelvane_server_active: h.chat.url } });
    const asked = await h.hub.waitFor(() => h.hub.events.find((e) => e.name === 'quelvane-session-ended' && e.from === 'wallet-self'),
      { what: 'the pop-out asking the main window' });
    await h.waitForLog((e) => e.kind === 'http' && e.path === '/api/channels' && e.at >= asked.at, { what: "the main window's own check" });
    return { wallet, asked };
  };

  // The check's answer carries one room, so the main window's room count shows when it was taken.
  h.chat.state.script.channelsHttp = { status: 200, body: [{ code: 'only', name: 'Only Room', is_member: true }] };
  const { wallet, asked } = await refusedHandshake();
  assert.deepEqual([asked.to, asked.payload], ['main', {}]);
  await main.waitForFunction(() => document.getElementById('home-stat-rooms').textContent === '1');
  assert.deepEqual(h.hub.callsOf('release_login_lock'), [], 'nobody released the sign-in lock');
  assert.equal((await session(main)).token, token);
  assert.equal(await main.evaluate(() => document.getElementById('home-screen').style.display), '');
  assert.ok(h.hub.windows.has('wallet-self'), 'no window was closed');
  assert.equal(h.hub.events.filter((e) => e.name === 'quelvane-session-sync' && e.payload === null).length, 0, 'no empty session went out');
  await wallet.close();

  // The server now refuses the token everywhere: the main window's own check ends the session there.
  h.chat.state.script.channelsHttp = { status: 401, body: { error: 'Invalid token' } };
  await refusedHandshake();
  await main.waitForFunction(() => document.getElementById('auth-screen').style.display === '');
  await h.hub.waitForCall('release_login_lock', { label: 'main' });
  assert.deepEqual(h.hub.callsOf('release_login_lock').map((c) => c.label), ['main']);
  assert.deepEqual(h.errors, []);
});
