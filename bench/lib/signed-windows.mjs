// The signed-in window set of the memory step: the main page signed in as demo, then the six pop-out
// kinds a user opens, each through the client's own button or window options, with what proves it live.
import { popoutLabel, popoutSize, roomWindowSize } from '../../web/native/windows/popout-options.js';
import { popoutWindowOptions } from '../../web/native/windows/popout-windows.js';
import { finalWindowOptions } from '../../web/native/windows/window-factory.js';

const js = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})`;
// The bench's display, which the page reads as its screen.
const SCREEN = { width: 1280, height: 800 };
export const DM_CODE = 'dm-demo-river';

// Signs the main page in as username; resolves once the home shows that user.
export async function signInPage(page, waitFor, username, password) {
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
