// The user menu and its dialogs in Chromium against the local test server: opened directly, an
// administrator revokes river's seeded colours, changes a user name past a wrong password and a taken
// name, and files a report with an uploaded screenshot; opened on a member in Lobby's window, its
// entries follow the room's voice, restrictions, disabled users and role lists as the room tells them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { peerAs } from '../web/support/chat-client.mjs';

const HOSTILE = '<img src=x onerror="window.__pwned=1">';
const MODULES = ['net/server-picker.js', 'state/client-state.js', 'net/socket.js', 'net/events/table.js', 'people/user-menu.js'];

// A blank page running the client's own modules as the administrator, connected to the test server,
// with the shared dialog's markup from the main page.
async function adminPage(h) {
  const token = h.chat.state.issueToken('admin');
  const user = h.chat.state.publicUser(h.chat.state.users.get('admin'));
  const page = await h.open({ path: '__blank.html', framework: false, local: { zomel_nicknames: JSON.stringify({ 2: HOSTILE }) } });
  await page.evaluate(async ({ modules, base, token: t, me }) => {
    const markup = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
    document.body.append(document.importNode(markup.getElementById('native-dialog'), true));
    const [picker, state, socket, table, menu] = await Promise.all(modules.map((m) => import(`/__src/${m}`)));
    picker.ServerPicker.base = base;
    sessionStorage.setItem('zomel_token', t);
    state.setMe(me);
    table.startEventTable();
    menu.startUserMenu();
    await socket.connect();
    await new Promise((resolve) => {
      const s = state.clientState.socket;
      if (s.connected) resolve();
      else s.once('connect', resolve);
    });
    window.menu = menu;
  }, { modules: MODULES, base: h.chat.url, token, me: user });
  return page;
}

const openMenu = (page) => page.evaluate(() => window.menu.openUserMenu({ clientX: 20, clientY: 20 }, 2));
const entry = (page, label) => page.locator('#user-context-menu button', { hasText: label }).first().click();
async function adminTool(page, label) {
  await openMenu(page);
  await entry(page, 'Admin Tools ▸');
  await entry(page, label);
}

test('an administrator revokes river\'s seeded colours, one row and then all, each with two clicks', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await adminPage(h);
  await adminTool(page, 'Revoke Color');
  const dlg = page.locator('#revoke-color-dialog');
  await dlg.locator('.revoke-color-row').nth(2).waitFor();
  assert.deepEqual(await dlg.locator('.revoke-color-title').allTextContents(),
    ['Ocean — Name Color', 'Gold — Message Highlight (showing)', 'Mint — Room Color']);
  assert.match(await dlg.locator('.revoke-color-sub').first().textContent(), /^12 days left · .* · also removes queued: Sunset$/);
  assert.match(await dlg.locator('.revoke-color-sub').nth(1).textContent(), /^Ends within a day · /);
  assert.equal(await dlg.locator('.revoke-color-sub').nth(2).textContent(), '#Lobby · No expiry');
  assert.equal(await dlg.locator('.qv-mod-line').textContent(), `User: ${HOSTILE}`);

  const roomRow = dlg.locator('.revoke-color-row').nth(2).locator('button');
  await roomRow.click();
  assert.equal(await roomRow.textContent(), 'Confirm');
  await roomRow.click();
  await dlg.locator('.revoke-color-row').nth(1).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('#revoke-color-dialog .revoke-color-row').length === 2);
  assert.deepEqual(h.chat.state.colourHoldings.get(2).rooms, []);
  assert.equal(await dlg.locator('.qv-mod-status').textContent(), 'Color revoked.');

  const all = dlg.locator('button', { hasText: 'Revoke All (2)' });
  await all.click();
  await dlg.locator('button', { hasText: 'Confirm Revoke All' }).click();
  await dlg.locator('.revoke-color-empty').waitFor();
  assert.equal(await dlg.locator('.revoke-color-empty').textContent(), 'This user has no active colors.');
  assert.equal(h.chat.state.colourHoldings.get(2).user, null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(h.errors, []);
});

