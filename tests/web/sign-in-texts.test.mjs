// The sign-in screen's own texts, driven through its forms against the local test chat server: the
// notices of success and failure, the field and check errors without a reason from the server, and
// the two-factor step that expired.
import { test, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { frameworkDouble, noticeTitle } from './support/framework.mjs';
import { until } from '../e2e/support/wait.mjs';
import { deadOrigin } from '../e2e/support/harness.mjs';
import { startServer } from '../server/server.mjs';
import { startAuth } from '../../web/native/auth/start-auth.js';
import { signIn } from '../../web/native/auth/sign-in.js';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';

const srv = await startServer({ port: 0 });
const dead = await deadOrigin();
after(() => srv.close());

let entered;
let hub;
beforeEach(async () => {
  installDom();
  globalThis.requestAnimationFrame = window.requestAnimationFrame = (cb) => setTimeout(() => cb(Date.now()), 0);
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
  srv.state.script.register = undefined;
  entered = [];
  startAuth();
  provide({ enterSignedInHome: (user) => { entered.push(user); } });
});
afterEach(() => {
  globalThis.VuskAuthNotice?.close();
  useFramework(undefined);
  delete globalThis.VuskAuthNotice;
});

const $ = (id) => document.getElementById(id);
const submit = (id) => $(id).dispatchEvent(new window.Event('submit', { cancelable: true }));
const fill = (values) => { for (const [id, v] of Object.entries(values)) $(id)[typeof v === 'boolean' ? 'checked' : 'value'] = v; };

function signInAs(username, password) {
  fill({ 'login-username': username, 'login-password': password, 'age-verify-login': true });
  submit('login-form');
}

async function atTwoFactor() {
  signInAs('secure', 'secure1234');
  await until(() => signIn.pendingTotp, { what: 'the two-factor step' });
  fill({ 'totp-code': '123456' });
}

let registered = 0;
function register() {
  registered += 1;
  fill({ 'reg-username': `newcomer${registered}`, 'reg-email': `new${registered}@example.com`, 'reg-age': '30',
    'reg-gender': 'other', 'reg-password': 'newpass123', 'reg-confirm': 'newpass123', 'age-verify-register': true,
    'terms-agree-register': true });
  submit('register-form');
}

const validations = () => srv.log.filter((e) => e.path === '/api/auth/totp/validate').length;
let codesSent = 0;

// Where each text shows: the newest notice (its title gives the type), a form's field error, the
// administrator check's error line, or the sign-in notice card.
const SPOTS = {
  notice: () => notifications.list[0] && `${notifications.list[0].title}: ${notifications.list[0].message}`,
  totpField: () => document.querySelector('#totp-form .field-error-msg.visible')?.textContent,
  gate: () => $('admin-gate-error').textContent,
  card: () => noticeTitle(hub),
};

const CASES = [
  { name: 'signing in', act: () => signInAs('demo', 'demo1234'), spot: 'notice', text: 'Success: Welcome back.', home: true },
  { name: 'signing in after the two-factor step', act: async () => { await atTwoFactor(); submit('totp-form'); },
    spot: 'notice', text: 'Success: Welcome back.', home: true },
  { name: 'registering', act: register, spot: 'notice', text: 'Success: Account created successfully.', home: true },
  { name: 'a two-factor code with no step pending', act: () => { signIn.pendingTotp = null; fill({ 'totp-code': '123456' }); submit('totp-form'); },
    spot: 'notice', text: 'Warning: Session expired — sign in again.' },
  { name: 'registering while the server is down', act: () => { ServerPicker.base = dead; register(); },
    spot: 'notice', text: 'Error: Unable to connect to server.' },
  { name: 'a reset while the server is down', act: () => { ServerPicker.base = dead; fill({ 'forgot-username': 'demo' }); submit('forgot-form'); },
    spot: 'notice', text: 'Error: Unable to connect to server.' },
  { name: 'a two-factor code while the server is down, without the notice module',
    act: async () => { await atTwoFactor(); ServerPicker.base = dead; delete globalThis.VuskAuthNotice; submit('totp-form'); },
    spot: 'notice', text: 'Error: Unable to connect to server.' },
  { name: 'a suspended account, without the notice module',
    act: () => { delete globalThis.VuskAuthNotice; signInAs('banned', 'banned1234'); }, spot: 'notice',
    text: 'Error: You have been banned from this server. If you believe this was a mistake, you can appeal by contacting support at support@quelvane.com.' },
  { name: 'a wrong password, without the notice module',
    act: () => { delete globalThis.VuskAuthNotice; signInAs('demo', 'wrong-one'); }, spot: 'notice', text: 'Error: Incorrect password.' },
  { name: 'a refusal without a reason, without the notice module',
    act: () => { delete globalThis.VuskAuthNotice; srv.state.script.login = { status: 500, body: {} }; signInAs('demo', 'demo1234'); },
    spot: 'notice', text: 'Error: Login failed.' },
  { name: 'a registration refused without a reason', act: () => { srv.state.script.register = { status: 500, body: {} }; register(); },
    spot: 'notice', text: 'Error: Registration failed.' },
  { name: 'a two-factor step sent without a code', act: async () => {
    await atTwoFactor();
    codesSent = validations();
    fill({ 'totp-code': '   ' });
    submit('totp-form');
  }, spot: 'totpField', text: 'Please enter your authentication code.', after: () => assert.equal(validations(), codesSent, 'nothing sent') },
  { name: 'a two-factor code typed with spaces around it', act: async () => { await atTwoFactor(); fill({ 'totp-code': ' 123456 ' }); submit('totp-form'); },
    spot: 'notice', text: 'Success: Welcome back.', home: true },
  { name: 'a two-factor code refused without a reason',
    act: async () => { await atTwoFactor(); srv.state.script.totp = { status: 401, body: {} }; submit('totp-form'); },
    spot: 'totpField', text: 'Verification failed.' },
  { name: 'the two-factor step expired before the code came',
    act: async () => { await atTwoFactor(); srv.state.challenges.clear(); submit('totp-form'); },
    spot: 'card', text: 'Verification timed out',
    after: () => {
      assert.equal(signIn.pendingTotp, null, 'the step is dropped');
      assert.ok($('login-form').classList.contains('active'), 'back on the sign-in form');
    } },
  { name: 'changing the server', act: async () => {
    fill({ 'server-url-input': dead });
    $('server-url-save').click();
    fill({ 'admin-gate-username': 'admin', 'admin-gate-password': 'admin1234' });
    $('admin-gate-verify').click();
  }, spot: 'notice', text: 'Success: Server updated.',
  after: () => assert.deepEqual([localStorage.getItem('quelvane_server_url'), ServerPicker.base], [dead, dead]) },
  { name: 'a server address that is no address', act: () => { fill({ 'server-url-input': 'https://' }); $('server-url-save').click(); },
    spot: 'notice', text: `Warning: Enter a valid URL, e.g. ${srv.url}` },
  { name: 'a well-formed server address this client may not use', act: () => {
    fill({ 'server-url-input': 'https://chat.elsewhere.example' });
    $('server-url-save').click();
  }, spot: 'notice', text: `Warning: This app connects only to ${srv.url} or ${dead}.`,
  after: () => assert.equal($('admin-gate-overlay').style.display, 'none', 'no administrator check for it') },
  { name: 'the administrator check\'s code refused without a reason', act: async () => {
    srv.state.users.get('admin').totp = '654321';
    fill({ 'server-url-input': dead });
    $('server-url-save').click();
    fill({ 'admin-gate-username': 'admin', 'admin-gate-password': 'admin1234' });
    $('admin-gate-verify').click();
    await until(() => $('admin-gate-verify').textContent === 'Verify Code', { what: 'the code field' });
    srv.state.script.totp = { status: 401, body: {} };
    fill({ 'admin-gate-totp': '000000' });
    $('admin-gate-verify').click();
  }, spot: 'gate', text: 'Verification failed.', after: () => { delete srv.state.users.get('admin').totp; } },
];

test('the sign-in screen\'s own texts', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, async () => {
      await c.act();
      const shown = await until(SPOTS[c.spot], { what: `${c.spot} of ${c.name}` });
      assert.equal(shown, c.text);
      if (c.home) await until(() => entered.length === 1, { what: 'the signed-in home' });
      else assert.deepEqual(entered, []);
      c.after?.();
    });
  }
});

