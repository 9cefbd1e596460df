// The running application, installed as a signed bundle, updates itself from a newer image
// served over https by the test: an image no newer than the version the bundle is signed as (not
// the one its executable says) is refused; the pages see the download's progress, the old process
// exits with 0 and the new copy starts in slot 0. And a user signed in updates from Settings → Check
// for Updates: the offer opens in the settings window, and the main window's quit clean-up reaches the
// server before the image is asked for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import {
  attach, invokeExpr, launchApp, processesOf, slotHeld, startDisplay, stopProcesses, tempHome, waitFor,
} from './support/desktop.mjs';
import { js, press, signIn } from './support/chat-app.mjs';
import {
  bundle, makeCertificates, packImage, serveImages, signBundle, signingKey,
} from './support/updates.mjs';

const PIECE = 64 * 1024;  // the shell reports progress once per piece written

test('an installed bundle updates itself and the new copy takes slot 0', async () => {
  const work = tempHome('qv-update-');
  const home = tempHome();
  const certs = await makeCertificates(work);
  const key = await signingKey(work);

  // Signed as 4.8.0 while its executable says 4.7.1.
  const installed = bundle(path.join(work, 'Apps'), 'Quelvane.app', 'old');
  await signBundle(key, '4.8.0', installed);
  const same = bundle(path.join(work, 'same'), 'Quelvane.app', 'same');
  const sameImage = await packImage(key, '4.8.0', same, path.join(work, 'Quelvane-4.8.0.dmg'));
  const next = bundle(path.join(work, 'next'), 'Quelvane.app', 'new');
  const image = await packImage(key, '4.9.0', next, path.join(work, 'Quelvane-4.9.0.dmg'));

  // The first whole pieces go out at once; the rest waits until the test has read the progress
  // the page saw, since the page goes with the process.
  const bytes = fs.readFileSync(image);
  const first = Math.floor(bytes.length / 2 / PIECE) * PIECE;
  let sendRest;
  const restAllowed = new Promise((resolve) => { sendRest = resolve; });
  const server = await serveImages(certs, {
    '/downloads/Quelvane-4.8.0.dmg': fs.readFileSync(sameImage),
    '/downloads/Quelvane-4.9.0.dmg': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
      res.write(bytes.subarray(0, first));
      restAllowed.then(() => res.end(bytes.subarray(first)));
    },
  });
  const url = server.url('/downloads/Quelvane-4.9.0.dmg');

  const display = await startDisplay().catch((e) => { server.close(); throw e; });
  const exe = path.join(installed, 'Contents/MacOS/quelvane');
  let app;
  try {
    app = await launchApp({ display: display.display, home, binary: exe, env: { QV_TEST_CA_FILE: certs.ca } });
    const page = await attach(app.port);
    await waitFor(() => slotHeld(home), { what: 'slot 0 held by the installed copy' });
    const refused = await page.evaluate(invokeExpr('download_and_install_update',
      { url: server.url('/downloads/Quelvane-4.8.0.dmg') }));
    assert.deepEqual(refused, { ok: false, value: 'This update (version 4.8.0) is not newer than your installed ' +
      'Quelvane (version 4.8.0), so it was not installed. Download the latest version from the website instead.' });
    await page.evaluate(`(window.__progress = [], window.__FRAMEWORK__.event.listen('update-download-progress', (e) => window.__progress.push(e.payload)))`);
    page.evaluate(invokeExpr('download_and_install_update', { url })).catch(() => {});
    await waitFor(() => page.evaluate(`window.__progress.some((p) => p.downloaded === ${first})`),
      { timeout: 30000, what: 'progress for the first half of the image' });
    const events = JSON.parse(await page.evaluate('JSON.stringify(window.__progress)'));
    assert.equal(events.length, first / PIECE, 'one event per piece written, none before the first');
    events.forEach((e, i) => {
      assert.deepEqual(Object.keys(e), ['downloaded', 'total', 'percent'], 'the keys in their order');
      assert.deepEqual(e, {
        downloaded: (i + 1) * PIECE,
        total: bytes.length,
        percent: Math.trunc(((i + 1) * PIECE / bytes.length) * 100),
      });
    });
    sendRest();
    assert.equal(await app.exited, 0);

    assert.equal(fs.readFileSync(path.join(installed, 'Contents/Resources/marker'), 'utf8'), 'new');
    await waitFor(() => slotHeld(home), { timeout: 20000, what: 'the new copy holding slot 0' });
    assert.ok((await processesOf(exe)).length > 0, 'the new copy runs from the installed bundle');
  } finally {
    sendRest();
    stopProcesses(await processesOf(exe));
    if (app) await app.stop();
    server.close();
    await display.stop();
  }
});