test('Edit Username: a wrong password and a taken name come back into the dialog; the right one renames', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await adminPage(h);
  await adminTool(page, 'Edit Username');
  const dlg = page.locator('#elu-dialog');
  const [name, password] = [dlg.locator('input').nth(0), dlg.locator('input').nth(1)];
  await name.waitFor();
  assert.equal(await name.inputValue(), 'river', 'the login name was looked up');
  await name.fill('demo');
  await password.fill('wrong');
  await password.press('Enter');
  await page.waitForFunction(() => document.querySelector('#elu-dialog .qv-mod-error').textContent === 'Incorrect password');
  assert.equal(await password.inputValue(), '');
  await password.fill('admin1234');
  await dlg.locator('button', { hasText: 'Change Username' }).click();
  await page.waitForFunction(() => document.querySelector('#elu-dialog .qv-mod-error').textContent === 'That username is already taken');
  await name.fill('riverbed');
  await password.fill('admin1234');
  await dlg.locator('button', { hasText: 'Change Username' }).click();
  await page.waitForFunction(() => !document.getElementById('elu-dialog'));
  assert.equal(h.chat.state.users.get('riverbed')?.id, 2);
  assert.equal(h.chat.log.filter((e) => e.event === 'admin-rename-username').length, 3);
});

test('Report User: a screenshot uploads and shows, and the report carries it', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await adminPage(h);
  await openMenu(page);
  await entry(page, '🚩 Report User');
  const dlg = page.locator('#report-dialog');
  assert.equal(await dlg.locator('.qv-mod-title').textContent(), `🚩 Report ${HOSTILE}`);
  await dlg.locator('input[type=file]').setInputFiles([
    { name: 'shot.png', mimeType: 'image/png', buffer: solidPng(8, 8, [200, 40, 40]) },
    { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') },
  ]);
  await page.waitForFunction(() => {
    const img = document.querySelector('#report-dialog .report-thumb img');
    return !!img && img.complete && img.naturalWidth > 0;
  });
  assert.equal(await dlg.locator('.qv-mod-status').textContent(), 'Only images allowed (png, jpg, gif, webp)');
  await dlg.locator('select').selectOption('spam');
  await dlg.locator('textarea').fill('Posting links everywhere');
  await dlg.locator('button', { hasText: 'Submit Report' }).click();
  await h.waitForLog((e) => e.event === 'submit-report', { what: 'the report' });
  const report = h.chat.state.reports.at(-1);
  assert.deepEqual([report.type, report.category, report.reason, report.targetUserId], ['user', 'spam', 'Posting links everywhere', 2]);
  assert.equal(report.evidence.length, 1);
  assert.match(report.evidence[0], /^\/uploads\/evidence-[0-9a-f]+\.png$/);
  assert.equal(await page.evaluate(() => !!document.getElementById('report-dialog')), false);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

// Lobby's pop-out as that user, its history shown.
async function lobbyAs(h, username, label = `room-lobby-${username}`) {
  const page = await h.open({ label, path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat, username),
    local: { quelvane_server_active: h.chat.url } });
  await page.waitForFunction(() => document.getElementById('room-float-modal-lobby')?.style.display === 'flex'
    && !document.querySelector('#room-float-messages-lobby:empty'));
  return page;
}

const DEMO_ROW = '#room-float-sidebar-users-lobby .user-item[data-user-id="1"]';
const DEMO_ON_STAGE = '#room-float-voice-users-lobby [data-user-id="1"]';
const menuLabels = (page) => page.evaluate(() => [...document.querySelectorAll('#user-context-menu > .user-ctx-item')]
  .map((b) => b.textContent));
const submenuLabels = (page, name) => page.evaluate((n) => {
  const wrap = [...document.querySelectorAll('#user-context-menu .user-ctx-submenu-wrapper')]
    .find((w) => w.querySelector('.user-ctx-submenu-trigger').textContent === `${n} ▸`);
  return wrap ? [...wrap.querySelectorAll('.user-ctx-submenu .user-ctx-item')].map((b) => b.textContent) : null;
}, name);
const moderation = (page, label) => page.evaluate((l) => {
  const wrap = [...document.querySelectorAll('#user-context-menu .user-ctx-submenu-wrapper')]
    .find((w) => w.querySelector('.user-ctx-submenu-trigger').textContent === 'Room Moderation ▸');
  [...wrap.querySelectorAll('.user-ctx-item')].find((b) => b.textContent === l).click();
}, label);
const sentBy = (h, username, event) => h.chat.log.filter((e) => e.kind === 'socket' && e.event === event &&
  h.chat.state.userByToken(e.auth?.token)?.username === username).map((e) => e.payload);

test('in Lobby the menu on a member follows the room: hand, voice, restrictions, a disable that becomes Re-enable, mic and camera', async (t) => {
  const h = await startHarness();
  const open = new Set();
  t.after(async () => { for (const s of open) s.close(); await h.close(); });
  const page = await lobbyAs(h, 'admin');
  const demo = await peerAs(h.chat, 'demo', open);
  demo.socket.emit('request-online-users', { code: 'lobby' });
  demo.socket.emit('voice-join', { code: 'lobby' });
  await demo.socket.timeout(3000).emitWithAck('raise-hand', { code: 'lobby' });
  await page.waitForSelector(`${DEMO_ROW}.has-raised-hand`);

  await page.click(DEMO_ROW, { button: 'right' });
  assert.deepEqual(await submenuLabels(page, 'Room Moderation'), ['Kick from Room', 'Ban from Room', 'Unraise Hand',
    'Refresh Voice', 'Disable in Room', 'Disable Voice', 'Disable Text', 'Disable Camera']);
  await moderation(page, 'Unraise Hand');
  await h.waitForLog(() => sentBy(h, 'admin', 'unraise-hand').length, { what: 'the unraise' });
  assert.deepEqual(sentBy(h, 'admin', 'unraise-hand'), [{ userId: 1, code: 'lobby' }]);

  // A restriction and a disable come back from the server, and the menu then offers their undoing.
  await page.click(DEMO_ROW, { button: 'right' });
  await moderation(page, 'Disable Text');
  await page.waitForSelector(`${DEMO_ROW} .user-item-restricted`);
  await page.click(DEMO_ROW, { button: 'right' });
  await moderation(page, 'Disable in Room');
  await page.click('#native-dialog-ok');
  await h.waitForLog(() => h.chat.commands.roomAdmin('lobby').disabled.length === 1, { what: 'the disable' });
  await page.waitForFunction((row) => {
    document.querySelector(row).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 30, clientY: 30 }));
    const labels = [...document.querySelectorAll('#user-context-menu .user-ctx-item')].map((b) => b.textContent);
    return labels.includes('Re-enable in Room') && labels.includes('Re-enable Text');
  }, DEMO_ROW);
  await moderation(page, 'Re-enable in Room');
  await h.waitForLog(() => h.chat.commands.roomAdmin('lobby').disabled.length === 0, { what: 'the re-enable' });
  assert.deepEqual(sentBy(h, 'admin', 'room-disable-user').map((p) => p.remove === true), [false, true]);

  // On the mic and on camera: the stage's menu offers the forced removal and the camera.
  await demo.socket.timeout(3000).emitWithAck('mic-claim-ownership', { code: 'lobby' });
  demo.socket.emit('webcam-started', { code: 'lobby' });
  await page.waitForSelector(`${DEMO_ON_STAGE}.pod-host`);
  await page.waitForFunction((sel) => {
    document.querySelector(sel).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 30, clientY: 30 }));
    return [...document.querySelectorAll('#user-context-menu .user-ctx-item')].some((b) => b.textContent === 'View Camera');
  }, DEMO_ON_STAGE);
  assert.ok((await menuLabels(page)).includes('🚫 Remove from mic'));
  await page.click('#user-context-menu .user-ctx-item:text-is("View Camera")');
  await h.hub.waitFor(() => h.hub.windows.has('cam-lobby-1'), { what: "demo's camera window" });
  await page.click(DEMO_ON_STAGE, { button: 'right' });
  await page.click('#user-context-menu .user-ctx-item:text-is("🚫 Remove from mic")');
  await h.waitForLog(() => sentBy(h, 'admin', 'mic-force-remove').length, { what: 'the forced removal' });
  assert.deepEqual(sentBy(h, 'admin', 'mic-force-remove'), [{ code: 'lobby', targetUserId: 1 }]);
  assert.deepEqual(h.errors, []);
});

test('a Tanod in Lobby gets Room Moderation over a member, from the role lists the room history carries', async (t) => {
  const h = await startHarness();
  const open = new Set();
  t.after(async () => { for (const s of open) s.close(); await h.close(); });
  const demo = await peerAs(h.chat, 'demo', open);
  demo.socket.emit('request-online-users', { code: 'lobby' });
  const page = await lobbyAs(h, 'secure');
  await page.click(DEMO_ROW, { button: 'right' });
  assert.deepEqual(await submenuLabels(page, 'Room Moderation'), ['Kick from Room', 'Ban from Room', 'Disable in Room',
    'Disable Voice', 'Disable Text', 'Disable Camera']);
  assert.equal(await submenuLabels(page, 'Manage Tanod'), null, 'only Kagawad and above manage the Tanod');
  assert.deepEqual(h.errors, []);
});
