// Submitting the sign-in and registration forms on the main page against the local test chat server
// and the shell's double: the age box refused, the required fields, the busy guard with the button's
// caption, the password saved or forgotten under the name the server answers, a refused sign-in lock
// that stores nothing, and the two-factor step that saves the password kept from the first; the
// registration's rules on both sides of each limit, its age and Terms boxes left unticked.
import { test, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { loadE2E } from './support/e2e.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { frameworkDouble, noticeTitle } from './support/framework.mjs';
import { until } from '../e2e/support/wait.mjs';
import { deadOrigin } from '../e2e/support/harness.mjs';
import { startServer } from '../server/server.mjs';
import { startAuth } from '../../web/native/auth/start-auth.js';
import { CHAR_RULE, EMAIL_RULE } from '../../web/native/auth/register.js';
import { signIn } from '../../web/native/auth/sign-in.js';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { SESSION_SYNC } from '../../web/native/session/session-sync.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { keepSeams } from './support/seams.mjs';
import { flush } from './support/wait.mjs';

const srv = await startServer({ port: 0 });
const dead = await deadOrigin();
after(() => srv.close());
const E2E = loadE2E();
keepSeams();

let hub;
let entered;
let logFrom;
beforeEach(async () => {
  installDom();
  // The notice page script, a copy for this page.
  globalThis.VuskAuthNotice = (await pageModule('auth/auth-notice.js')).VuskAuthNotice;
  const d = frameworkDouble();
  hub = d.hub;
  useFramework(d.fw);
  ServerPicker.base = srv.url;
  ServerPicker.allowedOrigins = [srv.url, dead];
  resetNotifications();
  signIn.pendingTotp = null;
  srv.state.script.login = undefined;
  srv.state.script.totp = undefined;
  srv.state.loginFailures.clear();
  entered = [];
  startAuth();
  provide({ enterSignedInHome: (user) => { entered.push(user); } });
  logFrom = srv.log.length;
});
afterEach(() => {
  globalThis.VuskAuthNotice?.close();
  useFramework(undefined);
  delete globalThis.VuskAuthNotice;
});

const $ = (id) => document.getElementById(id);
const submit = (id) => $(id).dispatchEvent(new window.Event('submit', { cancelable: true }));
const caption = () => $('login-form').querySelector('button[type="submit"]');
const posts = (p) => srv.log.slice(logFrom).filter((e) => e.kind === 'http' && e.method === 'POST' && e.path === p).length;
const argsOf = (cmd) => hub.callsOf(cmd).map((c) => c.args);
const card = () => noticeTitle(hub);
const lastNotice = () => notifications.list[0] && `${notifications.list[0].title}: ${notifications.list[0].message}`;
const sessionShared = () => hub.events.filter((e) => e.name === SESSION_SYNC && e.payload).map((e) => e.payload.user.username);

function signInAs(username, password, { age = true, save = false } = {}) {
  $('login-username').value = username;
  $('login-password').value = password;
  $('age-verify-login').checked = age;
  $('save-password').checked = save;
  submit('login-form');
}

// The two-factor form is up with the step kept; the password field is changed meanwhile, so only the
// kept password can be the one saved.
async function throughTwoFactor(save, code = '123456') {
  $('totp-code').value = '99';
  signInAs('secure', 'secure1234', { save });
  await until(() => signIn.pendingTotp && $('totp-form').classList.contains('active'), { what: 'the two-factor form' });
  assert.deepEqual([document.activeElement, $('totp-code').value], [$('totp-code'), ''], 'an empty code field has the focus');
  $('login-password').value = 'typed-later';
  $('totp-code').value = code;
  submit('totp-form');
}
const totpButton = () => $('totp-form').querySelector('button[type="submit"]');
const onTheCode = () => $('totp-form').classList.contains('active') && signIn.pendingTotp !== null;

// A refusal before the request leaves the form idle at once; a request sets it busy until the answer.
const settled = () => !signIn.busy;

// A request of `route` ('login' or 'totp') held until the case lets it go: meanwhile its form's button is
// busy and a second submit of the same form sends nothing; the answer signs `username` in.
function whileBusy(route, username, begin, buttonOf, busyText) {
  const path = route === 'login' ? '/api/auth/login' : '/api/auth/totp/validate';
  const form = route === 'login' ? 'login-form' : 'totp-form';
  return {
    given: () => {
      let answer;
      const gate = new Promise((resolve) => { answer = resolve; });
      srv.state.script[route] = () => gate;
      return () => answer({ body: { user: srv.state.publicUser(srv.state.users.get(username)), token: srv.state.issueToken(username) } });
    },
    act: async (release) => {
      const idle = buttonOf().textContent;
      await begin();
      await until(() => posts(path) === 1, { what: `the ${route} request` });
      assert.deepEqual([buttonOf().textContent, buttonOf().disabled], [busyText, true]);
      submit(form);
      release();
      await until(() => entered.length === 1, { what: 'the signed-in home' });
      assert.deepEqual([buttonOf().textContent, buttonOf().disabled], [idle, false]);
    },
  };
}

// expect: logins (POSTs of the sign-in), totps, lock (names asked for), saved and deleted (keychain
// calls), session (the user name stored and shared, or null), wrap (the password the stored wrap
// secret comes from), history, home, and where a refusal shows: notice, card, field.
const CASES = [
  { name: 'the age box unticked: the label flags it, nothing is sent or stored',
    act: () => signInAs('demo', 'demo1234', { save: true, age: false }), done: settled,
    expect: { logins: 0, notice: 'Warning: You must confirm you are 18 or older to continue.' },
    after: async () => {
      const label = $('age-verify-login-label');
      assert.ok(label.classList.contains('error'));
      await until(() => !label.classList.contains('error'), { what: 'the flag to lapse after a second' });
    } },
  { name: 'no user name: nothing is sent', act: () => signInAs('  ', 'demo1234'), done: settled,
    expect: { logins: 0, field: ['login-username', 'Username is required.'] } },
  { name: 'no password: nothing is sent', act: () => signInAs('demo', ''), done: settled,
    expect: { logins: 0, field: ['login-password', 'Password is required.'] } },
  { name: 'while the microphone welcome blocks, nothing is sent',
    given: () => provide({ micWelcomeBlocks: () => true }), act: () => signInAs('demo', 'demo1234'), done: settled,
    expect: { logins: 0 } },
  { name: 'typed in capitals with "Save password": saved under the name the server answers',
    act: () => signInAs('DEMO', 'demo1234', { save: true }), done: () => entered.length === 1,
    expect: { logins: 1, lock: ['demo'], saved: [{ username: 'demo', password: 'demo1234' }], session: 'demo', wrap: 'demo1234',
      history: ['demo'], home: true, notice: 'Success: Welcome back.' } },
  { name: 'without "Save password": the saved one is forgotten under the name the server answers',
    act: () => signInAs('Demo', 'demo1234'), done: () => entered.length === 1,
    expect: { logins: 1, lock: ['demo'], deleted: [{ username: 'demo' }], session: 'demo', wrap: 'demo1234', history: ['demo'],
      home: true } },
  { name: 'the lock refused: no session, no keychain change, no name remembered',
    given: () => hub.command('acquire_login_lock', false), act: () => signInAs('demo', 'demo1234', { save: true }),
    done: () => card() && settled(), expect: { logins: 1, lock: ['demo'], card: 'Already signed in' } },
  { name: 'a refused lock command counts as granted', given: () => hub.command('acquire_login_lock', () => { throw 'no shell'; }),
    act: () => signInAs('demo', 'demo1234', { save: true }), done: () => entered.length === 1,
    expect: { logins: 1, lock: ['demo'], saved: [{ username: 'demo', password: 'demo1234' }], session: 'demo', wrap: 'demo1234',
      history: ['demo'], home: true } },
  { name: 'a wrong password marks its field and shows the notice; nothing else',
    act: () => signInAs('demo', 'wrong-one', { save: true }), done: () => card() && settled(),
    expect: { logins: 1, card: 'Incorrect password', field: ['login-password', 'Incorrect password.'] } },
  { name: 'a wrong password, then the right one: the mark goes with the next try, and it signs in',
    act: async () => {
      signInAs('demo', 'wrong-one');
      await until(() => $('login-password').classList.contains('field-error') && settled(), { what: 'the refusal' });
      globalThis.VuskAuthNotice.close();
      signInAs('demo', 'demo1234');
      assert.ok(!$('login-password').classList.contains('field-error'));
    },
    done: () => entered.length === 1,
    expect: { logins: 2, lock: ['demo'], deleted: [{ username: 'demo' }], session: 'demo', wrap: 'demo1234', history: ['demo'], home: true } },
  { name: 'two-factor: the password kept from the first step is saved and wraps the keys',
    act: () => throughTwoFactor(true), done: () => entered.length === 1,
    expect: { logins: 1, totps: 1, lock: ['secure'], saved: [{ username: 'secure', password: 'secure1234' }], session: 'secure',
      wrap: 'secure1234', history: ['secure'], home: true },
    after: () => assert.equal(signIn.pendingTotp, null, 'the step is dropped') },
  { name: 'two-factor with the lock refused: back on the sign-in form, the step dropped, nothing stored',
    given: () => hub.command('acquire_login_lock', false), act: () => throughTwoFactor(true), done: () => card() && settled(),
    expect: { logins: 1, totps: 1, lock: ['secure'], card: 'Already signed in' },
    after: () => {
      assert.equal(signIn.pendingTotp, null);
      assert.ok($('login-form').classList.contains('active') && !$('totp-form').classList.contains('active'));
    } },
  { name: 'two-factor: a wrong code shows the server\'s reason at the code and keeps the step, so the right one still signs in',
    act: async () => {
      await throughTwoFactor(false, '000000');
      await until(() => $('totp-code').classList.contains('field-error') && settled(), { what: 'the refused code' });
      assert.equal($('totp-code').parentElement.querySelector('.field-error-msg.visible')?.textContent, 'Invalid code');
      assert.ok(onTheCode(), 'the step is kept');
      assert.equal(card(), null, 'no notice for a wrong code');
      $('totp-code').value = '123456';
      submit('totp-form');
      assert.ok(!$('totp-code').classList.contains('field-error'), 'the mark goes with the next try');
    },
    done: () => entered.length === 1,
    expect: { logins: 1, totps: 2, lock: ['secure'], deleted: [{ username: 'secure' }], session: 'secure', wrap: 'secure1234',
      history: ['secure'], home: true } },
  { name: 'two-factor refused for too many attempts: the notice shows, the code form and the step stay',
    given: () => { srv.state.script.totp = { status: 429, body: { error: 'Too many attempts.' } }; },
    act: () => throughTwoFactor(true), done: () => card() && settled(),
    expect: { logins: 1, totps: 1, card: 'Too many sign-in attempts' },
    after: () => {
      assert.ok(onTheCode());
      assert.match(noticeShown().message, /^To protect \*\*secure\*\*, /, 'the notice names the account');
    } },
  { name: 'two-factor: a second submit while the code is checked is ignored; the button says "Verifying…" until the answer',
    ...whileBusy('totp', 'secure', () => throughTwoFactor(false), totpButton, 'Verifying…'), done: settled,
    expect: { logins: 1, totps: 1, lock: ['secure'], deleted: [{ username: 'secure' }], session: 'secure', wrap: 'secure1234',
      history: ['secure'], home: true } },
  { name: 'a second submit while the first is under way is ignored; the button says "Signing in…" until the answer',
    ...whileBusy('login', 'demo', () => signInAs('demo', 'demo1234'), caption, 'Signing in…'), done: settled,
    expect: { logins: 1, lock: ['demo'], deleted: [{ username: 'demo' }], session: 'demo', wrap: 'demo1234', history: ['demo'],
      home: true } },
];

test('submitting the sign-in form', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, async () => {
      const x = c.expect;
      const given = c.given?.();
      await c.act(given);
      await until(c.done, { what: `the end of ${c.name}` });
      assert.equal(posts('/api/auth/login'), x.logins, 'sign-in requests');
      assert.equal(posts('/api/auth/totp/validate'), x.totps || 0, 'two-factor requests');
      assert.deepEqual(argsOf('acquire_login_lock').map((a) => a.username), x.lock || []);
      assert.deepEqual(argsOf('save_saved_password'), x.saved || []);
      assert.deepEqual(argsOf('delete_saved_password'), x.deleted || []);
      const user = sessionStorage.getItem('zomel_user');
      assert.equal(user && JSON.parse(user).username, x.session || null, 'the stored session');
      assert.equal(Boolean(sessionStorage.getItem('zomel_token')), Boolean(x.session), 'the stored token');
      assert.deepEqual(sessionShared(), x.session ? [x.session] : [], 'the session shared with the other windows');
      assert.equal(sessionStorage.getItem('zomel_e2e_wrap'), x.wrap ? await E2E.deriveWrappingKey(x.wrap) : null);
      assert.deepEqual(JSON.parse(localStorage.getItem('quelvane_login_history') || '[]'), x.history || []);
      assert.equal(entered.length, x.home ? 1 : 0, 'the signed-in home');
      if (x.home) assert.equal(entered[0].username, x.session);
      if (x.notice) assert.equal(lastNotice(), x.notice);
      if (x.card) assert.equal(card(), x.card);
      if (x.field) {
        const [id, text] = x.field;
        assert.ok($(id).classList.contains('field-error'), `${id} is marked`);
        assert.equal($(id).parentElement.querySelector('.field-error-msg.visible, .input-hint.is-error')?.textContent, text);
      }
      for (const id of ['login-username', 'login-password']) {
        if (id !== x.field?.[0]) assert.ok(!$(id).classList.contains('field-error'), `${id} is not marked`);
      }
      await c.after?.();
    });
  }
});

