#!/usr/bin/env node
// The rendering path's price in CPU: this app drawing with the software scene graph (its choice on a
// software rasteriser) and with OpenGL (QSG_RHI_BACKEND=opengl, what Qt picks on its own), in turns
// in one run, measured as the CPU time (user + system, from /proc) of the instance's whole process
// tree: a room window playing another instance's 720p camera in its camera window, and a room of
// 1,000 messages scrolled frame after frame.
//
//   tests/harness/desktop-session node bench/render-cpu.mjs [--runs N] [--seconds S] [--json FILE]
//   (bench/render-cpu builds first and runs it)
import fs from 'node:fs';
import { startServer } from '../tests/server/server.mjs';
import { openLobby, signIn } from '../tests/e2e/support/chat-app.mjs';
import { attach, launchApp, startDisplay, tempHome, waitFor } from '../tests/e2e/support/desktop.mjs';
import { popoutSize } from '../web/native/windows/popout-options.js';
import { popoutWindowOptions } from '../web/native/windows/popout-windows.js';
import { finalWindowOptions } from '../web/native/windows/window-factory.js';
import { benchArgs } from './lib/args.mjs';
import { treeCpu, treePss } from './lib/proc.mjs';
import { median, textTable } from './lib/report.mjs';

// The test environment's media switches (never the product's): fake camera, real WebRTC on loopback.
const MEDIA = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'].join(' ');
const PATHS = [
  { key: 'software', label: 'software scene graph (the choice here)', env: {} },
  { key: 'opengl', label: 'OpenGL scene graph (QSG_RHI_BACKEND=opengl)', env: { QSG_RHI_BACKEND: 'opengl' } },
];
const MESSAGES = 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What people write, in turns: plain words, chat markup, links, a long paragraph, a quote with a list.
const content = (i) => [
  `Message ${i}: just some plain words in the room`,
  `[b]Bold ${i}[/b] and [i]italic[/i] with [color=#ff8800]colour[/color] :)`,
  `Look at https://example.org/page/${i} and www.example.com/x?y=${i}`,
  `${'A longer message that wraps over several lines of the window. '.repeat(5)}${i}`,
  `> quoted ${i}\n- one\n- two`,
][i % 5];

// The camera window of a member's camera, opened from the main page as the room's member list does.
async function openCamera(app, main, userId) {
  const extra = `&targetUserId=${userId}&title=${encodeURIComponent("Demo's Camera")}&name=Demo&color=%23ff8800`;
  const options = finalWindowOptions(popoutWindowOptions('cam', 'lobby', { title: "Demo's Camera", size: popoutSize('cam'), extraQuery: extra }),
    { zoom: 1, platform: 'other' });
  const made = await main.evaluate(`new Promise((resolve) => {
    const w = new window.__FRAMEWORK__.webviewWindow.WebviewWindow(${JSON.stringify(`cam-lobby-${userId}`)}, ${JSON.stringify(options)});
    w.once('framework://created', () => resolve('created'));
    w.once('framework://error', (e) => resolve('error: ' + e.payload));
  })`);
  if (made !== 'created') throw new Error(`the camera window: ${made}`);
  const cam = await attach(app.port, /popout=cam&/);
  let last = null;
  await waitFor(async () => {
    last = await cam.evaluate(`(() => {
      const v = document.getElementById('stream-popout-video');
      return { width: v?.videoWidth, playing: !!v && !v.paused && v.srcObject?.getVideoTracks()[0]?.readyState === 'live',
        status: document.getElementById('stream-popout-status')?.textContent || '' };
    })()`);
    return last.width >= 1280 && last.playing;
  }, { timeout: 40000, what: 'the 720p camera playing in the camera window' }).catch((e) => {
    throw new Error(`${e.message} (last seen: ${JSON.stringify(last)})`);
  });
  return cam;
}

const shown = `(() => { const v = document.getElementById('stream-popout-video');
  return { frames: v.getVideoPlaybackQuality().totalVideoFrames, width: v.videoWidth, height: v.videoHeight }; })()`;

