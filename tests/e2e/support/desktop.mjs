// Whole-application harness: a private X display with a window manager, the real executable
// with its own HOME and DevTools port, and DevTools-protocol access to its pages.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';
import { until } from './wait.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const buildDir = path.resolve(root, process.env.QV_BUILD_DIR || 'build');
export const appBinary = path.join(buildDir, 'quelvane');

// Listens on the loopback port (0: any) for a moment; the port, or null when it is taken.
function probePort(port) {
  return new Promise((resolve) => {
    const srv = net.createServer();
    srv.once('error', () => resolve(null));
    srv.listen(port, '127.0.0.1', () => {
      const { port: got } = srv.address();
      srv.close(() => resolve(got));
    });
  });
}

// A port for a listener that another process opens later: the engine's DevTools server, which takes
// no port 0. A port from the range the system hands out for outgoing connections could be taken by
// one of them before the engine binds it (with many tests on the machine it was), so it is picked
// below that range, and only when nobody listens on it now. Files that run side by side
// (tests/harness/parallel.mjs) each pick from a share of that range of their own (QV_TEST_SLOT of
// QV_TEST_SLOTS), and a file never hands out one port twice: a port picked but not yet bound
// looks free to every probe.
const handedOut = new Set();
export async function freePort() {
  let low = 32768;
  try { low = Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || low; } catch { /* the usual range */ }
  let top = Math.min(low, 65536) - 1;
  let bottom = Math.max(10000, top - 20000);
  const slots = Number(process.env.QV_TEST_SLOTS) || 1;
  const slot = Number(process.env.QV_TEST_SLOT) || 0;
  if (slots > 1 && slot >= 0 && slot < slots) {
    const share = Math.floor((top - bottom + 1) / slots);
    bottom += slot * share;
    top = bottom + share - 1;
  }
  for (let i = 0; top > bottom && i < 50; i++) {
    const candidate = bottom + Math.floor(Math.random() * (top - bottom + 1));
    if (handedOut.has(candidate)) continue;
    const port = await probePort(candidate);
    if (port) { handedOut.add(port); return port; }
  }
  return probePort(0);
}

// Resolves with the first value of fn() that holds (see wait.mjs: an empty list does not).
export function waitFor(fn, { timeout = 30000, interval = 100, what = 'condition', stopOn } = {}) {
  return until(fn, { timeoutMs: timeout, interval, what, stopOn });
}

export function run(cmd, args, env = {}) {
  return new Promise((resolve) => {
    execFile(cmd, args, { env: { ...process.env, ...env } }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: String(stdout), stderr: String(stderr) });
    });
  });
}

// Xvfb on a display number it picks itself, plus openbox so that focus, minimise and stacking
// behave as on a desktop. X servers that start at the same moment (other test runs on the machine)
// can take each other's display from under a client, and openbox then gives up at once: such a
// display is dropped and another one started.
export async function startDisplay({ width = 1600, height = 1000, attempts = 5 } = {}) {
  let last;
  for (let i = 0; i < attempts; i++) {
    try {
      return await startDisplayOnce(width, height);
    } catch (e) { last = e; }
  }
  throw last;
}

async function stopAll(procs) {
  for (const p of procs) {
    if (p.exitCode === null && p.signalCode === null) {
      p.kill('SIGTERM');
      // The deadline goes once the process has gone, so that it holds no finished file open.
      await new Promise((r) => { const t = setTimeout(r, 2000); p.once('exit', () => { clearTimeout(t); r(); }); });
    }
  }
}

async function startDisplayOnce(width, height) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  // Neither may keep a finished test run alive.
  xvfb.unref();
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
  wm.unref();
  const gone = (p) => p.exitCode !== null || p.signalCode !== null;
  try {
    await waitFor(async () => {
      if (gone(wm) || gone(xvfb)) throw Object.assign(new Error(`${gone(wm) ? 'openbox' : 'Xvfb'} on ${display} exited`), { final: true });
      return (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { DISPLAY: display })).stdout.includes('window id');
    }, { timeout: 60000, what: 'the window manager', stopOn: (e) => e.final });
  } catch (e) {
    await stopAll([wm, xvfb]);
    throw e;
  }
  return { display, stop: () => stopAll([wm, xvfb]) };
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