// The newest notice window: its label and the labels of its buttons, as the user sees them.
function noticeShown() {
  const opened = hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options).filter((o) => o.label.startsWith('authnotice-'));
  const last = opened.at(-1);
  const o = JSON.parse(new URL(last.url, 'http://127.0.0.1/').searchParams.get('o'));
  return { label: last.label, title: o.title, message: o.message, buttons: ['primary', 'secondary', 'link'].map((k) => o[k]?.label ?? null) };
}
// A press on one of the notice window's buttons, reported the way that window reports it.
const pressNotice = (action) => hub.emit('qv-auth-notice', { id: noticeShown().label, action });
const active = () => document.querySelector('.auth-form.active')?.id;
const opened = () => argsOf('plugin:opener|open_url').map((a) => a.url);
const shownError = (id) => $(id).parentElement.querySelector('.field-error-msg.visible, .input-hint.is-error')?.textContent;
// The field has the focus with its whole text selected, ready to be typed over.
const selected = (id) => until(() => document.activeElement === $(id) && $(id).selectionStart === 0 &&
  $(id).selectionEnd === $(id).value.length && $(id).value.length > 0, { what: `${id} selected` });

// [the failure, its notice's title and buttons (primary, secondary, link), the button pressed, what it leads to]
const NOTICE_CASES = [
  { name: 'a wrong password: Try Again selects the password', fail: () => signInAs('demo', 'wrong-one'),
    title: 'Incorrect password', buttons: ['Try Again', 'Forgot Password?', null], press: 'primary',
    then: () => selected('login-password') },
  { name: 'a wrong password: Forgot Password? opens the reset form', fail: () => signInAs('demo', 'wrong-one'),
    title: 'Incorrect password', buttons: ['Try Again', 'Forgot Password?', null], press: 'secondary',
    then: () => until(() => active() === 'forgot-form', { what: 'the reset form' }) },
  { name: 'an unknown name: Try Again selects the name', fail: () => signInAs('nobody', 'demo1234'),
    title: 'Account not found', buttons: ['Try Again', 'Create an Account', null], press: 'primary',
    then: async () => {
      await selected('login-username');
      assert.equal(shownError('login-username'), 'Username is invalid.');
      assert.ok(!$('login-password').classList.contains('field-error'), 'the password is not marked');
    } },
  { name: 'an unknown name: Create an Account opens the registration', fail: () => signInAs('nobody', 'demo1234'),
    title: 'Account not found', buttons: ['Try Again', 'Create an Account', null], press: 'secondary',
    then: () => until(() => active() === 'register-form', { what: 'the registration' }) },
  { name: 'a suspended account: the appeal and the guidelines open on the server in use', fail: () => signInAs('banned', 'banned1234'),
    title: 'This account is suspended', buttons: ['OK', 'Appeal / Contact Support', 'Read the Community Guidelines'], press: 'secondary',
    then: async () => {
      await until(() => opened().length === 1, { what: 'the support page' });
      assert.deepEqual(opened(), [`${srv.url}/support`]);
      signInAs('banned', 'banned1234');
      await until(() => hub.callsOf('plugin:webview|create_webview_window').length === 2, { what: 'the notice again' });
      pressNotice('link');
      await until(() => opened().length === 2, { what: 'the guidelines' });
      assert.deepEqual(opened()[1], `${srv.url}/guidelines`);
    } },
  { name: 'the server out of reach: Try Again sends the sign-in again', fail: () => { ServerPicker.base = dead; signInAs('demo', 'demo1234'); },
    title: 'Can’t reach Quelvane', buttons: ['Try Again', 'Cancel', null], press: 'primary', given: () => { ServerPicker.base = srv.url; },
    signsIn: true, then: async () => {
      await until(() => entered.length === 1, { what: 'the signed-in home' });
      assert.equal(posts('/api/auth/login'), 1, 'the one that reached the server');
    } },
  { name: 'the server out of reach at the code: no Try Again, only OK, which sends nothing',
    fail: async () => { await throughTwoFactorTo(dead); }, title: 'Can’t reach Quelvane', buttons: ['OK', null, null], press: 'primary',
    given: () => { ServerPicker.base = srv.url; },
    then: async () => {
      // The notice is gone once its press was taken; a retry would have asked the server again by then.
      await until(() => !globalThis.VuskAuthNotice.isOpen(), { what: 'the notice answered' });
      await flush();
      assert.deepEqual([posts('/api/auth/login'), posts('/api/auth/totp/validate'), active()], [1, 0, 'totp-form']);
    } },
  { name: 'the step expired: Sign In Again goes back to the password', fail: async () => { await throughTwoFactorTo(null); },
    title: 'Verification timed out', buttons: ['Sign In Again', null, null], press: 'primary',
    then: async () => {
      await until(() => document.activeElement === $('login-password'), { what: 'the password' });
      assert.deepEqual([active(), signIn.pendingTotp], ['login-form', null]);
    } },
];

