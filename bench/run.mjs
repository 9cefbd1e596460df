#!/usr/bin/env node
// Measures this application against the bare engine and Chromium --app on one X display: start-up,
// memory, embedded asset serving, the bridge and the cost of idle windows. Prints one table, then what
// woke each idle window; bench/run builds what it needs.
//
//   node bench/run.mjs [--runs N] [--json FILE] [--only start,steps,windows,disk,signed,idle] [--idle S]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { attach, targets, waitFor } from '../tests/e2e/support/desktop.mjs';
import { benchArgs } from './lib/args.mjs';
import { idleCost, IDLE_SETTLE_MS, IDLE_WINDOWS, idleSummary, wakersTable } from './lib/idle.mjs';
import { bridgeRate, echoPings, eventLatency, loadAssets, openWindows, rendererOf, startupTimings } from './lib/page-probes.mjs';
import { treePages, treePss } from './lib/proc.mjs';
import { timedStarts } from './lib/starts.mjs';
import { SETTLE_MS, signedSeven } from './lib/signed-windows.mjs';
import { rawFigures, renderTable } from './lib/report.mjs';
import { POPOUT_SIZE } from './lib/subjects.mjs';
import { APP_INDEX, binaries, buildDir, startWorld } from './lib/world.mjs';
// The idle figures: key, label, unit, digits, and how each is read from idleSummary's figures.
const IDLE_WINDOW_LABELS = { 'main window': 'the main window', room: 'the room (in voice)', dm: 'the conversation',
  rooms: 'the rooms list', settings: 'settings', profile: 'the profile', wallet: 'the wallet' };
const IDLE_FIGURES = [
  ['idle_cpu', 'idle {S} s, seven signed-in windows: CPU', '% of a core', 2, (x) => x.all.cpu],
  ['idle_cpu_browser', '  of which the browser process', '%', 2, (x) => x.browser.cpu],
  ['idle_cpu_renderers', '  of which the renderers', '%', 2, (x) => x.renderers.cpu],
  ...IDLE_WINDOWS.map((w) => [`idle_cpu_${w.replace(' ', '_')}`, `    ${IDLE_WINDOW_LABELS[w]}`, '%', 2, (x) => x[w].cpu]),
  ['idle_cpu_other', '  of which GPU, utility and other processes', '%', 2, (x) => x.other.cpu],
  ['idle_cpu_audio', '  of these, the audio threads (the room\'s microphone and sound)', '%', 2, (x) => x.audio.cpu],
  ['idle_cpu_not_audio', '  all but the audio threads', '%', 2, (x) => x.all.cpu - x.audio.cpu],
  ['idle_wakes', 'idle {S} s: wake-ups of every thread', '1/s', 0, (x) => x.all.wakes],
  ['idle_wakes_browser', '  of which the browser process', '1/s', 0, (x) => x.browser.wakes],
  ['idle_wakes_renderers', '  of which the renderers', '1/s', 0, (x) => x.renderers.wakes],
  ...IDLE_WINDOWS.map((w) => [`idle_wakes_${w.replace(' ', '_')}`, `    ${IDLE_WINDOW_LABELS[w]}`, '1/s', 1, (x) => x[w].wakes]),
  ['idle_wakes_other', '  of which GPU, utility and other processes', '1/s', 0, (x) => x.other.wakes],
  ['idle_wakes_audio', '  of these, the audio threads', '1/s', 0, (x) => x.audio.wakes],
  ['idle_wakes_not_audio', '  all but the audio threads', '1/s', 0, (x) => x.all.wakes - x.audio.wakes],
  ['idle_callbacks', '  page timers, animation frames and idle callbacks, all windows', '1/s', 1, (x) => x.callbacks],
];
const IDLE_TRACE_MS = 20000;

