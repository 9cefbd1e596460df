// The running application, installed as a signed bundle, updates itself from a newer image
// served over https by the test: an image no newer than the version the bundle is signed as (not
// the one its executable says) is refused; the pages see the download's progress, the old process
// exits with 0 and the new copy starts in slot 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  attach, invokeExpr, launchApp, processesOf, slotHeld, startDisplay, stopProcesses, tempHome, waitFor,
} from './support/desktop.mjs';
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
    assert.deepEqual(refused, { ok: false, value: 'This update (version 4.8.0) is not newer than your installed '
      + 'Quelvane (version 4.8.0), so it was not installed. Download the latest version from the website instead.' });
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