// Up to the two-factor code; its request goes to `base` (null: the step is dropped by the server first).
async function throughTwoFactorTo(base) {
  signInAs('secure', 'secure1234');
  await until(() => signIn.pendingTotp, { what: 'the two-factor step' });
  if (base) ServerPicker.base = base;
  else srv.state.challenges.clear();
  $('totp-code').value = '123456';
  submit('totp-form');
}

test('the sign-in notice\'s buttons', async (t) => {
  for (const c of NOTICE_CASES) {
    await t.test(c.name, async () => {
      await c.fail();
      await until(() => card() === c.title && settled(), { what: c.title });
      assert.deepEqual(noticeShown().buttons, c.buttons);
      c.given?.();
      pressNotice(c.press);
      await c.then();
      if (!c.signsIn) assert.deepEqual([sessionStorage.getItem('zomel_token'), entered.length], [null, 0], 'nobody signed in');
    });
  }
});

test('the two-factor link switches between the authenticator code and a backup code', async () => {
  const code = $('totp-code');
  const link = $('totp-use-backup');
  const shown = () => [code.placeholder, code.maxLength, code.inputMode, code.getAttribute('pattern'), link.textContent];
  code.value = '12';
  link.click();
  assert.deepEqual(shown(), ['XXXX-XXXX', 9, 'text', null, 'Use authenticator code instead']);
  assert.deepEqual([code.value, document.activeElement], ['', code]);
  code.value = 'ABCD';
  link.click();
  assert.deepEqual(shown(), ['000000', 6, 'numeric', '[0-9]*', 'Use a backup code instead']);
  assert.equal(code.value, '');
});

