// The sign-in screen in Chromium with the framework double against the local test chat server:
// remembered names and saved passwords, two-factor, refusals with their notice windows, the sign-in
// lock, registration, the administrator's server change and signing out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { reject } from './support/double-hub.mjs';
import { startHarness } from './support/harness.mjs';

async function mainPage(h, local = {}) {
  const page = await h.open({ local });
  await h.hub.waitForCall('show_main_window');
  return page;
}

async function submitSignIn(page, username, password) {
  await page.fill('#login-username', username);
  await page.keyboard.press('Escape');
  await page.fill('#login-password', password);
  await page.evaluate(() => { document.getElementById('age-verify-login').checked = true; });
  await page.click('#login-form button[type=submit]');
}

const homeShown = (page) => page.waitForFunction(() => document.getElementById('home-screen').style.display === '');

// The newest notice window the main window opened, once its card is drawn.
async function noticeWindow(h, after = 0) {
  const call = await h.hub.waitFor(() => h.hub.callsOf('plugin:webview|create_webview_window', 'main')
    .filter((c) => c.args.options.label.startsWith('authnotice-'))[after], { what: 'a notice window' });
  const { label } = call.args.options;
  const page = await h.hub.waitFor(() => h.pages.get(label), { what: `the page of ${label}` });
  await page.waitForSelector('.qvan-card');
  const text = (sel) => page.$eval(sel, (el) => el.textContent).catch(() => null);
  return { label, options: call.args.options, page, title: await text('.qvan-title'), message: await text('.qvan-message'),
    note: await text('.qvan-note-text'), buttons: await page.$$eval('.qvan-card button', (bs) => bs.map((b) => b.textContent)) };
}

test('a remembered name fills its saved password; signing in takes the lock, saves the password and connects', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.hub.command('get_saved_password', ({ username }) => (username === 'demo' ? 'demo1234' : null));
  const page = await mainPage(h, { quelvane_login_history: JSON.stringify(['river', 'demo']) });

  await page.focus('#login-username');
  await page.waitForSelector('#login-username-dropdown .combo-item');
  assert.deepEqual(await page.$$eval('#login-username-dropdown .combo-name', (els) => els.map((e) => e.textContent)), ['river', 'demo']);
  await page.dispatchEvent('#login-username-dropdown .combo-item[data-username="demo"]', 'mousedown');
  await page.waitForFunction(() => document.getElementById('login-password').value === 'demo1234');
  assert.equal(await page.isChecked('#save-password'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'login-password');

  await page.evaluate(() => { document.getElementById('age-verify-login').checked = true; });
  await page.click('#login-form button[type=submit]');
  await homeShown(page);
  assert.deepEqual(h.hub.callsOf('acquire_login_lock').map((c) => c.args), [{ username: 'demo' }]);
  assert.deepEqual(h.hub.callsOf('save_saved_password').map((c) => c.args), [{ username: 'demo', password: 'demo1234' }]);
  const stored = await page.evaluate(() => ({ token: sessionStorage.getItem('zomel_token'),
    user: JSON.parse(sessionStorage.getItem('zomel_user')), history: JSON.parse(localStorage.getItem('quelvane_login_history')) }));
  assert.equal(stored.user.username, 'demo');
  assert.deepEqual(stored.history, ['demo', 'river']);
  const [conn] = await h.waitForLog((e) => e.event === 'connection');
  assert.equal(conn.auth.token, stored.token);
  const sync = h.hub.events.find((e) => e.name === 'quelvane-session-sync');
  assert.deepEqual(sync.payload, { token: stored.token, user: stored.user });
  assert.ok(h.hub.calls.indexOf(h.hub.callsOf('acquire_login_lock')[0]) < h.hub.calls.indexOf(h.hub.callsOf('save_saved_password')[0]));
  assert.deepEqual(h.errors, []);
});

