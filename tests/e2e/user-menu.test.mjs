// The user menu and its dialogs in Chromium against the local test server, opened directly (the
// member list that opens it comes later): an administrator revokes river's seeded colours, changes a
// user name past a wrong password and a taken name, and files a report with an uploaded screenshot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';
import { solidPng } from '../server/seed/png.mjs';

const HOSTILE = '<img src=x onerror="window.__pwned=1">';
const MODULES = ['startup/server-picker.js', 'state/client-state.js', 'net/socket.js', 'net/events/table.js', 'people/user-menu.js'];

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