// ---- Registration: each rule on both sides of its limit, the two boxes left unticked, the lock refused.

let joined = 0;
// A name of the given length that no earlier case took (the server keeps every account made).
const freshName = (length = 8) => `n${String(++joined).padStart(3, '0')}`.padEnd(length, 'x');

function registerAs(fields = {}) {
  const values = { 'reg-username': freshName(), 'reg-email': `join${joined}@example.com`, 'reg-age': '30', 'reg-gender': 'other',
    'reg-referrer': '', 'reg-password': 'newpass123', 'age-verify-register': true, 'terms-agree-register': true, ...fields };
  if (!('reg-confirm' in fields)) values['reg-confirm'] = values['reg-password'];
  for (const [id, v] of Object.entries(values)) $(id)[typeof v === 'boolean' ? 'checked' : 'value'] = v;
  submit('register-form');
  return values;
}

const registerButton = () => $('register-form').querySelector('button[type="submit"]');
const registerIdle = () => !registerButton().disabled;
const registered = () => srv.log.slice(logFrom).filter((e) => e.kind === 'http' && e.path === '/api/auth/register').map((e) => JSON.parse(e.body));

const refusedAt = (id, text, fields) => ({ act: () => registerAs(fields), done: registerIdle, expect: { sent: 0, field: [id, text] } });
const accepted = (fields) => ({ act: () => registerAs(fields), done: () => entered.length === 1, expect: { sent: 1, home: true } });