// The allowed server origins the build under test was configured with.
export function allowedOrigins(dir = buildDir) {
  const cache = fs.readFileSync(path.join(dir, 'CMakeCache.txt'), 'utf8');
  return [1, 2].map((n) => new RegExp(`^QV_ALLOWED_ORIGIN_${n}:\\w+=(.+)$`, 'm').exec(cache)?.[1]).filter(Boolean);
}

// The engine flag that sends connections for the allowed origins to a test server on a free port.
// The pages keep talking to the origins they were built for, so nothing stored has to redirect them.
export function serverMapping(serverUrl) {
  const to = new URL(serverUrl).host;
  return `--host-resolver-rules="${allowedOrigins().map((o) => `MAP ${new URL(o).host} ${to}`).join(', ')}"`;
}

// The inode of the socket that listens on a loopback port, or null.
function listenerInode(port) {
  const hex = `:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try { text = fs.readFileSync(table, 'utf8'); } catch { continue; }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 9 && f[1].endsWith(hex) && f[3] === '0A') return f[9];
    }
  }
  return null;
}

function holdsSocket(pid, inode) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try { return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`; } catch { return false; }
    });
  } catch { return false; }
}

// Whose the DevTools port is once the engine has tried to bind it: 'ours', 'taken' (the engine could
// not bind it, and runs on without DevTools), or 'unknown' (the process ended, or never got that far).
// A port picked free can be bound by another process before the engine starts: another test run on
// the machine picks from the same range, and its test would then drive this instance while this one
// drove nothing. So the port's listener is checked to be this process's own socket.
async function devtoolsOwner(proc, port, output, { timeout = 60000 } = {}) {
  try {
    return await waitFor(() => {
      if (proc.exitCode !== null || proc.signalCode !== null) return 'unknown';
      if (/Cannot start http server for devtools/i.test(output())) return 'taken';
      const inode = listenerInode(port);
      if (!inode) return null;
      return holdsSocket(proc.pid, inode) ? 'ours' : 'taken';
    }, { timeout, interval: 50, what: `the DevTools server on ${port}` });
  } catch {
    return 'unknown';
  }
}

function startProcess({ display, home, env = {}, binary = appBinary, server, further = false }, port) {
  const flags = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
  if (server) flags.push(serverMapping(server));
  // Flags a test adds come on top of these, so its media flags never drop the server mapping.
  const { QTWEBENGINE_CHROMIUM_FLAGS: extraFlags, ...otherEnv } = env;
  if (extraFlags) flags.push(extraFlags);
  const proc = spawn(binary, [], {
    env: {
      ...isolatedEnv(display, home),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: flags.join(' '),
      ...(further ? { QUELVANE_NEW_INSTANCE: '1' } : {}),
      ...otherEnv,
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

// Starts the application; server: a test server that stands in for the allowed origins. A start
// while a copy with the same HOME runs is a reopen of that copy, and the new process ends at once;
// further: started as "New Login Window" starts one, a further instance in the next free slot.
// Returns { proc, port, exited (promise of the exit code), stop() } once its DevTools server listens on
// the port (or the process ended first); a start whose port another process took is made again on another.
export async function launchApp(options) {
  for (let attempt = 1; ; attempt++) {
    const app = startProcess(options, await freePort());
    const owner = await devtoolsOwner(app.proc, app.port, app.output);
    if (owner !== 'taken' || attempt === 5) return app;
    await app.stop();
  }
}

// The exit code of an app that ends within ms, else 'still running'.
export const exitedWithin = (app, ms) => Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), ms))]);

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
  } catch (e) {
    // What the applications printed is the first clue to a failure; the application writes no log.
    for (const [i, a] of apps.entries()) {
      const code = a.proc.exitCode ?? a.proc.signalCode;
      if (code !== null || a.output()) e.message += `\n--- application ${i + 1}${code !== null ? ` (exited: ${code})` : ''}:\n${a.output().slice(-3000)}`;
    }
    throw e;
  } finally {
    for (const a of apps) await a.stop();
    await display.stop();
  }
}

export async function targets(port) {
  return CDP.List({ host: '127.0.0.1', port });
}

// evaluate(expr, { contextId }) over a DevTools client: the expression's value (promises awaited); an
// exception in the page is thrown here, never handed back as an undefined value.
export const evaluator = (client) => async (expression, { contextId } = {}) => {
  const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true, contextId });
  if (r.exceptionDetails) {
    const ex = r.exceptionDetails.exception;
    throw new Error(ex && (ex.value !== undefined ? String(ex.value) : ex.description) || r.exceptionDetails.text);
  }
  return r.result.value;
};

