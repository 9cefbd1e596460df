#!/usr/bin/env node
// Room window and event table costs in this app and in Chromium: one arriving message in a room
// window that has already received 5,000 (the list at 120, then frozen at 1,000), and one server
// event of a burst of 10,000 mixed events in a signed-in main window, in the page and from the test
// server's push.
//
//   node bench/rooms.mjs [--runs N] [--json FILE]      (bench/run builds first and runs it)
import fs from 'node:fs';
import { performance } from 'node:perf_hooks';
import { startServer } from '../tests/server/server.mjs';
import { tempHome, waitFor, withDesktop } from '../tests/e2e/support/desktop.mjs';
import { openLobby, signIn } from '../tests/e2e/support/chat-app.mjs';
import { demoSession, startHarness } from '../tests/e2e/support/harness.mjs';
import { benchArgs } from './lib/args.mjs';
import { catchSocket, frameThenTask, mixedMessage, nextTask } from './lib/room-feed.mjs';
import { appChromiumTable, figureRuns, joinJson } from './lib/report.mjs';

const RECEIVED = 5000;
const MEASURED = 500;
const FROZEN_FILL = 1000;
const BURST = 10000;

// The i-th event of the burst: what a busy signed-in window hears (a room it has not open, typing,
// a friend's presence and status, room counts, reactions, voice, the wallet). Self-contained: its
// source also runs in the page.
function mixedEvent(i) {
  const at = new Date(Date.UTC(2026, 11, 19, 9, 0, 0) + i * 1000).toISOString();
  switch (i % 8) {
    case 0: return ['new-message', { channelCode: 'music', message: { id: 2000000 + i, user_id: 2, username: 'river',
      content: `burst ${i} with **bold** and https://example.org/${i}`, created_at: at, avatar: null, subColor: null, role: null,
      reactions: [] } }];
    case 1: return ['user-typing', { channelCode: 'lobby', username: 'river' }];
    case 2: return ['friend-status-changed', { userId: 2, status: i % 3 ? 'away' : 'online', statusText: `burst ${i}` }];
    case 3: return ['friend:presence', { userId: 2, online: i % 16 !== 3, username: 'river', display_name: 'River' }];
    case 4: return ['channel-user-counts', { lobby: i % 7, music: 2 }];
    case 5: return ['reactions-updated', { channelCode: 'lobby', messageId: 1, reactions: [{ emoji: '👍', user_id: 2, username: 'river' }] }];
    case 6: return ['voice-users-update', { channelCode: 'lobby', users: [], micOwnerId: null, raisedHandQueue: [], timestamp: i }];
    default: return ['wallet-balance', { balance: 12345 + i, coins: 5, conversionRate: 1 }];
  }
}

