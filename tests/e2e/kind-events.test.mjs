// Server events reach every window kind that shows their effect, in Chromium against the local test
// chat server: a changed font catalogue reaches an open room pop-out and a conversation pop-out, a
// room's new picture reaches the open rooms list and My Connections' favourites.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';

const NEW_FONT = { key: 'inked', label: 'Inked Hand', family: 'Inked Hand', fallback: 'cursive', src_url: '/fonts/GreatVibes-Regular.ttf',
  format: 'truetype', is_system: false, enabled: true, sort_order: 9 };

// A pop-out of the kind, signed in as demo and connected.
async function popout(h, label, query, { local = {}, user = 'demo' } = {}) {
  const page = await h.open({ label, path: `index.html?popout=${query}`, session: demoSession(h.chat, user),
    local: { quelvane_server_active: h.chat.url, ...local } });
  const tab = await page.waitForFunction(() => sessionStorage.getItem('zomel_tab_id')).then((x) => x.jsonValue());
  await h.waitForLog((e) => e.event === 'connection' && e.auth.sessionId === tab, { what: `the connection of ${label}` });
  return page;
}

test('a new chat font reaches an open room pop-out and an open conversation pop-out', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const room = await popout(h, 'room-lobby', 'room&code=lobby');
  const dm = await popout(h, 'dm-dm-demo-river', 'dm&code=dm-demo-river');
  const faces = (page) => page.evaluate(() => document.getElementById('rt-chat-font-faces')?.textContent || '');
  for (const page of [room, dm]) await page.waitForFunction(() => /Great Vibes/.test(document.getElementById('rt-chat-font-faces')?.textContent || ''));
  assert.ok(!(await faces(room)).includes('Inked Hand'));

  h.chat.state.fonts.push(NEW_FONT);
  h.chat.commands.push('demo', 'fonts-updated', {});
  for (const page of [room, dm]) {
    await page.waitForFunction(() => /Inked Hand/.test(document.getElementById('rt-chat-font-faces')?.textContent || ''),
      null, { timeout: 10000 });
  }
  assert.deepEqual(h.errors, []);
});

test("a room's new picture reaches the open rooms list and My Connections' favourites", async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const rooms = await popout(h, 'rooms-self', 'rooms&code=self');
  const connections = await popout(h, 'connections-self', 'connections&code=self', { local: { zomel_connections_tab: 'favorites' } });
  await rooms.waitForFunction(() => !!document.querySelector('#home-room-items .room-list-item[data-code="lobby"]'));
  await connections.waitForFunction(() => !!document.querySelector('#connections-favorites-list .connections-favorite-row[data-code="lobby"]'));

  // As the server would: the room's record first, then the event (a channel list that crosses it agrees);
  // a picture the server holds, so that it loads.
  const picture = '/uploads/emoji-biggrin.png';
  h.chat.state.channels.find((c) => c.code === 'lobby').avatar = picture;
  h.chat.commands.push('demo', 'channel-avatar-changed', { code: 'lobby', avatar: picture });
  const shows = ([selector, p]) => document.querySelector(selector)?.src.endsWith(p) === true;
  await rooms.waitForFunction(shows, ['#home-room-items .room-list-item[data-code="lobby"] img', picture], { timeout: 10000 });
  await connections.waitForFunction(shows, ['#connections-favorites-list .connections-favorite-row[data-code="lobby"] img', picture],
    { timeout: 10000 });
  assert.deepEqual(h.errors, []);
});

test("an open font manager redraws with the server's new font once the settings window has it", async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const settings = await popout(h, 'settings-self', 'settings&code=self', { user: 'admin' });
  await settings.waitForFunction(() => document.getElementById('native-settings-modal')?.style.display !== 'none' &&
    !!document.getElementById('open-font-manager-btn'));
  await settings.evaluate(() => document.getElementById('open-font-manager-btn').click());
  const labels = () => settings.evaluate(() => [...document.querySelectorAll('#font-mgr-list .font-mgr-label')].map((i) => i.value));
  await settings.waitForFunction(() => document.querySelectorAll('#font-mgr-list .font-mgr-label').length === 4);

  h.chat.state.fonts.push(NEW_FONT);
  h.chat.commands.push('admin', 'fonts-updated', {});
  await settings.waitForFunction(() => document.querySelectorAll('#font-mgr-list .font-mgr-label').length === 5, null, { timeout: 10000 });
  assert.deepEqual((await labels()).at(-1), 'Inked Hand');
  // The preview is drawn in the new font: the reload came before the redraw.
  assert.match(await settings.evaluate(() => [...document.querySelectorAll('#font-mgr-list .font-mgr-preview')].at(-1).style.fontFamily),
    /Inked Hand/);
  assert.deepEqual(h.errors, []);
});
