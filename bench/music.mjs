// Benchmark of the room music in Chromium against the local test server's player page: share to the
// first playing time update at the other member (median of --runs), the two players' offset over a
// minute (median, p95), and a 500-entry queue update until the music pop-out has drawn every entry.
//   tests/harness/desktop-session node bench/music.mjs [--runs N] [--seconds S]
import { startHarness, demoSession } from '../tests/e2e/support/harness.mjs';

const args = process.argv.slice(2);
const opt = (name, d) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : d);
const runs = opt('--runs', 10);
const seconds = opt('--seconds', 60);
const FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const p95 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function world() {
  const h = await startHarness({ chromiumArgs: FLAGS });
  const open = async (username, label, path = 'index.html?popout=room&code=music') => {
    const page = await h.open({ label, path, session: demoSession(h.chat, username), local: { quelvane_server_active: h.chat.url } });
    return page;
  };
  const demo = await open('demo', 'room-music');
  const river = await open('river', 'room-music-river');
  for (const p of [demo, river]) await p.waitForFunction(() => document.getElementById('room-float-modal-music')?.style.display === 'flex');
  await h.waitForLog((e) => e.event === 'voice-join' && h.chat.state.userByToken(e.auth?.token)?.username === 'river');
  return { h, demo, river, open };
}

const audio = async (page) => {
  const f = page.frames().find((x) => x.url().includes('/dj-player.html'));
  return f ? f.evaluate(() => { const a = document.getElementById('a'); return a?.src ? { t: a.currentTime, paused: a.paused } : null; }) : null;
};

async function shareToPlaying(w) {
  const took = [];
  for (let i = 0; i < runs; i++) {
    await w.h.chat.ctx.io.to('room:music').emit('music-stopped', { channelCode: 'music' });
    w.h.chat.state.music.set('music', { active: null, queue: [], sync: null, nextEntry: 1, nextTrack: 1 + i * 10 });
    await w.river.waitForFunction(() => document.getElementById('room-float-music-bar-music')?.style.display === 'none');
    const start = Date.now();
    w.h.chat.ctx.music.start('music', w.h.chat.ctx.music.trackOf(w.h.chat.state.users.get('demo'),
      'https://music.youtube.com/watch?v=qvHarbour01', ''));
    for (;;) {
      const a = await audio(w.river);
      if (a && !a.paused && a.t > 0) break;
      await sleep(10);
    }
    took.push(Date.now() - start);
  }
  return took;
}

async function offsets(w) {
  const diffs = [];
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const [a, b] = await Promise.all([audio(w.demo), audio(w.river)]);
    if (a && b && !a.paused && !b.paused) diffs.push(Math.abs(a.t - b.t) * 1000);
    await sleep(500);
  }
  return diffs;
}

async function bigQueue(w) {
  const panel = await w.open('demo', 'music-music', 'index.html?popout=music&code=music');
  await panel.waitForSelector('#music-popout-view .rfm-tab-room');
  await panel.click('#music-popout-view .rfm-tab-room');
  const queue = Array.from({ length: 500 }, (_, i) => ({ id: i + 1, title: `Queued tone ${i + 1} 🎵`, username: 'demo',
    subColor: '#3a7bd5', url: 'https://youtu.be/qvHarbour01' }));
  const took = [];
  for (let i = 0; i < runs; i++) {
    await w.h.chat.ctx.io.to('room:music').emit('music-queue-update', { channelCode: 'music', queue: [], upNext: null });
    await panel.waitForFunction(() => !document.querySelector('#music-popout-view .rfm-upnext-item'));
    const start = Date.now();
    await w.h.chat.ctx.io.to('room:music').emit('music-queue-update', { channelCode: 'music', queue: queue.map((q) => ({ ...q, title: `${q.title} ${i}` })), upNext: null });
    await panel.waitForFunction(() => document.querySelectorAll('#music-popout-view .rfm-upnext-item').length === 500, null, { polling: 5 });
    took.push(Date.now() - start);
  }
  return took;
}

const w = await world();
try {
  const share = await shareToPlaying(w);
  const diffs = await offsets(w);
  const queue = await bigQueue(w);
  console.log(`share → first playing time update at the other member: median ${median(share)} ms (${runs} runs; ${sorted(share).join(', ')})`);
  console.log(`offset between the two players over ${seconds} s: median ${median(diffs).toFixed(0)} ms, p95 ${p95(diffs).toFixed(0)} ms (${diffs.length} samples)`);
  console.log(`500-entry queue update → drawn in the music pop-out: median ${median(queue)} ms (${runs} runs)`);
} finally {
  await w.h.close();
}
