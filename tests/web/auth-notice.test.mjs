// The sign-in notice script: notice codes, the texts and actions of each notice, the overlay's
// keys and replacement, and the window form on both sides (main window and notice window).
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { until } from '../e2e/support/wait.mjs';
import { timersFired } from './support/wait.mjs';

// The notice module in a fresh page, a copy of its own; fw: the framework double to install as
// window.__FRAMEWORK__.
async function page({ url = 'http://127.0.0.1/index.html', html = '<!DOCTYPE html><html><body></body></html>', fw } = {}) {
  installDom({ html, url });
  // jsdom's own frames run on an interval that mocked timers could leave running: frames by timeout instead.
  globalThis.requestAnimationFrame = window.requestAnimationFrame = (cb) => setTimeout(() => cb(Date.now()), 0);
  if (fw) window.__FRAMEWORK__ = fw;
  const { VuskAuthNotice } = await pageModule('auth/auth-notice.js');
  VuskAuthNotice.supportAddress = 'help@example.test';
  return VuskAuthNotice;
}

let N;
beforeEach(async () => { N = await page(); });
afterEach(() => mock.timers.reset());

const card = () => {
  const el = document.querySelector('.qvan-overlay:last-child .qvan-card');
  const text = (sel) => el.querySelector(sel)?.textContent ?? null;
  return { el, title: text('.qvan-title'), eyebrow: text('.qvan-eyebrow'), message: text('.qvan-message'), note: text('.qvan-note-text'),
    buttons: [...el.querySelectorAll('button')].slice(1).map((b) => b.textContent) };
};
const press = (label) => [...card().el.querySelectorAll('button')].find((b) => b.textContent === label).click();

test('notice codes: the answer\'s own code, known texts, then status and wording', () => {
  const cases = [
    [401, { code: 'GATEKEEPER', error: 'Incorrect password.' }, 'GATEKEEPER'],
    [403, { error: 'Your account has been suspended.' }, 'BANNED'],
    [403, { error: 'This account is disabled.' }, 'DISABLED'],
    [403, { error: 'Please verify your account before signing in.' }, 'UNVERIFIED'],
    [401, { error: 'Username is invalid.' }, 'INVALID_USERNAME'],
    [401, { error: 'Incorrect password.' }, 'INVALID_PASSWORD'],
    [401, { error: 'Invalid code' }, 'INVALID_CODE'],
    [429, { error: 'Incorrect password!' }, 'RATE_LIMITED'],
    [429, {}, 'RATE_LIMITED'],
    [401, { error: 'Invalid or EXPIRED CHALLENGE' }, 'CHALLENGE_EXPIRED'],
    [403, { error: 'You are banned here' }, 'BANNED'],
    [500, { error: 'Server error' }, 'GENERIC'],
    [0, null, 'GENERIC'],
  ];
  for (const [status, answer, code] of cases) assert.equal(N.codeOf(status, answer), code, JSON.stringify(answer));
});

