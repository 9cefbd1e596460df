// The end of a session in the real application under Xvfb, with the real sign-in lock: a pop-out whose
// own connection is refused leaves the main window signed in and the lock held (a second instance of
// the same HOME may not sign in as that user); a pop-out told on its own connection that the session
// ended leaves it to the main window's own check with the server.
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

test('a pop-out told on its own connection that the session ended: the main window checks its token, and only a refusal ends it', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(tempHome('qv-session-told-'), { server: server.url });
      const main = await signIn(app, 'demo', 'demo1234');
      await waitFor(() => server.log.some((e) => e.event === 'get-notifications'), { ...WAIT, what: 'the main window connected' });
      const token = await main.evaluate(`sessionStorage.getItem('zomel_token')`);
      await main.evaluate(`document.getElementById('home-wallet-btn').click()`);
      const wallet = await attach(app.port, /popout=wallet/);
      const walletTab = await waitFor(() => wallet.evaluate(`sessionStorage.getItem('zomel_tab_id')`), { ...WAIT, what: "the pop-out's tab" });
      // Only the pop-out's own connection hears it.
      const toWallet = (event, payload) => waitFor(() => {
        const socket = server.commands.connectedSockets().find((s) => s.handshake.auth.sessionId === walletTab);
        if (socket) socket.emit(event, payload);
        return !!socket;
      }, { ...WAIT, what: "the pop-out's connection" });
      const checked = (since) => waitFor(() => server.log.some((e) => e.kind === 'http' && e.path === '/api/channels' && e.at >= since
        && e.headers.authorization === `Bearer ${token}`), { ...WAIT, what: "the main window's own check" });

      // The server still takes the main window's token: its answer (one room) is counted, nothing ends.
      server.state.script.channelsHttp = { status: 200, body: [{ code: 'only', name: 'Only Room', is_member: true }] };
      let since = Date.now();
      await toWallet('banned', { reason: 'spam' });
      await checked(since);
      await waitFor(() => main.evaluate(`document.getElementById('home-stat-rooms').textContent === '1'`), { ...WAIT, what: 'the check answered' });
      assert.equal(await main.evaluate(`sessionStorage.getItem('zomel_token')`), token);
      assert.equal(await main.evaluate(`document.getElementById('home-screen').style.display`), '');
      assert.ok((await targets(app.port)).some((t) => /popout=wallet/.test(t.url)), 'the pop-out stays open');

      // The server refuses it now: the same report ends the session in every window.
      server.state.script.channelsHttp = { status: 401, body: { error: 'Invalid token' } };
      since = Date.now();
      await toWallet('force-logout', { reason: 'account_deleted' });
      await checked(since);
      await waitFor(() => main.evaluate(`document.getElementById('auth-screen').style.display === '' && !sessionStorage.getItem('zomel_token')`),
        { ...WAIT, what: 'the main window signed out' });
      await waitFor(async () => !(await targets(app.port)).some((t) => /popout=wallet/.test(t.url)), { ...WAIT, what: 'the pop-out closed' });
      await main.close();
    });
  } finally {
    await server.close();
  }
});
