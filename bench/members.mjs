// Benchmark of a room's member list: Lobby with 1,000 members takes 200 "online-users" updates that
// each change one member, 20 a second; per update, how long the list's render took (median, p95)
// and how many rows it built anew, in this application and in Debian's Chromium.
//   tests/harness/desktop-session node bench/members.mjs [--runs N]
import { startServer } from '../tests/server/server.mjs';
import { withDesktop } from '../tests/e2e/support/desktop.mjs';
import { openLobby, signedInApp } from '../tests/e2e/support/chat-app.mjs';
import { demoSession, startHarness } from '../tests/e2e/support/harness.mjs';
import { until } from '../tests/e2e/support/wait.mjs';
import { RENDER_DEBOUNCE_MS } from '../web/native/rooms/member-list.js';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 3;
const MEMBERS = 1000;
const UPDATES = 200;
const EVERY_MS = 50;

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

// Member 1 is the signed-in demo; the rest are made up. Update n turns one member away or back.
const changedBy = (n) => 2 + (n % (MEMBERS - 1));
function members(n) {
  const away = (id) => n !== null && id >= 2 && Math.floor((n - (id - 2)) / (MEMBERS - 1)) % 2 === 0 && id - 2 <= n;
  return Array.from({ length: MEMBERS }, (_, i) => {
    const id = i + 1;
    return { id, username: `member${id}`, display_name: id === 1 ? 'Demo' : `Member ${id}`, avatar: null, avatarShape: 'circle',
      online: true, status: away(id) ? 'away' : 'online', crownSubTier: null, subColor: null, role: null, isAdmin: false,
      badgeTiers: [], badgeDisplay: [], patronSpent: 0, patronReceived: 0, patronRankDeduction: 0, highlightTier: null, joinOrder: id };
  });
}

// Put into the room page: every timer callback that changed the member list counts as one render,
// timed around the callback alone; a row element not seen before is a row built anew.
const PROBE = `(() => {
  const list = document.getElementById('room-float-sidebar-users-lobby');
  const seen = new WeakSet();
  const watch = new MutationObserver(() => {});
  watch.observe(list, { childList: true, subtree: true, attributes: true, characterData: true });
  const bench = window.__bench = { renders: [], scheduled: 0 };
  const plain = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    if (typeof fn !== 'function') return plain.call(window, fn, ms, ...rest);
    if (ms === ${RENDER_DEBOUNCE_MS}) bench.scheduled += 1;
    return plain.call(window, function (...a) {
      const t0 = performance.now();
      try {
        return fn.apply(this, a);
      } finally {
        const ms = performance.now() - t0;
        if (watch.takeRecords().length) {
          let rebuilt = 0;
          for (const row of list.querySelectorAll('.user-item')) if (!seen.has(row)) { seen.add(row); rebuilt += 1; }
          bench.renders.push({ ms, rebuilt, rows: list.querySelectorAll('.user-item').length });
        }
      }
    }, ms, ...rest);
  };
})()`;

// Drives one room page through evaluate(expression): the full list first, then the updates.
async function drive(evaluate, push) {
  await evaluate(PROBE);
  push(members(null));
  await until(() => evaluate(`window.__bench.renders.some((r) => r.rows === ${MEMBERS})`), { timeoutMs: 60000, interval: 50,
    what: 'the first full render' });
  const before = await evaluate('window.__bench.renders.length');
  const scheduledBefore = await evaluate('window.__bench.scheduled');
  for (let n = 0; n < UPDATES; n++) {
    push(members(n));
    await new Promise((r) => setTimeout(r, EVERY_MS));
  }
  const last = changedBy(UPDATES - 1);
  const lastAway = members(UPDATES - 1)[last - 1].status === 'away';
  await until(() => evaluate(`(() => {
    const dot = document.querySelector('#room-float-sidebar-users-lobby .user-item[data-user-id="${last}"] .user-item-status');
    return !!dot && dot.classList.contains('away') === ${lastAway};
  })()`), { timeoutMs: 60000, interval: 50, what: 'the last update drawn' });
  const renders = (await evaluate('window.__bench.renders')).slice(before);
  const scheduled = (await evaluate('window.__bench.scheduled')) - scheduledBefore;
  const rebuilt = renders.reduce((sum, r) => sum + r.rebuilt, 0);
  return { renders: renders.length, times: renders.map((r) => r.ms), rebuilt: rebuilt / UPDATES, perRender: rebuilt / renders.length,
    batched: scheduled / renders.length };
}

async function inApp() {
  const server = await startServer({ port: 0 });
  try {
    return await withDesktop(async ({ open }) => {
      const { app, main } = await signedInApp(open, server, 'demo', 'demo1234');
      const room = await openLobby(app, main);
      const result = await drive(room.evaluate, (users) => server.commands.push('demo', 'online-users', { channelCode: 'lobby', users }));
      await room.close();
      await main.close();
      return result;
    });
  } finally {
    await server.close();
  }
}

async function inChromium() {
  const h = await startHarness({ openCreatedWindows: false });
  try {
    const page = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat),
      local: { quelvane_server_active: h.chat.url } });
    await page.waitForFunction(() => document.getElementById('room-float-modal-lobby')?.style.display === 'flex', null, { timeout: 60000 });
    return await drive((x) => page.evaluate(x), (users) => h.chat.commands.push('demo', 'online-users', { channelCode: 'lobby', users }));
  } finally {
    await h.close();
  }
}

const subjects = { 'this app': inApp, chromium: inChromium };
const results = {};
for (const [name, fn] of Object.entries(subjects)) {
  results[name] = [];
  for (let i = 0; i < runs; i++) results[name].push(await fn());
}
const figure = (name, pick) => {
  const values = results[name].map(pick);
  return quantile(values, 0.5);
};
const rows = [
  ['render time, median (ms)', (r) => quantile(r.times, 0.5)],
  ['render time, p95 (ms)', (r) => quantile(r.times, 0.95)],
  ['rows rebuilt per update', (r) => r.rebuilt],
  ['rows rebuilt per render', (r) => r.perRender],
  [`renders for ${UPDATES} updates`, (r) => r.renders],
  ['updates taken up per render', (r) => r.batched],
];
const fmt = (v) => (Number.isInteger(v) ? String(v) : v.toFixed(2));
process.stdout.write([
  `member list benchmark: ${MEMBERS} members, ${UPDATES} one-member "online-users" updates at ${1000 / EVERY_MS}/s; median of ${runs} runs`,
  `${'figure'.padEnd(34)} ${'this app'.padStart(10)} ${'chromium'.padStart(10)}`,
  ...rows.map(([label, pick]) => `${label.padEnd(34)} ${fmt(figure('this app', pick)).padStart(10)} ${fmt(figure('chromium', pick)).padStart(10)}`),
].join('\n') + '\n');