test('failed sign-ins: titles, the account in bold, notes and only the actions that have handlers', async () => {
  const seen = [];
  const handlers = { username: 'demo', onForgot: () => seen.push('forgot'), onFixPassword: () => seen.push('fixPassword') };
  const wrong = (left) => { N.forLogin(401, { error: 'Incorrect password.', attemptsLeft: left }, handlers); return card(); };
  const first = wrong(4);
  assert.equal(first.title, 'Incorrect password');
  assert.equal(first.el.querySelector('.qvan-message strong').textContent, 'demo');
  assert.equal(first.note, null, 'four attempts left: no note');
  assert.deepEqual(first.buttons, ['Try Again', 'Forgot Password?']);
  assert.equal(wrong(1).note, '1 attempt left before sign-in is temporarily locked.');
  assert.equal(wrong(3).note, '3 attempts left before sign-in is temporarily locked.');
  press('Forgot Password?');
  await timersFired();
  assert.deepEqual(seen, ['forgot']);

  N.forLogin(403, { error: 'This account is disabled.' }, {});
  assert.deepEqual([card().message, card().buttons], ['Sign-in for this account has been turned off. Contact support if you need help getting access back.', ['OK']]);
  N.forLogin(0, { code: 'ALREADY_SIGNED_IN' }, { username: 'river' });
  assert.equal(card().message, 'River is already signed in in another Quelvane window. Close that window first, or sign in with a different account.');
  N.forLogin(0, { code: 'ALREADY_SIGNED_IN' }, {});
  assert.match(card().message, /^This account is already signed in/);
  N.forLogin(0, { code: 'NETWORK' }, { onRetry() {} });
  assert.deepEqual([card().title, card().buttons], ['Can’t reach Quelvane', ['Try Again', 'Cancel']]);
  N.forLogin(0, { code: 'NETWORK' }, {});
  assert.deepEqual(card().buttons, ['OK']);
  N.forLogin(500, { error: 'Database on fire' }, { onRetry() {} });
  assert.deepEqual([card().title, card().message, card().buttons], ['Something went wrong', 'Database on fire', ['OK', 'Try Again']]);
  N.forLogin(401, { error: 'Username is invalid.' }, { username: 'x', onRegister() {} });
  assert.deepEqual([card().message, card().buttons], ['We couldn’t find an account named x. Check the spelling, or create a new account.',
    ['OK', 'Create an Account']]);
  assert.equal(document.querySelectorAll('.qvan-overlay').length >= 1, true);
});

test('the rate-limit notice counts down to now plus retryAfter, else asks to wait', () => {
  mock.timers.enable({ apis: ['setInterval', 'setTimeout', 'Date'], now: 1_000_000 });
  N.forLogin(429, { retryAfter: 90 }, { onForgot() {} });
  assert.deepEqual([card().title, card().note, card().buttons], ['Too many sign-in attempts', 'Try again in 1:30', ['OK', 'Reset Password']]);
  mock.timers.tick(1000);
  assert.equal(card().note, 'Try again in 1:29');
  mock.timers.tick(80_500);
  assert.equal(card().note, 'Try again in 0:09');
  mock.timers.tick(9000);
  assert.equal(card().note, 'You can try signing in again now.');
  N.forLogin(429, { retryAfter: 0 }, {});
  assert.equal(card().note, 'Please wait a few minutes before trying again.');
});

test('outside text stays text: names and messages with markup are drawn literally', () => {
  const name = '<img src=x onerror="window.pwned=1">';
  N.forLogin(401, { error: 'Incorrect password.' }, { username: name });
  assert.equal(card().el.querySelector('strong').textContent, name);
  assert.equal(card().el.querySelectorAll('img').length, 0);
  N.show({ title: '<b>t</b>', message: 'a **<i>b</i>** c ** d', details: [['<u>k</u>', '<u>v</u>'], ['empty', '']] });
  const c = card();
  assert.equal(c.title, '<b>t</b>');
  assert.equal(c.el.querySelector('strong').textContent, '<i>b</i>');
  assert.equal(c.message, 'a <i>b</i> c ** d', 'an unpaired marker stays as it is');
  assert.equal(c.el.querySelectorAll('i, u, b').length, 0);
  assert.deepEqual([...c.el.querySelectorAll('.qvan-row')].map((r) => r.textContent), ['<u>k</u><u>v</u>'], 'empty rows are left out');
  assert.equal(window.pwned, undefined);
});

