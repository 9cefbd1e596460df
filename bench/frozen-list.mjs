#!/usr/bin/env node
// One message arriving in a frame of its own in a room window whose list is frozen and full at
// 1,000, in this app and in Chromium --app, on the same page, the same display and the same test
// server: the arrival, the layout that frame needs, and the renderer main thread's CPU for it.
//
//   tests/harness/desktop-session node bench/frozen-list.mjs [--runs N] [--json FILE]   (bench/run builds first and runs it)
import { benchArgs } from './lib/args.mjs';
import { rendererMainCpu } from './lib/renderer-thread.mjs';
import { catchSocket, frameThenTask, mixedMessage, nextTask } from './lib/room-feed.mjs';
import { appChromiumTable, figureRuns, joinJson } from './lib/report.mjs';
import { openKind, SIGNED_WINDOWS, signedMain } from './lib/signed-windows.mjs';
import { traced } from './lib/trace.mjs';
import { binaries, startWorld } from './lib/world.mjs';

const LIVE_FIRST = 200;
const FROZEN_FILL = 1200;
const KEPT = 1000;
const EACH = 100;
const ROOM = SIGNED_WINDOWS.find((w) => w.kind.startsWith('room'));

// In the room window: 200 messages live, the list frozen, 1,200 more (it keeps 1,000).
const FILL = `(async () => {
  const code = 'lobby';
  const mixedMessage = ${mixedMessage};
  const handlers = window.__bench.socket.listeners('new-message');
  const fire = (p) => { for (const fn of handlers) fn(p); };
  const list = document.getElementById('room-float-messages-' + code);
  const feed = window.__bench.feed = { fire, list, next: (() => { let n = 0; return () => mixedMessage(n++, code); })() };
  const deliver = async (count) => {
    for (let i = 0; i < count; i++) {
      feed.fire(feed.next());
      if (i % 250 === 249) await ${nextTask};
    }
    await ${frameThenTask};
  };
  await deliver(${LIVE_FIRST});
  document.getElementById('room-float-freeze-btn-' + code).click();
  await deliver(${FROZEN_FILL});
  return list.querySelectorAll('.message').length;
})()`;

// Then one message a frame: the arrival and the layout of the list after it (read at once, as the
// frame would lay it out), each timed alone (the page clock is 0.1 ms coarse in both engines); withMessages false: the same frames with nothing in
// them, the floor of the CPU count.
const oneAFrame = (withMessages) => `(async () => {
  const { fire, list, next } = window.__bench.feed;
  const arrive = [], layout = [];
  for (let i = 0; i < ${EACH}; i++) {
    if (${withMessages}) {
      const p = next();
      const t0 = performance.now();
      fire(p);
      const t1 = performance.now();
      void list.scrollHeight;
      const t2 = performance.now();
      arrive.push(t1 - t0);
      layout.push(t2 - t1);
    }
    await ${frameThenTask};
  }
  const m = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
  const both = arrive.map((a, i) => a + layout[i]);
  return { arrive: m(arrive), layout: m(layout), both: m(both), kept: list.querySelectorAll('.message').length };
})()`;

async function measureOnce(world, s) {
  const { l, main } = await signedMain(world, s);
  try {
    const room = await openKind(l, main, ROOM, world.chat);
    try {
      await catchSocket(room, world.chat);
      const filled = await room.evaluate(FILL);
      if (filled !== KEPT) throw new Error(`the frozen list kept ${filled}, not ${KEPT}`);
      const idleCpu = rendererMainCpu(l.child.pid);
      await room.evaluate(oneAFrame(false));
      const idle = idleCpu.stop();
      const cpu = rendererMainCpu(l.child.pid);
      const got = await room.evaluate(oneAFrame(true));
      const busy = cpu.stop();
      if (got.kept !== KEPT) throw new Error(`the frozen list kept ${got.kept}, not ${KEPT}`);
      // The same once more under the engine's tracing, which costs time of its own: where a frame goes.
      const { ms } = await traced(room.client, () => room.evaluate(oneAFrame(true)));
      const perFrame = (name) => (ms[name] || 0) / EACH;
      return { both: got.both, arrive: got.arrive, layout: got.layout, cpu: (busy - idle) / EACH,
        t_style: perFrame('UpdateLayoutTree'), t_layout: perFrame('Layout'), t_prepaint: perFrame('PrePaint'), t_paint: perFrame('Paint') };
    } finally {
      await room.close();
    }
  } finally {
    await main.close();
    await l.stop();
  }
}

const FIGURES = [
  ['both', 'frozen and full at 1,000, one message in a frame of its own: arrival and layout', 'ms', 3],
  ['arrive', '  of which the arrival', 'ms', 3],
  ['layout', '  of which the layout of the list', 'ms', 3],
  ['cpu', 'the room renderer\'s main thread, CPU per such frame beyond an empty one', 'ms', 3],
  ['t_style', '  the engine\'s trace, per frame: style', 'ms', 3],
  ['t_layout', '  layout', 'ms', 3],
  ['t_prepaint', '  pre-paint', 'ms', 3],
  ['t_paint', '  paint', 'ms', 3],
];

async function main() {
  const opts = benchArgs(process.argv.slice(2), { runs: 3 });
  const cleanups = [];
  try {
    const world = await startWorld({ bin: binaries(['app', 'xwatch']), cleanups });
    const subjects = [world.subjects.app, world.subjects.chromium];
    const values = Object.fromEntries(subjects.map((s) => [s.key, Object.fromEntries(FIGURES.map(([f]) => [f, []]))]));
    const errors = [];
    for (let r = 1; r <= opts.runs; r++) {
      for (const s of subjects) {
        process.stderr.write(`frozen list: run ${r} of ${opts.runs}, ${s.key}\n`);
        try {
          const got = await measureOnce(world, s);
          for (const [f] of FIGURES) values[s.key][f].push(got[f]);
        } catch (e) {
          errors.push({ run: r, subject: s.key, error: String(e?.message || e) });
          process.stderr.write(`frozen list: ${s.key} failed: ${e?.message || e}\n`);
        }
      }
    }
    const lines = [`\nA frozen room list, one message a frame; medians of ${EACH} messages a run, median of ${opts.runs} run(s)`,
      appChromiumTable(FIGURES, values, 'chromium --app')];
    for (const e of errors) lines.push(`failed: run ${e.run} in ${e.subject}: ${e.error}`);
    process.stdout.write(`${lines.join('\n')}\n`);
    if (opts.json) {
      joinJson(opts.json, 'frozen_list', { runs: opts.runs, each: EACH, kept: KEPT,
        figures: figureRuns(FIGURES, values, subjects.map((s) => s.key)), errors });
    }
    if (subjects.every((s) => !values[s.key].both.length)) process.exitCode = 1;
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message || e}\n`);
  process.exit(1);
});
