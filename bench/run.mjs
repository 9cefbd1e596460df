#!/usr/bin/env node
// Measures this application against the bare engine and Chromium --app on one X display: start-up,
// memory, embedded asset serving and the bridge. Prints one table; bench/run builds what it needs.
//
//   node bench/run.mjs [--runs N] [--json FILE] [--only start,steps,windows,disk,signed]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../tests/server/server.mjs';
import { attach, startDisplay, targets, tempHome, waitFor } from '../tests/e2e/support/desktop.mjs';
import { startBrowserHost } from './lib/browser-host.mjs';
import { bridgeRate, echoPings, eventLatency, loadAssets, openWindows, startupTimings } from './lib/page-probes.mjs';
import { treePss } from './lib/proc.mjs';
import { SIGNED_WINDOWS, signInPage } from './lib/signed-windows.mjs';
import { rawFigures, renderTable } from './lib/report.mjs';
import { appSubject, bareSubject, chromiumSubject, POPOUT_SIZE, setDeadProxy, setServerMapping } from './lib/subjects.mjs';
import { timeline } from './lib/timeline.mjs';
import { startXWatch } from './lib/xwatch.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(root, process.env.QV_BUILD_DIR || 'build');

// Idle time after the windows are up, before memory is read.
const SETTLE_MS = 3000;
const APP_INDEX = 'app://localhost/index.html';
// Six windows of the kinds the web client pops out, each a page of its own.
const POPOUTS = [
  ['room-lobby', 'index.html?popout=room&code=lobby'],
  ['dm-demo2', 'index.html?popout=dm&user=demo2'],
  ['rooms-1', 'index.html?popout=rooms'],
  ['settings-1', 'index.html?popout=settings'],
  ['profile-demo', 'index.html?popout=profile&user=demo'],
  ['wallet-1', 'index.html?popout=wallet'],
];

