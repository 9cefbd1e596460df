#!/usr/bin/env node
// Finds server-event handlers whose registration no web unit test notices: every `onServerEvent(...)`
// of web/native is taken out in turn, one event name at a time, and the web unit tests that ran that
// registration are run against the change. A developer's tool, slow and not a gate.
//
//   node tools/registration-check.mjs [--jobs N] [--concurrency N] [--list] [--verbose] [PATH...]
//
// PATH: files or folders under web/native whose registrations are checked (all of web/native when none).
// --jobs: copies of the tree working side by side (2); --concurrency: test files at once in each (3);
// --list: only which tests run each registration, nothing taken out; --verbose: the output of a run that
// failed. Everything runs in copies under the temporary folder: the tree itself is never changed.
// Each test file runs once alone first, to learn which registrations (call and event name) it runs: a
// call that registers several names (a loop) is taken out one name at a time, and a call no test runs
// is a survivor as it stands. A test file that fails unchanged is left out; a run that takes four times
// its first time (a minute at least) is stopped and counts as noticed.
// Prints the survivors (file:line and the event) and exits 1 when there are any.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const FEATURES = 'web/native/net/events/features.js';
const DEFINITION = 'export function onServerEvent(name, fn) {';

const args = process.argv.slice(2);
const flag = (name) => { const i = args.indexOf(`--${name}`); if (i < 0) return false; args.splice(i, 1); return true; };
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  if (i < 0) return fallback;
  const [, value] = args.splice(i, 2);
  const n = Number(value);
  if (!Number.isInteger(n) || n < 1) throw new Error(`--${name} needs a whole number`);
  return n;
};
const JOBS = option('jobs', 2);
const CONCURRENCY = option('concurrency', 3);
const LIST_ONLY = flag('list');
const VERBOSE = flag('verbose');
const rel = (p) => path.relative(root, path.resolve(p)).split(path.sep).join('/');
const targets = args.map(rel);
for (const t of targets) if (!t.startsWith('web/native')) throw new Error(`${t} is not under web/native`);

const walk = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? walk(path.join(dir, e.name)) : e.name.endsWith('.js') ? [path.join(dir, e.name)] : []);

// Every call of onServerEvent in the modules: { file, line, col, at (offset), text (its first argument) }.
function findSites() {
  const sites = [];
  for (const abs of walk(path.join(root, 'web', 'native'))) {
    const file = rel(abs);
    if (file === FEATURES) continue;
    const src = fs.readFileSync(abs, 'utf8');
    const lines = src.split('\n');
    let offset = 0;
    lines.forEach((text, i) => {
      for (const m of text.matchAll(/\bonServerEvent\(/g)) {
        const before = text.slice(0, m.index);
        if (before.includes('//') || /^\s*\*/.test(text) || /\bfunction\s*$/.test(before)) continue;
        const first = /^\s*(?:'([^']*)'|"([^"]*)"|([^,)]+))/.exec(text.slice(m.index + m[0].length)) || [];
        const label = first[1] ?? first[2] ?? (first[3] ? `(${first[3].trim()})` : '(?)');
        sites.push({ file, line: i + 1, col: m.index + 1, at: offset + m.index, text: label });
      }
      offset += text.length + 1;
    });
  }
  return sites;
}

const testFiles = () => fs.readdirSync(path.join(root, 'tests', 'web'))
  .filter((f) => f.endsWith('.test.mjs')).sort().map((f) => `tests/web/${f}`);

