// The signed-in window set of the memory steps: the main page signed in as demo, then the six pop-out
// kinds a user opens, each through the client's own button or window options, with what proves it live;
// and the steps that sign in, open a kind, read memory once it is still and time the main window's answer.
import { attach, targets, waitFor } from '../../tests/e2e/support/desktop.mjs';
import { treePages, treePss } from './proc.mjs';
import { popoutLabel, popoutSize, roomWindowSize } from '../../web/native/windows/popout-options.js';
import { popoutWindowOptions } from '../../web/native/windows/popout-windows.js';
import { finalWindowOptions } from '../../web/native/windows/window-factory.js';

const js = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})`;
// The bench's display, which the page reads as its screen.
const SCREEN = { width: 1280, height: 800 };
export const DM_CODE = 'dm-demo-river';

// Signs the main page in as username; resolves once the home shows that user.
export async function signInPage(page, username, password) {
  await page.client.Page.enable();
  await page.evaluate(`localStorage.setItem('qv_mic_welcome_done', '1')`);
  await page.client.Page.reload();
  await waitFor(() => page.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen')?.style.display === ''`),
    { timeout: 30000, what: 'the sign-in screen' });
  await page.evaluate(js((u, p) => {
    document.getElementById('login-username').value = u;
    document.getElementById('login-password').value = p;
    document.getElementById('age-verify-login').checked = true;
    document.querySelector('#login-form button[type=submit]').click();
  }, username, password));
  await waitFor(() => page.evaluate(js((u) => document.getElementById('home-screen').style.display === ''
    && JSON.parse(sessionStorage.getItem('zomel_user') || '{}').username === u, username)), { timeout: 30000, what: `${username}'s home` });
}

// A window made from the client's own option builder, as its opener makes it.
const byOptions = (kind, id, opts) => {
  const options = finalWindowOptions(popoutWindowOptions(kind, id, opts), { zoom: 1, platform: 'other' });
  return `new Promise((resolve, reject) => {
    const w = new window.__FRAMEWORK__.webviewWindow.WebviewWindow(${JSON.stringify(popoutLabel(kind, id))}, ${JSON.stringify(options)});
    w.once('framework://created', () => resolve(true));
    w.once('framework://error', (e) => reject(new Error(e.payload)));
  })`;
};
// An empty page in a window of the pop-outs' usual size, made the same way: the floor of a window.
export const blankWindow = (url) => ({
  kind: 'empty page',
  open: `new Promise((resolve, reject) => {
    const w = new window.__FRAMEWORK__.webviewWindow.WebviewWindow('bench-blank', ${JSON.stringify({ url, title: 'blank', width: 480, height: 640 })});
    w.once('framework://created', () => resolve(true));
    w.once('framework://error', (e) => reject(new Error(e.payload)));
  })`,
  match: /__bench\/blank\.html/,
  ready: `document.readyState === 'complete'`,
});
const click = (id) => `(document.getElementById(${JSON.stringify(id)}).click(), true)`;

// kind, the main page's expression that opens it, its page's address, and what proves it live
// (a page expression, and for the room also the server's voice members).
export const SIGNED_WINDOWS = [
  { kind: 'room (in voice, camera off)', open: byOptions('room', 'lobby', { title: 'Lobby', size: roomWindowSize(null, SCREEN) }),
    match: /[?&]popout=room&code=lobby/,
    ready: `(() => { const el = document.getElementById('room-float-modal-lobby');
      return !!el && el.style.display === 'flex' && !document.querySelector('#room-float-messages-lobby:empty'); })()`,
    server: (server) => server.commands.voiceMembers('lobby').length >= 1 },
  { kind: 'dm (with history)', open: byOptions('dm', DM_CODE, { title: 'River', size: popoutSize('dm', SCREEN) }),
    match: /[?&]popout=dm&code=dm-demo-river/,
    ready: `document.querySelectorAll('#dm-float-messages-${DM_CODE} .dm-float-msg-wrap[data-msg-id]').length >= 2` },
  { kind: 'rooms list', open: click('home-open-rooms-btn'), match: /[?&]popout=rooms/,
    ready: `document.readyState === 'complete'` },
  { kind: 'settings', open: click('home-settings-btn'), match: /[?&]popout=settings/,
    ready: `document.readyState === 'complete'` },
  { kind: 'profile', open: byOptions('profile', '2', { title: 'River’s Profile', size: popoutSize('profile', SCREEN), extraQuery: '&name=River' }),
    match: /[?&]popout=profile&code=2/, ready: `document.readyState === 'complete'` },
  { kind: 'wallet', open: click('home-wallet-btn'), match: /[?&]popout=wallet/,
    ready: `!!document.querySelector('.wm-tx-desc')` },
];