function parseArgs(argv) {
  const out = { runs: 5, json: null, only: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--runs') out.runs = Number(argv[++i]);
    else if (argv[i] === '--json') out.json = argv[++i];
    else if (argv[i] === '--only') out.only = new Set(argv[++i].split(','));
    else throw new Error(`unknown argument ${argv[i]} (use --runs N, --json FILE, --only STEP,...)`);
  }
  if (!Number.isInteger(out.runs) || out.runs < 1) throw new Error('--runs takes a whole number of 1 or more');
  return out;
}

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
  const opts = parseArgs(process.argv.slice(2));
  const bin = {
    app: path.join(buildDir, 'quelvane'),
    noassets: path.join(buildDir, 'bench', 'quelvane_noassets'),
    bare: path.join(buildDir, 'bench', 'bench_engine'),
    xwatch: path.join(buildDir, 'bench', 'bench_xwatch'),
  };
  for (const b of Object.values(bin)) if (!fs.existsSync(b)) throw new Error(`${b} is missing: run bench/run, which builds it`);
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
  // What each subject's page does first: the chat server sees its version check arrive. It takes a
  // free port; the engines' host rules put it in place of the build's allowed origins.
  const chat = await startServer({ port: 0 });
  cleanups.push(() => chat.close());
  setServerMapping(chat.url);
  const versionChecks = timeline('the version check');
  const push = chat.log.push.bind(chat.log);
  chat.log.push = (e) => {
    if (e.path === '/api/native/version') versionChecks.add({ at: process.hrtime.bigint() });
    return push(e);
  };

  const home = () => {
    const h = tempHome('qv-bench-');
    cleanups.push(() => fs.rmSync(h, { recursive: true, force: true }));
    return h;
  };
  const blankDir = home();
  fs.writeFileSync(path.join(blankDir, 'blank.html'), '<!DOCTYPE html><meta charset="utf-8"><title>disk</title>');

  await setDeadProxy();
  const display = await startDisplay();
  cleanups.push(() => display.stop());
  const xwatch = await startXWatch(bin.xwatch, display.display);
  cleanups.push(() => xwatch.stop());
  const shownTimes = timeline('show_main_window');
  let host;
  host = await startBrowserHost({
    dist,
    serverUrl: chat.url,
    commands: { show_main_window: () => { shownTimes.add({ at: process.hrtime.bigint() }); return null; } },
    onCreateWindow: (label, url) => host.openWindow?.(label, url),
  });
  cleanups.push(() => host.close());
  const subjects = [
    appSubject({ binary: bin.app, xwatch }),
    bareSubject({ binary: bin.bare, xwatch }),
    chromiumSubject({ host, shownTimes }),
  ];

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
    F('pss_windows', 'memory, main + 6 windows (PSS)', 'MiB', 1),
    F('signed_base', 'memory signed in as demo, main window (PSS)', 'MiB', 1, ['app', 'chromium']),
    ...SIGNED_WINDOWS.flatMap((w, i) => [
      F(`signed_${i}_browser`, `  + ${w.kind}: browser process`, 'MiB', 1, ['app', 'chromium']),
      F(`signed_${i}_renderers`, `  + ${w.kind}: renderers`, 'MiB', 1, ['app', 'chromium']),
    ]),
    F('signed_total', 'memory signed in, main + 6 pop-outs (PSS)', 'MiB', 1, ['app', 'chromium']),
    F('signed_total_pps', '  the same with --process-per-site', 'MiB', 1, ['app']),
    F('answer_idle', 'main window\'s bridge call, seen from outside, all idle', 'ms', 1, ['app']),
    F('answer_busy', '  while the settings pop-out runs a busy loop', 'ms', 1, ['app']),
    F('answer_busy_pps', '  the same with --process-per-site', 'ms', 1, ['app']),
    F('assets_scheme', `assets, ${keyCount} keys at once`, 'ms', 2),
    F('assets_disk', `assets, ${keyCount} keys: app:// vs plain disk`, 'ms', 2, ['app', 'bare']),
    F('bridge_rate', 'bridge, is_app_store round trips', '1/s', 0, ['app', 'chromium']),
    F('event_latency', 'bridge, one event window to window', 'ms', 3, ['app', 'chromium']),
    F('exe_size', 'executable, stripped', 'KiB', 0, []),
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
  const isMainPage = (s) => (s.key === 'chromium' ? (u) => u === `${host.url}/index.html` : (u) => u === APP_INDEX);

  // Cold start, idle memory, then a warm start on the same HOME.
  async function startAndIdle(s) {
    const h = home();
    s.warmHome = h;
    for (const temper of ['cold', 'warm']) {
      const l = await s.launch({ display: display.display, home: h, urls: urlsFor(s) });
      try {
        const [shown, check] = await Promise.allSettled([l.shown, versionChecks.after(l.t0)]);
        if (shown.status === 'fulfilled') record(`start_${temper}_shown`, s.key, msSince(l.t0, shown.value));
        else failed(`start_${temper}_shown`, s.key, shown.reason);
        if (check.status === 'fulfilled') record(`start_${temper}_check`, s.key, msSince(l.t0, check.value));
        else failed(`start_${temper}_check`, s.key, check.reason);
        if (temper === 'cold' && shown.status === 'fulfilled') {
          await sleep(SETTLE_MS);
          recordPss('pss_idle', s.key, treePss(l.child.pid));
        }
      } finally {
        await l.stop();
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
  // after each: what each kind adds to the browser process and to the renderers. In this app also the
  // main window's answer to a bridge call while one pop-out is stuck in a loop of its own.
  const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
  const BUSY_MS = 2000;
  const renderers = (p) => Object.entries(p.byKind).filter(([k]) => k === 'renderer').reduce((n, [, v]) => n + v, 0);
  // A new window's processes keep growing for a while after its page is live, and PSS moves between
  // processes as pages get shared: read until two reads a second apart differ by under 1 MiB (at most 20 s).
  async function settledPss(pid) {
    let last = treePss(pid);
    for (let calm = 0, t0 = Date.now(); calm < 2 && Date.now() - t0 < 20000;) {
      await sleep(1000);
      const now = treePss(pid);
      calm = Math.abs(now.mib - last.mib) < 1 ? calm + 1 : 0;
      last = now;
    }
    return last;
  }
  async function signedWindows(s, { extra = [], suffix = '' } = {}) {
    const l = await s.launch({ display: display.display, home: home(), devtools: true, flags: [...MEDIA_FLAGS, ...extra] });
    try {
      await l.shown;
      const main = await attach(l.port, { test: isMainPage(s) });
      try {
        await signInPage(main, waitFor, 'demo', 'demo1234');
        // Outside lite mode the main window makes a hidden gift window 3 s after sign-in; that belongs to
        // the base. Lite mode (which the client picks on its own on a machine like this one) makes none.
        await sleep(SETTLE_MS + 1000);
        const gift = (await targets(l.port)).some((t) => t.type === 'page' && /[?&]popout=gift/.test(t.url));
        fig.signed_base.cells[s.key].tag = gift ? '(+ gift)' : '(lite)';
        let prev = await settledPss(l.child.pid);
        if (!suffix) recordPss('signed_base', s.key, prev);
        for (const [i, w] of SIGNED_WINDOWS.entries()) {
          await main.evaluate(w.open);
          const page = await attach(l.port, w.match);
          try {
            await waitFor(() => page.evaluate(w.ready), { timeout: 30000, what: `the ${w.kind} window live` });
          } finally {
            await page.close();
          }
          if (w.server) await waitFor(() => w.server(chat), { timeout: 30000, what: `the ${w.kind} window at the server` });
          await sleep(SETTLE_MS);
          const now = await settledPss(l.child.pid);
          if (!suffix) {
            record(`signed_${i}_browser`, s.key, (now.byKind.main || 0) - (prev.byKind.main || 0));
            record(`signed_${i}_renderers`, s.key, renderers(now) - renderers(prev));
          }
          prev = now;
        }
        recordPss(`signed_total${suffix}`, s.key, prev);
        if (s.key !== 'app') return;
        // One bridge call from the main page, timed from here, so that a renderer held by another
        // page's loop counts in full even where the main page's own clock would not run meanwhile.
        const answer = async () => {
          const t0 = process.hrtime.bigint();
          await main.evaluate(`window.__FRAMEWORK__.core.invoke('is_app_store').then(() => true)`);
          return msSince(t0, process.hrtime.bigint());
        };
        if (!suffix) {
          const idle = [];
          for (let k = 0; k < 5; k++) idle.push(await answer());
          record('answer_idle', s.key, idle.sort((a, b) => a - b)[2]);
        }
        const busy = await attach(l.port, /[?&]popout=settings/);
        try {
          // The loop starts once this evaluation has answered; the call below follows it.
          await busy.evaluate(`setTimeout(() => { const t = performance.now(); while (performance.now() - t < ${BUSY_MS}); }, 0); true`);
          record(`answer_busy${suffix}`, s.key, await answer());
          await waitFor(() => busy.evaluate('true'), { timeout: 30000, what: 'the busy pop-out free again' });
        } finally {
          await busy.close();
        }
      } finally {
        await main.close();
      }
    } finally {
      await l.stop();
    }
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

  // A failed step leaves its figures short of this run and says why, in the output and the JSON.
  const STEP_FIGURES = {
    start: ['start_cold_shown', 'start_cold_check', 'start_warm_shown', 'start_warm_check', 'pss_idle'],
    steps: ['step_engine', 'step_load', 'step_scripts', 'step_to_check', 'step_check', 'step_fit', 'step_shown'],
    windows: ['pss_windows', 'bridge_rate', 'event_latency', 'assets_scheme', 'assets_disk'],
    disk: ['assets_disk'],
    signed: ['signed_base', ...SIGNED_WINDOWS.flatMap((w, i) => [`signed_${i}_browser`, `signed_${i}_renderers`]), 'signed_total',
      'answer_idle', 'answer_busy'],
    'signed, one renderer per site': ['signed_total_pps', 'answer_busy_pps'],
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
    '  and the wallet, one at a time, each from the client\'s own home button or window options; after each, PSS once',
    '  two reads a second apart agree within 1 MiB. "+ kind" is what that window added to the browser process (in this',
    '  app, the process that also holds every window\'s compositing) and to the renderers. Chromium: --app windows of',
    '  one browser. The bridge call is timed from outside the page, with and without a 2 s loop in the settings pop-out.',
    `assets: all ${keyCount} keys that exist in this build (${(distBytes / 1024).toFixed(0)} KiB) requested at once, median of 5 rounds;`,
    '  Chromium fetches them over HTTP from the local static server; "vs plain disk" is the bare engine reading the same',
    '  files from the dist folder through file: URLs.',
    'bridge: one call after the other for 1 s; the event is half a ping-pong between the main window and the room window.',
    '  Chromium\'s figures are the framework double talking to its hub over a WebSocket per page, a yardstick only.',
    'executable: this app with its embedded keys against the same executable linked with an empty asset table.',
  ];
  process.stdout.write(`\n${renderTable(figures)}\n\n${notes.join('\n')}\n`);
  if (opts.json) {
    fs.writeFileSync(opts.json, `${JSON.stringify({ machine: info, runs: opts.runs, keys: keyCount, dist_bytes: distBytes,
      settle_ms: SETTLE_MS, popouts: POPOUTS, figures: rawFigures(figures) }, null, 2)}\n`);
  }
}

main().then(() => process.exit(0), (e) => {
  process.stderr.write(`bench: ${e.message}\n`);
  process.exit(1);
});