// In the room window: 5,000 messages received, then the ms per message of the next ones: the
// arrival path through the event table and the renderer alone, then with the layout of the list
// after each one (as when each arrives in a frame of its own), at 120 and then frozen and full at
// 1,000, where the clock runs until the next frame, which trims the list and holds the view still.
const APPEND = `(async () => {
  const code = 'lobby';
  const mixedMessage = ${mixedMessage};
  const s = window.__bench.socket;
  const handlers = s.listeners('new-message');
  const fire = (p) => { for (const fn of handlers) fn(p); };
  const list = document.getElementById('room-float-messages-' + code);
  let n = 0;
  const deliver = async (count) => {
    for (let i = 0; i < count; i++) {
      fire(mixedMessage(n++, code));
      if (i % 250 === 249) await ${nextTask};
    }
    await ${frameThenTask};
  };
  // throughFrame: until the frame after the batch has run, which holds the work a frozen list
  // leaves to the frame (its trim and the view kept still).
  const timed = async (layout, throughFrame = false) => {
    const batch = Array.from({ length: ${MEASURED} }, (_, i) => mixedMessage(n + i, code));
    n += ${MEASURED};
    const t0 = performance.now();
    for (const p of batch) {
      fire(p);
      if (layout) void list.scrollHeight;
    }
    let ms = (performance.now() - t0) / ${MEASURED};
    if (throughFrame) {
      await new Promise((r) => requestAnimationFrame(r));
      ms = (performance.now() - t0) / ${MEASURED};
    }
    await ${frameThenTask};
    return ms;
  };
  await deliver(${RECEIVED});
  const bare = await timed(false);
  const live = await timed(true);
  const liveKept = list.querySelectorAll('.message').length;
  document.getElementById('room-float-freeze-btn-' + code).click();
  await deliver(${FROZEN_FILL});
  const frozen = await timed(false, true);
  // Where the frame's share goes: the layout of what arrived (which drawing it needs anyway), forced
  // before the frame, and what the frame adds (the trim, the view held still, the wait for it).
  const split = await (async () => {
    const batch = Array.from({ length: ${MEASURED} }, (_, i) => mixedMessage(n + i, code));
    n += ${MEASURED};
    const t0 = performance.now();
    for (const p of batch) fire(p);
    const t1 = performance.now();
    void list.scrollHeight;
    const t2 = performance.now();
    await new Promise((r) => requestAnimationFrame(r));
    const t3 = performance.now();
    await ${frameThenTask};
    return { arrive: (t1 - t0) / ${MEASURED}, layout: (t2 - t1) / ${MEASURED}, frame: (t3 - t2) / ${MEASURED} };
  })();
  const frozenLayout = await timed(true, true);
  const frozenKept = list.querySelectorAll('.message').length;
  return { bare, live, liveKept, frozen, split, frozenLayout, frozenKept };
})()`;

// In the main window: the ms per event of 10,000 handed to the table's listeners at once, until the
// frame after them has run.
const BURST_IN_PAGE = `(async () => {
  const mixedEvent = ${mixedEvent};
  const s = window.__bench.socket;
  const events = Array.from({ length: ${BURST} }, (_, i) => mixedEvent(i));
  const handlers = new Map(events.map(([name]) => [name, s.listeners(name)]));
  const t0 = performance.now();
  for (const [name, p] of events) for (const fn of handlers.get(name)) fn(p);
  await ${frameThenTask};
  return (performance.now() - t0) / ${BURST};
})()`;

// In the main window: notes when the last event of a pushed burst has been through the table (the
// socket's catch-all listener runs first, the table's right after it in the same call).
const BURST_WATCH = `(() => {
  const names = new Set(Array.from({ length: 8 }, (_, i) => (${mixedEvent})(i)[0]));
  const b = window.__bench.burst = { n: 0, end: null };
  const s = window.__bench.socket;
  const count = (name) => {
    if (!names.has(name) || ++b.n !== ${BURST}) return;
    queueMicrotask(() => { b.end = performance.timeOrigin + performance.now(); s.offAny(count); });
  };
  s.onAny(count);
  return true;
})()`;

async function burstFromServer(page, server) {
  await page.evaluate(BURST_WATCH);
  const events = Array.from({ length: BURST }, (_, i) => mixedEvent(i));
  const t0 = performance.timeOrigin + performance.now();
  for (const [name, payload] of events) server.commands.push('demo', name, payload);
  const end = await waitFor(() => page.evaluate('window.__bench.burst.end'), { timeout: 120000, interval: 50, what: 'the pushed burst' });
  return (end - t0) / BURST;
}

// One run on a signed-in main window and a Lobby room window of one subject.
async function measureOnce({ main, openRoom, server }) {
  await catchSocket(main, server);
  const inPage = await main.evaluate(BURST_IN_PAGE);
  await main.evaluate(frameThenTask);
  const pushed = await burstFromServer(main, server);
  const room = await openRoom();
  await catchSocket(room, server);
  const append = await room.evaluate(APPEND);
  if (append.liveKept !== 120 || append.frozenKept !== 1000) {
    throw new Error(`the list kept ${append.liveKept} live and ${append.frozenKept} frozen, not 120 and 1,000`);
  }
  return { append_bare: append.bare, append_live: append.live, append_frozen: append.frozen, frozen_arrive: append.split.arrive, frozen_new_layout: append.split.layout,
    frozen_frame: append.split.frame, append_frozen_layout: append.frozenLayout, burst_page: inPage, burst_push: pushed };
}