test('Settings → Check for Updates updates from the settings window once the main window has cleaned up', async () => {
  const work = tempHome('qv-update-');
  const certs = await makeCertificates(work);
  const key = await signingKey(work);
  const installed = bundle(path.join(work, 'Apps'), 'Quelvane.app', 'old');
  await signBundle(key, '4.8.0', installed);
  const image = await packImage(key, '4.9.0', bundle(path.join(work, 'next'), 'Quelvane.app', 'new'),
    path.join(work, 'Quelvane-4.9.0.dmg'));
  let askedAt = null;
  const images = await serveImages(certs, {
    '/downloads/Quelvane-4.9.0.dmg': (req, res) => {
      askedAt = Date.now();
      const bytes = fs.readFileSync(image);
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
      res.end(bytes);
    },
  });
  const server = await startServer({ port: 0 });
  const display = await startDisplay();
  const exe = path.join(installed, 'Contents/MacOS/quelvane');
  let app;
  try {
    app = await launchApp({ display: display.display, home: tempHome(), binary: exe, server: server.url,
      env: { QV_TEST_CA_FILE: certs.ca } });
    const main = await signIn(app, 'demo', 'demo1234');
    await waitFor(() => server.log.some((e) => e.event === 'connection' && e.auth?.token), { what: "the main window's connection" });
    const settingsOpened = Date.now();
    await main.evaluate(`document.getElementById('home-settings-btn').click()`);
    const settings = await attach(app.port, /popout=settings/);
    await waitFor(() => settings.evaluate(`document.getElementById('native-settings-modal').style.display === ''`),
      { what: 'the settings window' });

    server.state.script.nativeVersion = { body: { minVersion: '4.0.0', latestVersion: '4.9.0',
      downloadUrl: images.url('/downloads/Quelvane-4.9.0.dmg'), releaseNotes: 'Faster rooms' } };
    await settings.evaluate(`document.querySelector('.settings-nav-item[data-target="section-app"]').click()`);
    await press(settings, '#check-update-btn');
    await waitFor(() => settings.evaluate(`document.getElementById('update-available-modal').style.display !== 'none'`),
      { what: 'the offer in the settings window' });
    assert.deepEqual(await settings.evaluate(js(() => [document.getElementById('check-update-status').textContent,
      document.getElementById('update-available-text').textContent])), ['Version 4.9.0 is available.', 'Version 4.9.0 is available: Faster rooms']);
    // The main window's connections, made before the settings window's and open now: the clean-up ends them.
    const live = (sid) => !server.log.some((e) => e.event === 'disconnect' && e.sid === sid);
    const mainSockets = server.log.filter((e) => e.event === 'connection' && e.at < settingsOpened && live(e.sid)).map((e) => e.sid);
    const clicked = Date.now();
    await press(settings, '#update-available-download');
    assert.equal(await app.exited, 0, 'the old process ends once the update is installed');

    assert.ok(askedAt, 'the image was asked for');
    const cleanup = server.log.filter((e) => e.at >= clicked && e.at <= askedAt);
    const logout = cleanup.find((e) => e.kind === 'http' && e.path === '/api/auth/logout');
    assert.ok(logout, 'the logout came before the image was asked for');
    assert.ok(mainSockets.length && mainSockets.every((sid) => cleanup.some((e) => e.event === 'disconnect' && e.sid === sid
      && e.reason === 'client namespace disconnect')), 'the main window closed its connection before the image was asked for');
    assert.equal(fs.readFileSync(path.join(installed, 'Contents/Resources/marker'), 'utf8'), 'new');
  } finally {
    stopProcesses(await processesOf(exe));
    if (app) await app.stop();
    images.close();
    await display.stop();
    await server.close();
  }
});