const REGISTER_CASES = [
  { name: 'the age box unticked: its label flags it, nothing is sent', act: () => registerAs({ 'age-verify-register': false }),
    done: registerIdle, expect: { sent: 0, notice: 'Warning: You must confirm you are 18 or older to create an account.' },
    after: () => assert.ok($('age-verify-register-label').classList.contains('error')) },
  { name: 'the Terms not agreed: the reader opens, the row flags it, nothing is sent',
    act: () => registerAs({ 'terms-agree-register': false }), done: registerIdle,
    expect: { sent: 0, notice: 'Warning: Please open and read the Terms of Use, then agree to continue.' },
    after: async () => {
      assert.ok($('tou-agree-row').classList.contains('error'));
      assert.ok($('tou-modal').classList.contains('is-open'));
      // Declining leaves the box unticked, so the next submit is refused again.
      $('tou-decline').click();
      assert.ok(!$('tou-modal').classList.contains('is-open'));
      assert.equal($('terms-agree-register').checked, false);
      submit('register-form');
      assert.ok($('tou-modal').classList.contains('is-open'), 'asked again');
      assert.equal(registered().length, 0);
    } },
  { name: 'a 4-character name', ...refusedAt('reg-username', 'Username must be at least 5 characters.', { 'reg-username': 'abcd' }) },
  { name: 'a 5-character name', ...accepted({ 'reg-username': freshName(5) }) },
  { name: 'a 26-character name', ...accepted({ 'reg-username': freshName(26) }) },
  { name: 'a 27-character name', ...refusedAt('reg-username', 'Username must be 26 characters or fewer.', { 'reg-username': 'a'.repeat(27) }) },
  { name: 'a 5-character name ending in "-"', ...refusedAt('reg-username', CHAR_RULE, { 'reg-username': 'abcd-' }) },
  { name: 'no e-mail address', ...refusedAt('reg-email', 'Email is required.', { 'reg-email': ' ' }) },
  { name: 'an e-mail address with a one-letter ending', ...refusedAt('reg-email', EMAIL_RULE, { 'reg-email': 'a@b.c' }) },
  { name: 'no age', ...refusedAt('reg-age', 'Age is required.', { 'reg-age': '' }) },
  { name: 'age 17', ...refusedAt('reg-age', 'You must be at least 18 years old to register.', { 'reg-age': '17' }) },
  { name: 'age 18', ...accepted({ 'reg-age': '18' }) },
  { name: 'age 120', ...accepted({ 'reg-age': '120' }) },
  { name: 'age 121', ...refusedAt('reg-age', 'Age must be 120 or under.', { 'reg-age': '121' }) },
  { name: 'no gender', ...refusedAt('reg-gender', 'Please select your gender.', { 'reg-gender': '' }) },
  { name: 'no password', ...refusedAt('reg-password', 'Password is required.', { 'reg-password': '' }) },
  { name: 'a 7-character password', ...refusedAt('reg-password', 'Password must contain at least 8 characters.', { 'reg-password': 'x'.repeat(7) }) },
  { name: 'an 8-character password', ...accepted({ 'reg-password': 'x'.repeat(8) }) },
  { name: 'a 128-character password', ...accepted({ 'reg-password': 'x'.repeat(128) }) },
  { name: 'a 129-character password', ...refusedAt('reg-password', 'Password must be 128 characters or fewer.', { 'reg-password': 'x'.repeat(129) }) },
  { name: 'no confirmation', ...refusedAt('reg-confirm', 'Please confirm your password.', { 'reg-confirm': '' }) },
  { name: 'a confirmation that differs', ...refusedAt('reg-confirm', 'Passwords do not match.', { 'reg-confirm': 'newpass124' }) },
  { name: 'the server refuses a field: its error goes to that field, nothing is stored',
    act: () => registerAs({ 'reg-email': 'demo@example.com' }), done: () => registerIdle() && registered().length === 1,
    given: () => { srv.state.users.get('demo').email = 'demo@example.com'; },
    expect: { sent: 1, field: ['reg-email', 'Email is already registered.'] },
    after: () => { delete srv.state.users.get('demo').email; } },
  { name: 'the inviter is sent trimmed and in lower case',
    act: () => registerAs({ 'reg-referrer': '  DeMo ' }), done: () => entered.length === 1, expect: { sent: 1, home: true, referrer: 'demo' } },
  { name: 'the lock refused: no session and no home',
    given: () => hub.command('acquire_login_lock', false), act: () => registerAs(), done: () => registerIdle() && registered().length === 1,
    expect: { sent: 1, locked: true, notice: 'Error: This account is already signed in in another Quelvane window.' } },
];

