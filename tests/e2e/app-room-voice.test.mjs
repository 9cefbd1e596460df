// Room voice between two running instances (own HOMEs) under Xvfb, against the local test server:
// demo and river in Lobby, demo takes the mic and river hears it; released, river hears silence
// and the stage waits for a new owner; the room's settings and FX buttons open their windows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { hearsNow, inPage, silentFor, SOUND_LEVEL } from './support/audio-probe.mjs';
import { openLobby, signedInApp } from './support/chat-app.mjs';
import { visibleWindows, waitFor, withDesktop } from './support/desktop.mjs';
import { PEER_MEDIA_ENV } from './support/media-flags.mjs';

const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

test('two instances in Lobby: the mic owner is heard by the other, and silence once the mic is released', async () => {
  const server = await startServer({ port: 0 });
  // The FX button leads to the Sound Card only with sound-effects access (else to the shop).
  server.state.script.soundfx = { subscription: null, hidden: false, mode: 'free', allowed: true, isAdmin: false };
  try {
    await withDesktop(async ({ display, open }) => {
      const { app: a, main: mainA } = await signedInApp(open, server, 'demo', 'demo1234', { env: PEER_MEDIA_ENV });
      const { app: b, main: mainB } = await signedInApp(open, server, 'river', 'river1234', { env: PEER_MEDIA_ENV });
      const demo = await openLobby(a, mainA);
      const river = await openLobby(b, mainB);
      await waitFor(() => server.commands.voiceMembers('lobby').length === 2, { timeout: 20000, what: 'both in voice' });
      await waitFor(() => demo.evaluate(`!document.getElementById('room-float-sb-lock-lobby').disabled`), { what: 'the lock button' });

      await demo.evaluate(`document.getElementById('room-float-sb-lock-lobby').click()`);
      await waitFor(() => server.commands.micOwner('lobby') === 1, { what: 'demo holds the mic' });
      await waitFor(async () => (await text(river, '#room-float-voice-users-lobby .pod-host .voice-name')) === 'Demo',
        { what: 'Demo on river\'s stage' });
      assert.equal(await text(river, '#room-float-voice-users-lobby .pod-host .pod-tag'), 'Host');
      assert.equal(await text(river, '#room-float-sb-lock-lobby'), 'MIC USED');

      // A live, unmuted track (RTP is arriving on a connected connection) that an analyser hears.
      await waitFor(() => river.evaluate(`(() => {
        const t = document.getElementById('voice-audio-lobby-1')?.srcObject?.getAudioTracks()[0];
        return !!t && t.readyState === 'live' && !t.muted;
      })()`), { timeout: 20000, what: 'a live voice track at river' });
      await waitFor(() => river.evaluate(inPage(hearsNow, { id: 'voice-audio-lobby-1', level: SOUND_LEVEL })),
        { timeout: 20000, interval: 30, what: 'demo heard at river' });

      assert.equal(await text(demo, '#room-float-sb-jump-lobby'), 'Release Mic');
      await demo.evaluate(`document.getElementById('room-float-sb-jump-lobby').click()`);
      await waitFor(async () => (await text(river, '#room-float-voice-users-lobby')) === 'Lock on Mic to use Voice',
        { what: 'the empty stage at river' });
      await waitFor(() => river.evaluate(inPage(silentFor, { id: 'voice-audio-lobby-1', level: SOUND_LEVEL, quietMs: 2000 })),
        { timeout: 20000, interval: 30, what: 'silence at river' });

      // The room's settings button opens the audio and video settings window, its FX button the Sound Card.
      await river.evaluate(`document.getElementById('room-float-sb-settings-lobby').click()`);
      await waitFor(async () => (await visibleWindows(display, 'Audio & Video Settings')).length === 1,
        { what: 'the settings window' });
      await waitFor(() => river.evaluate(`!!document.querySelector('.sc-fx-btn[data-fx-for="room-float-sb-settings-lobby"]')`),
        { what: 'the FX button' });
      await river.evaluate(`document.querySelector('.sc-fx-btn[data-fx-for="room-float-sb-settings-lobby"]').click()`);
      await waitFor(async () => (await visibleWindows(display, 'Sound Card')).length === 1, { what: 'the Sound Card window' });
      for (const p of [demo, river, mainA, mainB]) await p.close();
    });
  } finally {
    await server.close();
  }
});
