// The update check in Chromium: the gate for a client below the minimum with its download and
// progress, the offer of a newer version, a failed check that never blocks, and the update from the
// settings window, which has the main window clean up first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { reject } from './support/double-hub.mjs';
import { until } from './support/wait.mjs';

const MB = 1048576;
const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const shown = (page, id) => page.evaluate((i) => document.getElementById(i).style.display !== 'none', id);

test('below the minimum version the gate blocks, starts the download, shows its progress and its failure once', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const url = 'https://downloads.example/Quelvane-4.8.0.dmg';
  h.chat.state.script.nativeVersion = { body: { minVersion: '4.8.0', latestVersion: '4.9', downloadUrl: url,
    releaseNotes: 'Faster <b>rooms</b>' } };
  let failDownload;
  h.hub.command('download_and_install_update', () => new Promise((_, fail) => { failDownload = fail; }));
  const page = await h.open();

  const download = await h.hub.waitForCall('download_and_install_update');
  assert.deepEqual(download.args, { url });
  const show = h.hub.callsOf('show_main_window')[0];
  assert.ok(show && h.hub.calls.indexOf(show) < h.hub.calls.indexOf(download), 'the gate is on screen first');
  assert.ok(h.hub.callsOf('plugin:window|set_size', 'main').length, 'sized to the gate');

  const gate = await page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const buttons = [...$('update-gate-actions').querySelectorAll('button')];
    return {
      cls: $('update-gate-screen').className, auth: $('auth-screen').style.display,
      spinner: $('update-gate-spinner').style.display, badge: $('update-gate-badge').style.display,
      title: $('update-gate-title').textContent, text: $('update-gate-text').textContent,
      versions: [...$('update-gate-versions').querySelectorAll('span')].map((s) => s.textContent),
      notes: $('update-gate-notes').textContent, notesMarkup: $('update-gate-notes').innerHTML,
      status: $('update-gate-status').textContent,
      buttons: buttons.map((b) => [b.textContent, b.disabled]),
    };
  });
  assert.equal(gate.cls, 'native-content state-blocked');
  assert.equal(gate.auth, 'none');
  assert.equal(gate.spinner, 'none');
  assert.equal(gate.badge, '');
  assert.equal(gate.title, 'Update Required');
  assert.equal(gate.text, 'Updating Quelvane to the latest version…');
  assert.deepEqual(gate.versions, ['Installed', '4.7.1', '→', 'Required', '4.8.0']);
  assert.equal(gate.notes, 'Faster <b>rooms</b>', 'release notes are text');
  assert.equal(gate.notesMarkup, 'Faster &lt;b&gt;rooms&lt;/b&gt;');
  assert.equal(gate.status, 'Downloading the update…');
  assert.deepEqual(gate.buttons, [['Downloading…', true], ['Quit', true]]);

  const bar = () => page.evaluate(() => {
    const b = document.querySelector('#update-gate-status + .update-progress');
    return b && { indeterminate: b.classList.contains('indeterminate'), width: b.firstElementChild.style.width };
  });
  assert.deepEqual(await bar(), { indeterminate: true, width: '' });
  h.hub.emit('update-download-progress', { downloaded: 2 * MB, total: 5 * MB, percent: 40 });
  await page.waitForFunction(() => document.getElementById('update-gate-status').textContent === 'Downloading the update… 40%');
  assert.deepEqual(await bar(), { indeterminate: false, width: '40%' });
  h.hub.emit('update-download-progress', { downloaded: 3.4 * MB, total: 0, percent: -1 });
  await page.waitForFunction(() => document.getElementById('update-gate-status').textContent === 'Downloading the update… (3 MB)');
  assert.deepEqual(await bar(), { indeterminate: true, width: '' });

  failDownload('Download failed (503).');
  const failure = 'Update failed: Download failed (503). Please try again.';
  await page.waitForFunction((f) => document.getElementById('update-gate-status').textContent === f, failure);
  h.hub.emit('update-download-progress', { downloaded: 4 * MB, total: 5 * MB, percent: 80 });
  // The event reached the page before this later call does: the page has handled it.
  await page.evaluate(() => true);
  const after = await page.evaluate(() => ({
    status: document.getElementById('update-gate-status').className,
    bars: document.querySelectorAll('.update-progress').length,
    failures: [...document.querySelectorAll('body *')].filter((el) => el.children.length === 0 && el.textContent.includes('Update failed')).length,
    buttons: [...document.querySelectorAll('#update-gate-actions button')].map((b) => [b.textContent, b.disabled]),
  }));
  assert.equal(await text(page, 'update-gate-status'), failure, 'later progress events no longer move anything');
  assert.match(after.status, /\berror\b/);
  assert.equal(after.bars, 0);
  assert.equal(after.failures, 1);
  assert.deepEqual(after.buttons, [['Update Now', false], ['Quit', false]]);
  assert.equal(await shown(page, 'auth-screen'), false, 'the sign-in screen never follows');

  await page.click('#update-gate-actions button:last-child');
  await h.hub.waitForCall('quit_app');
  assert.deepEqual(h.errors, []);
});