test('submitting the registration form', async (t) => {
  for (const c of REGISTER_CASES) {
    await t.test(c.name, async () => {
      const x = c.expect;
      entered.length = 0;
      c.given?.();
      const values = c.act();
      await until(c.done, { what: `the end of ${c.name}` });
      const sent = registered();
      assert.equal(sent.length, x.sent, 'registration requests');
      if (x.home) {
        assert.deepEqual(sent[0], { username: values['reg-username'], email: values['reg-email'], age: values['reg-age'],
          gender: values['reg-gender'], password: values['reg-password'], referrer: x.referrer || '' });
      }
      assert.deepEqual(argsOf('acquire_login_lock').map((a) => a.username), x.home || x.locked ? [values['reg-username']] : []);
      const user = sessionStorage.getItem('zomel_user');
      assert.equal(user && JSON.parse(user).username, x.home ? values['reg-username'] : null, 'the stored session');
      assert.equal(Boolean(sessionStorage.getItem('zomel_token')), Boolean(x.home), 'the stored token');
      assert.deepEqual(sessionShared(), x.home ? [values['reg-username']] : [], 'the session shared with the other windows');
      assert.equal(entered.length, x.home ? 1 : 0, 'the signed-in home');
      if (x.home) assert.equal(lastNotice(), 'Success: Account created successfully.');
      // Registering neither remembers the name nor touches the keychain.
      assert.deepEqual([argsOf('save_saved_password'), argsOf('delete_saved_password')], [[], []]);
      assert.equal(localStorage.getItem('quelvane_login_history'), null);
      if (x.notice) assert.equal(lastNotice(), x.notice);
      if (x.field) {
        const [id, text] = x.field;
        assert.ok($(id).classList.contains('field-error'), `${id} is marked`);
        assert.equal(shownError(id), text);
        assert.equal(document.activeElement, $(id), `${id} has the focus`);
      }
      await c.after?.();
    });
  }
});

