// Browser test harness: a fresh build of the web client served on loopback, Debian's Chromium
// driven by playwright-core, the framework double in every page, and the local test chat server.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { startServer } from '../../server/server.mjs';
import { hashSource, pagePolicies } from '../../../tools/content-policy.mjs';
import { createHub } from './double-hub.mjs';
import { until } from './wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..', '..');
const doubleScript = fs.readFileSync(path.join(here, 'framework-double.js'), 'utf8');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.ttf': 'font/ttf', '.otf': 'font/otf' };

const tempDirs = [];
const tempDir = (prefix) => {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(d);
  return d;
};
process.on('exit', () => { for (const d of tempDirs) fs.rmSync(d, { recursive: true, force: true }); });

// The embedded form of the web client, built from the sources for the given allowed origins.
export async function buildDist({ origins = ['http://127.0.0.1:47801', 'http://127.0.0.1:47802'] } = {}) {
  const out = tempDir('qv-dist-');
  await promisify(execFile)(process.execPath, [path.join(root, 'tools', 'build-web.mjs'), '--out', out,
    '--origin1', origins[0], '--origin2', origins[1]]);
  return out;
}

// A page with its policy first in its head, as the application's scheme puts it there.
function withPolicy(html, policy) {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${policy.replaceAll('&', '&amp;').replaceAll('"', '&quot;')}">`;
  return html.replace(/<head[^>]*>(\s*<meta\s[^>]*charset[^>]*>)?/i, (m) => m + meta);
}

// Serves a dist folder; /__src/ serves the client's ES modules unbundled and /__blank.html an empty
// page, for tests that drive single modules in the browser. pagePolicy(url): the policy a page is
// served with, or none.
export async function startStaticServer(dir, { pagePolicy = () => undefined } = {}) {
  const srcDir = path.join(root, 'web', 'native');
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/__blank.html') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body></body></html>');
      return;
    }
    let base = dir;
    let rel = decodeURIComponent(url.pathname);
    if (rel.startsWith('/__src/')) { base = srcDir; rel = rel.slice('/__src'.length); }
    const file = path.join(base, path.normalize(rel === '/' ? '/index.html' : rel));
    if (!file.startsWith(base) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    const policy = file.endsWith('.html') && pagePolicy(new URL(`${rel === '/' ? '/index.html' : rel}${url.search}`, url));
    if (policy) res.end(withPolicy(fs.readFileSync(file, 'utf8'), policy));
    else fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}

// extraArgs: further switches, such as the fake media devices of the media tests.
export async function launchChromium(extraArgs = []) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', ...extraArgs];
  // Chromium refuses to run as root with its sandbox; playwright adds --no-sandbox itself then.
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args,
    chromiumSandbox: process.getuid?.() !== 0,
    env: { ...process.env, HOME: tempDir('qv-home-') },
  });
}

// A loopback origin where nothing listens: a server that is down.
export async function deadOrigin() {
  const s = http.createServer();
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  const { port } = s.address();
  await new Promise((resolve) => s.close(resolve));
  return `http://127.0.0.1:${port}`;
}

// The policy the application serves a page of `dist` with at `url` (by its path, and by the query of
// the window kind that loads it), for the build's servers.
function policiesOf(dist, servers) {
  const files = (dir, rel = '') => fs.readdirSync(path.join(dir, rel), { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? files(dir, `${rel}/${e.name}`) : [`${rel}/${e.name}`]));
  const keys = files(dist);
  const read = (k) => fs.readFileSync(path.join(dist, k));
  const policies = pagePolicies({
    pages: Object.fromEntries(keys.filter((k) => k.endsWith('.html')).map((k) => [k, read(k).toString('utf8')])),
    fileHashes: keys.filter((k) => k.endsWith('.js')).map((k) => hashSource(read(k))),
    servers,
  });
  return (url) => {
    const own = policies.filter((p) => p.key === url.pathname);
    const kind = own.find((p) => p.query && url.searchParams.get(p.query.split('=')[0]) === p.query.split('=')[1]);
    return (kind || own.find((p) => !p.query))?.policy;
  };
}