// The test environment's fake camera and microphone, which the room in voice needs; never the product's.
export const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
export const SETTLE_MS = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A new window's processes keep growing for a while after its page is live: read until two reads a
// second apart differ by under `within` MiB (at most 20 s), counting pages within the tree (treePages),
// which what else runs on the machine does not move. Gives { pages, pss } of the last read.
export async function settledMemory(pid, { within = 1 } = {}) {
  let last = treePages(pid);
  for (let calm = 0, t0 = Date.now(); calm < 2 && Date.now() - t0 < 20000;) {
    await sleep(1000);
    const now = treePages(pid);
    calm = Math.abs(now.mib - last.mib) < within ? calm + 1 : 0;
    last = now;
  }
  return { pages: last, pss: treePss(pid) };
}

// A fresh instance of subject s with its main page signed in as demo and settled; flags: engine
// switches of the trial on top of the media ones. Gives { l (the launch), main (its page), gift (whether a hidden gift window was made) }; the caller
// closes main and stops l.
export async function signedMain(world, s, { flags = [] } = {}) {
  const l = await s.launch({ display: world.display.display, home: world.home(), devtools: true, flags: [...MEDIA_FLAGS, ...flags] });
  try {
    await l.shown;
    const main = await attach(l.port, { test: world.isMainPage(s) });
    try {
      await signInPage(main, 'demo', 'demo1234');
      // Outside lite mode the main window makes a hidden gift window 3 s after sign-in; that belongs to
      // the base. Lite mode (which the client picks on its own on a machine like this one) makes none.
      await sleep(SETTLE_MS + 1000);
      const gift = (await targets(l.port)).some((t) => t.type === 'page' && /[?&]popout=gift/.test(t.url));
      return { l, main, gift };
    } catch (e) {
      await main.close();
      throw e;
    }
  } catch (e) {
    await l.stop();
    throw e;
  }
}

// Opens window kind w from the main page and waits until it is live (in its page and, where it says,
// at the server). Gives its page, attached; the caller closes it.
export async function openKind(l, main, w, chat) {
  await main.evaluate(w.open);
  const page = await attach(l.port, w.match);
  try {
    await waitFor(() => page.evaluate(w.ready), { timeout: 30000, what: `the ${w.kind} window live` });
    if (w.server) await waitFor(() => w.server(chat), { timeout: 30000, what: `the ${w.kind} window at the server` });
  } catch (e) {
    await page.close();
    throw e;
  }
  return page;
}

// One bridge call from the main page, timed from here, so that a renderer held by another page's
// loop counts in full even where the main page's own clock would not run meanwhile.
export async function answerMs(main) {
  const t0 = process.hrtime.bigint();
  await main.evaluate(`window.__FRAMEWORK__.core.invoke('is_app_store').then(() => true)`);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// The same while the settings pop-out runs a loop of busyMs.
export async function answerWhileBusy(l, main, busyMs = 2000) {
  const busy = await attach(l.port, /[?&]popout=settings/);
  try {
    // The loop starts once this evaluation has answered; the call below follows it.
    await busy.evaluate(`setTimeout(() => { const t = performance.now(); while (performance.now() - t < ${busyMs}); }, 0); true`);
    const ms = await answerMs(main);
    await waitFor(() => busy.evaluate('true'), { timeout: 30000, what: 'the busy pop-out free again' });
    return ms;
  } finally {
    await busy.close();
  }
}

// The signed-in main window, then the six kinds one after the other, memory read once still after
// the first and after the last; in this app also the main window's answer, idle (the median of five)
// and while the settings pop-out loops (unless answers is false); then after(l, main, total), the
// caller's own steps in the same instance (in either engine). Gives { gift, base, total, answerIdle,
// answerBusy, after }, the memory as settledMemory gives it.
export async function signedSeven(world, s, { flags, answers = true, idleAnswers = true, after } = {}) {
  const { l, main, gift } = await signedMain(world, s, { flags });
  try {
    const out = { gift, base: await settledMemory(l.child.pid) };
    for (const w of SIGNED_WINDOWS) {
      await (await openKind(l, main, w, world.chat)).close();
      await sleep(SETTLE_MS);
    }
    out.total = await settledMemory(l.child.pid);
    if (s.key === 'app' && answers) {
      if (idleAnswers) {
        const idle = [];
        for (let k = 0; k < 5; k++) idle.push(await answerMs(main));
        out.answerIdle = idle.sort((a, b) => a - b)[2];
      }
      out.answerBusy = await answerWhileBusy(l, main);
    }
    if (after) out.after = await after(l, main, out.total);
    return out;
  } finally {
    await main.close();
    await l.stop();
  }
}
