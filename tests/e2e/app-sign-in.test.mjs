// Signing in in the real application under Xvfb, against the local test server, with the real
// sign-in lock and keychain: a remembered name's saved password, refusals in their notice windows,
// two instances and one account, two-factor, and session sync that stays inside the application.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import CDP from 'chrome-remote-interface';
import { startServer } from '../server/server.mjs';
import { attach, createWindowExpr, evaluator, invokeExpr, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { js } from './support/chat-app.mjs';

// The main page of an instance started against the test server, with local storage seeded.
async function mainPage(app, local = {}) {
  const page = await attach(app.port);
  await page.client.Page.enable();
  await page.evaluate(js((extra) => {
    localStorage.setItem('qv_mic_welcome_done', '1');
    for (const [k, v] of Object.entries(extra)) localStorage.setItem(k, v);
  }, local));
  await page.client.Page.reload();
  await waitFor(() => page.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen').style.display === ''`),
    { what: 'the sign-in screen' });
  return page;
}

const fill = (page, username, password) => page.evaluate(js((u, p) => {
  document.getElementById('login-username').value = u;
  document.getElementById('login-password').value = p;
  document.getElementById('age-verify-login').checked = true;
}, username, password));
const submit = (page) => page.evaluate(`document.querySelector('#login-form button[type=submit]').click()`);
const shown = (page, id) => waitFor(() => page.evaluate(`document.getElementById(${JSON.stringify(id)}).style.display === ''`),
  { what: `#${id} shown` });

// The notice window that is open now: its title, message, note and buttons; press(label) clicks one.
async function noticeWindow(app, seen = new Set()) {
  const target = await waitFor(async () => (await targets(app.port))
    .find((t) => t.type === 'page' && /auth-notice\.html/.test(t.url) && !seen.has(t.id)), { what: 'a notice window' });
  seen.add(target.id);
  const client = await CDP({ host: '127.0.0.1', port: app.port, target });
  await client.Runtime.enable();
  const page = { evaluate: evaluator(client) };
  const card = await waitFor(() => page.evaluate(`(() => {
    const c = document.querySelector('.qvan-card');
    if (!c) return null;
    const t = (s) => c.querySelector(s)?.textContent ?? null;
    return { title: t('.qvan-title'), message: t('.qvan-message'), note: t('.qvan-note-text'),
      buttons: [...c.querySelectorAll('button')].slice(1).map((b) => b.textContent) };
  })()`), { what: 'the notice card' });
  const press = (label) => page.evaluate(js((l) => [...document.querySelectorAll('.qvan-card button')]
    .find((b) => b.textContent === l).click(), label)).catch(() => {}).finally(() => client.close().catch(() => {}));
  return { ...card, press };
}

const noNotice = (app) => waitFor(async () => !(await targets(app.port)).some((t) => /auth-notice\.html/.test(t.url)),
  { what: 'the notice window to close' });

test('sign-in with the real lock and keychain: saved password, refusals, a second instance, two-factor', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const home = tempHome();
      const a = await open(home, { server: server.url });
      const first = await attach(a.port);
      assert.deepEqual(await first.evaluate(invokeExpr('save_saved_password', { username: 'demo', password: 'demo1234' })),
        { ok: true, value: null });
      await first.close();
      const pageA = await mainPage(a, { quelvane_login_history: JSON.stringify(['demo']) });

      // The remembered name fills its password from the keychain.
      await pageA.evaluate(`document.getElementById('login-username').focus()`);
      await waitFor(() => pageA.evaluate(`!!document.querySelector('#login-username-dropdown .combo-item')`), { what: 'the list' });
      await pageA.evaluate(`document.querySelector('#login-username-dropdown .combo-item').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))`);
      await waitFor(() => pageA.evaluate(`document.getElementById('login-password').value === 'demo1234'`), { what: 'the saved password' });
      assert.equal(await pageA.evaluate(`document.getElementById('save-password').checked`), true);
      await pageA.evaluate(`document.getElementById('age-verify-login').checked = true`);
      await submit(pageA);
      await shown(pageA, 'home-screen');
      await waitFor(() => server.log.some((e) => e.event === 'connection'), { what: 'the connection' });
      const conn = server.log.find((e) => e.event === 'connection');
      assert.equal(conn.auth.token, await pageA.evaluate(`sessionStorage.getItem('zomel_token')`));

      // A second instance may not sign in as the same user while the first holds it.
      const b = await open(home, { server: server.url, further: true });
      const pageB = await mainPage(b);
      await fill(pageB, 'DEMO', 'demo1234');
      await submit(pageB);
      const refused = await noticeWindow(b);
      assert.equal(refused.title, 'Already signed in');
      assert.match(refused.message, /^Demo is already signed in in another Quelvane window\./);
      await refused.press('OK');
      await noNotice(b);
      assert.equal(await pageB.evaluate(`sessionStorage.getItem('zomel_token')`), null);

      // Signing out in the first releases the lock, and the second may sign in.
      await pageA.evaluate(`document.getElementById('home-logout').click()`);
      await shown(pageA, 'native-dialog');
      await pageA.evaluate(`document.getElementById('native-dialog-ok').click()`);
      await shown(pageA, 'auth-screen');
      await submit(pageB);
      await shown(pageB, 'home-screen');

      // Refusals in the first: the attempts left, a ban; then two-factor.
      const seen = new Set();
      await fill(pageA, 'river', 'wrong');
      await submit(pageA);
      const once = await noticeWindow(a, seen);
      assert.deepEqual([once.title, once.note], ['Incorrect password', null]);
      await submit(pageA);
      const twice = await noticeWindow(a, seen);
      assert.equal(twice.note, '3 attempts left before sign-in is temporarily locked.');
      assert.equal(await pageA.evaluate(`document.getElementById('login-password').classList.contains('field-error')`), true);
      await twice.press('Try Again');
      await noNotice(a);
      await waitFor(() => pageA.evaluate(`document.activeElement && document.activeElement.id === 'login-password'`),
        { what: 'the password field focused by the notice' });

      await fill(pageA, 'banned', 'banned1234');
      await submit(pageA);
      const ban = await noticeWindow(a, seen);
      assert.equal(ban.title, 'This account is suspended');
      assert.deepEqual(ban.buttons, ['OK', 'Appeal / Contact Support', 'Read the Community Guidelines']);
      await ban.press('OK');
      await noNotice(a);

      await fill(pageA, 'secure', 'secure1234');
      await submit(pageA);
      await waitFor(() => pageA.evaluate(`document.getElementById('totp-form').classList.contains('active')`), { what: 'the two-factor form' });
      await pageA.evaluate(`document.getElementById('totp-code').value = '123456'; document.querySelector('#totp-form button[type=submit]').click()`);
      await shown(pageA, 'home-screen');
      assert.equal(JSON.parse(await pageA.evaluate(`sessionStorage.getItem('zomel_user')`)).username, 'secure');

      assert.deepEqual(await pageA.evaluate(invokeExpr('delete_saved_password', { username: 'demo' })), { ok: true, value: null });
      for (const p of [pageA, pageB]) await p.close();
    });
  } finally {
    await server.close();
  }
});