test('forms: required fields, the age box, and the switch between sign-in, registration and reset', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await mainPage(h);
  await page.click('#login-form button[type=submit]');
  assert.equal(await page.$eval('#login-form .field-error-msg.visible', (el) => el.textContent), 'Username is required.');
  await page.fill('#login-username', 'demo');
  await page.keyboard.press('Escape');
  await page.click('#login-form button[type=submit]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'login-password');
  await page.fill('#login-password', 'demo1234');
  await page.click('#login-form button[type=submit]');
  assert.equal(await page.$eval('#age-verify-login-label', (el) => el.classList.contains('error')), true);
  await page.waitForFunction(() => !document.getElementById('age-verify-login-label').classList.contains('error'));
  assert.ok(!h.chat.log.some((e) => e.path === '/api/auth/login'), 'nothing was sent');

  const visibleForm = () => page.$$eval('.auth-form', (fs) => fs.filter((f) => getComputedStyle(f).display !== 'none').map((f) => f.id));
  await page.click('.toggle-btn[data-tab="register"]');
  assert.deepEqual(await visibleForm(), ['register-form']);
  assert.equal(await page.$eval('.toggle-slider', (el) => el.style.transform), 'translateX(100%)');
  await page.click('.toggle-btn[data-tab="login"]');
  await page.click('#forgot-password-show');
  assert.deepEqual(await visibleForm(), ['forgot-form']);
  assert.equal(await page.$eval('.auth-toggle', (el) => el.style.display), 'none');
  await page.click('#forgot-form button[type=submit]');
  await page.fill('#forgot-username', 'demo');
  await page.click('#forgot-form button[type=submit]');
  await h.waitForLog((e) => e.path === '/api/auth/forgot-password');
  await page.click('#forgot-back-btn');
  assert.deepEqual(await visibleForm(), ['login-form']);
  const fits = h.hub.callsOf('plugin:window|set_size', 'main').length;
  assert.ok(fits >= 4, `refitted after each switch (${fits})`);
  assert.deepEqual(h.errors, []);
});

test('two-factor: a wrong code marks the field, a backup code or the authenticator code signs in', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await mainPage(h);
  await submitSignIn(page, 'secure', 'secure1234');
  await page.waitForFunction(() => document.getElementById('totp-form').classList.contains('active'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'totp-code');

  await page.fill('#totp-code', '000000');
  await page.click('#totp-form button[type=submit]');
  await page.waitForSelector('#totp-form .field-error-msg.visible');
  assert.equal(await page.$eval('#totp-form .field-error-msg', (el) => el.textContent), 'Invalid code');

  await page.click('#totp-use-backup');
  const backup = await page.$eval('#totp-code', (el) => ({ placeholder: el.placeholder, max: el.maxLength, pattern: el.getAttribute('pattern'),
    link: document.getElementById('totp-use-backup').textContent }));
  assert.deepEqual(backup, { placeholder: 'XXXX-XXXX', max: 9, pattern: null, link: 'Use authenticator code instead' });
  await page.fill('#totp-code', 'ABCD-EFGH');
  await page.click('#totp-form button[type=submit]');
  await homeShown(page);
  const validate = h.chat.log.filter((e) => e.path === '/api/auth/totp/validate').map((e) => JSON.parse(e.body));
  assert.equal(validate.length, 2);
  assert.equal(validate[0].challengeToken, validate[1].challengeToken);
  assert.deepEqual(h.hub.callsOf('acquire_login_lock').map((c) => c.args), [{ username: 'secure' }]);
  assert.deepEqual(h.errors, []);
});

