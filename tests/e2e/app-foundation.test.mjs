// The real application under Xvfb: start-up, the main window, the global interface, the bridge's
// origin and capability checks, instance slots and persistent web storage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import {
  allowedOrigins, attach, createWindowExpr, invokeExpr, launchApp, startDisplay, tempHome, visibleWindows, waitFor, withDesktop,
} from './support/desktop.mjs';
import { refusal } from './support/double-hub.mjs';
import { startTray } from './support/tray.mjs';

// Each test gets its own display and test chat server.
async function withDesktopAndServer(fn) {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop((desk) => fn({ ...desk, server, open: (home, options = {}) => desk.open(home, { server: server.url, ...options }) }));
  } finally {
    await server.close();
  }
}

// Hiding the main window is hiding it into the tray: these desktops have one (without a tray host
// the shell minimises the window instead, app-reopen.test.mjs).
async function withTray(display, fn) {
  const tray = await startTray(display);
  try {
    return await fn();
  } finally {
    await tray.stop();
  }
}

test('the page shows the main window, and the watchdog shows it again when it was hidden', async () => {
  await withDesktopAndServer(({ display, open }) => withTray(display, async () => {
    const launched = Date.now();
    const app = await open(tempHome());
    const page = await attach(app.port);
    await waitFor(async () => (await visibleWindows(display, 'Quelvane')).length === 1, { what: 'the main window' });
    assert.equal(await page.evaluate('typeof window.__FRAMEWORK__'), 'object');

    await page.evaluate(invokeExpr('plugin:window|hide'));
    await waitFor(async () => (await visibleWindows(display, 'Quelvane')).length === 0, { what: 'the hidden window' });
    await waitFor(async () => (await visibleWindows(display, 'Quelvane')).length === 1,
      { timeout: 40000, what: 'the watchdog' });
    // Nothing else shows a hidden main window, and the watchdog's 12 s run from after the launch; a
    // slow machine only makes it later.
    assert.ok(Date.now() - launched >= 12000, 'shown by the 12 s watchdog');
    await page.close();
  }));
});

test('a hidden window keeps its timers running', async () => {
  await withDesktopAndServer(({ display, open }) => withTray(display, async () => {
    const app = await open(tempHome());
    const page = await attach(app.port);
    await waitFor(async () => (await visibleWindows(display, 'Quelvane')).length === 1, { what: 'the main window' });
    await page.evaluate(invokeExpr('plugin:window|hide'));
    await waitFor(async () => (await visibleWindows(display, 'Quelvane')).length === 0, { what: 'the hidden window' });
    // A throttled background page fires such a timer at most once a second (3 times in 2 s); ours
    // fires up to 40 times, and well over 6 even on a busy machine.
    const ticks = await page.evaluate(`new Promise((resolve) => {
      let n = 0;
      const t = setInterval(() => { n += 1; }, 50);
      setTimeout(() => { clearInterval(t); resolve(n); }, 2000);
    })`);
    assert.ok(ticks > 6, `only ${ticks} ticks while hidden`);
    await page.close();
  }));
});

test('pages and frames of another origin get no interface and their calls are refused', async () => {
  await withDesktopAndServer(async ({ server, open }) => {
    const app = await open(tempHome());
    const page = await attach(app.port);
    const remote = `${server.url}/__pages/remote.html`;

    // A remote page in a window's main frame: no interface, and a hand-made call is refused.
    assert.equal(await page.evaluate(createWindowExpr('ytwatch-1', { url: remote, title: 'remote' })), 'created');
    const other = await attach(app.port, /\/__pages\/remote\.html/);
    await waitFor(() => other.evaluate('document.readyState === "complete"'), { what: 'the remote page' });
    assert.equal(await other.evaluate('window.__probe.framework'), 'undefined');
    for (const cmd of ['show_main_window', 'plugin:window|show', 'plugin:event|listen']) {
      const r = await other.evaluate(`window.__probeCall(${JSON.stringify(cmd)})`);
      if (!r.reached) continue;  // no transport at all is refusal too
      assert.deepEqual({ ok: r.reply.ok, value: r.reply.value }, { ok: false, value: refusal(cmd) });
    }
    await other.close();

    // A foreign iframe inside an application page, on a host the page may frame (a player's; the
    // test server answers for it), sees neither the interface nor the transport.
    const [player] = allowedOrigins();
    await page.evaluate(`new Promise((resolve) => {
      const f = document.createElement('iframe');
      f.src = ${JSON.stringify(`${player}/__pages/remote.html`)};
      f.onload = () => resolve(true);
      document.body.appendChild(f);
    })`);
    const frameContexts = [];
    page.client.Runtime.executionContextCreated(({ context }) => frameContexts.push(context));
    await page.client.Runtime.disable();
    await page.client.Runtime.enable();
    const ctx = await waitFor(() => frameContexts.find((c) => c.origin === player), { what: 'the frame context' });
    const seen = await page.evaluate('JSON.stringify(window.__probe)', { contextId: ctx.id });
    assert.deepEqual(JSON.parse(seen), { framework: 'undefined', transport: false, replies: [] });
    await page.close();
  });
});