test('a server change is kept only once an administrator passed the check', async (t) => {
  const key = (e) => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: e, bubbles: true }));
  const open = () => $('admin-gate-overlay').style.display !== 'none';
  const gateTo = async () => {
    fill({ 'server-url-input': dead });
    $('server-url-save').click();
    await until(open, { what: 'the administrator check' });
    assert.equal($('admin-gate-target-url').textContent, dead);
  };
  const verifyAs = (username, password) => { fill({ 'admin-gate-username': username, 'admin-gate-password': password }); $('admin-gate-verify').click(); };
  const idle = () => !$('admin-gate-verify').disabled && $('admin-gate-verify').textContent !== 'Verifying…';
  const CASES = [
    { name: 'Cancel', act: () => $('admin-gate-cancel').click(), closed: true },
    { name: 'Escape', act: () => key('Escape'), closed: true },
    { name: 'a click beside it', act: () => $('admin-gate-overlay').click(), closed: true },
    { name: 'a member who is no administrator', act: () => verifyAs('demo', 'demo1234'),
      error: 'Administrator access required — that account is not an admin.' },
    { name: 'a wrong password', act: () => verifyAs('admin', 'wrong'), error: 'Incorrect password.' },
    { name: 'an administrator\'s code that the server answers for a member', act: async () => {
      srv.state.users.get('admin').totp = '654321';
      verifyAs('admin', 'admin1234');
      await until(() => $('admin-gate-verify').textContent === 'Verify Code', { what: 'the code field' });
      srv.state.script.totp = { body: { user: { username: 'demo', isAdmin: false }, token: 'x' } };
      fill({ 'admin-gate-totp': '654321' });
      $('admin-gate-verify').click();
    }, error: 'Administrator access required.', after: () => { delete srv.state.users.get('admin').totp; } },
  ];
  for (const c of CASES) {
    await t.test(c.name, async () => {
      await gateTo();
      await c.act();
      if (c.closed) assert.equal(open(), false, 'the check closes');
      else await until(() => idle() && $('admin-gate-error').textContent === c.error, { what: c.error });
      assert.deepEqual([localStorage.getItem('quelvane_server_url'), localStorage.getItem('quelvane_server_active'), ServerPicker.base],
        [null, null, srv.url], 'the server is not changed');
      assert.deepEqual(entered, []);
      c.after?.();
      if (open()) $('admin-gate-cancel').click();
    });
  }
});