test('a wrong password shows the attempts left, then the lock-out countdown; the notice reports its button', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await mainPage(h);
  const notes = [];
  for (let i = 0; i < 3; i++) {
    await submitSignIn(page, 'demo', 'wrong');
    const n = await noticeWindow(h, i);
    notes.push(n.note);
    if (i === 0) {
      assert.equal(n.title, 'Incorrect password');
      assert.equal(n.message, 'The password you entered for demo isn’t right. Passwords are case-sensitive, so check Caps Lock and try again.');
      assert.equal(await n.page.$eval('.qvan-message strong', (el) => el.textContent), 'demo');
      assert.deepEqual(n.buttons.slice(1), ['Try Again', 'Forgot Password?']);
      assert.equal(n.options.parent, 'main');
      assert.equal(n.options.visible, false);
      assert.equal(await page.$eval('#login-password', (el) => el.classList.contains('field-error')), true);
    }
  }
  assert.deepEqual(notes, [null, '3 attempts left before sign-in is temporarily locked.', '2 attempts left before sign-in is temporarily locked.']);

  // Its "Try Again" reports to the main window, which focuses the password; the notice window closes.
  const last = await noticeWindow(h, 2);
  await page.evaluate(() => document.getElementById('login-username').focus());
  await last.page.click('.qvan-primary');
  await page.waitForFunction(() => document.activeElement.id === 'login-password');
  assert.ok(h.hub.events.some((e) => e.name === 'qv-auth-notice' && e.payload.id === last.label && e.payload.action === 'primary'));
  await h.hub.waitFor(() => !h.hub.windows.has(last.label), { what: 'the notice window to close' });

  await submitSignIn(page, 'demo', 'wrong');
  await submitSignIn(page, 'demo', 'wrong');
  const locked = await noticeWindow(h, 4);
  assert.equal(locked.title, 'Too many sign-in attempts');
  assert.match(locked.note, /^Try again in 1:(30|29)$/);
  assert.deepEqual(h.hub.callsOf('acquire_login_lock'), []);
  assert.deepEqual(h.errors, []);
});

test('a banned account, an answer that is not JSON and an unknown name each get their notice', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await mainPage(h);
  await submitSignIn(page, 'banned', 'banned1234');
  const ban = await noticeWindow(h, 0);
  assert.equal(ban.title, 'This account is suspended');
  assert.equal(ban.message, 'banned has been suspended by a Quelvane administrator and can’t be used to sign in.');
  const rows = await ban.page.$$eval('.qvan-row', (rs) => rs.map((r) => [r.children[0].textContent, r.children[1].textContent]));
  assert.deepEqual(rows.slice(0, 2), [['Account', 'banned'], ['Reason', 'Spamming the lobby']]);
  assert.equal(rows[2][0], 'Suspended on');
  assert.match(rows[2][1], /2026/);
  assert.match(ban.note, /^If you believe this was a mistake, you can appeal by contacting support at \S+@\S+$/);
  assert.deepEqual(ban.buttons.slice(1), ['OK', 'Appeal / Contact Support', 'Read the Community Guidelines']);

  h.chat.state.script.login = { status: 502, raw: '<html>Bad gateway</html>', headers: { 'Content-Type': 'text/html' } };
  await submitSignIn(page, 'demo', 'demo1234');
  const generic = await noticeWindow(h, 1);
  assert.equal(generic.title, 'Something went wrong');
  assert.equal(generic.message, 'We couldn’t sign you in right now. Please try again in a moment.');
  assert.ok(!h.hub.windows.has(ban.label), 'the newer notice replaced the older one');

  h.chat.state.script.login = undefined;
  await submitSignIn(page, 'nobody<b>', 'whatever');
  const unknown = await noticeWindow(h, 2);
  assert.equal(unknown.title, 'Account not found');
  assert.equal(await unknown.page.$eval('.qvan-message strong', (el) => el.textContent), 'nobody<b>');
  assert.equal(await unknown.page.$$eval('.qvan-message b', (els) => els.length), 0, 'the name stays text');
  assert.deepEqual(h.errors, []);
});

