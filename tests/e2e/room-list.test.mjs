// The room list in Chromium against the local test chat server: the rooms pop-out opened from the
// home screen lists the seeded rooms, creates a room, opens rooms on a double click, takes 10,000
// rooms, a 401 of its channel load signs the whole app out through the main window, and the banners
// and the 18+ rules show where the user sees them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { addChannel } from '../server/channel-store.mjs';

const rowNames = (page) => page.evaluate(() =>
  [...document.querySelectorAll('#home-room-items .room-list-item .room-list-name')].map((n) => n.textContent));

// The main window signed in as demo, and the rooms pop-out it opens from its Rooms button.
async function roomsPopout(h) {
  const main = await h.open({ session: demoSession(h.chat) });
  await main.waitForFunction(() => document.getElementById('home-screen').style.display === '');
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the main window connected' });
  await main.click('#home-open-rooms-btn');
  const made = await h.hub.waitFor(() => h.hub.callsOf('plugin:webview|create_webview_window')
    .find((c) => c.args.options.label === 'rooms-self'));
  assert.equal(made.args.options.title, 'Available Rooms');
  const popout = await h.hub.waitFor(() => h.pages.get('rooms-self'), { what: 'the rooms pop-out page' });
  // The page can still show the empty document a new window starts with: nothing of the view there yet.
  await popout.waitForFunction(() => document.getElementById('rooms-popout-view')?.style.display === '' &&
    document.querySelectorAll('#home-room-items .room-list-item').length > 0);
  return { main, popout };
}

const roomWindowFor = (h, code) => h.hub.waitFor(() => h.hub.callsOf('plugin:webview|create_webview_window')
  .find((c) => c.args.options.label === `room-${code}`), { what: `the room window of ${code}` });

test('the rooms pop-out lists the rooms, creates one, and a double click opens a room', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.state.users.get('demo').permissions = ['create_channel'];
  const { popout } = await roomsPopout(h);
  assert.deepEqual(await rowNames(popout), ['Lobby', 'Music Lounge']);
  assert.equal(await popout.textContent('#home-room-count'), '· 2 rooms');
  assert.ok(h.chat.log.some((e) => e.path === '/api/channels' && e.headers.authorization?.startsWith('Bearer ')),
    'the pop-out loaded the list over HTTP');

  await popout.click('#home-create-room');
  await popout.fill('#new-room-name', 'Quiet <b>Corner</b>');
  await popout.press('#new-room-name', 'Enter');
  const [asked] = await h.waitForLog((e) => e.event === 'create-channel', { what: 'the create request' });
  assert.deepEqual(asked.payload, { name: 'Quiet <b>Corner</b>', isPrivate: false, roomCategory: 'general' });
  await popout.waitForFunction(() => [...document.querySelectorAll('.room-list-name')].some((n) => n.textContent === 'Quiet <b>Corner</b>'));
  const created = h.chat.state.channels.find((c) => c.name === 'Quiet <b>Corner</b>');
  const opened = await roomWindowFor(h, created.code);
  assert.equal(opened.label, 'main', 'the main window opens a room its user created');
  assert.equal(await popout.evaluate(() => document.querySelectorAll('.room-list-name b').length), 0, 'the name stays text');

  await popout.dblclick('.room-list-item[data-code="lobby"]');
  const lobby = await roomWindowFor(h, 'lobby');
  assert.equal(lobby.label, 'rooms-self');
  assert.equal(lobby.args.options.title, 'Lobby');
  assert.deepEqual(h.errors, []);
});

test('10,000 rooms: every row drawn, the search narrows them, the page stays usable', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const { popout } = await roomsPopout(h);
  h.chat.commands.fillChannels(10000, { prefix: 'Crowd' });
  // A channel event makes the client ask for the list again.
  h.chat.commands.push('demo', 'channel-topic-changed', { code: 'lobby', topic: 'busy' });
  await popout.waitForFunction(() => document.querySelectorAll('#home-room-items .room-list-item').length === 10002,
    null, { timeout: 60000 });
  assert.equal(await popout.textContent('#home-room-count'), '· 10002 rooms');
  await popout.fill('#home-room-search', 'crowd 9999');
  await popout.waitForFunction(() => document.querySelectorAll('#home-room-items .room-list-item').length === 1);
  assert.deepEqual(await rowNames(popout), ['Crowd 9999']);
  assert.equal(await popout.textContent('#home-room-count'), '· 10002 rooms');
  assert.deepEqual(h.errors, []);
});

test('a 401 of the pop-out\'s channel load signs out through the main window, which releases the lock', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const { main, popout } = await roomsPopout(h);
  h.chat.state.script.channelsHttp = { status: 401, body: { error: 'Invalid token' } };
  await popout.reload();
  await main.waitForFunction(() => document.getElementById('auth-screen').style.display === '');
  await h.hub.waitForCall('release_login_lock', { label: 'main' });
  await h.hub.waitFor(() => !h.hub.windows.has('rooms-self'), { what: 'the pop-out closed' });
  assert.deepEqual(h.hub.callsOf('release_login_lock', 'rooms-self'), [], 'the pop-out released nothing itself');
  assert.ok(!h.chat.log.some((e) => e.path === '/api/auth/logout'), 'a silent sign-out: no logout sent');
  assert.deepEqual(h.errors, []);
});

// Drawn where the user sees it: displayed, with a size, and not covered at its centre by anything else.
const onScreen = (page, selector) => page.evaluate((s) => {
  const el = document.querySelector(s);
  if (!el) return false;
  const r = el.getBoundingClientRect();
  if (!r.width || !r.height) return false;
  const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return !!top && (el === top || el.contains(top));
}, selector);

test('the rooms pop-out shows a published banner above the list, and the 18+ rules of the chosen region', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.commands.setRoomBanners([{ id: 'fest', title: 'Summer <b>Fest</b>', theme: 'ocean', action: 'none' }], { push: false });
  addChannel(h.chat.state, { name: 'Night Owls', roomCategory: 'adult' });
  const { popout } = await roomsPopout(h);

  await popout.waitForFunction(() => document.querySelectorAll('.qv-promo-banner').length === 1);
  assert.ok(await onScreen(popout, '.qv-promo-banner[data-banner-id="fest"]'), 'the banner is on screen');
  const placed = await popout.evaluate(() => {
    const banner = document.querySelector('.qv-promo-banner').getBoundingClientRect();
    return { title: document.querySelector('.qsb-title-text').textContent,
      above: banner.bottom <= document.getElementById('home-room-search').getBoundingClientRect().top };
  });
  assert.deepEqual(placed, { title: 'Summer <b>Fest</b>', above: true });

  // The rooms without a region hold the 18+ room: once 18+ rooms are shown, their rules are there.
  assert.equal(await popout.evaluate(() => document.querySelector('.adult-rules')), null);
  await popout.click('#home-room-tabs [data-node="adult"]');
  await popout.click('.adult-rooms-overlay .btn-primary');
  await popout.waitForFunction(() => [...document.querySelectorAll('#home-room-items .room-list-name')].some((n) => n.textContent === 'Night Owls'));
  assert.ok(await onScreen(popout, '.adult-rules .adult-rules-title'), 'the rules panel is on screen');
  assert.equal(await popout.textContent('.adult-rules .adult-rules-title'), '18+ Room Rules');
  await popout.click('#home-room-tabs [data-node="adult"]');
  await popout.waitForFunction(() => document.querySelector('.adult-rules').style.display === 'none');
  assert.deepEqual(h.errors, []);
});