// fn(app) on an instance of its own HOME, drawing on the path, stopped afterwards.
async function withInstance({ display, server, path }, fn) {
  const home = tempHome('qv-bench-cpu-');
  const app = await launchApp({ display, home, server: server.url, env: { QTWEBENGINE_CHROMIUM_FLAGS: MEDIA, ...path.env } });
  try {
    return await fn(app);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// The tree's CPU over `seconds` while the camera plays, and the frames the camera window showed.
function cameraRun({ server, seconds, ...where }) {
  return withInstance({ server, ...where }, async (app) => {
    const main = await signIn(app, 'river', 'river1234');
    const room = await openLobby(app, main);
    const cam = await openCamera(app, main, 1);
    await sleep(2000);
    const f0 = await cam.evaluate(shown);
    const cpu = treeCpu(app.proc.pid);
    await sleep(seconds * 1000);
    const used = cpu.stop();
    const f1 = await cam.evaluate(shown);
    const kinds = Object.keys(treePss(app.proc.pid).byKind).sort();
    for (const p of [cam, room, main]) await p.close();
    return { cpu: used.seconds / seconds, byKind: scale(used.byKind, seconds), fps: (f1.frames - f0.frames) / seconds,
      size: `${f1.width}×${f1.height}`, kinds };
  });
}

// In the room window: the list scrolled 40 px a frame for `seconds`, turning at either end; the
// frames it got and the messages the list holds at the end.
const SCROLL = (seconds) => `(async () => {
  const list = document.getElementById('room-float-messages-lobby');
  let step = -40, frames = 0;
  const end = performance.now() + ${seconds * 1000};
  list.scrollTop = list.scrollHeight;
  while (performance.now() < end) {
    await new Promise((r) => requestAnimationFrame(r));
    const before = list.scrollTop;
    list.scrollTop = before + step;
    if (list.scrollTop === before) step = -step;
    frames++;
  }
  return { frames, kept: list.querySelectorAll('.message').length };
})()`;

function scrollRun({ server, seconds, ...where }) {
  return withInstance({ server, ...where }, async (app) => {
    const main = await signIn(app, 'demo', 'demo1234');
    const room = await openLobby(app, main);
    // Frozen, the list keeps up to 1,000 messages.
    await room.evaluate(`document.getElementById('room-float-freeze-btn-lobby').click()`);
    const first = await room.evaluate(`document.querySelectorAll('#room-float-messages-lobby .message').length`);
    for (let i = 0; i < MESSAGES; i++) server.commands.say('river', 'lobby', content(i));
    await waitFor(() => room.evaluate(`document.querySelectorAll('#room-float-messages-lobby .message').length >= ${Math.min(1000, first + MESSAGES)}`),
      { timeout: 60000, what: `${MESSAGES} messages in the room` });
    await sleep(2000);
    const cpu = treeCpu(app.proc.pid);
    const got = await room.evaluate(SCROLL(seconds));
    const used = cpu.stop();
    for (const p of [room, main]) await p.close();
    return { cpu: used.seconds / seconds, byKind: scale(used.byKind, seconds), fps: got.frames / seconds, kept: got.kept };
  });
}

const scale = (byKind, seconds) => Object.fromEntries(Object.entries(byKind).map(([k, v]) => [k, v / seconds]));

async function main() {
  const opts = benchArgs(process.argv.slice(2), { runs: 5, seconds: 10 });
  const cleanups = [];
  const results = { camera: { software: [], opengl: [] }, scroll: { software: [], opengl: [] } };
  const errors = [];
  try {
    // The camera's instances on one test server; the scrolled room on another, where no camera is on
    // and demo is nobody else.
    const server = await startServer({ port: 0 });
    cleanups.push(() => server.close());
    const quiet = await startServer({ port: 0 });
    cleanups.push(() => quiet.close());
    const { display, stop } = await startDisplay();
    cleanups.push(stop);
    // The camera comes from a second instance in Lobby's voice, its camera on at 720p throughout.
    const senderHome = tempHome('qv-bench-cpu-');
    cleanups.push(() => fs.rmSync(senderHome, { recursive: true, force: true }));
    const sender = await launchApp({ display, home: senderHome, server: server.url, env: { QTWEBENGINE_CHROMIUM_FLAGS: MEDIA } });
    cleanups.push(() => sender.stop());
    const senderRoom = await openLobby(sender, await signIn(sender, 'demo', 'demo1234'));
    await waitFor(() => server.commands.voiceMembers('lobby').length === 1, { timeout: 20000, what: 'the sender in voice' });
    await senderRoom.evaluate(`window.__avSettingsApply('zomel_cam_res', '720')`);
    await senderRoom.evaluate(`document.getElementById('room-float-tb-cam-lobby').click()`);
    await waitFor(() => server.commands.camerasOn('lobby').includes(1), { timeout: 20000, what: 'the camera on' });

    const servers = { camera: server, scroll: quiet };
    for (let r = 1; r <= opts.runs; r++) {
      // The paths in turns, the first one changing each run, so that load falls on both alike.
      const order = r % 2 ? PATHS : [...PATHS].reverse();
      for (const [what, run] of [['camera', cameraRun], ['scroll', scrollRun]]) {
        for (const path of order) {
          process.stderr.write(`render cpu: run ${r} of ${opts.runs}, ${what}, ${path.key}\n`);
          try {
            results[what][path.key].push(await run({ display, server: servers[what], seconds: opts.seconds, path }));
          } catch (e) {
            errors.push({ run: r, what, path: path.key, error: String(e?.message || e) });
            process.stderr.write(`render cpu: ${what} on ${path.key} failed: ${e?.message || e}\n`);
          }
        }
      }
    }
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
  report(opts, results, errors);
}

function report(opts, results, errors) {
  const m = (what, path, pick) => median(results[what][path].map(pick));
  const pct = (v) => `${(v * 100).toFixed(1)} %`;
  const rows = [['figure (medians)', 'software', 'OpenGL', 'software ÷ OpenGL']];
  for (const [what, label] of [['camera', 'a received 720p camera playing'], ['scroll', `${MESSAGES.toLocaleString('en')} messages scrolled`]]) {
    const sw = m(what, 'software', (x) => x.cpu), gl = m(what, 'opengl', (x) => x.cpu);
    rows.push([`${label}: CPU of the instance (% of a core)`, sw === null ? 'failed' : pct(sw), gl === null ? 'failed' : pct(gl),
      sw && gl ? `${(sw / gl).toFixed(2)}×` : '']);
    for (const kind of ['main', 'renderer', 'gpu-process']) {
      const a = m(what, 'software', (x) => x.byKind[kind] || 0), b = m(what, 'opengl', (x) => x.byKind[kind] || 0);
      if (a || b) rows.push([`  of which ${kind === 'main' ? 'the browser process' : kind === 'renderer' ? 'the renderers' : 'the GPU process'}`,
        pct(a || 0), pct(b || 0), '']);
    }
    const fa = m(what, 'software', (x) => x.fps), fb = m(what, 'opengl', (x) => x.fps);
    rows.push([`  frames per second ${what === 'camera' ? 'shown by the camera window' : 'of the scrolling page'}`,
      fa === null ? '–' : fa.toFixed(1), fb === null ? '–' : fb.toFixed(1), '']);
    const ca = m(what, 'software', (x) => x.cpu / x.fps), cb = m(what, 'opengl', (x) => x.cpu / x.fps);
    rows.push(['  CPU per frame (ms)', ca ? (ca * 1000).toFixed(1) : '–', cb ? (cb * 1000).toFixed(1) : '–', ca && cb ? `${(ca / cb).toFixed(2)}×` : '']);
  }
  const runs = (what, path) => results[what][path].map((x) => pct(x.cpu)).join(' / ');
  const out = [`The rendering path's CPU, ${opts.runs} run(s) of ${opts.seconds} s each, the paths in turns`,
    textTable(rows), '',
    ...['camera', 'scroll'].flatMap((what) => PATHS.map((p) => `${what}, ${p.key}: ${runs(what, p.key) || 'failed'}`)),
    `camera sizes at the end: ${PATHS.map((p) => `${p.key} ${results.camera[p.key].map((x) => x.size).join(', ')}`).join('; ')}`,
    `process kinds: ${PATHS.map((p) => `${p.key} ${results.camera[p.key][0]?.kinds.join(', ') || '–'}`).join('; ')}`,
    `messages kept while scrolling: ${PATHS.map((p) => `${p.key} ${results.scroll[p.key].map((x) => x.kept).join(', ')}`).join('; ')}`];
  for (const e of errors) out.push(`failed: run ${e.run}, ${e.what} on ${e.path}: ${e.error}`);
  process.stdout.write(`\n${out.join('\n')}\n`);
  if (opts.json) fs.writeFileSync(opts.json, `${JSON.stringify({ runs: opts.runs, seconds: opts.seconds, results, errors }, null, 2)}\n`);
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message || e}\n`);
  process.exit(1);
});
