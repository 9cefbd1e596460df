// The notification centre and the minimised previews in Chromium against the local test server:
// the seeded "Welcome" in the bell, mark all read mirrored to a second window without a loop, hostile
// notification text kept as text, and a minimised rooms pop-out shown as a chip that restores it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { until } from './support/wait.mjs';

const HOSTILE = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=1</script>';

async function signedIn(h, local = {}) {
  const session = demoSession(h.chat);
  const main = await h.open({ session, local });
  await main.waitForFunction(() => document.getElementById('home-screen').style.display === '');
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the main window connected' });
  return { main, session };
}

test('the bell: the seeded Welcome, a pushed mention, mark all read mirrored to another window without a loop', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const { main, session } = await signedIn(h);
  await main.waitForFunction(() => document.getElementById('home-notif-badge').textContent === '1');
  // A second window of the same user with a connection of its own.
  const other = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session });
  await h.waitForLog((e) => e.event === 'connection' && e.auth?.token === session.zomel_token &&
    h.chat.log.filter((x) => x.event === 'connection').length >= 2, { what: 'the second connection' });

  await main.click('#home-notif-btn');
  await main.waitForFunction(() => document.querySelectorAll('#notification-center-modal .nc-item').length === 1);
  assert.equal(await main.textContent('#notification-center-modal .nc-item-title'), 'Welcome');
  assert.equal(await main.textContent('#notification-center-modal .nc-item-message'), 'Welcome to Quelvane!');

  h.chat.commands.addNotification('demo', { type: 'mention', title: HOSTILE, message: HOSTILE });
  await main.waitForFunction(() => document.querySelectorAll('#notification-center-modal .nc-item').length === 2);
  assert.equal(await main.textContent('#notification-center-modal .nc-item-title'), HOSTILE);
  assert.equal(await main.evaluate(() => document.querySelectorAll('#notification-center-modal img, #notification-center-modal script').length), 0);
  assert.equal(await main.textContent('#home-notif-badge'), '2');

  await main.click('#notification-center-modal .nc-mark-all');
  await main.waitForFunction(() => document.getElementById('home-notif-badge').style.display === 'none');
  // The badge clears as the click is made; the server's list is read once its answer is handled.
  await until(() => h.chat.state.notifications.get(1).every((n) => n.readAt), { what: 'the server list is read' });
  // The mirrored clear reaches both windows; the second answers once (it had unread items), then all is quiet.
  await h.waitForLog((e) => e.event === 'mark-all-notifications-read' &&
    h.chat.log.filter((x) => x.event === 'mark-all-notifications-read').length >= 2, { what: 'the second window\'s answer' });
  await Promise.all([main, other].map((p) => p.waitForFunction(() => document.getElementById('home-notif-badge').style.display === 'none')));
  const settled = h.chat.log.filter((e) => e.event === 'mark-all-notifications-read').length;
  assert.ok(settled <= 2, `one answer per window at most (${settled})`);
  // A further mirrored clear finds nothing unread. A notification pushed after it shows in both
  // windows only once each has handled the clear before it, on the same connection.
  h.chat.commands.push('demo', 'notification:clear');
  h.chat.commands.addNotification('demo', { type: 'system', title: 'After' });
  await Promise.all([main, other].map((p) => p.waitForFunction(() => document.getElementById('home-notif-badge').textContent === '1')));
  assert.equal(h.chat.log.filter((e) => e.event === 'mark-all-notifications-read').length, settled, 'no more answers');
  await main.click('#notification-center-modal .nc-mark-all');
  await main.waitForFunction(() => document.getElementById('home-notif-badge').style.display === 'none');

  // Dismiss tells the server; the list there follows.
  await main.click('#notification-center-modal .nc-dismiss');
  await h.waitForLog((e) => e.event === 'delete-notification', { what: 'the delete' });
  await main.click('#notification-center-modal .nc-clear-all');
  await h.waitForLog((e) => e.event === 'clear-all-notifications', { what: 'the clear' });
  assert.deepEqual(h.chat.state.notifications.get(1), []);
  assert.equal(await main.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(h.errors, []);
});

