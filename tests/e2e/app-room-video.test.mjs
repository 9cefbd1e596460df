// Room video between two running instances (own HOMEs) under Xvfb, against the local test server,
// both in Lobby's voice: demo's camera reaches river, whose camera pop-out plays it through the relay
// of its room window; demo's own camera pop-out goes direct; demo's screen share reaches river; and
// river's quick heart taps arrive as one "cam-heart".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { openLobby, openPopout, signedInApp } from './support/chat-app.mjs';
import { attach, waitFor, withDesktop } from './support/desktop.mjs';
import { PEER_MEDIA_ENV } from './support/media-flags.mjs';
import { popoutSize } from '../../web/native/windows/popout-options.js';

const sent = (server, username, event) => server.log.filter((e) => e.kind === 'socket' && e.event === event &&
  server.state.userByToken(e.auth?.token)?.username === username);

const playing = (page) => waitFor(() => page.evaluate(`(() => {
  const v = document.getElementById('stream-popout-video');
  return !!v && v.videoWidth > 0 && !v.paused && v.srcObject?.getVideoTracks()[0]?.readyState === 'live';
})()`), { timeout: 30000, what: 'video playing in the pop-out' });

// Opens a stream pop-out from a page, as a camera or screen button would.
async function openStreamWindow(page, { kind, userId, title, name }) {
  const query = `&targetUserId=${userId}&title=${encodeURIComponent(title)}&name=${encodeURIComponent(name)}&color=%23ff8800`;
  await openPopout(page, `${kind}-lobby-${userId}`, kind, 'lobby', { title, size: popoutSize(kind), extraQuery: query });
}

test('room video: camera through the relay and direct, a screen share, and batched hearts', async () => {
  const server = await startServer({ port: 0 });
  // Screen sharing is for users of level 30 and up.
  server.state.users.get('demo').effectiveLevel = 30;
  try {
    await withDesktop(async ({ open }) => {
      // The fake device also stands in for the screen, so display capture needs no picker under Xvfb.
      const { app: a, main: mainA } = await signedInApp(open, server, 'demo', 'demo1234', { env: PEER_MEDIA_ENV });
      const { app: b, main: mainB } = await signedInApp(open, server, 'river', 'river1234', { env: PEER_MEDIA_ENV });
      const demo = await openLobby(a, mainA);
      const river = await openLobby(b, mainB);
      await waitFor(() => server.commands.voiceMembers('lobby').length === 2, { timeout: 20000, what: 'both in voice' });

      // Demo's camera: on at the server, and his own pop-out ("My Camera") plays it over a direct connection.
      await demo.evaluate(`document.getElementById('room-float-tb-cam-lobby').click()`);
      await waitFor(() => server.commands.camerasOn('lobby').includes(1), { timeout: 20000, what: 'demo\'s camera on' });
      assert.equal(await demo.evaluate(`document.querySelector('#room-float-tb-cam-lobby .room-toolbar-label').textContent`),
        'Stop Camera');
      await waitFor(() => river.evaluate(`document.querySelector('#room-float-camera-count-lobby')?.style.display === ''`),
        { what: 'the camera count at river' });
      const ownCam = await attach(a.port, /popout=cam&.*targetUserId=1/);
      await playing(ownCam);
      assert.ok(sent(server, 'demo', 'stream-window-request').some((e) => e.payload.targetUserId === 1 && e.payload.kind === 'cam'),
        'demo\'s own camera window asks his engine through the server');

      // River's camera window of demo plays the camera that river's room window already receives: the count
      // comes from the server, the camera itself with river's answer to the offer that carries it.
      await waitFor(() => sent(server, 'river', 'voice-answer').some((e) => e.payload?.targetUserId === 1
        && /\nm=video [1-9]/.test(e.payload.answer?.sdp || '')), { timeout: 20000, what: 'demo\'s camera at river\'s room window' });
      await openStreamWindow(mainB, { kind: 'cam', userId: 1, title: "Demo's Camera", name: 'Demo' });
      const relayed = await attach(b.port, /popout=cam&.*targetUserId=1/);
      await playing(relayed);
      assert.deepEqual(sent(server, 'river', 'stream-window-request'), [], 'no server-brokered connection: the relay served it');
      assert.equal(await relayed.evaluate(`document.getElementById('stream-popout-title').textContent`), "Demo's Camera");

      // Quick taps on the heart button: one request for three hearts, paid from river's three coins.
      await waitFor(() => relayed.evaluate(`!!document.querySelector('.camh-btn')`), { what: 'the heart button' });
      await relayed.evaluate(`(() => { const b = document.querySelector('.camh-btn'); b.click(); b.click(); b.click(); })()`);
      await waitFor(() => server.commands.heartsOf(1) === 3, { what: 'the hearts at the server' });
      const hearts = sent(server, 'river', 'cam-heart');
      assert.deepEqual(hearts.map((e) => e.payload), [{ code: 'lobby', cameraUserId: 1, count: 3 }]);
      await waitFor(() => ownCam.evaluate(`document.querySelector('.camh-count')?.textContent === '3'`),
        { what: 'the count on demo\'s own camera window' });

      // Demo shares his screen (the whole area); river sees the live screen and watches it.
      await demo.evaluate(`document.getElementById('room-float-tb-screen-lobby').click()`);
      await waitFor(() => demo.evaluate(`!!document.querySelector('.qv-crop-overlay .qv-crop-full')`), { what: 'the area picker' });
      await demo.evaluate(`document.querySelector('.qv-crop-overlay .qv-crop-full').click()`);
      await waitFor(() => server.commands.screensOn('lobby').includes(1), { what: 'demo\'s screen share' });
      await waitFor(() => river.evaluate(`document.querySelector('#room-float-tb-view-screen-lobby .room-view-screen-label')
        ?.textContent === "View demo's screen"`), { timeout: 20000, what: 'the live screen at river' });
      await river.evaluate(`document.getElementById('room-float-tb-view-screen-lobby').click()`);
      const screen = await attach(b.port, /popout=screen&.*targetUserId=1/);
      await playing(screen);
      assert.ok(sent(server, 'river', 'stream-window-request').some((e) => e.payload.kind === 'screen'));
      // Which capture the engine got under Xvfb, for the notes.
      const got = await screen.evaluate(`JSON.stringify(document.getElementById('stream-popout-video').srcObject
        .getVideoTracks()[0].getSettings())`);
      console.info(`[room-video] river receives demo's screen: ${got}`);
      for (const p of [screen, relayed, ownCam, demo, river, mainA, mainB]) await p.close();
    });
  } finally {
    await server.close();
  }
});