test('ban notices: removed, blocked network and suspended, sticky, closing through onClose', async () => {
  const closed = [];
  const h = { username: 'demo', onSupport() {}, onGuidelines() {}, onClose: () => closed.push('close') };
  N.forBan({ reason: 'Your account has been deleted by staff' }, h);
  assert.deepEqual([card().title, card().buttons], ['This account has been removed', ['OK', 'Contact Support']]);
  N.forBan({ network: true }, { username: 'demo' });
  assert.deepEqual([card().title, card().buttons], ['Sign-in blocked', ['OK']]);
  assert.match(card().message, /contacting support at help@example\.test\.$/);
  N.forBan({ live: true, reason: '', bannedAt: 'garbage' }, h);
  const live = card();
  assert.deepEqual([live.eyebrow, live.title], ['You’ve been signed out', 'Your account has been suspended']);
  assert.deepEqual([...live.el.querySelectorAll('.qvan-row')].map((r) => r.textContent), ['ReasonNo reason was given']);
  assert.equal(live.note, 'If you believe this was a mistake, you can appeal by contacting support at help@example.test');
  assert.deepEqual(live.buttons, ['OK', 'Appeal / Contact Support', 'Read the Community Guidelines']);

  const overlay = document.querySelector('.qvan-overlay:last-child');
  overlay.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(N.isOpen(), true, 'a press on the scrim does not close a ban notice');
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  await timersFired();
  assert.equal(N.isOpen(), false);
  assert.deepEqual(closed, ['close']);
});

test('one notice at a time: a newer one replaces the older; keys, scrim and close', async () => {
  const fixes = [];
  const first = N.show({ title: 'one', onDismiss: () => fixes.push('one') });
  const second = N.show({ title: 'two', onDismiss: () => fixes.push('two'), primary: { label: 'Go', action: () => fixes.push('go') } });
  assert.equal(await first, 'replaced');
  const overlay = document.querySelectorAll('.qvan-overlay');
  overlay[overlay.length - 1].dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(await second, 'dismiss');
  await timersFired();
  assert.deepEqual(fixes, ['two'], 'a replaced notice runs nothing');

  const third = N.show({ primary: { label: 'Go', action: () => fixes.push('go') }, secondary: { label: 'Other' }, link: { label: 'More' } });
  const buttons = [...document.querySelectorAll('.qvan-overlay:last-child button')];
  buttons[3].focus();
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
  assert.equal(document.activeElement, buttons[0], 'Tab cycles from the link back to the close button');
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Tab', shiftKey: true, bubbles: true }));
  assert.equal(document.activeElement, buttons[3]);
  buttons[1].click();
  assert.equal(await third, 'primary');
  await timersFired();
  assert.deepEqual(fixes, ['two', 'go']);
  const fourth = N.show({});
  N.close();
  assert.equal(await fourth, 'dismiss');
});

