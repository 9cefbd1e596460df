// The bridge under attack, in the real application: every command from documents that are not
// the application's own pages, documents that take the place of an application page while one
// of its calls is pending, frames on either side, and the bridge's rules for pages of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import { HOSTILE_PAGE, hostileScript } from '../server/routes/hostile.mjs';
import { allowedOrigins, attach, createWindowExpr, invokeExpr, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import {
  allCommands, callEverything, fakeOpener, foreignMessages, openWindow, recordChannel, refusal,
} from './support/hostile.mjs';
import { js } from './support/chat-app.mjs';

const commands = allCommands();

// One application with a test server and a recording opener. Media permission goes through the
// application (no fake prompt that grants it by itself).
async function withApp(fn) {
  const server = await startServer({ port: 0 });
  const opener = fakeOpener();
  try {
    await withDesktop(async ({ open }) => {
      const home = tempHome();
      const app = await open(home, {
        server: server.url,
        env: { ...opener.env(), QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
      });
      const main = await attach(app.port);
      await waitFor(() => main.evaluate('document.readyState === "complete" && !!window.__FRAMEWORK__'),
        { what: 'the main page' });
      const win = (label, url) => openWindow(main, app.port, { label, url });
      await fn({ server, opener, app, main, home, win });
    });
  } finally {
    await server.close();
  }
}

// Each reply a document got for its own calls: refused with the ACL text, or never reaching
// anything because the document has no channel at all.
function assertAllRefused(results, where) {
  assert.equal(results.length, commands.all.length, where);
  for (const r of results) {
    if (!r.reached) continue;
    assert.ok(r.reply, `${where}: ${r.cmd} got no answer`);
    assert.deepEqual({ ok: r.reply.ok, value: r.reply.value }, { ok: false, value: refusal(r.cmd) }, `${where}: ${r.cmd}`);
  }
}

test('the command tables are read whole', () => {
  assert.equal(commands.native.length, 23);
  for (const name of ['quit_app', 'get_saved_password', 'inject_input_event', 'download_and_install_update'])
    assert.ok(commands.native.includes(name), name);
  assert.ok(commands.framework.includes('plugin:window|close'));
  assert.ok(commands.framework.includes('plugin:opener|open_url'));
  assert.ok(commands.framework.length > 100);
});

test('a foreign page in a window of its own has the channel, every command is refused and nothing else reaches it', async () => {
  await withApp(async ({ server, main, win }) => {
    const remote = await win('ytwatch-1', `${server.url}${HOSTILE_PAGE}`);
    // The transport is there: the refusals below travel over it, so this cannot pass empty.
    assert.deepEqual(await remote.evaluate('({ f: window.__hostile.framework, t: window.__hostile.transport })'),
      { f: 'undefined', t: true });
    const results = await remote.evaluate(`window.__hostile.callAll(${JSON.stringify(commands.all)})`);
    assert.ok(results.every((r) => r.reached && r.reply), 'every call was answered');
    assertAllRefused(results, 'remote window');
    // An event for every window reaches the application's pages and not this one.
    assert.deepEqual(await main.evaluate(`new Promise(async (resolve) => {
      const un = await window.__FRAMEWORK__.event.listen('hostile-ping', () => { un(); resolve('heard'); });
      await window.__FRAMEWORK__.event.emit('hostile-ping', { secret: 1 });
    })`), 'heard');
    await remote.evaluate(`window.__hostile.call('plugin:app|version')`);  // after the event, in order
    assert.deepEqual(await foreignMessages(remote), []);
    assert.equal(await main.evaluate('document.readyState'), 'complete', 'quit_app ran nothing');
  });
});

// Documents that take an application page's place. The page has a pending call (an image the
// server holds back) and a listener; then `act` runs in it. Afterwards the application page must
// still be there (or be loaded again, for `back`), answered and heard, and whatever document came
// instead must have heard nothing meant for it and reached nothing.
const SWAPS = [
  { name: 'a foreign page assigned to location', act: (u) => `location = ${JSON.stringify(u.hostile)}`, stays: true },
  { name: 'a foreign page through a form', act: (u) => `(() => { const f = document.createElement('form');
      f.action = ${JSON.stringify(u.hostile)}; document.body.append(f); f.submit(); })()`, stays: true },
  { name: 'about:blank', act: () => `location = 'about:blank'`, back: true },
  { name: 'a blob: document', act: () => `location = URL.createObjectURL(new Blob([${JSON.stringify(
    `<!DOCTYPE html><html><head><script>${hostileScript}</script></head><body>blob</body></html>`)}], { type: 'text/html' }))`,
  stays: true },
  { name: 'the page reloaded (a page of ours in its place)', act: () => 'location.reload()', reload: true },
];

test('documents that take an application page\'s place hear nothing of its calls and reach nothing', async (t) => {
  await withApp(async ({ server, opener, home, win }) => {
    let n = 0;
    for (const row of SWAPS) await t.test(row.name, async () => {
      n += 1;
      const token = `swap${n}x${Date.now()}`;
      const hostile = `${server.url}${HOSTILE_PAGE}?row=${n}`;
      const held = `${server.url}/__hostile/held-${token}.png`;
      const page = await win(`room-swap${n}`, 'auth-notice.html');
      const start = await page.evaluate('location.href');
      let stopped = 0;
      page.client.Page.frameStoppedLoading(() => { stopped += 1; });
      await page.evaluate(js(async (marker, url) => {
        window.__stay = marker;
        window.__pings = 0;
        await window.__FRAMEWORK__.event.listen('hostile-ping', () => { window.__pings += 1; });
        window.__held = null;
        window.__FRAMEWORK__.core.invoke('save_image_to_downloads', { url })
          .then((v) => { window.__held = { ok: true, v }; }, (v) => { window.__held = { ok: false, v }; });
        return true;
      }, token, held));
      await waitFor(() => server.log.some((e) => e.path === `/__hostile/held-${token}.png`), { what: `${row.name}: the held image asked` });

      const seen = stopped;
      await page.evaluate(row.act({ hostile })).catch(() => {});
      const here = () => page.evaluate(`({ href: location.href, stays: window.__stay === ${JSON.stringify(token)},
        ready: document.readyState === 'complete' })`).catch(() => ({ href: '', stays: false, ready: false }));
      // Settled: the page is still ours after the engine gave up the navigation, or another document is in.
      await waitFor(async () => {
        const h = await here();
        if (row.back || row.reload) return h.href === start && !h.stays && h.ready;
        return (h.stays && (stopped > seen || opener.opened().includes(hostile))) || (!h.stays && h.ready && h.href !== '');
      }, { what: `${row.name}: settled` });
      const now = await here();

      // A document of ours in the page's place only listens; any other is made to call everything.
      const ours = now.href.startsWith('app://localhost/');
      let calls = null;
      if (ours && !now.stays) {
        await recordChannel(page);
      } else if (!now.stays) {
        calls = await callEverything(page, commands.all);
      }
      server.commands.releaseHeld();
      const file = path.join(home, `held-${token}.png`);
      if (now.stays) {
        await waitFor(() => page.evaluate('window.__held !== null'), { what: `${row.name}: the held answer` });
      } else {
        await waitFor(() => fs.existsSync(file), { what: `${row.name}: the held image saved` });
        await page.evaluate(`window.__hostile.call('plugin:app|version')`);  // a round trip after it
      }

      // What the row must show.
      if (row.stays) assert.ok(now.stays, `${row.name}: the application page stayed (now ${now.href})`);
      if (row.back) assert.equal(now.href, start, `${row.name}: the window went back to its page`);
      if (now.stays) {
        assert.deepEqual(await page.evaluate('window.__held'), { ok: true, v: file }, `${row.name}: answered`);
        await page.evaluate(`window.__FRAMEWORK__.event.emit('hostile-ping', null)`);
        assert.equal(await page.evaluate('window.__pings'), 1, `${row.name}: still heard`);
      } else {
        if (calls) assertAllRefused(calls, row.name);
        const foreign = await foreignMessages(page);
        assert.deepEqual(foreign.filter((m) => JSON.stringify(m).includes(token)), [], `${row.name}: heard the pending answer`);
        if (!ours) assert.deepEqual(foreign, [], `${row.name}: heard something`);
      }
      await page.close();
    });
  });
});

test('a window created on a remote address cannot bring the application in', async (t) => {
  await withApp(async ({ server, win }) => {
    for (const [n, target] of ['app://localhost/index.html', 'app://localhost/auth-notice.html?x=1'].entries()) await t.test(target, async () => {
      const remote = await win(`ytwatch-nav${n}`, `${server.url}${HOSTILE_PAGE}`);
      let stopped = 0;
      remote.client.Page.frameStoppedLoading(() => { stopped += 1; });
      await remote.evaluate('window.__stay = true');
      await remote.evaluate(`location = ${JSON.stringify(target)}`);
      await waitFor(async () => stopped > 0 || !(await remote.evaluate('window.__stay === true').catch(() => false)),
        { what: `${target}: settled` });
      await waitFor(() => remote.evaluate('document.readyState === "complete"'), { what: 'a document' });
      assert.deepEqual(await remote.evaluate('({ stay: window.__stay === true, f: typeof window.__FRAMEWORK__ })'),
        { stay: true, f: 'undefined' }, target);
      assertAllRefused(await callEverything(remote, commands.all), target);
      await remote.close();
    });
  });
});

test('frames: a foreign frame in our page reaches nothing; our page in a foreign frame is not served', async () => {
  await withApp(async ({ server, app, main, win }) => {
    // A foreign frame inside an application page, on the one kind of host our pages frame (a
    // player's; the test server answers for it): no interface and no channel.
    const [player] = allowedOrigins();
    const page = main;
    const contexts = [];
    page.client.Runtime.executionContextCreated(({ context }) => contexts.push(context));
    await page.client.Runtime.disable();
    await page.client.Runtime.enable();
    await page.evaluate(`new Promise((resolve) => {
      const f = document.createElement('iframe');
      f.src = ${JSON.stringify(`${player}${HOSTILE_PAGE}`)};
      f.onload = () => resolve(true);
      document.body.append(f);
    })`);
    const frame = await waitFor(() => contexts.find((c) => c.origin === player), { what: 'the frame' });
    const inFrame = (expr) => page.evaluate(expr, { contextId: frame.id });
    assert.deepEqual(JSON.parse(await inFrame('JSON.stringify({ f: window.__hostile.framework, t: window.__hostile.transport })')),
      { f: 'undefined', t: false });
    assertAllRefused(await inFrame(`window.__hostile.callAll(${JSON.stringify(commands.all)})`), 'foreign frame');

    // An application page framed by a foreign page in a window of its own: not served, so no
    // page of ours runs there and nothing of ours asks for the camera.
    const framing = await win('ytwatch-frames', `${server.url}/__hostile/frames-app.html`);
    // Loaded: the framing page's load waits for its frame, whether the frame loaded or was refused.
    const framed = [];
    framing.client.Runtime.executionContextCreated(({ context }) => framed.push(context));
    await framing.client.Runtime.disable();
    await framing.client.Runtime.enable();
    await framing.evaluate('document.readyState');
    const ours = framed.filter((c) => c.origin === 'app://localhost');
    const media = [];
    for (const c of ours) {
      media.push(await framing.evaluate(`navigator.mediaDevices.getUserMedia({ audio: true })
        .then((s) => { s.getTracks().forEach((t) => t.stop()); return 'granted'; }, (e) => 'denied: ' + e.name)`,
      { contextId: c.id }));
    }
    assert.deepEqual({ ours: ours.length, media }, { ours: 0, media: [] });
    assert.equal(app.proc.exitCode, null);
  });
});

// Opaque documents (a sandboxed frame, a data: document) inside a player frame of the main page:
// whatever they ask of the application scheme names the opaque origin "null" as its initiator. No
// page of ours is served to them, in their own frame or in the window's top, and the main window
// keeps its page.
test('an opaque frame inside a foreign frame gets no page of ours, in its frame or at the top', async (t) => {
  await withApp(async ({ main }) => {
    const [player] = allowedOrigins();  // a host the main page may frame; the test server answers for it
    const asked = new Map();  // request id -> address
    const refused = new Set();
    main.client.Network.requestWillBeSent(({ requestId, request }) => asked.set(requestId, request.url));
    main.client.Network.loadingFailed(({ requestId }) => { if (asked.has(requestId)) refused.add(asked.get(requestId)); });
    await main.client.Network.enable();
    const ours = [];
    main.client.Runtime.executionContextCreated(({ context }) => { if (context.origin === 'app://localhost') ours.push(context); });
    await main.evaluate('window.__stay = true');
    const start = await main.evaluate('location.href');
    const rows = [['sandbox', false], ['data', false], ['data', true]];
    for (const [via, top] of rows) await t.test(`${via}${top ? ', the top of the window' : ''}`, async () => {
      const to = `app://localhost/auth-notice.html?opaque=${via}${top ? '-top' : ''}`;
      const src = `${player}/__hostile/opaque.html?via=${via}${top ? '&top=1' : ''}&to=${encodeURIComponent(to)}`;
      await main.evaluate(`(() => { const f = document.createElement('iframe'); f.src = ${JSON.stringify(src)};
        document.body.append(f); return true; })()`);
      await waitFor(() => refused.has(to), { what: `${to} asked for and refused` });
      assert.deepEqual(ours, [], 'no page of ours came into a frame');
      assert.deepEqual(await main.evaluate('({ stay: window.__stay === true, href: location.href })'), { stay: true, href: start });
    });
  });
});

// The bridge's rules for pages of the application itself, one row each.
test('pages of ours: no framework events, other windows only where granted, exact numbers, guarded commands only where used', async (t) => {
  await withApp(async ({ main, win }) => {
    const room = await win('room-rules', 'auth-notice.html');
    const toast = await win('toast-rules', 'auth-notice.html');
    const extlink = await win('extlink-rules', 'auth-notice.html');
    const dm = await win('dm-rules', 'auth-notice.html');
    const settings = await win('settings-rules', 'auth-notice.html');
    const create = (label) => `window.__FRAMEWORK__.core.invoke('plugin:webview|create_webview_window',
      { options: { label: ${JSON.stringify(label)}, url: 'auth-notice.html' } })`;
    const rows = [
      [main, 'an event under the framework\'s names', `window.__FRAMEWORK__.event.emit('framework://close-requested', null)`,
        { ok: false, value: 'invalid event name `framework://close-requested`' }],
      [main, 'an event to one window under the framework\'s names',
        `window.__FRAMEWORK__.event.emitTo('room-rules', 'framework://resized', { width: 1, height: 1 })`,
        { ok: false, value: 'invalid event name `framework://resized`' }],
      [toast, 'a toast asking about the main window', `window.__FRAMEWORK__.core.invoke('plugin:window|is_visible', { label: 'main' })`,
        { ok: false, value: refusal('plugin:window|is_visible') }],
      [extlink, 'a link window showing the main window', `window.__FRAMEWORK__.core.invoke('plugin:window|show', { label: 'main' })`,
        { ok: false, value: refusal('plugin:window|show') }],
      [toast, 'a toast asking about itself', `window.__FRAMEWORK__.core.invoke('plugin:window|is_visible', { label: 'toast-rules' })`,
        { ok: true, value: true }],
      [main, 'the main window asking about a pop-out', `window.__FRAMEWORK__.core.invoke('plugin:window|is_visible', { label: 'room-rules' })`,
        { ok: true, value: true }],
      [room, 'input from a pop-out', `window.__FRAMEWORK__.core.invoke('inject_input_event', { event: { kind: 'move', x: 1, y: 1 } })`,
        { ok: false, value: refusal('inject_input_event') }],
      // The sign-in lock, the saved passwords, the update and quitting answer only the windows that use them.
      [toast, 'a toast releasing the sign-in lock', `window.__FRAMEWORK__.core.invoke('release_login_lock')`,
        { ok: false, value: refusal('release_login_lock') }],
      [extlink, 'a link window taking the sign-in lock', `window.__FRAMEWORK__.core.invoke('acquire_login_lock', { username: 'demo' })`,
        { ok: false, value: refusal('acquire_login_lock') }],
      [room, 'a pop-out releasing the sign-in lock', `window.__FRAMEWORK__.core.invoke('release_login_lock')`,
        { ok: false, value: refusal('release_login_lock') }],
      [toast, 'a toast reading a saved password', `window.__FRAMEWORK__.core.invoke('get_saved_password', { username: 'demo' })`,
        { ok: false, value: refusal('get_saved_password') }],
      [room, 'a pop-out saving a password', `window.__FRAMEWORK__.core.invoke('save_saved_password', { username: 'demo', password: 'x' })`,
        { ok: false, value: refusal('save_saved_password') }],
      [dm, 'a pop-out forgetting a password', `window.__FRAMEWORK__.core.invoke('delete_saved_password', { username: 'demo' })`,
        { ok: false, value: refusal('delete_saved_password') }],
      [toast, 'a toast installing an update', `window.__FRAMEWORK__.core.invoke('download_and_install_update', { url: 'https://127.0.0.1:9/x.dmg' })`,
        { ok: false, value: refusal('download_and_install_update') }],
      [room, 'a pop-out asking to quit', `window.__FRAMEWORK__.core.invoke('confirm_quit')`, { ok: false, value: refusal('confirm_quit') }],
      [extlink, 'a link window quitting', `window.__FRAMEWORK__.core.invoke('quit_app')`, { ok: false, value: refusal('quit_app') }],
      // The settings window's update passes the check and meets the update's own rules.
      [settings, 'the settings window\'s update', `window.__FRAMEWORK__.core.invoke('download_and_install_update', { url: 'ftp://127.0.0.1/x.dmg' })`,
        { ok: false, value: 'Invalid update URL' }],
      [main, 'the main window releasing the sign-in lock', `window.__FRAMEWORK__.core.invoke('release_login_lock')`,
        { ok: true, value: null }],
      [main, 'the main window reading a saved password', `window.__FRAMEWORK__.core.invoke('get_saved_password', { username: 'nobody-saved' })`,
        { ok: true, value: null }],
      // The other native commands stay open to every page of ours.
      [toast, 'a toast asking whether this is the store edition', `window.__FRAMEWORK__.core.invoke('is_app_store')`, { ok: true, value: false }],
      // A window opens only the kinds of window it opens: a conversation cannot take up a room's
      // label (and its grants), a settings window's or a toast's; a toast opens nothing.
      [dm, 'a conversation opening a room', create('room-minted'), { ok: false, value: refusal('plugin:webview|create_webview_window') }],
      [dm, 'a conversation opening a settings window', create('settings-minted'),
        { ok: false, value: refusal('plugin:webview|create_webview_window') }],
      [room, 'a room opening a toast', create('toast-minted'), { ok: false, value: refusal('plugin:webview|create_webview_window') }],
      [toast, 'a toast opening a profile', create('profile-minted'), { ok: false, value: refusal('plugin:webview|create_webview_window') }],
      [room, 'a listener id beyond exact integers', `window.__FRAMEWORK__.core.invoke('plugin:event|listen', { event: 'x', handler: 2 ** 60 })`,
        { ok: false, value: 'invalid args `handler` for command `plugin:event|listen`: invalid type: integer `1152921504606846976`, expected a whole number from 0 to 2^53 - 1' }],
      [room, 'a window size beyond any screen', `window.__FRAMEWORK__.core.invoke('plugin:window|set_size', { value: { type: 'Logical', width: 1e300, height: 300 } })`,
        { ok: false, value: 'invalid window size' }],
      [room, 'a window position beyond any screen', `window.__FRAMEWORK__.core.invoke('plugin:window|set_position', { value: { type: 'Logical', x: -1e300, y: 0 } })`,
        { ok: false, value: 'invalid window position' }],
      [main, 'a new window wider than any screen', `window.__FRAMEWORK__.core.invoke('plugin:webview|create_webview_window', { options: { label: 'room-huge', url: 'auth-notice.html', width: 1e300 } })`,
        { ok: false, value: 'invalid value for `width`: out of range' }],
    ];

    await t.test('a page of ours reading a local file by its path', async () => assert.equal(await room.evaluate(`new Promise((resolve) => {
      const x = new XMLHttpRequest();
      x.open('GET', 'file:///etc/hostname');
      x.onload = () => resolve('read');
      x.onerror = () => resolve('refused');
      try { x.send(); } catch (e) { resolve('refused'); }
    })`), 'refused'));

    // A call whose id is beyond exact integers gets no answer: a normal call sent right after it
    // is answered, and the first one is not.
    await t.test('a call id beyond exact integers', async () => {
      await recordChannel(room);
      const answered = await room.evaluate(`(async () => {
        const h = window.__hostile;
        await h.send(JSON.stringify({ id: 1e300, cmd: 'is_app_store', args: {} }));
        await h.call('is_app_store');
        return h.foreign().filter((m) => m.kind === 'reply' && !(m.id <= Number.MAX_SAFE_INTEGER));
      })()`);
      assert.deepEqual(answered, []);
    });
    // Last, as they would take the main window away where they are not refused.
    rows.push([toast, 'a toast closing the main window', `window.__FRAMEWORK__.core.invoke('plugin:window|close', { label: 'main' })`,
      { ok: false, value: refusal('plugin:window|close') }]);
    rows.push([room, 'a pop-out moving the main window', `window.__FRAMEWORK__.core.invoke('plugin:window|set_position',
      { label: 'main', value: { type: 'Logical', x: 5, y: 5 } })`, { ok: false, value: refusal('plugin:window|set_position') }]);
    rows.push([room, 'a pop-out hiding a toast', `window.__FRAMEWORK__.core.invoke('plugin:window|hide', { label: 'toast-rules' })`,
      { ok: false, value: refusal('plugin:window|hide') }]);
    rows.push([room, 'a pop-out destroying the main window', `window.__FRAMEWORK__.core.invoke('plugin:window|destroy', { label: 'main' })`,
      { ok: false, value: refusal('plugin:window|destroy') }]);
    for (const [page, name, expr, expected] of rows) await t.test(name, async () => {
      const got = await page.evaluate(`(${expr}).then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))`);
      assert.deepEqual(got, expected);
    });
    // What a window may open it opens, and nothing was made of the refused ones.
    await t.test('a conversation opening its call window', async () => {
      assert.deepEqual(await dm.evaluate(`(${create('dmcall-rules')}).then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))`),
        { ok: true, value: null });
      const labels = await main.evaluate(`window.__FRAMEWORK__.core.invoke('plugin:window|get_all_windows')`);
      assert.ok(labels.includes('dmcall-rules'), labels.join());
      assert.deepEqual(labels.filter((l) => l.endsWith('-minted')), []);
    });
  });
});

test('listeners live as long as their document: a change of fragment keeps them', async (t) => {
  await withApp(async ({ win }) => {
    const page = await win('room-fragment', 'auth-notice.html');
    const acts = {
      'a fragment assigned': `location.hash = '#terms'`,
      'a link to "#" clicked': `(() => { const a = document.createElement('a'); a.href = '#';
        document.body.append(a); a.click(); })()`,
      'a history entry pushed': `history.pushState({}, '', location.pathname + '?moved=1')`,
    };
    for (const [name, act] of Object.entries(acts)) await t.test(name, async () => {
      const before = await page.evaluate('location.href');
      await page.evaluate(`(async () => {
        window.__pings = 0;
        window.__un = await window.__FRAMEWORK__.event.listen('hostile-ping', () => { window.__pings += 1; });
      })()`);
      await page.evaluate(act);
      await waitFor(async () => (await page.evaluate('location.href')) !== before || act.includes("'#'"), { what: act });
      await page.evaluate(`window.__FRAMEWORK__.event.emit('hostile-ping', null)`);
      assert.equal(await page.evaluate('window.__pings'), 1, act);
      await page.evaluate('window.__un()');
    });
  });
});

test('a window a second instance\'s page creates by the plain constructor lives in that instance\'s store', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const home = tempHome();
      const first = await open(home, { server: server.url });
      const a = await attach(first.port);
      await a.evaluate('localStorage.setItem("qv-store", "first"), true');
      const second = await open(home, { server: server.url, further: true });
      const b = await attach(second.port);
      await waitFor(() => b.evaluate('!!window.__FRAMEWORK__'), { what: 'the second main page' });
      await b.evaluate('localStorage.setItem("qv-store", "second"), true');
      // Straight to the framework's command, past the secondary-window script.
      assert.deepEqual(await b.evaluate(invokeExpr('plugin:webview|create_webview_window',
        { options: { label: 'room-store', url: 'auth-notice.html?store=1' } })), { ok: true, value: null });
      const made = await attach(second.port, /auth-notice\.html\?store=1/);
      await waitFor(() => made.evaluate('document.readyState === "complete"'), { what: 'the new window' });
      assert.equal(await made.evaluate('localStorage.getItem("qv-store")'), 'second');

      // The instance's own window command keeps the constructor's rule: a conversation opens its
      // call window, not a room's (nor does its rerouted constructor).
      assert.equal(await b.evaluate(createWindowExpr('dm-second', { url: 'auth-notice.html?second=1' })), 'created');
      const dm = await attach(second.port, /auth-notice\.html\?second=1/);
      await waitFor(() => dm.evaluate('document.readyState === "complete" && !!window.__FRAMEWORK__'), { what: 'the conversation window' });
      assert.deepEqual(await dm.evaluate(invokeExpr('create_secondary_window', { options: { label: 'room-minted', url: 'auth-notice.html' } })),
        { ok: false, value: refusal('create_secondary_window') });
      assert.equal(await dm.evaluate(createWindowExpr('settings-minted', { url: 'auth-notice.html' })),
        `error: ${refusal('create_secondary_window')}`);
      assert.deepEqual(await dm.evaluate(invokeExpr('create_secondary_window', { options: { label: 'dmcall-second', url: 'auth-notice.html' } })),
        { ok: true, value: null });
      const labels = await b.evaluate(`window.__FRAMEWORK__.core.invoke('plugin:window|get_all_windows')`);
      assert.deepEqual(labels.filter((l) => l.endsWith('-minted')), []);
      assert.ok(labels.includes('dmcall-second'), labels.join());
    });
  } finally {
    await server.close();
  }
});
