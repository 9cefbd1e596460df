// What a process tree spends doing nothing: CPU time and wake-ups of every process and thread over a
// stretch of time (from /proc), and what ran in each page meanwhile (from the engine's own tracing).
import fs from 'node:fs';
import CDP from 'chrome-remote-interface';
import { attach, targets } from '../../tests/e2e/support/desktop.mjs';
import { cpuSeconds, processKind, processTree } from './proc.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Each thread of a process: its name ("main thread" for the process's first), its CPU seconds and its
// voluntary and involuntary context switches so far. A voluntary switch is the thread going to sleep
// to wait for something, so each one is a wake-up to come; involuntary ones are preemptions, which
// the load on the machine makes.
function threads(pid) {
  const out = new Map();
  let tids;
  try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch { return out; }
  for (const tid of tids) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] || 0);
      const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(tid, {
        name: tid === String(pid) ? 'main thread' : /^Name:\s+(.*)$/m.exec(status)?.[1] || '?',
        cpu: (Number(f[11]) + Number(f[12])) / TICKS_PER_S,
        voluntary: field('voluntary_ctxt_switches'),
        involuntary: field('nonvoluntary_ctxt_switches'),
      });
    } catch { /* ended meanwhile */ }
  }
  return out;
}
const TICKS_PER_S = 100;

function snapshot(root) {
  return new Map(processTree(root).map((pid) => [pid, { kind: processKind(pid), cpu: cpuSeconds(pid), threads: threads(pid) }]));
}

// The tree from now on: stop() gives, for every process alive at the end, its kind, the CPU seconds
// it used and its wake-ups (voluntary switches summed over its threads), with its threads by name
// (CPU seconds and wake-ups of all of that name). A process that started meanwhile counts from
// nothing; a thread that ended meanwhile is left out of the threads (its switches can no longer be
// read; its CPU time stays in the process's).
export function treeWakes(root) {
  const start = snapshot(root);
  return {
    stop() {
      const end = snapshot(root);
      const procs = [];
      for (const [pid, now] of end) {
        const was = start.get(pid) || { cpu: 0, threads: new Map() };
        const byName = {};
        let voluntary = 0, involuntary = 0;
        for (const [tid, t] of now.threads) {
          const w = was.threads.get(tid) || { cpu: 0, voluntary: 0, involuntary: 0 };
          const v = t.voluntary - w.voluntary;
          voluntary += v;
          involuntary += t.involuntary - w.involuntary;
          const n = (byName[t.name] ||= { cpu: 0, wakes: 0 });
          n.cpu += t.cpu - w.cpu;
          n.wakes += v;
        }
        procs.push({ pid, kind: now.kind, cpu: Math.max(0, now.cpu - was.cpu), voluntary, involuntary,
          threads: Object.fromEntries(Object.entries(byName).filter(([, t]) => t.cpu || t.wakes).sort((a, b) => b[1].wakes - a[1].wakes)) });
      }
      return procs;
    },
  };
}

// The tree left alone for ms: { seconds, procs } as treeWakes gives them.
export async function idleWindow(root, ms) {
  const w = treeWakes(root);
  const t0 = Date.now();
  await sleep(ms);
  const procs = w.stop();
  return { seconds: (Date.now() - t0) / 1000, procs };
}

// --- What ran in the pages: a trace of the engine's own timeline over DevTools ---------------------

const CATEGORIES = ['devtools.timeline', 'v8.execute', 'toplevel', 'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame'];

// Records the engine's trace of every process for ms (over the browser's DevTools endpoint) and gives
// its events.
export async function recordTrace(port, ms) {
  const { webSocketDebuggerUrl } = await CDP.Version({ host: '127.0.0.1', port });
  const client = await CDP({ target: webSocketDebuggerUrl });
  try {
    const events = [];
    client.on('Tracing.dataCollected', ({ value }) => { for (const e of value) events.push(e); });
    const done = new Promise((resolve) => client.once('Tracing.tracingComplete', resolve));
    await client.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: CATEGORIES } });
    await sleep(ms);
    await client.send('Tracing.end');
    await done;
    return events;
  } finally {
    await client.close().catch(() => {});
  }
}

// Where a script location lies in the sources: a bundle the build wrote names each module it holds in
// a comment line before it ("// web/native/net/socket.js"), so the last such line above names it.
function moduleAt(readFile, url, line) {
  const lines = readFile(url);
  if (!lines) return null;
  for (let i = Math.min(line, lines.length - 1); i >= 0; i--) {
    const m = /^\s*\/\/ ((?:web|node_modules)\/\S+\.m?js)$/.exec(lines[i]);
    if (m) return m[1];
  }
  return null;
}