test('an account signed in in another window is refused; signing out releases the lock and cleans up', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.hub.command('acquire_login_lock', false);
  const page = await mainPage(h);
  await submitSignIn(page, 'demo', 'demo1234');
  const refused = await noticeWindow(h, 0);
  assert.equal(refused.title, 'Already signed in');
  assert.equal(refused.message, 'Demo is already signed in in another Quelvane window. Close that window first, or sign in with a different account.');
  assert.equal(await page.evaluate(() => sessionStorage.getItem('zomel_token')), null);
  assert.deepEqual(h.hub.callsOf('save_saved_password'), []);

  // A failing lock command does not block signing in.
  h.hub.command('acquire_login_lock', reject('no config dir'));
  await refused.page.click('.qvan-primary');
  await submitSignIn(page, 'demo', 'demo1234');
  await homeShown(page);
  const token = await page.evaluate(() => sessionStorage.getItem('zomel_token'));
  await h.waitForLog((e) => e.event === 'connection');

  await page.click('#home-logout');
  await page.waitForFunction(() => document.getElementById('native-dialog').style.display === '');
  assert.equal(await page.$eval('#native-dialog-title', (el) => el.textContent), 'Log Out');
  await page.click('#native-dialog-ok');
  await page.waitForFunction(() => document.getElementById('auth-screen').style.display === '');
  await h.hub.waitForCall('release_login_lock');
  const [logout] = await h.waitForLog((e) => e.path === '/api/auth/logout');
  assert.equal(logout.headers.authorization, `Bearer ${token}`);
  const [sessionLogout] = await h.waitForLog((e) => e.path === '/api/session-logout');
  const body = JSON.parse(sessionLogout.body);
  assert.equal(body.token, token);
  assert.match(body.sessionId, /^[0-9a-f-]{36}$/);
  assert.doesNotMatch(sessionLogout.headers['content-type'] || '', /json/);
  assert.equal(h.chat.state.tokens.has(token), false);
  const after = await page.evaluate(() => ({ token: sessionStorage.getItem('zomel_token'), password: document.getElementById('login-password').value,
    form: document.getElementById('login-form').classList.contains('active') }));
  assert.deepEqual(after, { token: null, password: '', form: true });
  assert.equal(h.hub.events.filter((e) => e.name === 'quelvane-session-sync').at(-1).payload, null);
  assert.deepEqual(h.errors, []);
});

test('registration checks each field as it is typed and signs the new account in', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await mainPage(h);
  await page.click('.toggle-btn[data-tab="register"]');
  const hint = (id) => page.$eval(`#${id} ~ .input-hint`, (el) => ({ text: el.textContent, cls: [...el.classList].filter((c) => c.startsWith('is-')) }));
  await page.fill('#reg-username', 'abc');
  await page.waitForFunction(() => document.querySelector('#reg-username ~ .input-hint').classList.contains('is-error'));
  assert.deepEqual(await hint('reg-username'), { text: 'Must be at least 5 characters.', cls: ['is-error'] });
  await page.fill('#reg-username', 'abcd-');
  await page.waitForFunction(() => /^Lowercase/.test(document.querySelector('#reg-username ~ .input-hint').textContent));
  assert.equal((await hint('reg-username')).cls.join(), 'is-error');
  await page.fill('#reg-username', 'river');
  await page.waitForFunction(() => document.querySelector('#reg-username ~ .input-hint').textContent === 'Username is already taken.');
  await page.fill('#reg-username', 'newcomer');
  await page.waitForFunction(() => document.querySelector('#reg-username ~ .input-hint').textContent === 'Username is available');
  assert.equal(h.chat.log.filter((e) => e.path === '/api/auth/check-username').length, 2, 'no request for names the rule refuses');

  await page.fill('#reg-age', '17');
  await page.waitForFunction(() => document.querySelector('#reg-age ~ .input-hint').textContent === 'You must be at least 18 years old to register.');
  await page.fill('#reg-age', '30');
  await page.fill('#reg-email', 'new@example.com');
  await page.selectOption('#reg-gender', 'other');
  await page.fill('#reg-password', 'newpass123');
  await page.fill('#reg-confirm', 'newpass12');
  await page.waitForFunction(() => document.querySelector('#reg-confirm ~ .input-hint').textContent === 'Passwords do not match.');
  await page.fill('#reg-confirm', 'newpass123');
  await page.evaluate(() => { document.getElementById('age-verify-register').checked = true; });

  // The Terms of Use must be read to the end first (a short reader, whatever the style sheets say).
  await page.$eval('#tou-modal-body', (el) => { el.style.height = '120px'; el.style.overflow = 'auto'; });
  await page.click('#register-form button[type=submit]');
  await page.waitForFunction(() => document.getElementById('tou-modal').classList.contains('is-open'));
  assert.equal(await page.$eval('#tou-agree', (el) => el.disabled), true);
  await page.$eval('#tou-modal-body', (el) => { el.scrollTop = el.scrollHeight; el.dispatchEvent(new Event('scroll')); });
  await page.waitForFunction(() => !document.getElementById('tou-agree').disabled);
  assert.equal(await page.$eval('#tou-foot-hint', (el) => el.textContent), 'You have reached the end — you may now agree.');
  await page.click('#tou-agree');
  assert.equal(await page.isChecked('#terms-agree-register'), true);

  await page.click('#register-form button[type=submit]');
  await homeShown(page);
  const [reg] = await h.waitForLog((e) => e.path === '/api/auth/register');
  assert.deepEqual(JSON.parse(reg.body), { username: 'newcomer', email: 'new@example.com', age: '30', gender: 'other',
    password: 'newpass123', referrer: '' });
  assert.deepEqual(h.hub.callsOf('acquire_login_lock').map((c) => c.args), [{ username: 'newcomer' }]);
  assert.deepEqual(h.hub.callsOf('save_saved_password'), [], 'registration saves no password');
  assert.equal(await page.evaluate(() => localStorage.getItem('quelvane_login_history')), null, 'and remembers no name');
  assert.deepEqual(h.errors, []);
});