async function appRun() {
  const server = await startServer({ port: 0 });
  const home = tempHome('qv-bench-rooms-');
  try {
    return await withDesktop(async ({ open }) => {
      const app = await open(home, { server: server.url });
      const main = await signIn(app, 'demo', 'demo1234');
      try {
        return await measureOnce({ main, server, openRoom: () => openLobby(app, main) });
      } finally {
        await main.close();
      }
    });
  } finally {
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// Debian's Chromium through the browser test harness: the same build of web/ on loopback, the
// framework double, the same test server.
async function chromiumRun() {
  const h = await startHarness({ openCreatedWindows: false });
  try {
    const local = { quelvane_server_active: h.chat.url };
    const main = await h.open({ session: demoSession(h.chat), local });
    await main.waitForFunction(() => document.getElementById('home-screen')?.style.display === '', null, { timeout: 30000 });
    const openRoom = async () => {
      const room = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat), local });
      await room.waitForFunction(() => {
        const el = document.getElementById('room-float-modal-lobby');
        return !!el && el.style.display === 'flex' && !document.querySelector('#room-float-messages-lobby:empty');
      }, null, { timeout: 30000 });
      return room;
    };
    return await measureOnce({ main, server: h.chat, openRoom });
  } finally {
    await h.close();
  }
}

const FIGURES = [
  ['append_bare', `room window after ${RECEIVED.toLocaleString('en')} received, one more message, list at 120`, 'ms', 3],
  ['append_live', 'the same with a layout of the list after each', 'ms', 3],
  ['append_frozen', 'frozen and full at 1,000, one more message, through the next frame', 'ms', 3],
  ['frozen_arrive', '  of which the arrivals', 'ms', 3],
  ['frozen_new_layout', '  of which laying out what arrived, once', 'ms', 3],
  ['frozen_frame', '  of which the frame: trim, view held still, wait', 'ms', 3],
  ['append_frozen_layout', 'the same with a layout of the list after each', 'ms', 3],
  ['burst_page', `${BURST.toLocaleString('en')} mixed events through the event table, in the page, per event`, 'ms', 4],
  ['burst_push', `${BURST.toLocaleString('en')} mixed events pushed by the test server, per event`, 'ms', 4],
];

async function main() {
  const opts = benchArgs(process.argv.slice(2), { runs: 5 });
  const subjects = [['app', appRun], ['chromium', chromiumRun]];
  const values = Object.fromEntries(subjects.map(([k]) => [k, Object.fromEntries(FIGURES.map(([f]) => [f, []]))]));
  const errors = Object.fromEntries(subjects.map(([k]) => [k, []]));
  for (let r = 1; r <= opts.runs; r++) {
    for (const [key, run] of subjects) {
      process.stderr.write(`rooms: run ${r} of ${opts.runs}, ${key}\n`);
      try {
        const got = await run();
        for (const [f] of FIGURES) values[key][f].push(got[f]);
      } catch (e) {
        errors[key].push(String(e?.message || e));
        process.stderr.write(`rooms: ${key} failed: ${e?.message || e}\n`);
      }
    }
  }
  process.stdout.write(`\nRoom window and event table, median of ${opts.runs} run(s)\n${appChromiumTable(FIGURES, values)}\n`);
  if (opts.json) {
    joinJson(opts.json, 'rooms', { runs: opts.runs, received: RECEIVED, measured: MEASURED, burst: BURST,
      figures: figureRuns(FIGURES, values, subjects.map(([k]) => k)), errors });
  }
  if (subjects.every(([k]) => !values[k].append_bare.length)) process.exitCode = 1;
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message || e}\n`);
  process.exit(1);
});
