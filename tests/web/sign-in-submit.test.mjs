// Submitting the sign-in form on the main page against the local test chat server and the shell's
// double: the age box refused, the required fields, the busy guard with the button's caption, the
// password saved or forgotten under the name the server answers, a refused sign-in lock that stores
// nothing, and the two-factor step that saves the password kept from the first.
import { test, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { loadE2E } from './support/e2e.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { frameworkDouble, noticeTitle } from './support/framework.mjs';
import { until } from '../e2e/support/wait.mjs';
import { startServer } from '../server/server.mjs';
import { startAuth } from '../../web/native/auth/start-auth.js';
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