// Six windows of the kinds the web client pops out, each a page of its own.
const POPOUTS = [
  ['room-lobby', 'index.html?popout=room&code=lobby'],
  ['dm-demo2', 'index.html?popout=dm&user=demo2'],
  ['rooms-1', 'index.html?popout=rooms'],
  ['settings-1', 'index.html?popout=settings'],
  ['profile-demo', 'index.html?popout=profile&user=demo'],
  ['wallet-1', 'index.html?popout=wallet'],
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const msSince = (t0, t) => Number(t - t0) / 1e6;

// The files of the dist folder, as the asset table keys them.
function distKeys(dir, rel = '') {
  const out = [];
  for (const ent of fs.readdirSync(path.join(dir, rel), { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    if (ent.name.startsWith('.')) continue;
    const r = `${rel}/${ent.name}`;
    if (ent.isDirectory()) out.push(...distKeys(dir, r));
    else if (ent.isFile()) out.push(r);
  }
  return out;
}

// The policy element the application scheme puts into each page it serves, in bytes, by page key,
// for the page's plain address (as the asset check loads it); the policies are the ones the build
// generated into the application context.
function policyMetaBytes() {
  const file = path.join(buildDir, 'generated', 'page-policies.json');
  const bytes = new Map();
  if (!fs.existsSync(file)) return bytes;
  for (const { key, query, policy } of JSON.parse(fs.readFileSync(file, 'utf8'))) {
    if (query) continue;
    const attr = policy.replaceAll('&', '&amp;').replaceAll('"', '&quot;');
    bytes.set(key, Buffer.byteLength(`<meta http-equiv="Content-Security-Policy" content="${attr}">`));
  }
  return bytes;
}

function strippedSize(file) {
  const out = path.join(os.tmpdir(), `qv-bench-strip-${process.pid}`);
  execFileSync('objcopy', ['--strip-all', file, out]);
  const size = fs.statSync(out).size;
  fs.rmSync(out);
  return size / 1024;
}

function machine() {
  const version = (cmd, args) => {
    try { return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim(); } catch { return 'unknown'; }
  };
  return {
    date: new Date().toISOString(),
    cores: os.cpus().length,
    cpu: os.cpus()[0]?.model || 'unknown',
    memory_gib: Math.round(os.totalmem() / 2 ** 30),
    gpu: 'none (software rendering on Xvfb)',
    qt: version('pkg-config', ['--modversion', 'Qt6WebEngineCore']),
    chromium: version('/usr/bin/chromium', ['--version']),
  };
}

async function main() {
  const opts = benchArgs(process.argv.slice(2), { runs: 5, only: null, idle: 60 });
  const bin = binaries();
  const dist = path.join(buildDir, 'dist');
  const keys = distKeys(dist);
  const distBytes = keys.reduce((n, k) => n + fs.statSync(path.join(dist, k)).size, 0);
  const metaBytes = policyMetaBytes();
  const servedBytes = distBytes + keys.reduce((n, k) => n + (metaBytes.get(k) || 0), 0);

  // Everything started here is stopped in reverse order, whatever fails.
  const cleanups = [];
  try {
    await measure(opts, { bin, dist, keys, distBytes, servedBytes, cleanups });
  } finally {
    for (const fn of cleanups.reverse()) await fn();
  }
}

async function measure(opts, { bin, dist, keys, distBytes, servedBytes, cleanups }) {
  const world = await startWorld({ bin, dist, cleanups });
  const { display, host, home, isMainPage } = world;
  const blankDir = home();
  fs.writeFileSync(path.join(blankDir, 'blank.html'), '<!DOCTYPE html><meta charset="utf-8"><title>disk</title>');
  const subjects = [world.subjects.app, world.subjects.bare, world.subjects.chromium];

  const keyCount = keys.length;
  const ALL = ['app', 'bare', 'chromium'];
  const F = (key, label, unit, digits, measured = ALL) => ({
    key, label, unit, digits, cells: Object.fromEntries(measured.map((k) => [k, { values: [], errors: [] }])),
  });
  const figures = [
    F('start_cold_shown', 'start-up cold, main window shown', 'ms', 0),
    F('start_cold_check', 'start-up cold, page\'s version check', 'ms', 0),
    F('start_warm_shown', 'start-up warm, main window shown', 'ms', 0),
    F('start_warm_check', 'start-up warm, page\'s version check', 'ms', 0),
    F('step_engine', 'start-up steps (warm, DevTools open): engine start', 'ms', 0, ['app', 'bare']),
    F('step_load', '  page load (to its last byte)', 'ms', 0, ['app', 'bare']),
    F('step_scripts', '  parsing and scripts (to DOMContentLoaded)', 'ms', 0, ['app', 'bare']),
    F('step_to_check', '  to the version check\'s request', 'ms', 0, ['app']),
    F('step_check', '  the version check\'s answer', 'ms', 0, ['app']),
    F('step_fit', '  the window fit and shown', 'ms', 0, ['app']),
    F('step_shown', '  main window shown, in all', 'ms', 0, ['app', 'bare']),
    F('pss_idle', 'memory idle, main window (PSS)', 'MiB', 1),
    F('pss_idle_pages', '  the same, pages shared only within the instance', 'MiB', 1),
    F('pss_windows', 'memory, main + 6 windows (PSS)', 'MiB', 1),
    F('pss_windows_pages', '  the same, pages shared only within the instance', 'MiB', 1),
    F('signed_base', 'memory signed in as demo, main window (PSS)', 'MiB', 1, ['app', 'chromium']),
    F('signed_base_pages', '  the same, pages shared only within the instance', 'MiB', 1, ['app', 'chromium']),
    F('signed_total', 'memory signed in, main + 6 pop-outs (PSS)', 'MiB', 1, ['app', 'chromium']),
    F('signed_total_browser', '  of which the browser process', 'MiB', 1, ['app', 'chromium']),
    F('signed_total_renderers', '  of which the renderers', 'MiB', 1, ['app', 'chromium']),
    F('signed_total_pages', '  the same, pages shared only within the instance', 'MiB', 1, ['app', 'chromium']),
    F('signed_total_pps', '  the same with --process-per-site (PSS)', 'MiB', 1, ['app']),
    F('signed_total_pps_renderers', '    of which the renderers', 'MiB', 1, ['app']),
    F('signed_total_pps_pages', '    pages shared only within the instance', 'MiB', 1, ['app']),
    F('answer_idle', 'main window\'s bridge call, seen from outside, all idle', 'ms', 1, ['app']),
    F('answer_busy', '  while the settings pop-out runs a busy loop', 'ms', 1, ['app']),
    F('answer_busy_pps', '  the same with --process-per-site', 'ms', 1, ['app']),
    F('assets_scheme', `assets, ${keyCount} keys at once`, 'ms', 2),
    F('assets_disk', `assets, ${keyCount} keys: app:// vs plain disk`, 'ms', 2, ['app', 'bare']),
    F('bridge_rate', 'bridge, is_app_store round trips', '1/s', 0, ['app', 'chromium']),
    F('event_latency', 'bridge, one event window to window', 'ms', 3, ['app', 'chromium']),
    F('exe_size', 'executable, stripped', 'KiB', 0, []),
    ...IDLE_FIGURES.map(([key, label, unit, digits]) => F(key, label.replace('{S}', opts.idle), unit, digits, ['app', 'chromium'])),
  ];
  const fig = Object.fromEntries(figures.map((f) => [f.key, f]));
  const record = (key, subject, value, tag) => {
    // A figure shared with a step that --only left out is measured after all.
    if (fig[key].cells[subject]?.missing) fig[key].cells[subject] = { values: [], errors: [] };
    const c = fig[key].cells[subject];
    c.values.push(value);
    if (tag) c.tag = tag;
  };
  // Memory keeps where it went too, for the JSON.
  const recordPss = (key, subject, pss) => {
    record(key, subject, pss.mib);
    (fig[key].cells[subject].trees ||= []).push({ processes: pss.processes, mib_by_kind: pss.byKind });
  };
  const failed = (key, subject, error) => fig[key].cells[subject].errors.push(String(error?.message || error));

  const urlsFor = (s, extra = []) => (s.key === 'bare' ? [APP_INDEX, ...extra] : undefined);

  // Cold start, idle memory, then a warm start on the same HOME.
  async function startAndIdle(s) {
    s.warmHome = home();
    const got = await timedStarts(world, s, { home: s.warmHome, urls: urlsFor(s), onCold: async (l) => {
      await sleep(SETTLE_MS);
      recordPss('pss_idle', s.key, treePss(l.child.pid));
      record('pss_idle_pages', s.key, treePages(l.child.pid).mib);
    } });
    for (const temper of ['cold', 'warm']) {
      for (const what of ['shown', 'check']) {
        const v = got[temper][what];
        if (typeof v === 'number') record(`start_${temper}_${what}`, s.key, v);
        else failed(`start_${temper}_${what}`, s.key, v.error);
      }
    }
  }

  // The steps to the main window, from the page's own clock, in one more warm start with a DevTools
  // port open (to read them): engine start, the page, its scripts, the version check, the window fit.
  async function startupSteps(s) {
    const l = await s.launch({ display: display.display, home: s.warmHome, devtools: true, urls: urlsFor(s) });
    try {
      const shownAt = await l.shown;
      const main = await attach(l.port, { test: isMainPage(s) });
      let t;
      try {
        t = await main.evaluate(startupTimings);
      } finally {
        await main.close();
      }
      const nav = t.origin - l.wall0;
      const shown = msSince(l.t0, shownAt) - nav;
      record('step_engine', s.key, nav);
      record('step_load', s.key, t.responseEnd);
      record('step_scripts', s.key, t.scriptsEnd - t.responseEnd);
      record('step_shown', s.key, msSince(l.t0, shownAt));
      if (s.key !== 'app') return;
      if (t.checkStart === null) throw new Error('no version check in the page\'s resource timing');
      record('step_to_check', s.key, t.checkStart - t.scriptsEnd);
      record('step_check', s.key, t.checkEnd - t.checkStart);
      record('step_fit', s.key, shown - t.checkEnd);
    } finally {
      await l.stop();
    }
  }

  // Seven windows with a DevTools port open, then the bridge and the asset figures in that process.
  async function windowsAndProbes(s) {
    const popoutUrls = POPOUTS.map(([, u]) => `app://localhost/${u}`);
    const l = await s.launch({ display: display.display, home: home(), devtools: true, urls: urlsFor(s, popoutUrls) });
    try {
      await l.shown;
      const isMain = isMainPage(s);
      const main = await attach(l.port, { test: isMain });
      try {
        if (s.key !== 'bare') await main.evaluate(openWindows(POPOUTS, POPOUT_SIZE));
        const pages = await waitFor(async () => {
          const ts = (await targets(l.port)).filter((t) => t.type === 'page' && /index\.html/.test(t.url));
          return ts.length >= 1 + POPOUTS.length ? ts : null;
        }, { timeout: 30000, what: 'seven windows' });
        for (const t of pages) {
          const p = await attach(l.port, { test: (u) => u === t.url });
          await waitFor(() => p.evaluate('document.readyState === "complete"'), { timeout: 30000, what: `the page ${t.url}` });
          await p.close();
        }
        await sleep(SETTLE_MS);
        recordPss('pss_windows', s.key, treePss(l.child.pid));
        record('pss_windows_pages', s.key, treePages(l.child.pid).mib);

        if (s.key !== 'bare') {
          record('bridge_rate', s.key, await main.evaluate(bridgeRate()));
          const far = await attach(l.port, /[?&]popout=room&code=lobby/);
          await far.evaluate(echoPings);
          await far.close();
          record('event_latency', s.key, await main.evaluate(eventLatency('room-lobby')));
        }
        const base = s.key === 'chromium' ? host.url : 'app://localhost';
        const tag = s.key === 'chromium' ? 'http' : 'app://';
        const loaded = await main.evaluate(loadAssets(base, keys));
        // Chromium's pages carry the double as well.
        // The scheme adds the page policy to each page it serves, so a page arrives longer than its file.
        if (s.key !== 'chromium' && loaded.bytes !== distBytes && loaded.bytes !== servedBytes) {
          throw new Error(`loaded ${loaded.bytes} bytes of ${distBytes} (${servedBytes} with the page policy)`);
        }
        record('assets_scheme', s.key, loaded.ms, tag);
        if (s.key === 'app') record('assets_disk', 'app', loaded.ms, tag);
      } finally {
        await main.close();
      }
    } finally {
      await l.stop();
    }
  }

  // Signed in as demo against the test server, then the six pop-out kinds one by one, memory read
  // after the first and the last (what each kind holds is bench/kinds.mjs's). In this app also the
  // main window's answer to a bridge call while one pop-out is stuck in a loop of its own.
  const renderers = (p) => p.byKind.renderer || 0;
  async function signedWindows(s, { extra = [], suffix = '' } = {}) {
    const got = await signedSeven(world, s, { flags: extra, idleAnswers: !suffix });
    if (!suffix) {
      fig.signed_base.cells[s.key].tag = got.gift ? '(+ gift)' : '(lite)';
      recordPss('signed_base', s.key, got.base.pss);
    }
    recordPss(`signed_total${suffix}`, s.key, got.total.pss);
    record(`signed_total${suffix}_pages`, s.key, got.total.pages.mib);
    if (!suffix) {
      record('signed_base_pages', s.key, got.base.pages.mib);
      record('signed_total_browser', s.key, got.total.pss.byKind.main || 0);
      record('signed_total_renderers', s.key, renderers(got.total.pss));
    } else {
      record('signed_total_pps_renderers', s.key, renderers(got.total.pss));
    }
    if (s.key !== 'app') return;
    if (!suffix) record('answer_idle', s.key, got.answerIdle);
    record(`answer_busy${suffix}`, s.key, got.answerBusy);
  }

  // The same files from plain disk, in the same engine: a file: page reading the dist folder.
  async function plainDisk(s) {
    const blank = `file://${blankDir}/blank.html`;
    const l = await s.launch({ display: display.display, home: home(), devtools: true, urls: [APP_INDEX, blank] });
    try {
      await l.shown;
      const page = await attach(l.port, { test: (u) => u === blank });
      try {
        const loaded = await page.evaluate(loadAssets(`file://${dist}`, keys));
        if (loaded.bytes !== distBytes) throw new Error(`loaded ${loaded.bytes} bytes of ${distBytes}`);
        record('assets_disk', 'bare', loaded.ms, 'file://');
      } finally {
        await page.close();
      }
    } finally {
      await l.stop();
    }
  }

  // The signed-in seven windows left alone for --idle seconds once settled: CPU time and wake-ups of the
  // process tree by process and window, then a trace of what the pages ran. No step before in that
  // instance busies a page (no bridge timings).
  const idleRuns = { app: [], chromium: [] };
  const fileOf = (u) => {
    try { return fs.readFileSync(path.join(dist, new URL(u).pathname), 'utf8').split('\n'); } catch { return null; }
  };
  async function idleWindows(s) {
    await signedSeven(world, s, { answers: false, after: async (l) => {
      const got = await idleCost(l, { ms: opts.idle * 1000, traceMs: IDLE_TRACE_MS, fileOf, rendererOf });
      idleRuns[s.key].push(got);
      const sum = idleSummary(got);
      for (const [key, , , , pick] of IDLE_FIGURES) record(key, s.key, pick(sum));
    } });
  }

  // A failed step leaves its figures short of this run and says why, in the output and the JSON.
  const STEP_FIGURES = {
    start: ['start_cold_shown', 'start_cold_check', 'start_warm_shown', 'start_warm_check', 'pss_idle', 'pss_idle_pages'],
    steps: ['step_engine', 'step_load', 'step_scripts', 'step_to_check', 'step_check', 'step_fit', 'step_shown'],
    windows: ['pss_windows', 'pss_windows_pages', 'bridge_rate', 'event_latency', 'assets_scheme', 'assets_disk'],
    disk: ['assets_disk'],
    signed: ['signed_base', 'signed_base_pages', 'signed_total', 'signed_total_browser', 'signed_total_renderers', 'signed_total_pages',
      'answer_idle', 'answer_busy'],
    'signed, one renderer per site': ['signed_total_pps', 'signed_total_pps_renderers', 'signed_total_pps_pages', 'answer_busy_pps'],
    idle: IDLE_FIGURES.map(([key]) => key),
  };
  const step = async (what, s, fn) => {
    if (opts.only && !opts.only.has(what.split(',')[0])) {
      for (const k of STEP_FIGURES[what]) if (fig[k].cells[s.key]?.values?.length === 0) fig[k].cells[s.key] = { missing: '(not run)' };
      return;
    }
    process.stderr.write(`  ${s.key}: ${what}\n`);
    try {
      await fn(s);
    } catch (e) {
      process.stderr.write(`  ${s.key}: ${what} failed: ${e.message}\n`);
      for (const k of STEP_FIGURES[what]) if (fig[k].cells[s.key]?.errors) failed(k, s.key, `${what}: ${e.message}`);
    }
  };

  for (let r = 1; r <= opts.runs; r++) {
    process.stderr.write(`run ${r} of ${opts.runs}\n`);
    for (const s of subjects) {
      await step('start', s, startAndIdle);
      if (s.key !== 'chromium') await step('steps', s, startupSteps);
      await step('windows', s, windowsAndProbes);
      if (s.key === 'bare') await step('disk', s, plainDisk);
      if (s.key !== 'bare') await step('signed', s, signedWindows);
      if (s.key === 'app') await step('signed, one renderer per site', s, (x) => signedWindows(x, { extra: ['--process-per-site'], suffix: '_pps' }));
    }
    // Idle, both engines one after the other in each run, so that the load of the moment falls on both.
    for (const s of subjects) if (s.key !== 'bare') await step('idle', s, idleWindows);
  }

  for (const k of ['bridge_rate', 'event_latency']) fig[k].cells.bare = { missing: '(no bridge)' };
  fig.exe_size.cells.app = { fixed: strippedSize(bin.app), tag: `(${keyCount} keys)` };
  fig.exe_size.cells.bare = { fixed: strippedSize(bin.noassets), tag: '(app, no keys)' };

  const info = machine();
  const notes = [
    `${info.date}, ${info.cores} cores (${info.cpu}), ${info.memory_gib} GiB, GPU: ${info.gpu}; Qt WebEngine ${info.qt}; ${info.chromium}`,
    `median of ${opts.runs} run(s); ratios are this app divided by the reference. Requests off this machine (the page's`,
    '  web-font stylesheet) fail at once in all three, through a proxy where nothing listens.',
    'start-up: from process start to the main window mapped on the X display (this app: after its page\'s show_main_window;',
    '  bare engine: once its page has loaded) or, for Chromium, whose window appears before its page, to the page\'s',
    '  show_main_window reaching the framework double; "version check" is the page\'s /api/native/version at the chat server.',
    '  cold = fresh HOME (the OS file cache stays warm); warm = the same HOME again.',
    `memory: PSS summed over the process tree, ${SETTLE_MS / 1000} s after the windows are up. "main + 6 windows": the signed-out`,
    `  main window and six windows on index.html?popout=${POPOUTS.map(([, u]) => new URLSearchParams(u.split('?')[1]).get('popout')).join('|')},`,
    '  opened through the framework\'s window constructor (Chromium: the double\'s, as --app windows; bare engine: at start),',
    '  with a DevTools port open in all three.',
    'signed in: the main window signed in as demo against the test server, then the room (Lobby, joined and in voice',
    '  with the camera off), the conversation with river (its history shown), the rooms list, settings, river\'s profile',
    '  and the wallet, one at a time, each from the client\'s own home button or window options; memory once two reads',
    '  a second apart agree within 1 MiB. Chromium: --app windows of one browser. The bridge call is timed from outside',
    '  the page, with and without a 2 s loop in the settings pop-out. What each kind holds: bench/kinds.mjs.',
    '"pages shared only within the instance": each resident page once, split among the instance\'s processes that map',
    '  it, not among other programs on the machine (PSS is, so it falls as other instances of the engine start).',
    `assets: all ${keyCount} keys that exist in this build (${(distBytes / 1024).toFixed(0)} KiB) requested at once, median of 5 rounds;`,
    '  Chromium fetches them over HTTP from the local static server; "vs plain disk" is the bare engine reading the same',
    '  files from the dist folder through file: URLs.',
    'bridge: one call after the other for 1 s; the event is half a ping-pong between the main window and the room window.',
    '  Chromium\'s figures are the framework double talking to its hub over a WebSocket per page, a yardstick only.',
    'executable: this app with its embedded keys against the same executable linked with an empty asset table.',
    `idle: the signed-in seven windows above, ${IDLE_SETTLE_MS / 1000} s after their memory is still, left alone for ${opts.idle} s: CPU time`,
    '  (user + system, /proc/<pid>/stat) of the whole process tree in % of one core, and wake-ups: voluntary context',
    '  switches of every thread (/proc/<pid>/task/*/status), each a thread that went to sleep to be woken again. Each',
    '  window\'s renderer is the one the engine\'s trace shows running its page; "audio threads" are the threads of any',
    `  process named for audio (the room's microphone and its sound). Then a trace of ${IDLE_TRACE_MS / 1000} s (DevTools tracing, both`,
    '  engines): the page timers, animation frames and idle callbacks fired in all windows, and what woke each one (below).',
  ];
  const wakers = ['app', 'chromium'].filter((k) => idleRuns[k].length)
    .map((k) => wakersTable(k === 'app' ? 'this app' : 'chromium --app', idleRuns[k].at(-1))).join('\n\n');
  process.stdout.write(`\n${renderTable(figures)}\n\n${notes.join('\n')}\n${wakers ? `\n${wakers}\n` : ''}`);
  if (opts.json) {
    fs.writeFileSync(opts.json, `${JSON.stringify({ machine: info, runs: opts.runs, keys: keyCount, dist_bytes: distBytes,
      settle_ms: SETTLE_MS, popouts: POPOUTS, figures: rawFigures(figures), idle: idleRuns }, null, 2)}\n`);
  }
}

main().then(() => process.exit(0), (e) => {
  process.stderr.write(`bench: ${e.message}\n`);
  process.exit(1);
});