test('the capability table refuses what the main window may not do', async () => {
  await withDesktopAndServer(async ({ open }) => {
    const app = await open(tempHome());
    const page = await attach(app.port);
    const cases = [
      ['plugin:window|maximize', {}, { ok: false, value: refusal('plugin:window|maximize') }],
      ['plugin:window|set_title', { value: 'x' }, { ok: false, value: refusal('plugin:window|set_title') }],
      ['plugin:dialog|message', { message: 'x' }, { ok: false, value: refusal('plugin:dialog|message') }],
      ['plugin:opener|open_url', { url: 'javascript:alert(1)' }, { ok: false, value: 'Not allowed to open url javascript:alert(1)' }],
      ['plugin:app|version', {}, { ok: true, value: '4.7.1' }],
      ['Show_Main_Window', {}, { ok: false, value: 'Command Show_Main_Window not found' }],
      ['is_app_store', {}, { ok: true, value: false }],
    ];
    for (const [cmd, args, expected] of cases) {
      assert.deepEqual(await page.evaluate(invokeExpr(cmd, args)), expected, cmd);
    }
    await page.close();
  });
});

test('a second instance takes slot 1 with its own storage, and storage persists across restarts', async () => {
  await withDesktopAndServer(async ({ open }) => {
    const home = tempHome();
    const first = await open(home);
    const a = await attach(first.port);
    await a.evaluate('localStorage.setItem("qv-test-key", "first"), true');

    const second = await open(home, { further: true });
    const b = await attach(second.port);
    assert.equal(await b.evaluate('localStorage.getItem("qv-test-key")'), null);
    await b.evaluate('localStorage.setItem("qv-test-key", "second"), true');
    const stores = path.join(home, '.local/share/com.quelvane.native/webstores');
    assert.ok(fs.existsSync(path.join(stores, Buffer.from('QuelvaneSession\x01').toString('hex'))));

    // Quit both through the command, then start one again: it is slot 0 and sees "first".
    a.evaluate(invokeExpr('quit_app')).catch(() => {});
    assert.equal(await first.exited, 0);
    b.evaluate(invokeExpr('quit_app')).catch(() => {});
    assert.equal(await second.exited, 0);

    const again = await open(home);
    const c = await attach(again.port);
    assert.equal(await c.evaluate('localStorage.getItem("qv-test-key")'), 'first');
    await c.close();
  });
});

test('the web client starts against the local server, fits its sign-in card and shows itself', async () => {
  // The test server stands in for the development build's allowed origins.
  const server = await startServer({ port: 0 });
  const display = await startDisplay();
  let app;
  try {
    app = await launchApp({ display: display.display, home: tempHome(), server: server.url });
    await waitFor(async () => (await visibleWindows(display.display, 'Quelvane')).length === 1, { what: 'the main window' });
    await waitFor(() => server.log.some((e) => e.kind === 'http' && e.path === '/api/version'), { what: 'the probe of the server' });

    const page = await attach(app.port);
    const errors = [];
    page.client.Runtime.exceptionThrown(({ exceptionDetails }) => errors.push(exceptionDetails));
    await page.client.Page.enable();
    await page.client.Page.reload();
    await waitFor(() => page.evaluate(`(() => {
      const card = document.querySelector('#auth-screen .auth-card');
      if (!card || card.offsetParent === null) return false;
      const r = card.getBoundingClientRect();
      return Math.abs(window.innerWidth - Math.ceil(r.width)) <= 1 && Math.abs(window.innerHeight - Math.ceil(r.height)) <= 1;
    })()`), { what: 'the window fitted to the sign-in card' });
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    if (app) await app.stop();
    await server.close();
    await display.stop();
  }
});
