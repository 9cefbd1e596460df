// The real application under Xvfb with Chromium's fake microphone, against the local test server: the
// first run's microphone welcome before sign-in, then the seeded "Welcome" in the bell beside the sign-in's
// own notice, mark all read, and a pushed mention that plays the "bell" sound; the notices of the settings
// pop-out in the main window's bell, kept there through the server's answer to its opening.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { attach, submitSignIn, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { js, signIn } from './support/chat-app.mjs';

const state = (page) => page.evaluate(`document.getElementById('mic-welcome').dataset.state || ''`);
const visible = (page, id) => page.evaluate(`document.getElementById(${JSON.stringify(id)}).style.display !== 'none'`);

test('first run: the microphone welcome before sign-in, then the bell with the seeded Welcome and a mention\'s sound', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(tempHome(), { server: server.url });
      const page = await attach(app.port);
      await page.client.Page.enable();
      await page.client.Page.reload();
      await waitFor(() => page.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen').style.display === ''`),
        { what: 'the sign-in screen' });

      // The welcome asks by itself; the note stays on the sign-in card while access was never granted.
      await waitFor(async () => (await state(page)) === 'ask' && visible(page, 'mic-welcome-overlay'), { what: 'the welcome asking' });
      assert.equal(await visible(page, 'mic-required-note'), true);
      await page.evaluate(`document.getElementById('mic-welcome-later').click()`);
      assert.equal(await state(page), 'required');
      await page.evaluate(`document.getElementById('mic-welcome-skip').click()`);

      // Signing in waits for the microphone: nothing reaches the server.
      await submitSignIn(page, 'demo', 'demo1234');
      await waitFor(async () => (await state(page)) === 'required' && visible(page, 'mic-welcome-overlay'), { what: 'the welcome again' });
      assert.equal(server.log.some((e) => e.path === '/api/auth/login'), false);

      // Chromium's fake microphone grants access; the meter moves.
      await page.evaluate(`document.getElementById('mic-welcome-allow').click()`);
      await waitFor(async () => (await state(page)) === 'granted', { what: 'access granted' });
      assert.equal(await page.evaluate(`localStorage.getItem('qv_mic_welcome_done')`), '1');
      await waitFor(() => page.evaluate(`[...document.querySelectorAll('#mic-welcome .mic-welcome-meter i')]
        .some((b) => /^scaleY\\(/.test(b.style.transform))`), { what: 'the level meter' });
      await page.evaluate(`document.getElementById('mic-welcome-done').click()`);
      assert.equal(await visible(page, 'mic-welcome-overlay'), false);
      assert.equal(await visible(page, 'mic-required-note'), false);

      await page.evaluate(`document.querySelector('#login-form button[type=submit]').click()`);
      await waitFor(() => visible(page, 'home-screen'), { what: 'the home screen' });
      // The server's list at connect and the sign-in's "Welcome back." beside it.
      await waitFor(() => page.evaluate(`document.getElementById('home-notif-badge').textContent === '2'`), { what: 'the bell badge' });

      await page.evaluate(`document.getElementById('home-notif-btn').click()`);
      await waitFor(() => page.evaluate(`[...document.querySelectorAll('#notification-center-modal .nc-item-title')]
        .map((e) => e.textContent).join() === 'Success,Welcome'`), { what: 'the Welcome notification' });
      await page.evaluate(`document.querySelector('#notification-center-modal .nc-mark-all').click()`);
      await waitFor(() => page.evaluate(`document.getElementById('home-notif-badge').style.display === 'none'`), { what: 'all read' });
      await waitFor(() => server.state.notifications.get(1).every((n) => n.readAt), { what: 'read on the server' });

      // The engine's answers are recorded while it goes on playing for real.
      await page.evaluate(js(() => {
        const sfx = window.ZomelSFX;
        const play = sfx.play;
        window.__played = [];
        sfx.play = (name, volume) => {
          const handled = play(name, volume);
          window.__played.push({ name, volume, handled });
          return handled;
        };
      }));
      server.commands.addNotification('demo', { type: 'mention', title: 'River mentioned you', message: '@demo hi' });
      const played = await waitFor(async () => {
        const list = await page.evaluate('window.__played');
        return list.length ? list : null;
      }, { what: 'the mention sound' });
      assert.deepEqual(played, [{ name: 'bell', volume: 0.5, handled: true }]);
      // The bell's items name what an unexpected count holds (an asterisk for unread).
      const bell = await page.evaluate(js(() => ({
        badge: document.getElementById('home-notif-badge').textContent,
        items: [...document.querySelectorAll('#notification-center-modal .nc-item')]
          .map((e) => `${e.classList.contains('unread') ? '*' : ''}${e.querySelector('.nc-item-title').textContent}`),
      })));
      assert.equal(bell.badge, '1', `the bell after the mention: ${bell.items.join(', ')}`);
      await page.close();
    });
  } finally {
    await server.close();
  }
});

