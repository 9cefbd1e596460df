#!/usr/bin/env node
// Engine settings tried side by side in one run, each against the application as built: the memory
// of the seven signed-in windows, the start-up, the main window's answer while a pop-out loops, and a
// piece of script work in the main page; and, in the build as it is, what the engine's memory-pressure
// signal, hiding and freezing the pop-outs would give back.
//
//   tests/harness/desktop-session node bench/engine-settings.mjs [--runs N] [--json FILE] [--only TRIAL,...] [--starts N]
//   (bench/engine-settings builds first; --only takes trial names as the table heads them, "as built" always runs;
//   --starts N measures only the start-ups instead, N pairs of each trial and the build as it is, one after the other)
import fs from 'node:fs';
import { benchArgs } from './lib/args.mjs';
import { collectGarbage, forEachPage, rendererOf, scriptWork } from './lib/page-probes.mjs';
import { cpuSeconds } from './lib/proc.mjs';
import { median, textTable } from './lib/report.mjs';
import { SETTLE_MS, settledMemory, signedSeven } from './lib/signed-windows.mjs';
import { timedStarts } from './lib/starts.mjs';
import { binaries, startWorld } from './lib/world.mjs';

// Each trial's engine switches, on top of the ones the application sets itself.
const TRIALS = [
  { name: 'as built', flags: [] },
  { name: '--enable-low-end-device-mode', flags: ['--enable-low-end-device-mode'] },
  // Whether the low-end mode saves anything once every window keeps a renderer of its own.
  { name: 'low-end mode, --renderer-process-limit=32', flags: ['--enable-low-end-device-mode', '--renderer-process-limit=32'] },
  { name: '--js-flags=--lite-mode', flags: ['--js-flags=--lite-mode'] },
  { name: '--js-flags=--max-semi-space-size=1', flags: ['--js-flags=--max-semi-space-size=1'] },
  { name: '--js-flags=--optimize-for-size', flags: ['--js-flags=--optimize-for-size'] },
  { name: '--disable-gpu', flags: ['--disable-gpu'] },
  // The application runs the audio service inside the browser process; this gives it its own process
  // again, as the engine has it by default (a process of its own once a room is in voice).
  { name: 'audio service out of process', flags: ['--enable-features=AudioServiceOutOfProcess'] },
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const POPOUT = /[?&]popout=/;

// The main page's script work, five times: the median of the main renderer's CPU seconds for one.
async function scriptSeconds(l, main, renderers) {
  const pid = await rendererOf(main, renderers);
  const times = [];
  for (let i = 0; i < 5; i++) {
    const t0 = cpuSeconds(pid);
    await main.evaluate(scriptWork);
    times.push(cpuSeconds(pid) - t0);
  }
  return median(times);
}

// In the build as it is, after the seven windows' figures: every page's garbage collected (the point
// to compare with), the engine's critical memory-pressure signal to every page (what the engine itself
// drops on it), then the six pop-outs hidden, then frozen as well (as QWebEnginePage::LifecycleState::
// Frozen leaves a hidden page), then the signal again.
async function releaseSteps(l) {
  const read = async () => (await settledMemory(l.child.pid)).pages.mib;
  const pressure = () => forEachPage(l.port, (c) => c.send('Memory.simulatePressureNotification', { level: 'critical' }));
  const out = {};
  await collectGarbage(l.port);
  out.collected = await read();
  await pressure();
  await sleep(SETTLE_MS);
  out.pressure = await read();
  // A pop-out hides itself: the main window may not hide the others.
  let hid = 0;
  await forEachPage(l.port, async (c) => {
    const r = await c.send('Runtime.evaluate', {
      expression: 'window.__FRAMEWORK__.window.getCurrentWindow().hide().then(() => true)', awaitPromise: true,
    });
    if (r.result?.value === true) hid++;
  }, { test: (u) => POPOUT.test(u) });
  if (hid !== 6) throw new Error(`${hid} of the six pop-outs hid themselves`);
  await sleep(SETTLE_MS);
  out.hidden = await read();
  await forEachPage(l.port, (c) => c.send('Page.setWebLifecycleState', { state: 'frozen' }), { test: (u) => POPOUT.test(u) });
  await sleep(SETTLE_MS);
  out.frozen = await read();
  await pressure();
  await sleep(SETTLE_MS);
  out.frozenPressure = await read();
  return out;
}

async function trialRun(world, trial, asBuilt) {
  const s = world.subjects.app;
  const starts = await timedStarts(world, s, { home: world.home(), flags: trial.flags });
  // The release steps come before the script work, whose objects the main page's heap would still hold.
  const got = await signedSeven(world, s, { flags: trial.flags, after: async (l, main, total) => ({
    ...(asBuilt ? await releaseSteps(l) : {}),
    script: await scriptSeconds(l, main, total.pss.procs.filter((p) => p.kind === 'renderer').map((p) => p.pid)),
  }) });
  return {
    cold: starts.cold.shown, warm: starts.warm.shown, coldCpu: starts.cold.cpu, warmCpu: starts.warm.cpu,
    total: got.total.pages.mib, totalPss: got.total.pss.mib,
    browser: got.total.pages.byKind.main || 0, renderers: got.total.pages.byKind.renderer || 0,
    rendererCount: got.total.pages.procs.filter((p) => p.kind === 'renderer').length,
    answerIdle: got.answerIdle, answerBusy: got.answerBusy, ...got.after,
  };
}

const FIGURES = [
  ['total', 'seven signed-in windows, pages within the instance (MiB)', 1],
  ['browser', '  of which the browser process (MiB)', 1],
  ['renderers', '  of which the renderers (MiB)', 1],
  ['rendererCount', '  renderer processes', 0],
  ['totalPss', '  the same as PSS (MiB)', 1],
  ['cold', 'start-up cold, main window shown (ms)', 0],
  ['warm', 'start-up warm, main window shown (ms)', 0],
  ['coldCpu', 'start-up cold, CPU time until shown (ms)', 0],
  ['warmCpu', 'start-up warm, CPU time until shown (ms)', 0],
  ['answerIdle', 'main window\'s bridge call, all idle (ms)', 1],
  ['answerBusy', '  while the settings pop-out loops for 2 s (ms)', 1],
  ['script', 'script work in the main page, renderer CPU (ms)', 0, 1000],
];
const RELEASE = [
  ['collected', 'every page\'s garbage collected'],
  ['pressure', 'after a critical memory-pressure signal to every page'],
  ['hidden', 'then the six pop-outs hidden'],
  ['frozen', 'then frozen'],
  ['frozenPressure', 'then the pressure signal again'],
];

const START_FIGURES = [['cold', 'shown'], ['cold', 'cpu'], ['warm', 'shown'], ['warm', 'cpu']];

// A start-up difference of a few per cent is below what one run tells on a busy machine: N starts of a
// trial each paired with one of the build as it is (which goes first alternates), so that load which
// comes and goes falls on both; the medians, and in how many pairs the trial was the slower one.
async function startPairs(world, trial, n) {
  const s = world.subjects.app;
  const pairs = [];
  for (let i = 0; i < n; i++) {
    const order = i % 2 ? [trial, TRIALS[0]] : [TRIALS[0], trial];
    const got = {};
    for (const t of order) got[t.name] = await timedStarts(world, s, { home: world.home(), flags: t.flags });
    pairs.push({ base: got[TRIALS[0].name], trial: got[trial.name] });
  }
  return pairs;
}

function reportStarts(opts, trials, results) {
  const rows = [['trial against the build as it is (ms)', ...START_FIGURES.map(([t, f]) => `${t}, ${f === 'cpu' ? 'CPU time' : 'shown'}`)]];
  for (const t of trials) {
    const pairs = results[t.name];
    rows.push([t.name, ...START_FIGURES.map(([temper, f]) => {
      const v = (side) => pairs.map((p) => p[side][temper][f]).filter((x) => typeof x === 'number');
      const a = median(v('trial')), b = median(v('base'));
      const slower = pairs.filter((p) => p.trial[temper][f] > p.base[temper][f]).length;
      return a === null || b === null ? 'failed' : `${a.toFixed(0)} / ${b.toFixed(0)} (${a / b >= 1 ? '+' : '−'}${Math.abs((a / b - 1) * 100).toFixed(1)} %, slower in ${slower} of ${pairs.length})`;
    })]);
  }
  process.stdout.write(`\nStart-ups, ${opts.starts} pairs per trial: the trial's median / the build's as it is\n${textTable(rows)}\n`);
  if (opts.json) {
    let doc = {};
    try { doc = JSON.parse(fs.readFileSync(opts.json, 'utf8')); } catch { /* a new file */ }
    doc.engine_settings_starts = { pairs: opts.starts, trials, results };
    fs.writeFileSync(opts.json, `${JSON.stringify(doc, null, 2)}\n`);
  }
}

async function main() {
  const opts = benchArgs(process.argv.slice(2), { runs: 3, only: null, starts: 0 });
  if (!Number.isInteger(opts.starts) || opts.starts < 0) throw new Error('--starts takes a whole number');
  if (opts.starts) return mainStarts(opts);
  const trials = TRIALS.filter((t, i) => !i || !opts.only || opts.only.has(t.name));
  const cleanups = [];
  const results = Object.fromEntries(trials.map((t) => [t.name, []]));
  const errors = [];
  try {
    const world = await startWorld({ bin: binaries(['app', 'xwatch']), cleanups });
    for (let r = 1; r <= opts.runs; r++) {
      // Each run starts one trial further on, so that no trial always follows the same one.
      for (let i = 0; i < trials.length; i++) {
        const trial = trials[(i + r - 1) % trials.length];
        process.stderr.write(`engine settings: run ${r} of ${opts.runs}, ${trial.name}\n`);
        try {
          results[trial.name].push(await trialRun(world, trial, trial === TRIALS[0]));
        } catch (e) {
          errors.push({ run: r, trial: trial.name, error: String(e?.message || e) });
          process.stderr.write(`engine settings: ${trial.name} failed: ${e?.message || e}\n`);
        }
      }
    }
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
  report(opts, trials, results, errors);
}

async function mainStarts(opts) {
  const trials = TRIALS.slice(1).filter((t) => !opts.only || opts.only.has(t.name));
  const cleanups = [];
  const results = {};
  try {
    const world = await startWorld({ bin: binaries(['app', 'xwatch']), cleanups });
    for (const trial of trials) {
      process.stderr.write(`engine settings: ${opts.starts} start-up pairs, ${trial.name}\n`);
      results[trial.name] = await startPairs(world, trial, opts.starts);
    }
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
  reportStarts(opts, trials, results);
}

function report(opts, trials, results, errors) {
  const m = (name, key) => median(results[name].map((x) => x[key]).filter((v) => typeof v === 'number'));
  const fmt = (v, digits, scale = 1) => (v === null ? 'failed' : (v * scale).toFixed(digits));
  const base = TRIALS[0].name;
  const rows = [['figure', ...trials.map((t) => t.name)]];
  for (const [key, label, digits, scale] of FIGURES) {
    rows.push([label, ...trials.map((t) => {
      const v = m(t.name, key), b = m(base, key);
      const cell = fmt(v, digits, scale);
      return t.name === base || v === null || !b ? cell : `${cell} (${v / b >= 1 ? '+' : '−'}${Math.abs((v / b - 1) * 100).toFixed(0)} %)`;
    })]);
  }
  const out = [`Engine settings, median of ${opts.runs} run(s); in brackets the change against the build as it is`,
    textTable(rows), '',
    'The build as it is, seven signed-in windows (pages within the instance, MiB):',
    `  as opened: ${fmt(m(base, 'total'), 1)}`,
    ...RELEASE.map(([key, label]) => `  ${label}: ${fmt(m(base, key), 1)}`)];
  for (const e of errors) out.push(`failed: run ${e.run}, ${e.trial}: ${e.error}`);
  process.stdout.write(`\n${out.join('\n')}\n`);
  if (opts.json) {
    let doc = {};
    try { doc = JSON.parse(fs.readFileSync(opts.json, 'utf8')); } catch { /* a new file */ }
    doc.engine_settings = { runs: opts.runs, trials, results, errors };
    fs.writeFileSync(opts.json, `${JSON.stringify(doc, null, 2)}\n`);
  }
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message || e}\n`);
  process.exit(1);
});
