#!/usr/bin/env node
// Webcam frames: two instances of this app in Lobby's voice, each with its own HOME; the first turns
// its (fake) camera on and the second's room window counts the video frames it decodes from that
// peer connection over 20 s, with the codec and the picture size the connection negotiated.
//
//   node bench/webcam-fps.mjs [--runs N] [--seconds S] [--res 480|720]     (bench/webcam-fps builds and runs it)
import fs from 'node:fs';
import { startServer } from '../tests/server/server.mjs';
import { openLobby, signIn } from '../tests/e2e/support/chat-app.mjs';
import { launchApp, startDisplay, tempHome, waitFor } from '../tests/e2e/support/desktop.mjs';
import { median } from './lib/report.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  const n = i >= 0 ? Number(process.argv[i + 1]) : fallback;
  if (!Number.isFinite(n) || n <= 0) throw new Error(`${name} takes a number above 0`);
  return n;
};
const runs = arg('--runs', 3);
const seconds = arg('--seconds', 20);
const resolution = arg('--res', 480);

const env = { QTWEBENGINE_CHROMIUM_FLAGS: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'].join(' ') };

// Every peer connection the room page makes, kept for the measurement (installed before the page runs).
const RECORD = `(() => {
  const Native = window.RTCPeerConnection;
  window.__pcs = [];
  window.RTCPeerConnection = class extends Native { constructor(...a) { super(...a); window.__pcs.push(this); } };
})()`;

// Decoded video frames (summed over the connection's video receivers: a camera that comes back may
// use a new one), the codec and size of the receiver that decoded the most.
const SAMPLE = `(async () => {
  let out = null;
  for (const pc of window.__pcs.filter((p) => p.connectionState === 'connected')) {
    const stats = await pc.getStats();
    const all = new Map();
    stats.forEach((s) => all.set(s.id, s));
    for (const s of all.values()) {
      if (s.type !== 'inbound-rtp' || s.kind !== 'video' || !s.framesDecoded) continue;
      const best = !out || s.framesDecoded > out.best;
      out = { frames: (out?.frames || 0) + s.framesDecoded, at: performance.now(), best: best ? s.framesDecoded : out.best,
        codec: best ? all.get(s.codecId)?.mimeType || '?' : out.codec, width: best ? s.frameWidth : out.width,
        height: best ? s.frameHeight : out.height, dropped: (out?.dropped || 0) + (s.framesDropped || 0) };
    }
  }
  return out;
})()`;

async function main() {
  const cleanups = [];
  try {
    const server = await startServer({ port: 0 });
    cleanups.push(() => server.close());
    const display = await startDisplay();
    cleanups.push(() => display.stop());
    const homes = [tempHome('qv-bench-'), tempHome('qv-bench-')];
    cleanups.push(() => { for (const h of homes) fs.rmSync(h, { recursive: true, force: true }); });
    const a = await launchApp({ display: display.display, home: homes[0], env, server: server.url });
    cleanups.push(() => a.stop());
    const b = await launchApp({ display: display.display, home: homes[1], env, server: server.url });
    cleanups.push(() => b.stop());
    const sender = await openLobby(a, await signIn(a, 'demo', 'demo1234'));
    const receiver = await openLobby(b, await signIn(b, 'river', 'river1234'));
    // The receiving room page starts again with its connections recorded, and joins the voice anew.
    await receiver.client.Page.enable();
    await receiver.client.Page.addScriptToEvaluateOnNewDocument({ source: RECORD });
    await receiver.client.Page.reload();
    await waitFor(() => receiver.evaluate(`!!window.__pcs?.some((pc) => pc.connectionState === 'connected')`),
      { timeout: 30000, what: 'the receiver connected again' });

    // The camera size as the settings window would apply it to the room in voice.
    if (resolution === 720) await sender.evaluate(`window.__avSettingsApply('zomel_cam_res', '720')`);
    const fps = [];
    let last = null;
    for (let run = 0; run < runs; run++) {
      await sender.evaluate(`document.getElementById('room-float-tb-cam-lobby').click()`);
      await waitFor(() => server.commands.camerasOn('lobby').includes(1), { timeout: 20000, what: 'the camera on' });
      const before = (await receiver.evaluate(SAMPLE))?.frames || 0;
      await waitFor(async () => ((await receiver.evaluate(SAMPLE))?.frames || 0) > before + 10,
        { timeout: 30000, what: 'frames at the receiver' });
      // The first two seconds settle the encoder's size and rate; then the window is counted.
      await new Promise((r) => setTimeout(r, 2000));
      const start = await receiver.evaluate(SAMPLE);
      await new Promise((r) => setTimeout(r, seconds * 1000));
      const end = await receiver.evaluate(SAMPLE);
      fps.push(Math.round(((end.frames - start.frames) / ((end.at - start.at) / 1000)) * 10) / 10);
      last = end;
      await sender.evaluate(`document.getElementById('room-float-tb-cam-lobby').click()`);
      await waitFor(() => !server.commands.camerasOn('lobby').includes(1), { what: 'the camera off' });
      await waitFor(async () => !(await receiver.evaluate(`window.__pcs.some((pc) => pc.getReceivers()
        .some((r) => r.track?.kind === 'video' && r.track.readyState === 'live' && !r.track.muted))`)),
      { timeout: 20000, what: 'the camera gone at the receiver' }).catch(() => {});
    }
    console.log(`webcam frames received per second over ${seconds} s, ${resolution} camera: ${median(fps)} (runs: ${fps.join(', ')})`);
    console.log(`  codec ${last.codec}, ${last.width} × ${last.height}, frames dropped at the end of the last run: ${last.dropped}`);
    for (const p of [sender, receiver]) await p.close();
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
