// Benchmark of direct video calls between two running instances (this app's own engine) on one
// private display: set-up time from pressing the call button to the first remote frame on each side,
// frames per second received over 20 s with the codec, and the caller's CPU with the blur off and on.
//   tests/harness/desktop-session node bench/calls.mjs [--runs N]
import fs from 'node:fs';
import { startServer } from '../tests/server/server.mjs';
import { signedInApp } from '../tests/e2e/support/chat-app.mjs';
import { attach, targets, waitFor, withDesktop } from '../tests/e2e/support/desktop.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 3;
const MEDIA_FLAGS = '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream --allow-loopback-in-peer-connection ' +
  '--disable-features=WebRtcHideLocalIpsWithMdns';
const WAIT = { timeout: 60000, interval: 5 };
const CODE = 'dm-demo-river';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function page(app, match) {
  await waitFor(async () => (await targets(app.port)).some((t) => t.type === 'page' && match.test(t.url)), { ...WAIT, what: String(match) });
  return attach(app.port, match);
}

// CPU ticks (user + system) of a process and all its descendants.
function treeTicks(root) {
  const kids = new Map();
  for (const d of fs.readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      kids.set(Number(d), { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) });
    } catch { /* gone */ }
  }
  let total = 0;
  const walk = (pid) => {
    total += kids.get(pid)?.ticks || 0;
    for (const [p, v] of kids) if (v.ppid === pid) walk(p);
  };
  walk(root);
  return total;
}
async function cpuShare(pid, ms) {
  const a = treeTicks(pid);
  await sleep(ms);
  return ((treeTicks(pid) - a) / 100) / (ms / 1000) * 100;  // % of one core (100 ticks a second)
}

// In a call window: the wall-clock time of the first remote frame, and frame counts.
const WATCH = `(() => { const t = setInterval(() => {
  const v = document.querySelector('.dm-call-remote-video');
  if (v && v.videoWidth > 0 && document.querySelector('.dm-call-win')?.dataset.state === 'active') { window.__firstFrame = Date.now(); clearInterval(t); }
}, 2); return true; })()`;
const frames = `document.querySelector('.dm-call-remote-video').getVideoPlaybackQuality().totalVideoFrames`;

async function once() {
  const server = await startServer({ port: 0 });
  try {
    return await withDesktop(async ({ open }) => {
      const env = { QTWEBENGINE_CHROMIUM_FLAGS: MEDIA_FLAGS };
      const { app: demoApp, main: demoMain } = await signedInApp(open, server, 'demo', 'demo1234', { env });
      const { app: riverApp, main: riverMain } = await signedInApp(open, server, 'river', 'river1234', { env });
      await riverMain.evaluate(`localStorage.setItem('zomel_dm_call_testdev', '')`);
      const riverId = server.state.users.get('river').id;
      const msg = `.friend-row[data-friend-id="${riverId}"] [data-action="message"]`;
      await waitFor(() => demoMain.evaluate(`!!document.querySelector('${msg}')`), { ...WAIT, what: 'friends' });
      await demoMain.evaluate(`document.querySelector('${msg}').click()`);
      const dm = await page(demoApp, /popout=dm&code=dm-demo-river/);
      const button = `document.getElementById('dm-float-call-btn-${CODE}')`;
      await waitFor(() => dm.evaluate(`!!${button} && ${button}.title === 'Start video call'`), { ...WAIT, what: 'the button' });
      const pressed = await dm.evaluate(`(${button}.click(), Date.now())`);
      const demoCall = await page(demoApp, /popout=dmcall/);
      await demoCall.evaluate(WATCH);
      const riverCall = await page(riverApp, /popout=dmcall/);
      await riverCall.evaluate(WATCH);
      await waitFor(() => riverCall.evaluate(`document.querySelector('.dm-call-win')?.dataset.state === 'incoming'`), { ...WAIT, what: 'ring' });
      const rang = Date.now();
      await riverCall.evaluate(`document.querySelector('.dm-call-accept').click()`);
      const first = await Promise.all([demoCall, riverCall].map((p) => waitFor(() => p.evaluate('window.__firstFrame'), { ...WAIT, what: 'first frame' })));
      const f0 = await riverCall.evaluate(frames);
      await sleep(20000);
      const fps = ((await riverCall.evaluate(frames)) - f0) / 20;
      const codec = (/receiving (\S+)/.exec(await riverCall.evaluate('window.dmCallTrace()')) || [])[1] || 'unknown';
      const cpuOff = await cpuShare(demoApp.proc.pid, 10000);
      await demoCall.evaluate(`document.querySelector('.dm-call-fx-blur-btn').click()`);
      await waitFor(() => demoCall.evaluate(`document.querySelector('.dm-call-switch-sub').textContent === 'On — on-device AI'`), { ...WAIT, what: 'blur on' });
      await sleep(2000);
      const cpuOn = await cpuShare(demoApp.proc.pid, 10000);
      await demoCall.evaluate(`document.querySelector('.dm-call-fx-blur-btn').click()`);
      await demoCall.evaluate(`document.querySelector('.dm-call-end').click()`);
      for (const p of [dm, demoCall, riverCall, demoMain, riverMain]) await p.close().catch(() => {});
      return { callerSetup: first[0] - pressed, calleeSetup: first[1] - pressed, answerToFrame: Math.max(...first) - rang, fps, codec, cpuOff, cpuOn };
    });
  } finally {
    await server.close();
  }
}

const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
const col = (k) => results.map((r) => r[k]);
const rows = [
  ['call set-up, press to first remote frame, caller (ms)', median(col('callerSetup')).toFixed(0)],
  ['call set-up, press to first remote frame, callee (ms)', median(col('calleeSetup')).toFixed(0)],
  ['  of which answer to both first frames (ms)', median(col('answerToFrame')).toFixed(0)],
  [`received webcam frames per second over 20 s (${results[0].codec})`, median(col('fps')).toFixed(1)],
  ['caller CPU during the call, blur off (% of a core)', median(col('cpuOff')).toFixed(0)],
  ['caller CPU during the call, blur on (% of a core)', median(col('cpuOn')).toFixed(0)],
];
for (const [k, v] of rows) console.log(`${k.padEnd(66)} ${v.padStart(8)}`);