test('the server line, and a server change that only an administrator may make, to an allowed origin only', async (t) => {
  // The second allowed origin is the same server under another name.
  const h = await startHarness({ origins: (chat) => [chat, chat.replace('127.0.0.1', 'localhost')] });
  t.after(() => h.close());
  const page = await mainPage(h);
  await page.waitForFunction(() => document.getElementById('server-status-dot').classList.contains('online'));
  assert.equal(await page.$eval('#auth-version', (el) => el.textContent), 'v4.7.1');

  await page.click('#server-settings-toggle');
  assert.equal(await page.inputValue('#server-url-input'), h.chat.url);
  await page.click('#server-url-save');
  await page.fill('#server-url-input', 'ftp://x');
  await page.click('#server-url-save');
  const target = `${h.chat.url}/`;
  await page.fill('#server-url-input', ` ${target.replace('http://', 'http:// ')} `);
  await page.click('#server-url-save');
  assert.equal(await page.$eval('#admin-gate-overlay', (el) => el.style.display), 'none', 'the same server needs no change');

  const gateShown = () => page.$eval('#admin-gate-overlay', (el) => el.style.display !== 'none');
  for (const outside of [h.chat.url.replace('http:', 'https:'), `${h.chat.url}/api`, 'http://127.0.0.1:1']) {
    await page.fill('#server-url-input', outside);
    await page.click('#server-url-save');
    assert.equal(await gateShown(), false, `${outside} is not one of the servers`);
  }

  const other = h.chat.url.replace('127.0.0.1', 'localhost');
  await page.fill('#server-url-input', other);
  await page.click('#server-url-save');
  await page.waitForFunction(() => document.getElementById('admin-gate-overlay').style.display === '');
  assert.equal(await page.$eval('#admin-gate-target-url', (el) => el.textContent), other);
  const gateError = () => page.$eval('#admin-gate-error', (el) => el.textContent);
  await page.click('#admin-gate-verify');
  assert.equal(await gateError(), 'Enter your admin username and password.');
  await page.fill('#admin-gate-username', 'demo');
  await page.fill('#admin-gate-password', 'demo1234');
  await page.click('#admin-gate-verify');
  await page.waitForFunction(() => document.getElementById('admin-gate-error').textContent.startsWith('Administrator'));
  assert.equal(await gateError(), 'Administrator access required — that account is not an admin.');
  await page.fill('#admin-gate-username', 'admin');
  await page.fill('#admin-gate-password', 'admin1234');
  await page.click('#admin-gate-verify');
  await page.waitForFunction(() => document.getElementById('admin-gate-overlay').style.display === 'none');
  assert.deepEqual(await page.evaluate(() => [localStorage.getItem('quelvane_server_url'), localStorage.getItem('quelvane_server_active')]),
    [other, other]);
  await h.waitForLog((e) => e.path === '/api/version' && e.headers.host.startsWith('localhost'));
  assert.equal(await page.evaluate(() => sessionStorage.getItem('zomel_token')), null, 'the check keeps no token');
  assert.deepEqual(h.hub.callsOf('acquire_login_lock'), []);
  assert.deepEqual(h.errors, []);
});