test('a minimised rooms pop-out gives a chip in the main window that restores it', async (t) => {
  const minimised = new Set();
  const h = await startHarness({ commands: {
    'plugin:window|is_minimized': (args) => minimised.has(args.label),
    'plugin:window|unminimize': (args) => { minimised.delete(args.label); return null; },
  } });
  t.after(() => h.close());
  const { main } = await signedIn(h, { qv_minprev_force: '1' });
  await main.click('#home-open-rooms-btn');
  const popout = await h.hub.waitFor(() => h.pages.get('rooms-self'), { what: 'the rooms pop-out page' });
  await popout.waitForFunction(() => document.querySelectorAll('#home-room-items .room-list-item').length === 2);

  minimised.add('rooms-self');
  await main.waitForFunction(() => document.querySelectorAll('#home-minimized-strip .home-min-chip').length === 1,
    null, { timeout: 10000 });
  assert.equal(await main.isVisible('#home-minimized'), true);
  const chip = '#home-minimized-strip .home-min-chip-main';
  assert.equal(await main.getAttribute(chip, 'title'), 'Open Available Rooms');
  assert.equal(await main.textContent('#home-minimized-count'), '1');
  await main.hover(chip);
  await main.waitForFunction(() => document.getElementById('home-minprev-pop').style.display === '');
  assert.deepEqual(await main.$$eval('#home-minprev-pop .home-minprev-item-name', (els) => els.map((e) => e.textContent)),
    ['Lobby', 'Music Lounge']);
  assert.equal(await main.textContent('#home-minprev-pop .home-minprev-sub'), 'Available Rooms · 2 rooms');

  await main.click(chip);
  await h.hub.waitFor(() => h.hub.callsOf('plugin:window|set_focus').some((c) => c.args.label === 'rooms-self'),
    { what: 'the pop-out brought forward' });
  assert.ok(h.hub.callsOf('plugin:window|unminimize').some((c) => c.args.label === 'rooms-self'));
  await main.waitForFunction(() => document.getElementById('home-minimized').style.display === 'none');
  // Once restored, the pop-out says so and its chip stays away.
  await h.hub.waitFor(() => h.hub.events.some((e) => e.name === 'quelvane-minprev' && e.payload.minimized === false),
    { what: 'the restored report' });
  assert.equal(await main.evaluate(() => document.querySelectorAll('#home-minimized-strip .home-min-chip').length), 0);
  assert.deepEqual(h.errors, []);
});

test('a report filed from the DM window reaches My Connections, which a notification about it opens on its reports tab', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const session = demoSession(h.chat, 'river');
  const main = await h.open({ session });
  await main.waitForFunction(() => document.getElementById('home-screen').style.display === '');
  const dm = await h.open({ label: 'dm-dm-demo-river', path: 'index.html?popout=dm&code=dm-demo-river', session,
    local: { quelvane_server_active: h.chat.url } });
  await dm.waitForSelector('#dm-float-messages-dm-demo-river .dm-float-msg-wrap');
  await dm.click('#dm-float-report-btn-dm-demo-river');
  assert.equal(await dm.textContent('#report-dialog .qv-mod-title'), '🚩 Report demo');
  await dm.locator('#report-dialog textarea').fill('Rude in our conversation');
  await dm.click('#report-dialog button:text-is("Submit Report")');
  const [report] = await until(() => h.chat.state.reports.filter((r) => r.reason === 'Rude in our conversation'),
    { timeoutMs: 10000, what: 'the report' });
  assert.deepEqual([report.type, report.targetUserId, report.channelCode], ['user', 1, 'dm-demo-river']);

  const notify = async (title) => {
    h.chat.commands.addNotification('river', { title, message: 'Reviewed', data: { myReportId: report.id } });
    // Pointer actions wait for frames, which only the page in front draws at full rate.
    await main.bringToFront();
    if (!(await main.isVisible('#notification-center-modal'))) await main.click('#home-notif-btn');
    await main.click(`#notification-center-modal .nc-item:has(.nc-item-title:text-is("${title}"))`);
  };
  await notify('Your report');
  await h.hub.waitFor(() => h.pages.get('connections-self'), { what: 'the My Connections window' });
  const connections = h.pages.get('connections-self');
  const reportsShown = () => connections.waitForFunction(() => document.querySelector('#connections-modal [data-panel="reports"]')
    ?.style.display !== 'none' && document.querySelectorAll('#connections-reports-list .connections-report-row').length === 1);
  await reportsShown();
  assert.equal(await connections.textContent('.connections-report-target'), 'demo');

  // Open on another tab, it follows the next such notification.
  await connections.bringToFront();
  await connections.click('#connections-modal .connections-tab[data-tab="history"]');
  await notify('Your report again');
  await reportsShown();
  assert.deepEqual(h.errors, []);
});