test('a newer latest version is only offered', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.state.script.nativeVersion = { body: { minVersion: '4.7', latestVersion: '4.8', releaseNotes: 'Bug fixes' } };
  const page = await h.open();
  await h.hub.waitForCall('show_main_window');
  await page.waitForFunction(() => document.getElementById('update-available-modal').style.display !== 'none');
  assert.equal(await shown(page, 'auth-screen'), true);
  assert.equal(await shown(page, 'update-gate-screen'), false);
  assert.equal(await text(page, 'update-available-text'), 'Version 4.8 is available: Bug fixes');
  assert.equal(await shown(page, 'update-available-status'), false);
  assert.equal(h.hub.callsOf('download_and_install_update').length, 0);

  // Without a download address the update page of the server opens in the browser.
  await page.click('#update-available-download');
  const open = await h.hub.waitForCall('plugin:opener|open_url');
  assert.deepEqual(open.args, { url: `${h.chat.url}/app` });
  await page.click('#update-available-dismiss');
  assert.equal(await shown(page, 'update-available-modal'), false);
  assert.deepEqual(h.errors, []);
});

test('a failed version check goes straight on to the sign-in screen', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.state.script.nativeVersion = { status: 500, body: { error: 'boom' } };
  h.hub.command('plugin:app|version', reject('no version'));
  const page = await h.open();
  await h.hub.waitForCall('show_main_window');
  assert.equal(await shown(page, 'auth-screen'), true);
  assert.equal(await shown(page, 'update-gate-screen'), false);
  assert.equal(await shown(page, 'update-available-modal'), false);
  assert.deepEqual(h.errors, []);
});

test('Check for Updates in the settings window offers the update there; Update Now has the main window clean up first, and a failure shows in its offer', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const main = await h.open({ session: demoSession(h.chat) });
  await main.waitForFunction(() => document.getElementById('home-screen').style.display === '');
  await h.waitForLog((e) => e.event === 'connection');
  // The main window's connections, made before the settings window's: the cleanup closes them.
  const mainSockets = h.chat.log.filter((e) => e.event === 'connection'
    && !h.chat.log.some((d) => d.event === 'disconnect' && d.sid === e.sid)).map((e) => e.sid);
  await main.click('#home-settings-btn');
  const settings = await until(() => h.pages.get('settings-self'), { timeoutMs: 15000, interval: 50, what: 'the settings window' });
  // The window's page may still be on its first, empty document.
  await settings.waitForFunction(() => document.getElementById('native-settings-modal')?.style.display === '');

  const url = 'https://downloads.example/Quelvane-4.8.0.dmg';
  h.chat.state.script.nativeVersion = { body: { minVersion: '4.0', latestVersion: '4.8', downloadUrl: url, releaseNotes: 'Faster rooms' } };
  let failDownload;
  h.hub.command('download_and_install_update', () => new Promise((_, fail) => { failDownload = fail; }));
  await settings.click('.settings-nav-item[data-target="section-app"]');
  await settings.click('#check-update-btn');
  await settings.waitForFunction(() => document.getElementById('update-available-modal').style.display !== 'none');
  const offer = await settings.evaluate(() => {
    const card = document.querySelector('#update-available-modal .modal-card').getBoundingClientRect();
    return {
      status: document.getElementById('check-update-status').textContent,
      text: document.getElementById('update-available-text').textContent,
      onTop: !!document.elementFromPoint(card.x + card.width / 2, card.y + card.height / 2)?.closest('#update-available-modal'),
    };
  });
  assert.deepEqual(offer, { status: 'Version 4.8 is available.', text: 'Version 4.8 is available: Faster rooms', onTop: true });

  await settings.click('#update-available-download');
  const download = await h.hub.waitForCall('download_and_install_update');
  assert.deepEqual([download.label, download.args], ['settings-self', { url }]);
  const before = h.chat.log.filter((e) => e.at <= download.at);
  const logout = before.find((e) => e.kind === 'http' && e.path === '/api/auth/logout');
  assert.ok(logout, 'the logout reached the server before the update command');
  assert.ok(mainSockets.length && mainSockets.every((sid) => before.some((e) => e.event === 'disconnect' && e.sid === sid
    && e.reason === 'client namespace disconnect')), 'the main window closed its connection before the update command');
  const cleanup = h.hub.events.find((e) => e.name === 'app-quit-cleanup');
  assert.ok(cleanup && cleanup.from === 'main' && cleanup.at <= download.at, 'the main window told the room windows first');
  assert.ok(h.hub.callsOf('release_login_lock', 'main').some((c) => c.at <= download.at), 'the sign-in lock released first');
  assert.equal(await settings.textContent('#update-available-status'), 'Downloading the update…');

  // The process goes on: the main window signs out, which closes the settings window, and shows the failure.
  failDownload('Download failed (503).');
  await h.hub.waitFor(() => !h.hub.windows.has('settings-self'), { what: 'the settings window closed' });
  await main.waitForFunction(() => document.getElementById('auth-screen').style.display === ''
    && document.getElementById('update-available-modal').style.display !== 'none');
  assert.deepEqual(await main.evaluate(() => {
    const status = document.getElementById('update-available-status');
    return [document.getElementById('update-available-text').textContent, status.textContent, status.classList.contains('error'),
      document.getElementById('update-available-download').disabled];
  }), ['Version 4.8 is available: Faster rooms', 'Update failed: Download failed (503). Please try again.', true, false]);
  assert.ok(h.hub.callsOf('show_main_window', 'main').some((c) => c.at > download.at), 'the main window is brought up');
  assert.deepEqual(h.errors, []);
});
