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

const srv = await startServer({ port: 0 });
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
  resetNotifications();
  signIn.pendingTotp = null;
  srv.state.script.login = undefined;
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
async function throughTwoFactor(save) {
  signInAs('secure', 'secure1234', { save });
  await until(() => signIn.pendingTotp && $('totp-form').classList.contains('active'), { what: 'the two-factor form' });
  assert.equal(document.activeElement, $('totp-code'));
  $('login-password').value = 'typed-later';
  $('totp-code').value = '123456';
  submit('totp-form');
}

// A refusal before the request leaves the form idle at once; a request sets it busy until the answer.
const settled = () => !signIn.busy;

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
  { name: 'a second submit while the first is under way is ignored; the button says "Signing in…" until the answer',
    given: () => {
      let answer;
      const gate = new Promise((resolve) => { answer = resolve; });
      srv.state.script.login = () => gate;
      return () => answer({ body: { user: srv.state.publicUser(srv.state.users.get('demo')), token: srv.state.issueToken('demo') } });
    },
    act: async (release) => {
      const idle = caption().textContent;
      signInAs('demo', 'demo1234');
      await until(() => posts('/api/auth/login') === 1, { what: 'the sign-in request' });
      assert.deepEqual([caption().textContent, caption().disabled], ['Signing in…', true]);
      submit('login-form');
      release();
      await until(() => entered.length === 1, { what: 'the signed-in home' });
      assert.deepEqual([caption().textContent, caption().disabled], [idle, false]);
    },
    done: settled,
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
      await c.after?.();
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
const shownError = (id) => $(id).parentElement.querySelector('.field-error-msg.visible, .input-hint.is-error')?.textContent;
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