test('the log-out question: Cancel, Escape or a click beside it signs nothing out; "Log Out" does', async () => {
  const token = srv.state.issueToken('demo');
  sessionStorage.setItem('zomel_token', token);
  sessionStorage.setItem('zomel_user', JSON.stringify(srv.state.publicUser(srv.state.users.get('demo'))));
  const logouts = () => posts('/api/auth/logout') + posts('/api/session-logout');
  const asked = () => $('native-dialog').style.display === '';
  const refusals = [
    ['Cancel', () => $('native-dialog-cancel').click()],
    ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))],
    ['a click beside the dialog', () => $('native-dialog').click()],
  ];
  for (const [how, refuse] of refusals) {
    $('home-logout').click();
    await until(asked, { what: 'the question' });
    assert.deepEqual([$('native-dialog-title').textContent, $('native-dialog-ok').textContent], ['Log Out', 'Log Out']);
    refuse();
    await until(() => !asked(), { what: `the question answered by ${how}` });
    // A sign-out would have dropped the session before its first wait.
    await new Promise(setImmediate);
    assert.equal(logouts(), 0, `${how}: nothing sent`);
    assert.deepEqual(hub.callsOf('release_login_lock'), [], `${how}: the lock kept`);
    assert.equal(sessionStorage.getItem('zomel_token'), token, `${how}: the session kept`);
  }
  $('home-logout').click();
  await until(asked, { what: 'the question' });
  $('native-dialog-ok').click();
  await until(() => hub.callsOf('release_login_lock').length === 1 && posts('/api/auth/logout') === 1, { what: 'the sign-out' });
  assert.equal(sessionStorage.getItem('zomel_token'), null);
  assert.ok($('login-form').classList.contains('active'), 'back on the sign-in form');
});