// The trace's events per page: for each renderer's main thread, what its tasks ran (timers by the
// function they called, animation frames, events dispatched, other script entries) and how many tasks
// it ran at all. urlOfFrame: the address of each page by its DevTools target id, which is the id of
// its main frame in the trace; pageOf(url) names a page by its address (null: not one of ours);
// fileOf(url) gives a script's lines, to name the module of a location. Gives
// { [pid]: { page, url, tasks, busyMs, runs } }, runs: [{ what, where, count, ms }] over the trace.
export function traceCensus(events, { urlOfFrame, pageOf, fileOf = () => null }) {
  const mainThread = new Map();  // pid -> tid of CrRendererMain
  const pageOfPid = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain') mainThread.set(e.pid, e.tid);
    const frame = e.args?.data?.frame;
    if (frame && urlOfFrame.has(frame) && !pageOfPid.has(e.pid)) pageOfPid.set(e.pid, urlOfFrame.get(frame));
  }
  const cache = new Map();
  const lines = (url) => {
    if (!cache.has(url)) cache.set(url, fileOf(url));
    return cache.get(url);
  };
  const out = {};
  for (const [pid, tid] of mainThread) {
    const url = pageOfPid.get(pid) || null;
    const page = url ? pageOf(url) : null;
    const mine = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === 'X' && typeof e.dur === 'number')
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const runs = new Map();
    const count = (what, where, dur) => {
      const key = `${what}\t${where}`;
      const r = runs.get(key) || { what, where, count: 0, ms: 0 };
      r.count++;
      r.ms += dur / 1000;
      runs.set(key, r);
    };
    const where = (call) => {
      if (!call) return '(no script)';
      const d = call.args?.data || {};
      const mod = d.url ? moduleAt(lines, d.url, d.lineNumber ?? 0) : null;
      const file = d.url ? d.url.replace(/^[a-z]+:\/\/[^/]+\//, '') : '';
      const at = `${file}:${(d.lineNumber ?? 0) + 1}`;
      return `${d.functionName || '(anonymous)'} ${mod ? `${mod} (${at})` : at}`;
    };
    // The first script call inside an event, if any.
    const inside = (outer, from) => {
      for (let i = from; i < mine.length && mine[i].ts < outer.ts + outer.dur; i++) {
        if (mine[i].name === 'FunctionCall' || mine[i].name === 'v8.callFunction') return mine[i];
      }
      return null;
    };
    let tasks = 0, busy = 0, openEnd = -1;
    for (let i = 0; i < mine.length; i++) {
      const e = mine[i];
      if (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'RunTask') {
        if (e.ts >= openEnd) { tasks++; busy += e.dur; openEnd = e.ts + e.dur; }
        continue;
      }
      if (e.name === 'TimerFire') count('timer', where(inside(e, i + 1)), e.dur);
      else if (e.name === 'FireAnimationFrame') count('animation frame', where(inside(e, i + 1)), e.dur);
      else if (e.name === 'FireIdleCallback') count('idle callback', where(inside(e, i + 1)), e.dur);
      else if (e.name === 'EventDispatch') count(`event ${e.args?.data?.type || '?'}`, where(inside(e, i + 1)), e.dur);
      else if (e.name === 'Layout' || e.name === 'Paint' || e.name === 'UpdateLayoutTree') count(e.name, '', e.dur);
    }
    // Script entries that none of the above holds (socket messages, promise jobs, posted messages).
    const held = mine.filter((e) => ['TimerFire', 'FireAnimationFrame', 'FireIdleCallback', 'EventDispatch'].includes(e.name));
    for (const e of mine) {
      if (e.name !== 'FunctionCall') continue;
      if (held.some((h) => h.ts <= e.ts && e.ts + e.dur <= h.ts + h.dur)) continue;
      count('script', where(e), e.dur);
    }
    // Frames the page's compositor drew (something on screen changed or animates), and the animations
    // that started, by name.
    for (const e of events) {
      if (e.pid !== pid) continue;
      if (e.name === 'DrawFrame') count('frame drawn', '', 0);
      else if (e.name === 'Animation' && (e.ph === 'b' || e.ph === 'S')) count('animation', e.args?.data?.name || '', 0);
    }
    out[pid] = { page, url, tasks, busyMs: busy / 1000, runs: [...runs.values()].sort((a, b) => b.count - a.count) };
  }
  return out;
}

// The page a renderer shows, named as the benchmark names its windows: "main window", or the kind of
// a pop-out ("room", "dm", ...), or null for a page of somewhere else.
export function windowOf(url) {
  let u;
  try { u = new URL(url); } catch { return null; }
  if (!/\/index\.html$/.test(u.pathname)) return null;
  return u.searchParams.get('popout') || 'main window';
}

// --- The seven windows left alone -----------------------------------------------------------------

// The windows' state once they are up: the room's first rounds of follow-ups, the voice engine's first
// measurements and the engine's own start-up work are over well within this.
export const IDLE_SETTLE_MS = 10000;