// One test's world: a chat server, a build served on loopback, a browser, and a framework hub whose
// windows are pages of one browser context (so they share local storage, each has its own session).
// options: { origins(serverUrl, deadOrigin) -> [o1, o2], commands, seedServer, openCreatedWindows, chromiumArgs }
export async function startHarness(options = {}) {
  const chat = await startServer({ port: 0, seed: options.seedServer !== false });
  const dead = await deadOrigin();
  const origins = options.origins ? options.origins(chat.url, dead) : [chat.url, dead];
  const dist = await buildDist({ origins });
  let pagePolicy;
  const web = await startStaticServer(dist, { pagePolicy: (url) => pagePolicy?.(url) });
  const browser = await launchChromium(options.chromiumArgs);
  const context = await browser.newContext({ baseURL: web.url });
  // Nothing leaves the machine: the page's web fonts and anything else off loopback fail at once.
  await context.route((url) => !['127.0.0.1', 'localhost'].includes(url.hostname), (route) => route.abort());
  const pages = new Map();  // label -> page
  const errors = [];        // uncaught page errors, with the label of their window

  const hub = createHub({
    serverUrl: chat.url,
    commands: options.commands,
    // A window may be closed again while its page still loads.
    onCreateWindow: (label, opts) => {
      if (options.openCreatedWindows !== false) h.open({ label, path: opts.url || 'index.html' }).catch(() => {});
    },
    // A closed pop-out's page goes too, so that its window is gone as in the application.
    onCloseWindow: (label) => pages.get(label)?.close().catch(() => {}),
  });
  await context.exposeBinding('__frameworkDoubleCall', (_source, msg) => hub.handle(msg));

  const h = {
    chat, web, browser, context, hub, pages, errors, dist,
    // Opens a window: label, path (relative to the build), session/local storage to seed first,
    // framework: false for a page without the global interface.
    async open({ label = 'main', path: p = 'index.html', session = {}, local: ownLocal = {}, framework = true } = {}) {
      // The microphone welcome was passed once on this machine, unless a test asks for a first run.
      const local = { qv_mic_welcome_done: '1', ...ownLocal };
      const page = await context.newPage();
      page.on('pageerror', (e) => errors.push({ label, message: String(e?.message || e) }));
      await page.addInitScript(({ label: l, session: s, local: ls, withFramework, script }) => {
        if (window.top !== window) return;
        if (!sessionStorage.getItem('__seeded')) {
          for (const [k, v] of Object.entries(s)) sessionStorage.setItem(k, v);
          for (const [k, v] of Object.entries(ls)) localStorage.setItem(k, v);
          sessionStorage.setItem('__seeded', '1');
        }
        if (!withFramework) return;
        window.__FRAMEWORK_DOUBLE_LABEL__ = l;
        (0, eval)(`${script}\ninstallFrameworkDouble();`);
      }, { label, session, local, withFramework: framework, script: doubleScript });
      const endpoint = {
        label,
        deliver: (d) => page.evaluate((x) => window.__frameworkDoubleDeliver?.(x), d).catch(() => {}),
      };
      const detach = hub.attach(endpoint);
      // A page opened by the test is a window of the application too.
      if (framework !== false && !hub.windows.has(label)) hub.windows.set(label, { label, options: null });
      page.on('close', () => { detach(); if (pages.get(label) === page) pages.delete(label); });
      pages.set(label, page);
      // A window that closes itself at once (its page refuses what it was opened with) may be gone
      // before its page has loaded: that is the window's doing, not a failed load.
      await page.goto(`/${p}`).catch((e) => { if (!page.isClosed()) throw e; });
      return page;
    },
    // From now on every page of the build arrives under the policy the application serves it with;
    // answers the list of the refusals the pages report on their console.
    servePagePolicies() {
      pagePolicy = policiesOf(dist, origins);
      const refusals = [];
      context.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) refusals.push(m.text()); });
      return refusals;
    },
    // Waits for a condition over the chat server's request log.
    waitForLog(predicate, { timeoutMs = 20000, what = 'server log entry' } = {}) {
      return until(() => chat.log.filter(predicate), { timeoutMs, interval: 20, what });
    },
    async close() {
      await browser.close().catch(() => {});
      await web.close();
      await chat.close();
    },
  };
  return h;
}

// A signed-in session for the seeded demo user: the session keys a window holds after sign-in.
export function demoSession(chat, username = 'demo') {
  const user = chat.state.publicUser(chat.state.users.get(username));
  return { zomel_token: chat.state.issueToken(username), zomel_user: JSON.stringify(user) };
}