test('in the main window the notice opens as a window and reports back; a closed window dismisses', async () => {
  const { fw, hub } = frameworkDouble({ label: 'main', commands: {
    'plugin:window|outer_position': { type: 'Physical', x: 200, y: 100 },
    'plugin:window|outer_size': { type: 'Physical', width: 800, height: 600 },
    'plugin:window|scale_factor': 2,
  } });
  N = await page({ fw });
  const ran = [];
  const shown = N.show({ title: 'Incorrect password', message: 'm', primary: { label: 'Try Again', action: () => ran.push('primary') },
    onDismiss: () => ran.push('dismiss') });
  const call = await hub.waitForCall('plugin:webview|create_webview_window');
  const o = call.args.options;
  assert.match(o.label, /^authnotice-[0-9a-z]+$/);
  const url = new URL(o.url, 'http://x/');
  assert.equal(url.pathname, '/auth-notice.html');
  assert.deepEqual(JSON.parse(url.searchParams.get('o')), { title: 'Incorrect password', message: 'm', primary: { label: 'Try Again' } });
  assert.deepEqual(Object.keys(JSON.parse(url.searchParams.get('s'))), ['theme', 'accent', 'accent2', 'font']);
  assert.deepEqual([url.searchParams.get('cx'), url.searchParams.get('cy')], ['300', '200']);
  assert.deepEqual({ title: o.title, width: o.width, height: o.height, parent: o.parent, decorations: o.decorations, resizable: o.resizable,
    maximizable: o.maximizable, minimizable: o.minimizable, skipTaskbar: o.skipTaskbar, focus: o.focus, visible: o.visible, center: o.center },
  { title: 'Incorrect password', width: 400, height: 460, parent: 'main', decorations: false, resizable: false, maximizable: false,
    minimizable: false, skipTaskbar: true, focus: true, visible: false, center: true });
  assert.equal(document.querySelector('.qvan-overlay'), null);

  hub.emit('qv-auth-notice', { id: 'authnotice-other', action: 'primary' });
  hub.emit('qv-auth-notice', { id: o.label, action: 'primary' });
  assert.equal(await shown, 'primary');
  await timersFired();
  assert.deepEqual(ran, ['primary']);

  mock.timers.enable({ apis: ['setInterval'] });
  const closedByUser = N.show({ title: 'x', onDismiss: () => ran.push('dismiss') });
  const second = await hub.waitFor(() => hub.callsOf('plugin:webview|create_webview_window')[1]);
  await until(() => hub.windows.has(second.args.options.label));
  hub.windows.delete(second.args.options.label);
  let result;
  closedByUser.then((r) => { result = r; });
  for (let i = 0; i < 20 && result === undefined; i++) {
    mock.timers.tick(1000);
    await timersFired();
  }
  assert.equal(result, 'dismiss');
  await timersFired();
  assert.deepEqual(ran, ['primary', 'dismiss']);
  mock.timers.reset();

  hub.command('plugin:webview|create_webview_window', reject('no windows today'));
  const fallback = N.show({ title: 'fallback' });
  await until(() => document.querySelector('.qvan-overlay'));
  assert.equal(card().title, 'fallback');
  N.close();
  assert.equal(await fallback, 'dismiss');
});

test('the notice window draws the options it was given, places itself and reports the button', async () => {
  const { fw, hub } = frameworkDouble({ label: 'authnotice-abc' });
  const o = { tone: 'danger', title: 'Incorrect password', message: 'for **demo**', primary: { label: 'Try Again' }, secondary: { label: 'Forgot Password?' } };
  const s = { theme: 'nord', accent: '#112233', accent2: '#445566', font: 'Inter' };
  const query = `o=${encodeURIComponent(JSON.stringify(o))}&s=${encodeURIComponent(JSON.stringify(s))}&cx=640&cy=400`;
  N = await page({ url: `http://127.0.0.1/auth-notice.html?${query}`, fw });
  N.mountWindow();
  assert.equal(card().title, 'Incorrect password');
  assert.equal(document.documentElement.getAttribute('data-theme'), 'nord');
  assert.equal(document.documentElement.style.getPropertyValue('--auth-accent'), '#112233');
  for (const el of [card().el, card().el.querySelector('.qvan-title')]) assert.ok(el.hasAttribute('data-framework-drag-region'));
  await hub.waitForCall('plugin:window|set_focus');
  const size = hub.callsOf('plugin:window|set_size')[0].args.value;
  const pos = hub.callsOf('plugin:window|set_position')[0].args.value;
  assert.equal(size.width, 400);
  assert.deepEqual([pos.x, pos.y], [440, 400 - Math.round(size.height / 2)]);
  assert.ok(hub.callsOf('plugin:window|show').length === 1);

  const scrim = document.querySelector('.qvan-overlay');
  scrim.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  assert.deepEqual(hub.events, [], 'no scrim dismissal in the window');
  press('Forgot Password?');
  await hub.waitForCall('plugin:window|close');
  assert.deepEqual(hub.events.map((e) => [e.name, e.payload]), [['qv-auth-notice', { id: 'authnotice-abc', action: 'secondary' }]]);

  N = await page({ url: 'http://127.0.0.1/auth-notice.html?o=%7Bbroken&s=null', fw: frameworkDouble({ label: 'authnotice-x' }).fw });
  N.mountWindow();
  assert.equal(card().title, 'Sign-in failed', 'unreadable options count as empty');
});