// Leaves the instance l alone for ms after it settled, then traces what its pages run for traceMs.
// Gives { seconds, procs, census }: procs as treeWakes gives them, each renderer with the window it
// shows (`window`, as windowOf names it); census as traceCensus gives it. A renderer that ran nothing
// while traced is found by making its page spin (rendererOf).
export async function idleCost(l, { ms, traceMs, fileOf, rendererOf }) {
  await sleep(IDLE_SETTLE_MS);
  const idle = await idleWindow(l.child.pid, ms);
  const events = await recordTrace(l.port, traceMs);
  const pages = (await targets(l.port)).filter((t) => t.type === 'page' && windowOf(t.url));
  const census = traceCensus(events, { urlOfFrame: new Map(pages.map((t) => [t.id, t.url])), pageOf: windowOf, fileOf });
  const windowOfPid = new Map(Object.entries(census).filter(([, c]) => c.page).map(([pid, c]) => [Number(pid), c.page]));
  const renderers = idle.procs.filter((p) => p.kind === 'renderer').map((p) => p.pid);
  for (const t of pages) {
    const name = windowOf(t.url);
    if ([...windowOfPid.values()].includes(name)) continue;
    const page = await attach(l.port, { test: (u) => u === t.url });
    try {
      windowOfPid.set(await rendererOf(page, renderers.filter((p) => !windowOfPid.has(p))), name);
    } catch { /* left as another renderer */ } finally {
      await page.close();
    }
  }
  for (const p of idle.procs) if (windowOfPid.has(p.pid)) p.window = windowOfPid.get(p.pid);
  return { ...idle, census, traceSeconds: traceMs / 1000 };
}

// The windows of the signed-in set as windowOf names them, in the order they open.
export const IDLE_WINDOWS = ['main window', 'room', 'dm', 'rooms', 'settings', 'profile', 'wallet'];
const AUDIO_THREAD = /audio/i;

// What idleCost measured as figures: CPU in % of one core and wake-ups a second, of the whole tree,
// the browser process, the renderers (and each window's), the other processes (GPU, utility, zygote),
// and the audio threads of all of them; and the page callbacks a second (timers, animation frames,
// idle callbacks) of every window together, from the trace.
export function idleSummary({ seconds, procs, census, traceSeconds }) {
  const cpu = (list) => (list.reduce((n, p) => n + p.cpu, 0) / seconds) * 100;
  const wakes = (list) => list.reduce((n, p) => n + p.voluntary, 0) / seconds;
  const groups = {
    all: procs,
    browser: procs.filter((p) => p.kind === 'main'),
    renderers: procs.filter((p) => p.kind === 'renderer'),
    other: procs.filter((p) => p.kind !== 'main' && p.kind !== 'renderer'),
    ...Object.fromEntries(IDLE_WINDOWS.map((w) => [w, procs.filter((p) => p.window === w)])),
  };
  const out = {};
  for (const [name, list] of Object.entries(groups)) out[name] = { cpu: cpu(list), wakes: wakes(list), processes: list.length };
  const audio = procs.flatMap((p) => Object.entries(p.threads).filter(([n]) => AUDIO_THREAD.test(n)).map(([, t]) => t));
  out.audio = { cpu: (audio.reduce((n, t) => n + t.cpu, 0) / seconds) * 100, wakes: audio.reduce((n, t) => n + t.wakes, 0) / seconds };
  const callbacks = Object.values(census).flatMap((c) => c.runs)
    .filter((r) => ['timer', 'animation frame', 'idle callback'].includes(r.what)).reduce((n, r) => n + r.count, 0);
  out.callbacks = callbacks / traceSeconds;
  return out;
}

// What woke each window in one run of idleCost, as text: each window's renderer (CPU and wake-ups over
// the idle stretch, then what its page ran a second in the trace, most often first), and the threads
// that woke most in every other process.
export function wakersTable(title, { seconds, procs, census, traceSeconds }) {
  const out = [`What woke each window, ${title} (one run: CPU and wake-ups over the ${Math.round(seconds)} s alone, the rest a second of the ${traceSeconds} s trace):`];
  const pct = (cpu) => `${((cpu / seconds) * 100).toFixed(2)} % of a core`;
  const threadsOf = (p) => Object.entries(p.threads).slice(0, 6)
    .map(([n, t]) => `${n} ${(t.wakes / seconds).toFixed(1)}/s ${((t.cpu / seconds) * 100).toFixed(2)} %`).join(', ');
  const order = (p) => (p.window ? IDLE_WINDOWS.indexOf(p.window) : p.kind === 'main' ? -1 : 99);
  for (const p of [...procs].sort((a, b) => order(a) - order(b))) {
    if (!p.cpu && !p.voluntary) continue;
    const name = p.window ? `${p.window} (renderer)` : p.kind === 'main' ? 'the browser process' : p.kind;
    out.push(`  ${name}: ${pct(p.cpu)}, ${(p.voluntary / seconds).toFixed(1)} wake-ups/s (${threadsOf(p)})`);
    for (const r of (census[p.pid]?.runs || []).slice(0, 12)) {
      const each = r.ms ? `, ${(r.ms / r.count).toFixed(2)} ms each` : '';
      out.push(`      ${(r.count / traceSeconds).toFixed(2)}/s  ${r.what}${r.where ? `  ${r.where}` : ''}${each}`);
    }
  }
  return out.join('\n');
}
