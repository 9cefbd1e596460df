// Whole-application harness: a private X display with a window manager, the real executable
// with its own HOME and DevTools port, and DevTools-protocol access to its pages.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const buildDir = path.resolve(root, process.env.QV_BUILD_DIR || 'build');
export const appBinary = path.join(buildDir, 'quelvane');

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export async function waitFor(fn, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) { last = e; }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

export function run(cmd, args, env = {}) {
  return new Promise((resolve) => {
    execFile(cmd, args, { env: { ...process.env, ...env } }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: String(stdout), stderr: String(stderr) });
    });
  });
}

// Xvfb on a display number it picks itself, plus openbox so that focus, minimise and stacking
// behave as on a desktop.
export async function startDisplay({ width = 1600, height = 1000 } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const num = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  xvfb.stdio[3].destroy();
  const display = `:${num}`;
  const wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  // Neither may keep a finished test run alive.
  xvfb.unref();
  wm.unref();
  await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { DISPLAY: display })).stdout.includes('window id'),
    { what: 'the window manager' });
  return {
    display,
    async stop() {
      for (const p of [wm, xvfb]) {
        if (p.exitCode === null) {
          p.kill('SIGTERM');
          await new Promise((r) => { p.once('exit', r); setTimeout(r, 2000); });
        }
      }
    },
  };
}

export function tempHome(prefix = 'qv-home-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The environment of a process that writes only under its own HOME, on the given display.
export function isolatedEnv(display, home) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: '',
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
}

// Starts the application. Returns { proc, port, exited (promise of the exit code), stop() }.
export async function launchApp({ display, home, env = {}, binary = appBinary }) {
  const port = await freePort();
  const proc = spawn(binary, [], {
    env: {
      ...isolatedEnv(display, home),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve(code ?? signal)));
  return {
    proc,
    port,
    exited,
    output: () => output,
    async stop() {
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      proc.kill('SIGTERM');
      const t = setTimeout(() => proc.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(t);
    },
  };
}

// Runs fn with a private display; open(home, options) starts an app on it. Every app and the
// display are stopped afterwards, whatever fn did.
export async function withDesktop(fn) {
  const display = await startDisplay();
  const apps = [];
  const open = async (home, options = {}) => {
    const app = await launchApp({ display: display.display, home, ...options });
    apps.push(app);
    return app;
  };
  try {
    return await fn({ display: display.display, open });
  } finally {
    for (const a of apps) await a.stop();
    await display.stop();
  }
}

export async function targets(port) {
  return CDP.List({ host: '127.0.0.1', port });
}

// Connects to the first page whose URL matches; evaluate(expr) returns the value of an
// expression (awaiting promises).
export async function attach(port, match = /^app:\/\/localhost\/index\.html/, { timeout = 20000 } = {}) {
  const target = await waitFor(async () => (await targets(port)).find((t) => t.type === 'page' && match.test(t.url)),
    { timeout, what: `a page matching ${match}` });
  const client = await CDP({ host: '127.0.0.1', port, target });
  await client.Runtime.enable();
  const evaluate = async (expression, { contextId } = {}) => {
    const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true, contextId });
    if (r.exceptionDetails) {
      const ex = r.exceptionDetails.exception;
      throw new Error(ex && (ex.value !== undefined ? String(ex.value) : ex.description) || r.exceptionDetails.text);
    }
    return r.result.value;
  };
  return { client, target, evaluate, close: () => client.close() };
}

// The result of a command call from a page: { ok, value } either way.
export const invokeExpr = (cmd, args = {}) =>
  `window.__FRAMEWORK__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})` +
  '.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))';

// X windows visible on the display with exactly this name.
export async function visibleWindows(display, name) {
  const r = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { DISPLAY: display });
  return r.stdout.split('\n').filter(Boolean);
}

// An expression that calls fn with the JSON of args, for evaluate().
export const js = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})`;

// Resolves once the page shows the home screen of that user.
export const homeOf = (page, username, { timeout = 30000 } = {}) => waitFor(() => page.evaluate(js((u) =>
  document.getElementById('home-screen').style.display === '' && JSON.parse(sessionStorage.getItem('zomel_user') || '{}').username === u,
username)), { timeout, what: `${username}'s home` });

// Signs a running instance in through its own sign-in form, against serverUrl; resolves with its main page.
export async function signedIn(app, serverUrl, username, password, { timeout = 30000 } = {}) {
  const page = await attach(app.port);
  await page.client.Page.enable();
  await page.evaluate(js((url) => localStorage.setItem('quelvane_server_url', url), serverUrl));
  await page.client.Page.reload();
  await waitFor(() => page.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen').style.display === ''`),
    { timeout, what: 'the sign-in screen' });
  await page.evaluate(js((u, p) => {
    document.getElementById('login-username').value = u;
    document.getElementById('login-password').value = p;
    document.getElementById('age-verify-login').checked = true;
    document.querySelector('#login-form button[type=submit]').click();
  }, username, password));
  await homeOf(page, username, { timeout });
  return page;
}
