// A gift to the speaker between two running instances (own HOMEs) under Xvfb, against the local test
// server: demo takes Lobby's mic, river sends a gift from the 🎁 of demo's seat, both Lobby windows
// play the effect and show the gift line, and river's wallet pays for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { js, openLobby, signedInApp } from './support/chat-app.mjs';
import { waitFor, withDesktop } from './support/desktop.mjs';
import { PEER_MEDIA_ENV } from './support/media-flags.mjs';

const WAIT = { timeout: 30000 };

const click = (page, selector) => page.evaluate(js((s) => { document.querySelector(s).click(); return true; }, selector));
const textOf = (page, selector) => page.evaluate(js((s) => document.querySelector(s)?.textContent ?? null, selector));
const GIFT_LINE = 'River sent Rose to Demo!';
const giftLineShown = js((t) => [...document.querySelectorAll('#room-float-messages-lobby .mic-gift-message')]
  .some((m) => m.textContent.includes(t)), GIFT_LINE);
const effectShown = `!!document.querySelector('#room-float-modal-lobby .mic-gift-fx .mic-gift-fx-art')`;

test('river gifts demo on the mic: the dialog from demo\'s seat, the effect and the gift line in both rooms, the wallet paid', async () => {
  const server = await startServer({ port: 0 });
  server.commands.setWallet('river', { balance: 0, coins: 50 });
  try {
    await withDesktop(async ({ open }) => {
      const { app: a, main: mainA } = await signedInApp(open, server, 'demo', 'demo1234', { env: PEER_MEDIA_ENV });
      const { app: b, main: mainB } = await signedInApp(open, server, 'river', 'river1234', { env: PEER_MEDIA_ENV });
      await waitFor(() => mainB.evaluate(`document.getElementById('home-wallet-balance').textContent === '50 QV'`), { ...WAIT, what: 'river\'s balance' });
      const demo = await openLobby(a, mainA);
      const river = await openLobby(b, mainB);
      await waitFor(() => server.commands.voiceMembers('lobby').length === 2, { timeout: 20000, what: 'both in voice' });
      await waitFor(() => demo.evaluate(`!document.getElementById('room-float-sb-lock-lobby').disabled`), { ...WAIT, what: 'the lock button' });
      await click(demo, '#room-float-sb-lock-lobby');
      await waitFor(() => server.commands.micOwner('lobby') === 1, { what: 'demo holds the mic' });
      await waitFor(() => river.evaluate(`!!document.querySelector('#room-float-voice-users-lobby .pod-host[data-user-id="1"] .voice-gift-btn')`), { ...WAIT,
        what: 'the 🎁 on demo\'s seat' });

      await click(river, '#room-float-voice-users-lobby .pod-host .voice-gift-btn');
      await waitFor(() => river.evaluate(`!!document.querySelector('.mic-gift-dialog-overlay .mic-gift-card')`), { ...WAIT, what: 'the microphone gift dialog' });
      assert.deepEqual(await river.evaluate(`[document.querySelector('.mic-gift-sub').textContent,
        document.querySelector('.mic-gift-coins').textContent, !!document.querySelector('.gift-window-overlay')]`),
      ['to demo', '50 QV', false]);
      await river.evaluate(`[...document.querySelectorAll('.mic-gift-card')]
        .find((c) => c.querySelector('.mic-gift-name').textContent === 'Rose').click()`);
      assert.equal(await textOf(river, '.mic-gift-note'), 'Send Rose for 10 QV?');
      // The answer shows for 650 ms before the dialog closes: every text the note takes is kept.
      await river.evaluate(`(() => {
        const note = document.querySelector('.mic-gift-note');
        window.__giftNotes = [];
        new MutationObserver(() => window.__giftNotes.push(note.textContent)).observe(note, { childList: true, subtree: true, characterData: true });
      })()`);
      await click(river, '.mic-gift-send');
      await waitFor(() => river.evaluate(`window.__giftNotes.includes('🎉 Sent Rose!')`), { ...WAIT, what: 'the sent answer' });

      for (const [page, who] of [[river, 'river'], [demo, 'demo']]) {
        await waitFor(() => page.evaluate(effectShown), { ...WAIT, what: `the effect in ${who}'s Lobby` });
        await waitFor(() => page.evaluate(giftLineShown), { ...WAIT, what: `the gift line in ${who}'s Lobby` });
      }
      await waitFor(() => river.evaluate(`!document.querySelector('.mic-gift-dialog-overlay')`), { ...WAIT, what: 'the dialog closed after sending' });
      assert.deepEqual(await (await fetch(`${server.url}/__test/wallet?username=river`)).json(), { balance: 0, coins: 40 });
      await waitFor(() => mainB.evaluate(`document.getElementById('home-wallet-balance').textContent === '40 QV'`), { ...WAIT, what: 'river\'s balance after the gift' });
      for (const p of [demo, river, mainA, mainB]) await p.close();
    });
  } finally {
    await server.close();
  }
});