test('the registration fields are checked once typing pauses, on both sides of each limit', async (t) => {
  const type = (id, value) => { $(id).value = value; $(id).dispatchEvent(new window.Event('input', { bubbles: true })); };
  const hint = (id) => $(id).parentElement.querySelector('.input-hint');
  const checks = () => srv.log.slice(logFrom).filter((e) => e.path === '/api/auth/check-username').length;
  // [field, typed, the hint's error (null: none), a request for the name]
  const rows = [
    ['reg-username', 'abcd', 'Must be at least 5 characters.', false],
    ['reg-username', 'a'.repeat(27), 'Must be 26 characters or fewer.', false],
    ['reg-username', 'abcd-', CHAR_RULE, false],
    ['reg-username', 'river', 'Username is already taken.', true],
    ['reg-age', '17', 'You must be at least 18 years old to register.'],
    ['reg-age', '18', null],
    ['reg-age', '120', null],
    ['reg-age', '121', 'Age must be 120 or under.'],
    ['reg-email', 'a@b.c', EMAIL_RULE],
    ['reg-email', 'a@b.co', null],
  ];
  for (const [id, value, error, asks] of rows) {
    await t.test(`${id} "${value.slice(0, 12)}"`, async () => {
      const before = checks();
      type(id, value);
      assert.ok(!$(id).classList.contains('field-error'), 'neutral while typing');
      // A later check of another field proves this one's pause has passed.
      const [marker, bad] = id === 'reg-email' ? ['reg-age', '5'] : ['reg-email', 'not-an-address'];
      type(marker, bad);
      await until(() => $(marker).classList.contains('field-error'), { what: 'the later check' });
      if (asks) await until(() => checks() === before + 1 && hint(id).classList.contains('is-error'), { what: 'the availability answer' });
      assert.equal(checks(), before + (asks ? 1 : 0), 'availability requests');
      assert.equal($(id).classList.contains('field-error'), error !== null);
      if (error) assert.equal(shownError(id), error);
      type(marker, '');
    });
  }
  await t.test('an available name, and a confirmation checked when either password changes', async () => {
    type('reg-username', 'fresh-name');
    await until(() => hint('reg-username').textContent === 'Username is available', { what: 'the available name' });
    assert.ok(hint('reg-username').classList.contains('is-success'));
    type('reg-password', 'newpass123');
    type('reg-confirm', 'newpass123');
    type('reg-email', 'not-an-address');
    await until(() => $('reg-email').classList.contains('field-error'), { what: 'a later check' });
    assert.ok(!$('reg-confirm').classList.contains('field-error'), 'the two agree');
    type('reg-password', 'newpass124');
    await until(() => shownError('reg-confirm') === 'Passwords do not match.', { what: 'the mismatch' });
    type('reg-confirm', 'newpass124');
    assert.ok(!$('reg-confirm').classList.contains('field-error'));
  });
});
