// Whole-application chat helpers: an instance signed in against the test server, its pop-outs (built
// directly with the window factory's options, or the Lobby's opened from the room list as a user does),
// and real X input into one of its windows (xdotool on the test's own display).
import CDP from 'chrome-remote-interface';
import { attach, createWindowExpr, run, submitSignIn, targets, tempHome, waitFor } from './desktop.mjs';
import { roomWindowSize } from '../../../web/native/windows/popout-options.js';
import { popoutWindowOptions } from '../../../web/native/windows/popout-windows.js';
import { finalWindowOptions } from '../../../web/native/windows/window-factory.js';

export const js = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})`;

// The instance's main page on its sign-in screen, the microphone welcome passed.
export async function signInScreen(app) {
  const main = await attach(app.port);
  await main.client.Page.enable();
  await main.evaluate(`localStorage.setItem('qv_mic_welcome_done', '1')`);
  await main.client.Page.reload();
  await waitFor(() => main.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen').style.display === ''`),
    { timeout: 30000, what: 'the sign-in screen' });
  return main;
}

// Signs the instance's main page in as username against the test server it was started with
// (open(home, { server })); resolves with the page once the home shows that user.
export async function signIn(app, username, password) {
  const main = await signInScreen(app);
  await submitSignIn(main, username, password);
  return homeOf(main, username);
}

// Resolves with the page once it shows the home, signed in as username.
export async function homeOf(page, username) {
  await waitFor(() => page.evaluate(js((u) => document.getElementById('home-screen').style.display === ''
    && JSON.parse(sessionStorage.getItem('zomel_user') || '{}').username === u, username)), { timeout: 30000, what: `${username}'s home` });
  return page;
}

// A started instance with its own HOME, signed in as username; { app, main }.
export async function signedInApp(open, server, username, password, { env = {} } = {}) {
  const app = await open(tempHome(), { server: server.url, env });
  return { app, main: await signIn(app, username, password) };
}

// Opens a pop-out from a page with the options the client's window factory gives that kind and code (at
// zoom 1, on the plain platform), through the framework's constructor; throws what the framework answered
// when the window was not made.
export async function openPopout(page, label, kind, code, extra) {
  const options = finalWindowOptions(popoutWindowOptions(kind, code, extra), { zoom: 1, platform: 'other' });
  const made = await page.evaluate(createWindowExpr(label, options));
  if (made !== 'created') throw new Error(`the window ${label}: ${made}`);
}

// A room's pop-out opened from the instance's main page and attached to, not yet waited for.
export async function roomPopout(app, main, code, title) {
  await openPopout(main, `room-${code}`, 'room', code, { title, size: roomWindowSize(null) });
  return attach(app.port, new RegExp(`popout=room&code=${code}(&|$)`));
}

// The Lobby pop-out of an instance, joined and with its composer wired.
export async function openLobby(app, main) {
  const room = await roomPopout(app, main, 'lobby', 'Lobby');
  await waitFor(() => room.evaluate(`(() => {
    const el = document.getElementById('room-float-modal-lobby');
    return !!el && el.style.display === 'flex' && !!document.querySelector('#room-float-fmt-toolbar-lobby [data-cmd="bold"]')
      && !document.querySelector('#room-float-messages-lobby:empty');
  })()`), { what: 'the Lobby joined' });
  return room;
}

// A click as a user's, through the page: only on a control that is shown and enabled (a disabled button drops
// the click, and a toolbar shows some buttons only once the user's rights are known). true once it clicked.
export const clickControl = (page, selector) => page.evaluate(js((s) => {
  const e = document.querySelector(s);
  if (!e || e.disabled || !e.getClientRects().length) return false;
  e.click();
  return true;
}, selector));

// Waits until the control can be clicked and clicks it once: a wait for what the click does then never
// waits on a click that was dropped.
export const press = (page, selector, { timeout = 30000 } = {}) =>
  waitFor(() => clickControl(page, selector), { timeout, what: `${selector} shown and enabled, to click` });

// The Password section of a settings page: the fields filled in and the change asked for.
export const askPasswordChange = (settings, current, next) => settings.evaluate(js((c, n) => {
  document.getElementById('current-password').value = c;
  document.getElementById('new-password').value = n;
  document.getElementById('confirm-password').value = n;
  document.getElementById('change-password-btn').click();
}, current, next));

