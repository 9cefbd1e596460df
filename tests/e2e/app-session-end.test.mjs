// The end of a session in the real application under Xvfb, with the real sign-in lock: a pop-out whose
// own connection is refused leaves the main window signed in and the lock held (a second instance of
// the same HOME may not sign in as that user).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { signIn, signInScreen } from './support/chat-app.mjs';
import { attach, submitSignIn, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';

const WAIT = { timeout: 30000 };

// A further instance of the same HOME (as "New Login Window" starts one) tries to sign in as demo:
// resolves 'refused' when the shell's lock is held elsewhere (its notice window opens), 'signed-in'
// when it is free.
async function secondSignIn(open, home, server) {
  const b = await open(home, { server: server.url, further: true });
  const page = await signInScreen(b);
  await submitSignIn(page, 'demo', 'demo1234');
  return waitFor(async () => {
    if ((await targets(b.port)).some((t) => t.type === 'page' && /auth-notice\.html/.test(t.url))) return 'refused';
    return (await page.evaluate(`document.getElementById('home-screen').style.display === ''`)) ? 'signed-in' : null;
  }, { ...WAIT, what: 'the second sign-in answered' });
}

test('a pop-out whose connection is refused leaves the main window signed in with its lock', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const home = tempHome('qv-session-end-');
      const app = await open(home, { server: server.url });
      const main = await signIn(app, 'demo', 'demo1234');
      await waitFor(() => server.log.some((e) => e.event === 'get-notifications'), { ...WAIT, what: 'the main window connected' });
      const token = await main.evaluate(`sessionStorage.getItem('zomel_token')`);

      server.commands.refuse('Invalid token');
      const refusedBefore = server.log.filter((e) => e.event === 'refused').length;
      await main.evaluate(`document.getElementById('home-wallet-btn').click()`);
      const wallet = await attach(app.port, /popout=wallet/);
      await waitFor(() => server.log.filter((e) => e.event === 'refused').length > refusedBefore, { ...WAIT, what: "the pop-out's refused handshake" });
      const refusedAt = server.log.filter((e) => e.event === 'refused').at(-1).at;
      // The main window checks its own token with the channel list, which the server takes.
      await waitFor(() => server.log.some((e) => e.kind === 'http' && e.path === '/api/channels' && e.at >= refusedAt
        && e.headers.authorization === `Bearer ${token}`), { ...WAIT, what: "the main window's own check" });

      assert.equal(await main.evaluate(`sessionStorage.getItem('zomel_token')`), token);
      assert.equal(await main.evaluate(`document.getElementById('home-screen').style.display`), '');
      assert.equal(await secondSignIn(open, home, server), 'refused', 'the sign-in lock is still held');
      assert.equal(await main.evaluate(`document.getElementById('home-screen').style.display`), '');
      await wallet.close();
      await main.close();
    });
  } finally {
    await server.close();
  }
});
