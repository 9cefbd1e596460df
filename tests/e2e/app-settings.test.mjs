// Settings and account in the real application under Xvfb with openbox and the real keychain, against
// the local test server: the settings pop-out from the dock, Private Profile kept, a new password and
// two-factor with codes from the shown key (the QR decoded), the export in the Downloads folder under
// safe names, What's New read from the dock; then a fresh instance signs in with the new password and
// codes, and a throwaway account is deleted only after its password, leaving no window signed in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import jsQR from 'jsqr';
import * as OTPAuth from 'otpauth';
import { PNG } from 'pngjs';
import { startServer } from '../server/server.mjs';
import { attach, submitSignIn, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { askPasswordChange, homeOf, js } from './support/chat-app.mjs';

const WAIT = { timeout: 30000 };

// A HOME whose Downloads folder is named in the user's folder list, as a desktop session has it.
function homeWithDownloads(prefix) {
  const home = tempHome(prefix);
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return home;
}

async function mainPage(app) {
  const page = await attach(app.port);
  await page.client.Page.enable();
  await page.evaluate(`localStorage.setItem('qv_mic_welcome_done', '1')`);
  await page.client.Page.reload();
  await signInScreen(page);
  return page;
}

const signInScreen = (page) => waitFor(() => page.evaluate(`document.readyState === 'complete' &&
  document.getElementById('auth-screen').style.display === '' && document.getElementById('home-screen').style.display === 'none'`),
{ ...WAIT, what: 'the sign-in screen' });

async function twoFactorCode(page, code, { backup = false } = {}) {
  await waitFor(() => page.evaluate(`document.getElementById('totp-form').classList.contains('active')`), { ...WAIT, what: 'the two-factor form' });
  if (backup) await page.evaluate(`document.getElementById('totp-use-backup').click()`);
  await page.evaluate(js((c) => {
    document.getElementById('totp-code').value = c;
    document.querySelector('#totp-form button[type=submit]').click();
  }, code));
}

// The settings pop-out opened from the dock, once its sections are drawn.
async function openSettings(app, main) {
  await main.evaluate(`document.getElementById('home-settings-btn').click()`);
  const page = await attach(app.port, /popout=settings/, WAIT);
  await waitFor(() => page.evaluate(`document.getElementById('native-settings-modal').style.display === '' &&
    ['totp-enable-area', 'totp-manage-area'].some((id) => document.getElementById(id).style.display === '')`),
  { ...WAIT, what: 'the settings sections' });
  return page;
}

async function closeSettings(app, page) {
  await page.evaluate(`document.getElementById('close-native-settings-btn').click()`).catch(() => {});
  await page.close().catch(() => {});
  await waitFor(async () => !(await targets(app.port)).some((t) => /popout=settings/.test(t.url)), { ...WAIT, what: 'the settings window to close' });
}

const openPage = (page, target) => page.evaluate(js((t) => document.querySelector(`.settings-nav-item[data-target="${t}"]`).click(), target));
const currentPage = (page) => page.evaluate(`document.getElementById('native-settings-modal').dataset.page`);
const text = (page, id) => page.evaluate(js((i) => document.getElementById(i).textContent, id));
const downloads = (homeDir) => (fs.existsSync(path.join(homeDir, 'Downloads')) ? fs.readdirSync(path.join(homeDir, 'Downloads')).sort() : []);
const fileDone = (file) => fs.existsSync(file) && fs.statSync(file).size > 0;

test('settings and account between two instances: privacy, password, two-factor, export, What\'s New, deletion', async () => {
  const server = await startServer({ port: 0 });
  const demoUser = server.state.users.get('demo');
  try {
    await withDesktop(async ({ open }) => {
      const homeA = homeWithDownloads('qv-settings-a-');
      const appA = await open(homeA, { server: server.url });
      const main = await mainPage(appA);
      await submitSignIn(main, 'demo', 'demo1234');
      await homeOf(main, 'demo');
      // The feed loads a moment after sign-in with the token of that moment; the password changes
      // below only once it has, so that the load cannot go out with a token the change revokes.
      await waitFor(async () => (await main.evaluate(`document.getElementById('home-whats-new-btn').getAttribute('data-unread')`)) === '3',
        { ...WAIT, what: 'three unread' });

      // The pop-out from the dock; pages switch; Private Profile goes to the server and is there again.
      let settings = await openSettings(appA, main);
      await openPage(settings, 'section-privacy');
      await waitFor(async () => (await currentPage(settings)) === 'section-privacy', { ...WAIT, what: 'the Privacy page' });
      await openPage(settings, 'section-desktop-app');
      await waitFor(async () => (await currentPage(settings)) === 'section-desktop-app', { ...WAIT, what: 'the Desktop App page' });
      assert.match(await text(settings, 'pref-low-end-status'), /^This PC: .* CPU threads — (active|off)( \(auto\))?\.$/);
      await openPage(settings, 'section-privacy');
      await settings.evaluate(`document.getElementById('profile-private-toggle').click()`);
      await waitFor(() => demoUser.profilePrivate === true, { ...WAIT, what: 'the server holding Private Profile' });
      await closeSettings(appA, settings);
      settings = await openSettings(appA, main);
      assert.equal(await settings.evaluate(`document.getElementById('profile-private-toggle').checked`), true);

      // A new password; the old token is gone, the new one keeps the windows working.
      await openPage(settings, 'section-password');
      await askPasswordChange(settings, 'demo1234', 'brand-new-pass');
      await waitFor(async () => (await text(settings, 'password-status')) === 'Password changed successfully.', { ...WAIT, what: 'the password changed' });
      assert.equal(demoUser.password, 'brand-new-pass');
      const mainToken = await waitFor(async () => {
        const t = await main.evaluate(`sessionStorage.getItem('zomel_token')`);
        return server.state.tokens.has(t) && t;
      }, { ...WAIT, what: 'the main window holding the new token' });
      assert.ok(mainToken);

      // Two-factor from the shown key: the QR holds the same secret.
      await openPage(settings, 'section-2fa');
      await settings.evaluate(`document.getElementById('totp-enable-btn').click()`);
      const { qr, secret } = await waitFor(() => settings.evaluate(`(() => {
        const src = document.getElementById('totp-qr-img').getAttribute('src');
        const secret = document.getElementById('totp-secret-text').textContent;
        return src && secret ? { qr: src, secret } : null;
      })()`), { ...WAIT, what: 'the QR and the key' });
      assert.match(qr, /^data:image\/png;base64,/);
      const png = PNG.sync.read(Buffer.from(qr.split(',')[1], 'base64'));
      const decoded = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
      const uri = new URL(decoded.data);
      assert.equal(uri.protocol, 'otpauth:');
      assert.equal(uri.searchParams.get('secret'), secret);
      const totp = new OTPAuth.TOTP({ secret: OTPAuth.Secret.fromBase32(secret), digits: 6, period: 30 });
      await settings.evaluate(js((code) => {
        document.getElementById('totp-verify-code').value = code;
        document.getElementById('totp-verify-setup-btn').click();
      }, totp.generate()));
      const backupCodes = await waitFor(() => settings.evaluate(`(() => {
        const lines = [...document.getElementById('totp-backup-codes').children].map((l) => l.textContent);
        return lines.length ? lines : null;
      })()`), { ...WAIT, what: 'the backup codes' });
      assert.equal(backupCodes.length, 8);
      assert.equal(await settings.evaluate(`document.getElementById('totp-secret-text').textContent`), '', 'the key left the page');
      await settings.evaluate(`document.getElementById('totp-backup-done-btn').click()`);
      await waitFor(async () => (await text(settings, 'totp-backup-remaining')) === '8 backup codes remaining', { ...WAIT, what: 'the status' });

      // The export lands in Downloads, without secrets; hostile names stay plain files inside it.
      await openPage(settings, 'section-delete-account');
      await settings.evaluate(`document.getElementById('export-data-btn').click()`);
      const exported = path.join(homeA, 'Downloads', 'quelvane-data-demo.json');
      // The file is there from its first byte on: it is read once it holds the whole document.
      const { body, data } = await waitFor(() => {
        try {
          const text = fs.readFileSync(exported, 'utf8');
          return { body: text, data: JSON.parse(text) };
        } catch { return null; }
      }, { ...WAIT, what: 'the export file' });
      assert.equal(data.account.username, 'demo');
      for (const secretText of ['brand-new-pass', secret, mainToken, 'totpSecret', '"password"', ...backupCodes]) {
        assert.ok(!body.includes(secretText), `the export holds no ${secretText.slice(0, 12)}…`);
      }
      // The folder above the home is shared with whatever else runs: a file there is judged by whether this run touched it.
      const outside = [path.join(homeA, '..', 'x'), path.join(homeA, '.bashrc')];
      const stamp = (p) => (fs.existsSync(p) ? fs.statSync(p).mtimeMs : null);
      const before = outside.map(stamp);
      for (const [name, saved] of [['../../x', 'x.json'], ['.bashrc', 'bashrc.json'], ['quelvane-data-demo.json', 'quelvane-data-demo (1).json']]) {
        server.state.script.exportAnswer = { filename: name };
        await waitFor(() => settings.evaluate(`!document.getElementById('export-data-btn').disabled`), { ...WAIT, what: 'the button back' });
        await settings.evaluate(`document.getElementById('export-data-btn').click()`);
        await waitFor(() => fileDone(path.join(homeA, 'Downloads', saved)), { ...WAIT, what: `the export saved as ${saved}` });
      }
      server.state.script.exportAnswer = undefined;
      assert.deepEqual(downloads(homeA), ['bashrc.json', 'quelvane-data-demo (1).json', 'quelvane-data-demo.json', 'x.json']);
      assert.deepEqual(outside.map(stamp), before, 'nothing outside Downloads');
      await closeSettings(appA, settings);

      // What's New from the dock; Got it clears the count in the main window.
      assert.equal(await main.evaluate(`document.getElementById('home-whats-new-btn').getAttribute('data-unread')`), '3',
        'the count held through the password change');
      await main.evaluate(`document.getElementById('home-whats-new-btn').click()`);
      const news = await attach(appA.port, /popout=whatsnew/);
      await waitFor(() => news.evaluate(`document.querySelector('#whats-new-window .vwn-title')?.textContent === 'What\\'s new in v4.7.1'`),
        { ...WAIT, what: 'the seeded releases' });
      assert.ok(await news.evaluate(`document.querySelector('#whats-new-window').textContent.includes('Karaoke night in the Lobby on Friday')`));
      // An item published while it is open is drawn there; the main window counts it too.
      const newsTab = await news.evaluate(`sessionStorage.getItem('zomel_tab_id')`);
      await waitFor(() => server.log.some((e) => e.kind === 'socket' && e.event === 'connection' && e.auth?.sessionId === newsTab),
        { ...WAIT, what: "the pop-out's own connection" });
      server.commands.announce({ title: 'Trivia finals tonight' });
      await waitFor(() => news.evaluate(`document.querySelector('#whats-new-window').textContent.includes('Trivia finals tonight')`),
        { ...WAIT, what: 'the published item in the open pop-out' });
      await waitFor(async () => (await main.evaluate(`document.getElementById('home-whats-new-btn').getAttribute('data-unread')`)) === '4',
        { ...WAIT, what: 'four unread' });
      // Got it closes the window: clicked after the evaluation has answered, so that the page going
      // cannot take the answer with it.
      await news.evaluate(`setTimeout(() => document.querySelector('#whats-new-window .vwn-got-it').click())`);
      await waitFor(async () => !(await targets(appA.port)).some((t) => /popout=whatsnew/.test(t.url)), { ...WAIT, what: 'the window gone' });
      await waitFor(async () => (await main.evaluate(`document.getElementById('home-whats-new-btn').getAttribute('data-unread')`)) === '0',
        { ...WAIT, what: 'the count cleared' });
      await news.close().catch(() => {});

      // A fresh instance: the old password is refused, the new one and a fresh code take it in.
      const appB = await open(homeWithDownloads('qv-settings-b-'), { server: server.url });
      const second = await mainPage(appB);
      await submitSignIn(second, 'demo', 'demo1234');
      await waitFor(() => second.evaluate(`document.getElementById('login-password').classList.contains('field-error')`),
        { ...WAIT, what: 'the old password refused' });
      await submitSignIn(second, 'demo', 'brand-new-pass');
      await twoFactorCode(second, totp.generate());
      await homeOf(second, 'demo');
      const settingsB = await openSettings(appB, second);
      assert.equal(await settingsB.evaluate(`document.getElementById('profile-private-toggle').checked`), true);
      await closeSettings(appB, settingsB);

      // Signed out, and in again with a backup code (used up after).
      await second.evaluate(`document.getElementById('home-logout').click()`);
      await waitFor(() => second.evaluate(`document.getElementById('native-dialog').style.display === ''`), { ...WAIT, what: 'the log-out question' });
      await second.evaluate(`document.getElementById('native-dialog-ok').click()`);
      await signInScreen(second);
      await submitSignIn(second, 'demo', 'brand-new-pass');
      await twoFactorCode(second, backupCodes[0], { backup: true });
      await homeOf(second, 'demo');
      assert.equal(demoUser.backupCodes.includes(backupCodes[0]), false);

      // A throwaway account goes only after the prompt with its password.
      await second.evaluate(`document.getElementById('home-logout').click()`);
      await waitFor(() => second.evaluate(`document.getElementById('native-dialog').style.display === ''`), { ...WAIT, what: 'the log-out question' });
      await second.evaluate(`document.getElementById('native-dialog-ok').click()`);
      await signInScreen(second);
      server.state.users.set('throwaway', { id: 77, username: 'throwaway', password: 'throwaway-1', displayName: 'Throwaway',
        isAdmin: false, status: 'online', statusText: '', avatar: null, effectiveLevel: 10, roles: [], permissions: [],
        dmFriendsOnly: false, profilePrivate: false });
      await submitSignIn(second, 'throwaway', 'throwaway-1');
      await homeOf(second, 'throwaway');
      const doomed = await openSettings(appB, second);
      await openPage(doomed, 'section-delete-account');
      // The page takes no new deletion while the answer to the last one is on its way, and nothing
      // shows when that has come: the button is pressed again until the prompt shows.
      const prompt = async (answer) => {
        await waitFor(() => doomed.evaluate(`(() => {
          const shown = document.getElementById('native-dialog').style.display === '' &&
            document.getElementById('native-dialog-title').textContent === 'Delete My Account';
          if (!shown) document.getElementById('delete-account-btn').click();
          return shown;
        })()`), { ...WAIT, interval: 300, what: 'the prompt' });
        await doomed.evaluate(js((a) => {
          if (a === null) { document.getElementById('native-dialog-cancel').click(); return; }
          document.getElementById('native-dialog-input').value = a;
          document.getElementById('native-dialog-ok').click();
        }, answer));
      };
      await prompt(null);
      await prompt('');
      await prompt('wrong-password');
      await waitFor(() => server.log.some((e) => e.event === 'self-delete-account' && e.payload?.password === 'wrong-password'),
        { ...WAIT, what: 'the wrong password tried' });
      assert.equal(server.log.filter((e) => e.event === 'self-delete-account').length, 1, 'Cancel and empty sent nothing');
      assert.ok(server.state.users.has('throwaway'), 'nothing deleted yet');
      await prompt('throwaway-1');
      await waitFor(() => !server.state.users.has('throwaway'), { ...WAIT, what: 'the account deleted' });
      await signInScreen(second);
      await waitFor(async () => !(await targets(appB.port)).some((t) => /popout=/.test(t.url)), { ...WAIT, what: 'every pop-out closed' });
      assert.equal(await second.evaluate(`sessionStorage.getItem('zomel_token')`), null, 'no window left signed in');
      for (const p of [main, second]) await p.close();
    });
  } finally {
    await server.close();
  }
});