// A copy of the working tree (the files git knows of, committed or not) with node_modules and build
// linked, and onServerEvent writing where it was called from when QV_REG_LOG names a file.
function makeCopy(dir) {
  const listed = spawnSyncText('git', ['ls-files', '-co', '--exclude-standard', '-z'], root).split('\0').filter(Boolean);
  for (const f of listed) {
    const src = path.join(root, f);
    if (!fs.existsSync(src) || fs.lstatSync(src).isDirectory()) continue;
    fs.mkdirSync(path.dirname(path.join(dir, f)), { recursive: true });
    fs.copyFileSync(src, path.join(dir, f));
  }
  for (const link of ['node_modules', 'build']) {
    if (fs.existsSync(path.join(root, link))) fs.symlinkSync(path.join(root, link), path.join(dir, link));
  }
  const features = path.join(dir, FEATURES);
  const src = fs.readFileSync(features, 'utf8');
  if (!src.includes(DEFINITION)) throw new Error(`${FEATURES} no longer starts onServerEvent with "${DEFINITION}"`);
  // No import: the seam census bundles the modules, and node:fs has no place in a bundle.
  fs.writeFileSync(features, src.replace(DEFINITION, `${DEFINITION}
  const qvRegLog = globalThis.process?.env?.QV_REG_LOG;
  if (qvRegLog) {
    const at = /(file:\\/\\/[^\\s)]+?)(?:\\?[^\\s):]*)?:(\\d+):(\\d+)\\)?$/.exec(new Error().stack.split('\\n')[2] || '');
    if (at) process.getBuiltinModule('node:fs').appendFileSync(qvRegLog, JSON.stringify({ url: at[1], line: +at[2], col: +at[3], name: String(name) }) + '\\n');
  }`));
}