// What the main window's bell shows: the badge and the items, newest first, an asterisk for unread.
const bellOf = (page) => page.evaluate(js(() => ({
  badge: document.getElementById('home-notif-badge').style.display === 'none' ? '' : document.getElementById('home-notif-badge').textContent,
  items: [...document.querySelectorAll('#notification-center-modal .nc-item')]
    .map((e) => `${e.classList.contains('unread') ? '*' : ''}${e.querySelector('.nc-item-title').textContent}: ${e.querySelector('.nc-item-message').textContent}`),
})));

test('the settings pop-out\'s notices show in the main window\'s bell with the badge', async () => {
  const server = await startServer({ port: 0 });
  server.state.script.exportAnswer = 'error';
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(tempHome('qv-popout-notices-'), { server: server.url });
      const main = await signIn(app, 'demo', 'demo1234');
      await waitFor(async () => (await bellOf(main)).badge === '2', { what: 'the seeded Welcome and the sign-in\'s notice counted' });

      await main.evaluate(`document.getElementById('home-settings-btn').click()`);
      const settings = await attach(app.port, /popout=settings/);
      await waitFor(() => settings.evaluate(`document.getElementById('native-settings-modal').style.display === ''`), { what: 'the settings window' });
      await settings.evaluate(`document.querySelector('.settings-nav-item[data-target="section-delete-account"]').click()`);
      await settings.evaluate(`document.getElementById('export-data-btn').click()`);
      await waitFor(async () => (await bellOf(main)).badge === '4', { what: 'the export\'s two notices in the main window' });
      await settings.evaluate(`document.getElementById('delete-account-btn').click()`);
      await waitFor(() => settings.evaluate(`document.getElementById('native-dialog').style.display === ''`), { what: 'the password prompt' });
      await settings.evaluate(js(() => {
        document.getElementById('native-dialog-input').value = '';
        document.getElementById('native-dialog-ok').click();
      }));
      await waitFor(async () => (await bellOf(main)).badge === '5', { what: 'the refused deletion in the main window' });

      // Opening the bell asks the server for its list, whose answer replaces the server's records: one it
      // stored without telling anyone comes only with that answer, and the notices stay beside it.
      server.state.notifications.get(1).unshift({ id: 502, type: 'system', title: 'Stored quietly', message: 'From the answer',
        createdAt: new Date().toISOString(), readAt: null });
      await main.evaluate(`document.getElementById('home-notif-btn').click()`);
      await waitFor(async () => (await bellOf(main)).items.some((i) => i.startsWith('*Stored quietly')), { what: 'the server\'s answer in the bell' });
      assert.deepEqual(await bellOf(main), { badge: '6', items: ['*Stored quietly: From the answer', '*Error: Password is required.',
        '*Error: Export is unavailable right now.', '*Notice: Preparing your data…', '*Success: Welcome back.',
        '*Welcome: Welcome to Quelvane!'] });
      await settings.close();
      await main.close();
    });
  } finally {
    await server.close();
  }
});
