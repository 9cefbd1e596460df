// Signed bundles, update images and an https server for them, as the whole-app update tests use:
// a throwaway authority the application is told to trust (QV_TEST_CA_FILE), keys made per test.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { appBinary, buildDir, run } from './desktop.mjs';

export const updateImageTool = path.join(buildDir, 'quelvane-update-image');

export async function openssl(...args) {
  const r = await run('openssl', args);
  assert.equal(r.code, 0, r.stderr);
}

// A throwaway authority and a certificate for 127.0.0.1 signed by it.
export async function makeCertificates(dir) {
  const f = (n) => path.join(dir, n);
  await openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Quelvane test CA',
    '-keyout', f('ca.key'), '-out', f('ca.pem'));
  await openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', f('srv.key'), '-out', f('srv.csr'));
  fs.writeFileSync(f('ext.cnf'), 'subjectAltName=IP:127.0.0.1\n');
  await openssl('x509', '-req', '-in', f('srv.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'), '-CAcreateserial',
    '-days', '2', '-extfile', f('ext.cnf'), '-out', f('srv.pem'));
  return { ca: f('ca.pem'), key: fs.readFileSync(f('srv.key')), cert: fs.readFileSync(f('srv.pem')) };
}

// A new Ed25519 signing key in the folder; its path.
export async function signingKey(dir) {
  const key = path.join(dir, 'key.pem');
  await openssl('genpkey', '-algorithm', 'ed25519', '-out', key);
  return key;
}

// An unsigned bundle `name` in `root` holding the executable and a marker file. Modes are set
// whatever the umask: a bundle the group may change is never signed.
export function bundle(root, name, marker, executable = appBinary) {
  const app = path.join(root, name);
  fs.mkdirSync(path.join(app, 'Contents/MacOS'), { recursive: true });
  fs.mkdirSync(path.join(app, 'Contents/Resources'), { recursive: true });
  for (const dir of ['', 'Contents', 'Contents/MacOS', 'Contents/Resources']) fs.chmodSync(path.join(app, dir), 0o755);
  fs.copyFileSync(executable, path.join(app, 'Contents/MacOS/quelvane'));
  fs.chmodSync(path.join(app, 'Contents/MacOS/quelvane'), 0o755);
  fs.writeFileSync(path.join(app, 'Contents/Resources/marker'), marker);
  fs.chmodSync(path.join(app, 'Contents/Resources/marker'), 0o644);
  return app;
}

export async function signBundle(key, version, app) {
  const r = await run(updateImageTool, ['sign', '--key', key, '--version', version, app]);
  assert.equal(r.code, 0, r.stderr);
}

export async function packImage(key, version, app, image) {
  const r = await run(updateImageTool, ['image', '--key', key, '--version', version, app, image]);
  assert.equal(r.code, 0, r.stderr);
  return image;
}

// The version a bundle's manifest is signed as.
export function signedVersion(app) {
  const manifest = fs.readFileSync(path.join(app, 'Contents/_CodeSignature/manifest'), 'utf8');
  return /^version (.+)$/m.exec(manifest)?.[1];
}

// Serves files over https on 127.0.0.1: routes maps a path to its bytes, or to a handler(req, res)
// that answers itself. Resolves with { url(path), close }.
export async function serveImages(certs, routes) {
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const route = routes[req.url];
    if (!route) { res.writeHead(404); res.end(); return; }
    if (typeof route === 'function') { route(req, res); return; }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': route.length });
    res.end(route);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: (p) => `https://127.0.0.1:${server.address().port}${p}`, close: () => server.close() };
}