// Lobby opened the way a user does: "Rooms" in the main window opens the room list, a double click
// on Lobby's row opens its pop-out. Resolves with both pages once the room has joined.
export async function lobbyFromRoomList(display, app, main) {
  await xInput(display, main, await xWindow(display, app.proc.pid, '^Quelvane$', main)).click('#home-open-rooms-btn');
  const list = await attach(app.port, /popout=rooms/);
  const row = '#home-room-items .room-list-item[data-code="lobby"] .room-list-name';
  await waitFor(() => list.evaluate(`!!document.querySelector('${row}')`), { timeout: 30000, what: 'Lobby in the room list' });
  // Two clicks make a double click only within the double-click time, and on the row only while it
  // stays where it was measured: on a busy machine the second click can come too late, or the list
  // can still be laid out anew. The gesture is made again until Lobby's row has had one.
  await list.evaluate(`window.__doubleClicks = [];
    document.addEventListener('dblclick', (e) => {
      window.__doubleClicks.push(e.target.closest?.('.room-list-item')?.dataset.code || e.target.tagName);
    }, true);`);
  const input = xInput(display, list, await xWindow(display, app.proc.pid, '^Available Rooms$', list));
  const seen = () => list.evaluate(`window.__doubleClicks.includes('lobby')`);
  await waitFor(async () => {
    if (await seen()) return true;
    await input.doubleClick(row);
    return waitFor(seen, { timeout: 3000 }).catch(() => false);
  }, { timeout: 30000, what: 'a double click on Lobby in the room list' });
  const room = await attach(app.port, /popout=room&code=lobby/).catch(async (e) => {
    const clicks = await list.evaluate('window.__doubleClicks').catch(() => '?');
    const pages = (await targets(app.port).catch(() => [])).map((t) => t.url.replace(/^.*\?/, '?'));
    throw new Error(`${e.message} (double clicks on ${JSON.stringify(clicks)}; pages ${JSON.stringify(pages)})`);
  });
  await waitFor(() => room.evaluate(`(() => {
    const el = document.getElementById('room-float-modal-lobby');
    return !!el && el.style.display === 'flex' && !document.querySelector('#room-float-messages-lobby:empty');
  })()`), { timeout: 30000, what: 'Lobby joined' });
  return { room, list };
}

export const xdo = (display, ...args) => run('xdotool', args.map(String), { DISPLAY: display });

// Runs an expression in a frame of a page whose address contains urlPart: a target of its own when
// out of process, else a world in the page. userGesture: as if the user had just clicked in it.
export async function frameEval(app, page, urlPart, expression, { userGesture = false } = {}) {
  const t = (await targets(app.port)).find((x) => x.type === 'iframe' && x.url.includes(urlPart));
  if (t) {
    const c = await CDP({ host: '127.0.0.1', port: app.port, target: t });
    try {
      const r = await c.Runtime.evaluate({ expression, returnByValue: true, userGesture });
      return r.result.value;
    } finally { await c.close(); }
  }
  await page.client.Page.enable();
  const tree = await page.client.Page.getFrameTree();
  const all = [];
  const walk = (n) => { all.push(n.frame); (n.childFrames || []).forEach(walk); };
  walk(tree.frameTree);
  const frame = all.find((f) => f.url.includes(urlPart));
  if (!frame) return undefined;
  const { executionContextId } = await page.client.Page.createIsolatedWorld({ frameId: frame.id });
  const r = await page.client.Runtime.evaluate({ expression, returnByValue: true, userGesture, contextId: executionContextId });
  return r.result.value;
}

// The X window of an instance whose title matches, holding the page (the same inner size, read
// again on every try: the window may still be sizing itself).
export async function xWindow(display, pid, title, page) {
  return waitFor(async () => {
    const size = page ? await page.evaluate('[innerWidth, innerHeight]') : null;
    const r = await xdo(display, 'search', '--all', '--onlyvisible', '--pid', pid, '--name', title);
    for (const id of r.stdout.split('\n').filter(Boolean)) {
      if (!size) return id;
      const g = (await xdo(display, 'getwindowgeometry', '--shell', id)).stdout;
      if (g.includes(`WIDTH=${size[0]}\n`) && g.includes(`HEIGHT=${size[1]}\n`)) return id;
    }
    return null;
  }, { what: `the window "${title}"` });
}

// Real input into one window: clicks at page elements, typing and keys, after raising the window.
export function xInput(display, page, windowId) {
  const activate = () => xdo(display, 'windowactivate', '--sync', windowId);
  const centre = (selector) => page.evaluate(js((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    el.scrollIntoView({ block: 'nearest' });
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) return null;
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, selector));
  return {
    activate,
    // Side by side on the display, so that one window never covers the other.
    async place(x, y) {
      await xdo(display, 'windowmove', windowId, x, y);
      await waitFor(async () => (await xdo(display, 'getwindowgeometry', '--shell', windowId)).stdout.includes(`X=${x}\n`),
        { what: 'the window moved' });
    },
    async click(selector, button = 1, { repeat = 1 } = {}) {
      // A menu or dialog opened by the click before draws its items a moment later.
      const at = await waitFor(() => centre(selector), { timeout: 10000, what: `something shown at ${selector}` });
      await activate();
      await xdo(display, 'mousemove', '--window', windowId, at.x, at.y);
      await xdo(display, 'click', '--repeat', repeat, '--delay', 60, button);
    },
    doubleClick(selector) { return this.click(selector, 1, { repeat: 2 }); },
    async type(text) {
      await activate();
      await xdo(display, 'type', '--delay', 40, text);
    },
    async key(...keys) {
      await activate();
      await xdo(display, 'key', '--delay', 40, ...keys);
    },
  };
}

// A selector for the first shown button below root whose text is label, as a path of places from
// root (menus and dialogs give their buttons no ids), for xInput's click; waits until there is one.
export const buttonLabelled = (page, root, label, { timeout = 30000 } = {}) => waitFor(() => page.evaluate(js((r, l) => {
  const top = document.querySelector(r);
  const hit = top && [...top.querySelectorAll('button')].find((b) => b.textContent === l && b.getClientRects().length);
  if (!hit) return null;
  const path = [];
  for (let n = hit; n !== top; n = n.parentElement) path.unshift(`:nth-child(${[...n.parentElement.children].indexOf(n) + 1})`);
  return `${r} > ${path.join(' > ')}`;
}, root, label)), { timeout, what: `"${label}" in ${root}` });
