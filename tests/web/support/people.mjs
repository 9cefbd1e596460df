// One signed-in main window (or pop-out) for tests of the people and home features: the main page in
// jsdom, the framework double, fake sockets, and the features plugged into the real event table.
import { installDom } from './dom.mjs';
import { installFakeIo } from './fake-socket.mjs';
import { frameworkDouble } from './framework.mjs';
import { flush } from './wait.mjs';
import { provide, seams } from '../../../web/native/core/seams.js';
import { useFramework } from '../../../web/native/host/framework.js';
import { startEventTable } from '../../../web/native/net/events/table.js';
import { clientState, resetClientState } from '../../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../../web/native/state/notifications.js';
import { session } from '../../../web/native/state/storage.js';

const defaults = { ...seams };
let started = false;
let sockets;
let double;  // one framework double for the page: features listen on it from the start

export const DEMO = Object.freeze({ id: 1, username: 'demo', displayName: 'Demo', status: 'online', statusText: '',
  avatar: null, isAdmin: false, effectiveLevel: 10, roles: [], permissions: [] });

// The page and the features once per test file (modules bind to the document they find); url picks
// the window kind, scripts are page scripts (paths under web/) run first.
export async function startPeopleWorld({ url = 'http://127.0.0.1/index.html', scripts = [] } = {}) {
  if (started) return;
  started = true;
  const win = installDom({ url, scripts });
  // jsdom's frames run on an interval of their own that a mocked clock can strand; a timer does here.
  globalThis.requestAnimationFrame = win.requestAnimationFrame = (cb) => setTimeout(() => cb(Date.now()), 16);
  globalThis.__liteMode = true;  // no hidden gift window behind the tests
  // Nothing leaves the process: requests fail unless a test answers them with a stub of its own.
  if (!globalThis.fetch?.stubbed) {
    globalThis.fetch = Object.assign(async () => { throw new TypeError('no network in unit tests'); }, { stubbed: true });
  }
  sockets = installFakeIo();
  double = frameworkDouble();
  useFramework(double.fw);
  startEventTable();
  // The gift cards follow the table's gift notices, as in the app.
  const { startGiftPopups } = await import('../../../web/native/ui/gift-popup.js');
  startGiftPopups();
  const { startHome } = await import('../../../web/native/home/home.js');
  const { startFriends } = await import('../../../web/native/people/friends.js');
  const { startProfilePopout } = await import('../../../web/native/people/profile-popout.js');
  // Conversations start through the direct-message feature's own provider, as in the app.
  const { startDms } = await import('../../../web/native/dm/dm-start.js');
  startHome();
  startFriends();
  startProfilePopout();
  startDms();
  await stopPeopleTimers();
}

// Stops the page's timers (the greeting, the idle timer, toast slots). Run after every test with the
// real clock back: a timer made under one clock cannot be cleared under the other.
export async function stopPeopleTimers() {
  const { stopAutoAway } = await import('../../../web/native/home/auto-away.js');
  const { resetFriendToasts } = await import('../../../web/native/people/friend-toasts.js');
  seams.stopGreeting();
  stopAutoAway();
  resetFriendToasts();
}

// A fresh sign-in: state emptied, the hub's records cleared (commands: answers for this test), the
// user entered and its socket connected.
export async function signIn(user = DEMO, { connected = true, commands = {}, provided = {} } = {}) {
  resetClientState();
  resetNotifications();
  const { enterSignedInHome, redrawHome, stopGreeting, flushPendingStatus, startDm } = seams;
  provide({ ...defaults, enterSignedInHome, redrawHome, stopGreeting, flushPendingStatus, startDm,
    refreshProfileEditor: seams.refreshProfileEditor, ...provided });
  const { hub } = double;
  hub.calls.length = 0;
  hub.events.length = 0;
  for (const [cmd, answer] of Object.entries(commands)) hub.command(cmd, answer);
  useFramework(double.fw);
  session.set('zomel_token', 'token-1');
  await seams.enterSignedInHome({ ...user });
  const socket = sockets.at(-1);
  if (connected) {
    socket.serverConnect();
    // The start sequence's one acknowledged request is answered, so no 8 s wait outlives the test.
    for (const e of socket.emitted) if (e.event === 'get-notifications') e.ack?.({ success: true, notifications: [] });
    // Its answer replaces the notice list: let that happen before the test pushes anything.
    await flush();
  }
  return { socket, hub, push: (name, payload) => socket.fire(name, payload) };
}

// Waits for a condition of the page; fails after 5 s. The next frame of the page (the panel redraws
// bursts of presence there); real clock only.
export { nextFrame, until } from './wait.mjs';

export const messages = () => notifications.list.map((n) => `${n.title}: ${n.message}`).reverse();
export { clientState };

// Texts that would run or inject something if they ever reached the page as markup.
export const HOSTILE = [
  '<img src=x onerror="window.__pwned=1">',
  '<script>window.__pwned=1</script>',
  '"><svg onload=window.__pwned=1>',
  "'; window.__pwned=1; '",
  '&lt;b&gt;not bold&lt;/b&gt;',
  '<a href="javascript:window.__pwned=1">link</a>',
];

export const HOSTILE_AVATARS = ['javascript:window.__pwned=1', 'data:text/html,<script>window.__pwned=1</script>',
  'file:///etc/passwd', '//evil.example/a.png', ' JAVASCRIPT:alert(1)'];
