// The running application, installed as a signed bundle, updates itself from a newer image
// served over https by the test: the pages see the download's progress, the old process exits
// with 0 and the new copy starts in slot 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import {
  appBinary, attach, buildDir, invokeExpr, launchApp, run, startDisplay, tempHome, waitFor,
} from './support/desktop.mjs';

const tool = path.join(buildDir, 'quelvane-update-image');

async function openssl(...args) {
  const r = await run('openssl', args);
  assert.equal(r.code, 0, r.stderr);
}

// A throwaway authority and a certificate for 127.0.0.1 signed by it.
async function makeCertificates(dir) {
  const f = (n) => path.join(dir, n);
  await openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Quelvane test CA',
    '-keyout', f('ca.key'), '-out', f('ca.pem'));
  await openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', f('srv.key'), '-out', f('srv.csr'));
  fs.writeFileSync(f('ext.cnf'), 'subjectAltName=IP:127.0.0.1\n');
  await openssl('x509', '-req', '-in', f('srv.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'), '-CAcreateserial',
    '-days', '2', '-extfile', f('ext.cnf'), '-out', f('srv.pem'));
  return { ca: f('ca.pem'), key: fs.readFileSync(f('srv.key')), cert: fs.readFileSync(f('srv.pem')) };
}

// Modes are set whatever the umask: a bundle the group may change is never signed.
function bundle(root, name, marker) {
  const app = path.join(root, name);
  fs.mkdirSync(path.join(app, 'Contents/MacOS'), { recursive: true });
  fs.mkdirSync(path.join(app, 'Contents/Resources'), { recursive: true });
  for (const dir of ['', 'Contents', 'Contents/MacOS', 'Contents/Resources']) fs.chmodSync(path.join(app, dir), 0o755);
  fs.copyFileSync(appBinary, path.join(app, 'Contents/MacOS/quelvane'));
  fs.chmodSync(path.join(app, 'Contents/MacOS/quelvane'), 0o755);
  fs.writeFileSync(path.join(app, 'Contents/Resources/marker'), marker);
  fs.chmodSync(path.join(app, 'Contents/Resources/marker'), 0o644);
  return app;
}

const PIECE = 64 * 1024;  // the shell reports progress once per piece written

const slotHeld = async (home) => (await run('flock', ['-n',
  path.join(home, '.local/share/com.quelvane.native/instance-locks/slot-0.lock'), 'true'])).code !== 0;

test('an installed bundle updates itself and the new copy takes slot 0', async () => {
  const work = tempHome('qv-update-');
  const home = tempHome();
  const certs = await makeCertificates(work);
  await openssl('genpkey', '-algorithm', 'ed25519', '-out', path.join(work, 'key.pem'));
  const key = path.join(work, 'key.pem');

  const installed = bundle(path.join(work, 'Apps'), 'Quelvane.app', 'old');
  const signed = await run(tool, ['sign', '--key', key, '--version', '4.7.1', installed]);
  assert.equal(signed.code, 0, signed.stderr);
  const next = bundle(path.join(work, 'next'), 'Quelvane.app', 'new');
  const image = path.join(work, 'Quelvane-4.8.0.dmg');
  const packed = await run(tool, ['image', '--key', key, '--version', '4.8.0', next, image]);
  assert.equal(packed.code, 0, packed.stderr);

  // The first whole pieces go out at once; the rest waits until the test has read the progress
  // the page saw, since the page goes with the process.
  const bytes = fs.readFileSync(image);
  const first = Math.floor(bytes.length / 2 / PIECE) * PIECE;
  let sendRest;
  const restAllowed = new Promise((resolve) => { sendRest = resolve; });
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    if (req.url !== '/downloads/Quelvane-4.8.0.dmg') { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
    res.write(bytes.subarray(0, first));
    restAllowed.then(() => res.end(bytes.subarray(first)));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `https://127.0.0.1:${server.address().port}/downloads/Quelvane-4.8.0.dmg`;

  const display = await startDisplay().catch((e) => { server.close(); throw e; });
  const exe = path.join(installed, 'Contents/MacOS/quelvane');
  let app;
  try {
    app = await launchApp({ display: display.display, home, binary: exe, env: { QV_TEST_CA_FILE: certs.ca } });
    const page = await attach(app.port);
    await waitFor(() => slotHeld(home), { what: 'slot 0 held by the installed copy' });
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
    const running = await run('pgrep', ['-f', '-x', exe]);
    assert.equal(running.code, 0, 'the new copy runs from the installed bundle');
  } finally {
    sendRest();
    await run('pkill', ['-f', '-x', exe]);
    if (app) await app.stop();
    server.close();
    await display.stop();
  }
});