test('the session reaches pop-outs of the application and never a page of another origin', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(tempHome(), { server: server.url });
      const page = await mainPage(app);

      // A remote page in a window of its own, listening on the raw bridge transport.
      const remote = `${server.url}/__pages/remote.html`;
      await page.evaluate(createWindowExpr('ytwatch-1', { url: remote, title: 'remote' }));
      const other = await attach(app.port, /\/__pages\/remote\.html/);
      await waitFor(() => other.evaluate('document.readyState === "complete"'), { what: 'the remote page' });
      await other.evaluate(`window.__probeCall('plugin:event|listen')`);

      await fill(page, 'demo', 'demo1234');
      await submit(page);
      await shown(page, 'home-screen');
      const token = await page.evaluate(`sessionStorage.getItem('zomel_token')`);

      // A pop-out of the application opened now asks for the session and gets it.
      await page.evaluate(`new window.__FRAMEWORK__.webviewWindow.WebviewWindow('rooms-self',
        { url: 'index.html?popout=rooms&code=self', title: 'Available Rooms', width: 700, height: 640 })`);
      const rooms = await attach(app.port, /popout=rooms/);
      await waitFor(async () => (await rooms.evaluate(`sessionStorage.getItem('zomel_token')`)) === token,
        { what: 'the session in the pop-out' });

      const replies = JSON.parse(await other.evaluate('JSON.stringify(window.__probe.replies)'));
      assert.ok(!JSON.stringify(replies).includes(token), 'the remote page saw no session');
      assert.ok(!JSON.stringify(replies).includes('quelvane-session'), 'nor any session event');
      for (const p of [other, rooms, page]) await p.close();
    });
  } finally {
    await server.close();
  }
});
