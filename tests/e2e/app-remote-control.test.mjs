// Remote control between two real instances, each on a display of its own: demo asks, river's question
// counts down with nothing injected, river accepts, demo sees river's screen and clicks and types on
// it, and the input lands in a plain X client on river's display at the pixel the click stands for.
// A forged offer changes nothing; Stop on either side ends both, and Stop in the middle of a drag
// leaves no button held on river's screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import { buildDir, launchApp, startDisplay, tempHome, waitFor } from './support/desktop.mjs';
import { js, openLobby, signIn, xdo, xWindow } from './support/chat-app.mjs';
import { PEER_MEDIA_ENV } from './support/media-flags.mjs';

// Real WebRTC between the two instances on loopback (PEER_MEDIA_ENV). The capture is the engine's
// fake-device "monitor" source, a generated picture of the display's size: without that flag this build
// refuses getDisplayMedia.
const RECORDER = { x: 1000, y: 600, width: 300, height: 200 };

// The X client on river's display; lines holds what it got, parsed.
async function startRecorder(display) {
  const proc = spawn(path.join(buildDir, 'qv-x-recorder'), [RECORDER.x, RECORDER.y, RECORDER.width, RECORDER.height].map(String),
    { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  let rest = '';
  proc.stdout.on('data', (d) => {
    rest += d;
    const parts = rest.split('\n');
    rest = parts.pop();
    for (const p of parts) if (p.trim()) lines.push(JSON.parse(p));
  });
  await waitFor(() => lines.some((l) => l.type === 'ready'), { what: 'the X recorder' });
  return {
    events: () => lines.filter((l) => l.type !== 'ready'),
    stop: () => { proc.stdin.end(); if (proc.exitCode === null) proc.kill('SIGTERM'); },
  };
}

const shown = (page, selector) => page.evaluate(js((s) => !!document.querySelector(s), selector));

// Where on the video demo clicks for a point of river's screen, and the pixel river's side will inject
// for that (whole) client position: the picture is letterboxed in the element.
const aimAt = (page, fx, fy) => page.evaluate(js((fx2, fy2) => {
  const v = document.querySelector('.remote-control-modal video');
  const r = v.getBoundingClientRect();
  const scale = Math.min(r.width / v.videoWidth, r.height / v.videoHeight);
  const pw = v.videoWidth * scale;
  const ph = v.videoHeight * scale;
  const left = r.left + (r.width - pw) / 2;
  const top = r.top + (r.height - ph) / 2;
  const cx = Math.round(left + fx2 * pw);
  const cy = Math.round(top + fy2 * ph);
  return { cx, cy, fx: (cx - left) / pw, fy: (cy - top) / ph };
}, fx, fy));

async function request(roomD) {
  // The user menu's entry in a room pop-out hands the request to the main window, as this does.
  await roomD.evaluate(`window.__FRAMEWORK__.event.emitTo('main', 'remote-control-ask', { userId: 2, code: 'lobby', name: 'river' })`);
}

async function acceptedSession(server, demo, river, roomD) {
  await request(roomD);
  await waitFor(() => shown(river, '.remote-control-request-modal'), { timeout: 20000, what: 'river\'s question' });
  await river.evaluate(`[...document.querySelectorAll('.remote-control-request-modal button')].find((b) => b.textContent === 'Accept').click()`);
  await waitFor(() => river.evaluate(`document.querySelector('.remote-control-banner-text')?.textContent === 'Being controlled by demo'`),
    { what: 'river\'s banner' });
  // The first frame of a whole screen crosses a peer connection between two instances: on a busy
  // machine that takes as long as the other calls between instances are given.
  await waitFor(() => demo.evaluate(`(() => {
    const v = document.querySelector('.remote-control-modal video');
    return !!v && v.videoWidth > 0 && v.readyState >= 2 && document.querySelector('.remote-control-status').hidden;
  })()`), { timeout: 60000, what: 'river\'s screen in demo\'s modal' });
  return server.commands.remoteSessions()[0].sessionId;
}

test('demo controls river\'s screen after river accepts: the click and keys land at the right pixel, a forged offer does nothing, Stop ends both and lets go', async () => {
  const server = await startServer({ port: 0 });
  const displays = [];
  const apps = [];
  let recorder;
  try {
    const dispD = await startDisplay();
    displays.push(dispD);
    const dispR = await startDisplay({ width: 1600, height: 1000 });
    displays.push(dispR);
    const launch = async (display) => {
      const app = await launchApp({ display: display.display, home: tempHome(), server: server.url,
        env: PEER_MEDIA_ENV });
      apps.push(app);
      return app;
    };
    const demoApp = await launch(dispD);
    const riverApp = await launch(dispR);
    const demo = await signIn(demoApp, 'demo', 'demo1234');
    const river = await signIn(riverApp, 'river', 'river1234');
    const roomD = await openLobby(demoApp, demo);
    const roomR = await openLobby(riverApp, river);
    recorder = await startRecorder(dispR.display);

    // The question counts down in river's main window only; nothing reaches river's screen meanwhile.
    await request(roomD);
    await waitFor(() => shown(river, '.remote-control-request-modal'), { timeout: 20000, what: 'river\'s question' });
    const count = () => river.evaluate(`document.querySelector('.remote-control-request-modal .remote-control-countdown')?.textContent`);
    const seconds = async () => Number(/^Auto-declining in (\d+)s$/.exec(await count())?.[1]);
    const first = await seconds();
    assert.ok(first <= 30 && first > 20, `starts near 30: ${first}`);
    await waitFor(async () => (await seconds()) < first, { what: 'the countdown going down' });
    assert.equal(await river.evaluate(`document.activeElement?.textContent`), 'Decline');
    assert.equal(await shown(roomR, '.remote-control-request-modal, .remote-control-inline-card'), false, 'not in the pop-out');
    assert.deepEqual(recorder.events(), []);
    assert.equal(await shown(river, '.remote-control-banner'), false);
    await river.evaluate(`[...document.querySelectorAll('.remote-control-request-modal button')].find((b) => b.textContent === 'Decline').click()`);
    await waitFor(() => server.log.some((l) => l.event === 'remote-control-response' && l.payload?.accepted === false), { what: 'the decline' });
    // demo reads the refusal in the bell; no session was opened and nothing was captured on either side.
    await waitFor(() => demo.evaluate(`document.getElementById('home-notif-badge').style.display !== 'none'`), { what: 'demo\'s bell' });
    // The panel draws the list as it opens, before it asks the server for its own.
    const opened = await demo.evaluate(`(() => {
      document.getElementById('home-notif-btn').click();
      return [...document.querySelectorAll('#notification-center-modal .nc-item-message')].map((m) => m.textContent);
    })()`);
    assert.deepEqual(opened.slice(0, 2), ['river declined the remote control request', 'Remote control request sent to river…']);
    await demo.evaluate(`document.querySelector('#notification-center-modal .nc-close').click()`);
    assert.deepEqual(server.commands.remoteSessions(), []);
    assert.equal(await shown(demo, '.remote-control-modal'), false);
    assert.equal(await shown(river, '.remote-control-request-modal, .remote-control-banner'), false);

    // Accepted: the banner names demo, demo's modal shows river's screen.
    const sessionId = await acceptedSession(server, demo, river, roomD);
    assert.equal(await demo.evaluate(`document.querySelector('.remote-control-modal-title').textContent`), 'Controlling river’s screen');
    assert.equal(await river.evaluate('[screen.width, screen.height].join("x")'), '1600x1000');

    // An offer pushed as if from admin is ignored: no answer, and the session goes on as before.
    const answers = () => server.log.filter((l) => l.event === 'remote-answer').length;
    const before = answers();
    server.commands.push('river', 'remote-offer', { sessionId: 'forged', offer: { type: 'offer', sdp: 'v=0' }, from: { id: 3, username: 'admin' } });
    server.commands.push('river', 'remote-offer', { sessionId, offer: { type: 'offer', sdp: 'v=0' }, from: { id: 3, username: 'admin' } });

    // demo clicks on the video where the recorder's window is on river's screen, then types "a" and Enter.
    const win = await xWindow(dispD.display, demoApp.proc.pid, '^Quelvane$', demo);
    const at = await aimAt(demo, (RECORDER.x + RECORDER.width / 2) / 1600, (RECORDER.y + RECORDER.height / 2) / 1000);
    const want = { x: Math.min(Math.round(at.fx * 1600), 1599), y: Math.min(Math.round(at.fy * 1000), 999) };
    assert.ok(want.x > RECORDER.x && want.x < RECORDER.x + RECORDER.width && want.y > RECORDER.y && want.y < RECORDER.y + RECORDER.height,
      `the aim ${JSON.stringify(want)} is inside the recorder`);
    await xdo(dispD.display, 'windowactivate', '--sync', win);
    await xdo(dispD.display, 'mousemove', '--window', win, at.cx, at.cy);
    await xdo(dispD.display, 'click', 1);
    await waitFor(() => demo.evaluate(`document.activeElement === document.querySelector('.remote-control-modal video')`), { what: 'the video focused' });
    await xdo(dispD.display, 'key', '--delay', 60, 'a', 'Return');
    await waitFor(() => recorder.events().length >= 4, { what: 'the input on river\'s screen' });
    assert.deepEqual(recorder.events(), [
      { type: 'down', ...want, button: 1 },
      { type: 'up', ...want, button: 1 },
      { type: 'key', keysym: 'a' },
      { type: 'key', keysym: 'Return' },
    ]);
    assert.equal(answers(), before, 'the forged offers got no answer');
    assert.equal(await shown(river, '.remote-control-banner'), true);

    // river's Stop ends both sides.
    await river.evaluate(`[...document.querySelectorAll('.remote-control-banner button')].find((b) => b.textContent === 'Stop').click()`);
    await waitFor(() => demo.evaluate(`!document.querySelector('.remote-control-modal')`), { what: 'demo\'s modal closed' });
    assert.deepEqual(server.commands.remoteSessions(), []);

    // A second session, ended from demo's side; nothing is injected after it.
    await acceptedSession(server, demo, river, roomD);
    await demo.evaluate(`[...document.querySelectorAll('.remote-control-modal button')].find((b) => b.textContent === 'Stop').click()`);
    await waitFor(() => river.evaluate(`!document.querySelector('.remote-control-banner')`), { what: 'river\'s banner gone' });
    assert.deepEqual(server.commands.remoteSessions(), []);
    await xdo(dispD.display, 'mousemove', '--window', win, at.cx, at.cy);
    await xdo(dispD.display, 'click', 1);
    await xdo(dispD.display, 'key', 'a');
    assert.equal(recorder.events().length, 4, 'nothing injected after Stop');

    // A third session, stopped by demo in the middle of a drag: the button demo still holds is let go
    // on river's screen, where nothing else would ever release it.
    await acceptedSession(server, demo, river, roomD);
    await xdo(dispD.display, 'windowactivate', '--sync', win);
    await xdo(dispD.display, 'mousemove', '--window', win, at.cx, at.cy);
    await xdo(dispD.display, 'mousedown', 1);
    await waitFor(() => recorder.events().length === 5, { what: 'the press on river\'s screen' });
    await xdo(dispD.display, 'mousemove', '--window', win, at.cx + 20, at.cy + 10);
    await demo.evaluate(`[...document.querySelectorAll('.remote-control-modal button')].find((b) => b.textContent === 'Stop').click()`);
    await waitFor(() => river.evaluate(`!document.querySelector('.remote-control-banner')`), { what: 'river\'s banner gone' });
    await waitFor(() => recorder.events().length === 6, { what: 'the button let go on river\'s screen' });
    assert.deepEqual(recorder.events().slice(4).map((e) => [e.type, e.button]), [['down', 1], ['up', 1]]);
    await xdo(dispD.display, 'mouseup', 1);
  } finally {
    recorder?.stop();
    for (const a of apps) await a.stop();
    for (const d of displays) await d.stop();
    await server.close();
  }
});
