// A direct video call between two running instances under Xvfb with openbox, each with its own HOME,
// over real WebRTC on loopback: demo calls River from the conversation opened in the friends panel,
// River's main window opens the ringing call window, both see live video, the mute mark reaches
// River, the call outlives a restart of the server (each side then reaches the other's new socket), and
// hanging up shows the duration on both before the windows close; with River's "Video calls" switch off,
// the next call is declined by the server and nothing rings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { signedInApp } from './support/chat-app.mjs';
import { attach, targets, waitFor, withDesktop } from './support/desktop.mjs';
import { PEER_MEDIA_ENV } from './support/media-flags.mjs';
const WAIT = { timeout: 45000 };
const CODE = 'dm-demo-river';

async function page(app, match) {
  await waitFor(async () => (await targets(app.port)).some((t) => t.type === 'page' && match.test(t.url)), { ...WAIT, what: `a page matching ${match}` });
  return attach(app.port, match);
}
const state = (p) => p.evaluate(`document.querySelector('.dm-call-win')?.dataset.state || ''`);
const status = (p) => p.evaluate(`document.querySelector('.dm-call-status')?.textContent || ''`);
const shaky = (p) => p.evaluate(`document.querySelector('.dm-call-win').classList.contains('dm-call-reconnecting')`);

// The server goes away as a crash would (every transport cut, nothing accepted) and comes back on the
// same port with its state, once whileDown has resolved.
async function restartServer(server, whileDown) {
  const http = server.io.httpServer;
  const { port } = http.address();
  const closed = new Promise((resolve) => { http.close(resolve); });
  server.io.engine.close();
  http.closeAllConnections();
  await closed;
  await whileDown();
  await new Promise((resolve, reject) => { http.once('error', reject); http.listen(port, '127.0.0.1', resolve); });
}
const pageGone = (app, match) => waitFor(async () => !(await targets(app.port)).some((t) => t.type === 'page' && match.test(t.url)),
  { ...WAIT, what: `no page matching ${match}` });