// Connects to the first page whose URL matches, once the document that address names is live in it;
// evaluate(expr) returns the value of an expression (awaiting promises).
export async function attach(port, match = /^app:\/\/localhost\/index\.html/, { timeout = 40000 } = {}) {
  const deadline = Date.now() + timeout;
  const target = await waitFor(async () => (await targets(port)).find((t) => t.type === 'page' && match.test(t.url)),
    { timeout, what: `a page matching ${match}` });
  const client = await CDP({ host: '127.0.0.1', port, target });
  await client.Runtime.enable();
  const evaluate = evaluator(client);
  // The list names a page by the address it is loading, so it can show up while the empty document
  // it starts with is still in place: that one has an opaque origin, and its storage is refused.
  // The address of the document in the page, and its end of loading, prove the one asked for.
  try {
    await waitFor(async () => {
      const doc = await evaluate('({ href: location.href, ready: document.readyState === "complete" })');
      return doc.ready && match.test(doc.href);
    }, { timeout: Math.max(0, deadline - Date.now()), what: `the document of ${target.url} loaded` });
  } catch (e) {
    await client.close().catch(() => {});
    throw e;
  }
  return { client, target, evaluate, close: () => client.close() };
}

// A window made from a page through the framework's constructor, as the client makes its windows:
// evaluates to 'created', or to 'error: ' and what the framework answered.
export const createWindowExpr = (label, options) => `new Promise((resolve) => {
  const w = new window.__FRAMEWORK__.webviewWindow.WebviewWindow(${JSON.stringify(label)}, ${JSON.stringify(options)});
  w.once('framework://created', () => resolve('created'));
  w.once('framework://error', (e) => resolve('error: ' + e.payload));
})`;

// The result of a command call from a page: { ok, value } either way.
export const invokeExpr = (cmd, args = {}) =>
  `window.__FRAMEWORK__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})` +
  '.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))';

// Whether a process holds the instance slot's lock under this HOME. Read from the kernel's table of
// locks, never by taking the lock: a probe that held it for a moment would send a copy starting in
// that moment on to the next slot.
export async function slotHeld(home, slot = 0) {
  const lock = path.join(home, `.local/share/com.quelvane.native/instance-locks/slot-${slot}.lock`);
  let inode;
  try {
    inode = String(fs.statSync(lock).ino);
  } catch {
    return false;
  }
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234567 0 EOF"; a waiter's line has "->" and holds nothing.
  return fs.readFileSync('/proc/locks', 'utf8').split('\n').some((line) => {
    const m = /^\d+:\s+FLOCK\s+\S+\s+\S+\s+\d+\s+[0-9a-f]+:[0-9a-f]+:(\d+)\s/.exec(line);
    return !!m && m[1] === inode;
  });
}

// The ids of the processes whose whole command line is this executable's path, and (with home)
// whose HOME is that folder: the copies a test's own instances started, never another test's.
export async function processesOf(exe, { home } = {}) {
  const r = await run('pgrep', ['-f', '-x', exe]);
  return r.stdout.split('\n').filter(Boolean).map(Number).filter((pid) => {
    if (!home) return true;
    try {
      return fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
}

// Ends processes a test's instances started, by their ids.
export function stopProcesses(pids) {
  for (const pid of pids) {
    try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
  }
}

// X windows visible on the display with exactly this name.
export async function visibleWindows(display, name) {
  const r = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { DISPLAY: display });
  return r.stdout.split('\n').filter(Boolean);
}

// The id of the one window visible on the display with exactly this name, once there is one.
export function onlyWindow(display, name, { timeout = 30000 } = {}) {
  return waitFor(async () => {
    const shown = await visibleWindows(display, name);
    return shown.length === 1 && shown[0];
  }, { timeout, what: `the window "${name}"` });
}

// Fills the sign-in form of a main page (age confirmed) and submits it.
export function submitSignIn(page, username, password) {
  return page.evaluate(`((u, p) => {
    document.getElementById('login-username').value = u;
    document.getElementById('login-password').value = p;
    document.getElementById('age-verify-login').checked = true;
    document.querySelector('#login-form button[type=submit]').click();
  })(${JSON.stringify(username)}, ${JSON.stringify(password)})`);
}