function spawnSyncText(cmd, argv, cwd) {
  const out = spawnSync(cmd, argv, { cwd, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (out.status !== 0) throw new Error(`${cmd} ${argv.join(' ')} failed: ${out.stderr}`);
  return out.stdout;
}

// Runs node --test over one test file in a copy, in a process group of its own; a run past its time,
// or one stopped, is killed by its group id. result resolves { ok, timedOut, ms, output }.
function startRun(dir, file, { env = {}, timeoutMs }) {
  const started = Date.now();
  const child = spawn(process.execPath, ['--test', '--test-reporter=dot', file],
    { cwd: dir, env: { ...process.env, ...env }, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let timedOut = false;
  const kill = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } };
  const timer = setTimeout(() => { timedOut = true; kill(); }, timeoutMs);
  running.add(child.pid);
  const result = new Promise((resolve) => {
    child.on('close', (code) => {
      clearTimeout(timer);
      running.delete(child.pid);
      resolve({ ok: code === 0 && !timedOut, timedOut, ms: Date.now() - started, output });
    });
  });
  return { result, stop: kill };
}

// The test files run a few at a time, the quickest first; the first failure stops the others.
// Resolves { file, timedOut, output } of that failure, or null when every file passed.
function firstFailure(dir, files, timeoutFor) {
  return new Promise((resolve) => {
    const queue = [...files];
    const live = new Set();
    let failure = null;
    const next = () => {
      if (failure) {
        if (!live.size) resolve(failure);
        return;
      }
      if (!queue.length && !live.size) { resolve(null); return; }
      while (live.size < CONCURRENCY && queue.length) {
        const file = queue.shift();
        const run = startRun(dir, file, { timeoutMs: timeoutFor(file) });
        live.add(run);
        run.result.then((r) => {
          live.delete(run);
          if (!failure && !r.ok) {
            failure = { file, timedOut: r.timedOut, output: r.output };
            for (const other of live) other.stop();
          }
          next();
        });
      }
    };
    next();
  });
}
const running = new Set();

// A pool of `n` workers over the items; each worker gets its own copy's index.
async function pool(items, n, work) {
  const queue = [...items];
  await Promise.all(Array.from({ length: n }, async (_, w) => {
    while (queue.length) await work(queue.shift(), w);
  }));
}

// The registration at the site taken out for one name: every other name the call registers stays.
const mutate = (src, site, name) => `${src.slice(0, site.at)}((n, f) => (n === ${JSON.stringify(name)} ? () => {} : onServerEvent(n, f)))(${
  src.slice(site.at + 'onServerEvent('.length)}`;

async function main() {
  const sites = findSites();
  const chosen = sites.filter((s) => !targets.length || targets.some((t) => s.file === t || s.file.startsWith(`${t}/`)));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-registration-check-'));
  const cleanup = () => {
    for (const pid of running) { try { process.kill(-pid, 'SIGKILL'); } catch { /* gone */ } }
    fs.rmSync(scratch, { recursive: true, force: true });
  };
  process.on('SIGINT', () => { cleanup(); process.exit(130); });
  process.on('SIGTERM', () => { cleanup(); process.exit(143); });
  try {
    const copies = Array.from({ length: JOBS }, (_, i) => path.join(scratch, `tree-${i}`));
    for (const dir of copies) makeCopy(dir);

    // Every test file once, alone: does it pass, how long, and which registrations (site and name) it ran.
    const files = testFiles();
    const baseline = new Map();  // file -> { ok, ms }
    const ranBy = new Map();     // "file:line:col name" -> Set of test files
    process.stderr.write(`running the ${files.length} web unit test files once to see which registrations each runs\n`);
    await pool(files, JOBS, async (file, w) => {
      const log = path.join(scratch, `log-${path.basename(file)}.jsonl`);
      const r = await startRun(copies[w], file, { env: { QV_REG_LOG: log }, timeoutMs: 600000 }).result;
      baseline.set(file, r);
      if (!r.ok) process.stderr.write(`  ${file} fails without any change: left out\n`);
      if (!r.ok || !fs.existsSync(log)) return;
      for (const entry of fs.readFileSync(log, 'utf8').split('\n').filter(Boolean)) {
        const { url, line, col, name } = JSON.parse(entry);
        const f = path.relative(copies[w], fileURLToPath(url)).split(path.sep).join('/');
        const key = `${f}:${line}:${col} ${name}`;
        if (!ranBy.has(key)) ranBy.set(key, new Set());
        ranBy.get(key).add(file);
      }
    });

    // One registration per site and name the tests ran; a site no test ran is one registration by its text.
    const registrations = [];
    for (const site of chosen) {
      const prefix = `${site.file}:${site.line}:${site.col} `;
      const names = [...ranBy.keys()].filter((k) => k.startsWith(prefix)).map((k) => k.slice(prefix.length)).sort();
      if (!names.length) registrations.push({ site, name: site.text, tests: [] });
      for (const name of names) registrations.push({ site, name, tests: [...ranBy.get(prefix + name)] });
    }
    const where = (r) => `${r.site.file}:${r.site.line}  ${r.name}`;

    if (LIST_ONLY) {
      for (const r of registrations) {
        process.stdout.write(`${where(r)}  ${r.tests.length ? r.tests.map((t) => path.basename(t)).join(' ') : '(no web unit test runs it)'}\n`);
      }
      return 0;
    }

    const survivors = [];
    let done = 0;
    const byTime = (a, b) => baseline.get(a).ms - baseline.get(b).ms;
    await pool(registrations, JOBS, async (reg, w) => {
      const tag = `[${++done}/${registrations.length}] ${where(reg)}`;
      if (!reg.tests.length) {
        survivors.push({ ...reg, why: 'no web unit test runs it' });
        process.stderr.write(`${tag}: no test runs it\n`);
        return;
      }
      const target = path.join(copies[w], reg.site.file);
      const original = fs.readFileSync(target, 'utf8');
      const tests = [...reg.tests].sort(byTime);
      let caught = null;
      try {
        fs.writeFileSync(target, mutate(original, reg.site, reg.name));
        caught = await firstFailure(copies[w], tests, (t) => Math.max(60000, 4 * baseline.get(t).ms));
        if (caught && VERBOSE) process.stderr.write(`${caught.output.slice(-4000)}\n`);
      } finally {
        fs.writeFileSync(target, original);
      }
      if (caught) {
        process.stderr.write(`${tag}: caught by ${path.basename(caught.file)}${caught.timedOut ? ' (timed out)' : ''}\n`);
      } else {
        survivors.push({ ...reg, why: `no failure in ${tests.map((t) => path.basename(t)).join(', ')}` });
        process.stderr.write(`${tag}: SURVIVED\n`);
      }
    });

    const siteCount = new Set(registrations.map((r) => `${r.site.file}:${r.site.line}:${r.site.col}`)).size;
    survivors.sort((a, b) => a.site.file.localeCompare(b.site.file) || a.site.line - b.site.line || String(a.name).localeCompare(String(b.name)));
    process.stdout.write(`\n${registrations.length} registrations at ${siteCount} calls of onServerEvent; ${survivors.length} survived:\n`);
    for (const s of survivors) process.stdout.write(`  ${where(s)}  (${s.why})\n`);
    return survivors.length ? 1 : 0;
  } finally {
    cleanup();
  }
}

process.exitCode = await main();
