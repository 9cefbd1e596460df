// Room voice between two running instances (own HOMEs) under Xvfb, against the local test server:
// demo and river in Lobby, demo takes the mic and river hears it; released, river hears silence
// and the stage waits for a new owner; the room's settings button opens the settings window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { hearsNow, inPage, silentFor, SOUND_LEVEL } from './support/audio-probe.mjs';
import { signedIn } from './support/app-session.mjs';
import { attach, tempHome, visibleWindows, waitFor, withDesktop } from './support/desktop.mjs';

// The test environment's media flags; the product compiles none of them in.
const MEDIA_ENV = { QTWEBENGINE_CHROMIUM_FLAGS: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'].join(' ') };

// Lobby in the instance's room pop-out, as the room list would open it.
async function lobby(app, main) {
  const made = await main.evaluate(`new Promise((resolve) => {
    const w = new window.__FRAMEWORK__.webviewWindow.WebviewWindow('room-lobby',
      { url: 'index.html?popout=room&code=lobby', title: 'Lobby', width: 716, height: 672, minWidth: 715, minHeight: 600 });
    w.once('framework://created', () => resolve('created'));
    w.once('framework://error', (e) => resolve('error: ' + e.payload));
  })`);
  assert.equal(made, 'created');
  const room = await attach(app.port, /popout=room&code=lobby/);
  await waitFor(() => room.evaluate(`document.getElementById('room-float-modal-lobby')?.style.display === 'flex'`),
    { timeout: 20000, what: 'the Lobby window' });
  return room;
}

const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

test('two instances in Lobby: the mic owner is heard by the other, and silence once the mic is released', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ display, open }) => {
      const a = await open(tempHome(), { env: MEDIA_ENV });
      const b = await open(tempHome(), { env: MEDIA_ENV });
      const mainA = await signedIn(a, server.url, 'demo', 'demo1234');
      const mainB = await signedIn(b, server.url, 'river', 'river1234');
      const demo = await lobby(a, mainA);
      const river = await lobby(b, mainB);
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

      // The room's settings button opens the audio and video settings window.
      await river.evaluate(`document.getElementById('room-float-sb-settings-lobby').click()`);
      await waitFor(async () => (await visibleWindows(display, 'Audio & Video Settings')).length === 1,
        { what: 'the settings window' });
      for (const p of [demo, river, mainA, mainB]) await p.close();
    });
  } finally {
    await server.close();
  }
});
