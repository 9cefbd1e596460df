// The My Connections pop-out in Chromium against the local test chat server: it fills from the channel
// list over HTTP before any socket list, so it opens with its connection refused, and a 401 there ends
// the session through the main window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';

const openConnections = (h, local = {}) => h.open({ label: 'connections-self', path: 'index.html?popout=connections&code=self',
  session: demoSession(h.chat), local: { quelvane_server_active: h.chat.url, ...local } });

test('My Connections fills from the channel list over HTTP while its connection is refused', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.commands.refuse('Too many connections');
  const page = await openConnections(h);
  await page.waitForFunction(() => document.getElementById('connections-modal')?.style.display === 'flex' &&
    !!document.querySelector('#connections-history-list .connections-history-row[data-code="dm-demo-river"]'), null, { timeout: 15000 });
  await h.waitForLog((e) => e.event === 'refused', { what: 'its handshake refused' });
  assert.ok(!h.chat.log.some((e) => e.event === 'connection'), 'no socket brought the list');
  assert.deepEqual(h.hub.callsOf('plugin:window|set_title', 'connections-self').map((c) => c.args.value), ['My Connections']);

  await page.evaluate(() => document.querySelector('.connections-tab[data-tab="favorites"]').click());
  await page.waitForFunction(() => !!document.querySelector('#connections-favorites-list [data-code="lobby"]'));
  assert.deepEqual(h.errors, []);
});

test("a 401 of My Connections' channel load asks the main window to end the session", async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const main = await h.open({ session: demoSession(h.chat) });
  await main.waitForFunction(() => document.getElementById('home-screen').style.display === '');
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the main window connected' });
  h.chat.state.script.channelsHttp = { status: 401, body: { error: 'Invalid token' } };
  await openConnections(h);
  await main.waitForFunction(() => document.getElementById('auth-screen').style.display === '', null, { timeout: 15000 });
  await h.hub.waitForCall('release_login_lock', { label: 'main' });
  assert.deepEqual(h.hub.callsOf('release_login_lock', 'connections-self'), [], 'the pop-out released nothing itself');
  assert.ok(h.hub.events.some((e) => e.name === 'quelvane-session-ended' && e.from === 'connections-self'));
  await h.hub.waitFor(() => !h.hub.windows.has('connections-self'), { what: 'the pop-out closed by the sign-out' });
  assert.deepEqual(h.errors, []);
});