test('two instances: a call from the friends panel\'s conversation, answered, muted, carried through a server restart and hung up', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const env = PEER_MEDIA_ENV;
      const { app: demoApp, main: demoMain } = await signedInApp(open, server, 'demo', 'demo1234', { env });
      const { app: riverApp, main: riverMain } = await signedInApp(open, server, 'river', 'river1234', { env });
      const river = server.state.users.get('river');

      await waitFor(() => demoMain.evaluate(`!!document.querySelector('.friend-row[data-friend-id="${river.id}"] [data-action="message"]')`),
        { ...WAIT, what: 'River in the friends panel' });
      await demoMain.evaluate(`document.querySelector('.friend-row[data-friend-id="${river.id}"] [data-action="message"]').click()`);
      const dm = await page(demoApp, /popout=dm&code=dm-demo-river/);
      const button = `document.getElementById('dm-float-call-btn-${CODE}')`;
      await waitFor(() => dm.evaluate(`!!${button} && ${button}.title === 'Start video call'`), { ...WAIT, what: 'the call button' });
      await dm.evaluate(`${button}.click()`);

      const demoCall = await page(demoApp, /popout=dmcall/);
      const riverCall = await page(riverApp, /popout=dmcall/);
      await waitFor(async () => (await state(riverCall)) === 'incoming', { ...WAIT, what: "River's ringing window" });
      await waitFor(() => dm.evaluate(`${button}.classList.contains('active')`), { ...WAIT, what: "demo's button follows the call" });
      await riverCall.evaluate(`document.querySelector('.dm-call-accept').click()`);
      for (const p of [demoCall, riverCall]) await waitFor(async () => (await state(p)) === 'active', { ...WAIT, what: 'both active' });
      for (const p of [demoCall, riverCall]) {
        await waitFor(() => p.evaluate(`(() => {
          const v = document.querySelector('.dm-call-remote-video');
          const t = v.srcObject?.getVideoTracks()[0];
          return !!t && t.readyState === 'live' && v.videoWidth > 0 && document.querySelector('.dm-call-win').classList.contains('dm-call-show-remote');
        })()`), { ...WAIT, what: 'live remote video' });
      }
      await waitFor(() => dm.evaluate(`document.querySelector('.dm-call-dock')?.dataset.state === 'active'`), { ...WAIT, what: 'the dock in the conversation' });

      await demoCall.evaluate(`document.querySelector('.dm-call-mic').click()`);
      await waitFor(() => riverCall.evaluate(`document.querySelector('.dm-call-win').classList.contains('dm-call-remote-muted')`),
        { ...WAIT, what: 'the mute mark at River' });
      // The mark is drawn on the name tag over demo's video.
      assert.equal(await riverCall.evaluate(`(() => {
        const mark = document.querySelector('.dm-call-tag .dm-call-muted-mark');
        const r = mark.getBoundingClientRect();
        return r.width > 0 && r.height > 0 && getComputedStyle(mark).display !== 'none' && getComputedStyle(mark.parentElement).opacity > 0;
      })()`), true, 'a remote mute is a mark on the tag');

      // The conversation draws its whole history again once its own connection is back, and the call's
      // note must come after that: its lines from before are marked.
      const lines = `document.getElementById('dm-float-messages-${CODE}')`;
      await dm.evaluate(`for (const l of ${lines}.children) l.dataset.beforeRestart = '1'`);
      await restartServer(server, async () => {
        for (const p of [demoCall, riverCall]) await waitFor(() => shaky(p), { ...WAIT, what: 'the outage seen' });
      });
      for (const p of [demoCall, riverCall]) await waitFor(async () => !(await shaky(p)), { ...WAIT, what: 'signalling back' });
      await waitFor(() => dm.evaluate(`${lines}.children.length > 0 && !${lines}.querySelector('[data-before-restart]')`),
        { ...WAIT, what: 'the conversation back' });
      assert.deepEqual([await state(demoCall), await state(riverCall)], ['active', 'active'], 'the call went on');
      // Each side's signals reach the other's new socket: demo's unmute, then River's hang-up.
      await demoCall.evaluate(`document.querySelector('.dm-call-mic').click()`);
      await waitFor(() => riverCall.evaluate(`!document.querySelector('.dm-call-win').classList.contains('dm-call-remote-muted')`),
        { ...WAIT, what: 'the unmute at River' });

      await riverCall.evaluate(`document.querySelector('.dm-call-end').click()`);
      for (const p of [demoCall, riverCall]) {
        await waitFor(async () => /^Call ended · \d+:\d\d$/.test(await status(p)), { ...WAIT, what: 'the ended screen' });
      }
      await pageGone(demoApp, /popout=dmcall/);
      await pageGone(riverApp, /popout=dmcall/);
      assert.equal(await dm.evaluate(`${button}.classList.contains('active')`), false);
      await waitFor(() => dm.evaluate(`[...document.querySelectorAll('.dm-call-note')].some((n) => /^📹 Call ended · \\d+:\\d\\d$/.test(n.textContent))`),
        { ...WAIT, what: "the call's note in demo's conversation" });

      // River switches calls off: demo's next call is declined by the server, River only hears of it.
      await riverMain.evaluate(`document.querySelector('#call-pref .call-pref-switch').click()`);
      await waitFor(() => river.dmCallsOff === true, { ...WAIT, what: 'the switch stored' });
      assert.equal(await riverMain.evaluate(`document.querySelector('#call-pref .call-pref-sub').textContent`), 'Auto-declining');
      await dm.evaluate(`${button}.click()`);
      await waitFor(() => dm.evaluate(`[...document.querySelectorAll('.dm-call-note')].some((n) => n.textContent === '📹 River is not taking video calls')`),
        { ...WAIT, what: 'the refusal in the conversation' });
      await pageGone(demoApp, /popout=dmcall/);
      assert.ok(!(await targets(riverApp.port)).some((t) => t.type === 'page' && /popout=dmcall/.test(t.url)), 'nothing rang at River');
      for (const p of [dm, demoMain, riverMain]) await p.close();
    });
  } finally {
    await server.close();
  }
});
