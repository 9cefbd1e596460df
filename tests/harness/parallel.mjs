#!/usr/bin/env node
// Runs node test files side by side, each in a desktop session, a temporary folder and a port slot of its own.
//   node tests/harness/parallel.mjs [--logs DIR] FILE...
// QV_TEST_JOBS sets how many files run at once. Each file's whole output goes to DIR/<name>.log;
// the terminal gets one line per file as it ends, then the output of every file that failed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const session = path.join(here, 'desktop-session');

// A whole-app file keeps one or two engine instances (several processes each, rendering in
// software) and node busy, a browser file Chromium and node: about two cores and well under 2 GiB
// a file. Half the cores leaves room for the bursts, so that waits with deadlines keep their margin.
function defaultJobs({ cores = os.availableParallelism(), freeBytes = os.freemem() } = {}) {
  const byCores = Math.floor(cores / 2);
  const byMemory = Math.floor(freeBytes / (2 * 2 ** 30));
  return Math.max(1, Math.min(byCores, byMemory));
}

// The larger files hold the more and the longer tests: they start first, so that the last ones to
// end are short.
function longestFirst(files) {
  const size = new Map(files.map((f) => [f, fs.statSync(f).size]));
  return [...files].sort((a, b) => size.get(b) - size.get(a));
}

// The totals of node's spec reporter ("ℹ tests 12", "ℹ fail 0", ...).
function totals(log) {
  const n = (name) => Number(new RegExp(`^ℹ ${name} (\\d+)$`, 'm').exec(log)?.[1] ?? NaN);
  return { tests: n('tests'), fail: n('fail'), skipped: n('skipped') + n('todo') };
}

const seconds = (ms) => `${Math.round(ms / 1000)} s`;

function parseArgs(argv) {
  const files = [];
  let logs = path.join(os.tmpdir(), `qv-test-logs-${process.pid}`);
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--logs') logs = argv[++i];
    else files.push(argv[i]);
  }
  return { files, logs };
}

// The environment of one file: a session of its own (the outer one's bus and keyring stay out),
// its own temporary folder, and its port slot (tests/e2e/support/desktop.mjs freePort).
function fileEnv(tmp, slot, slots) {
  const env = { ...process.env, TMPDIR: tmp, QV_TEST_SLOT: String(slot), QV_TEST_SLOTS: String(slots) };
  for (const k of ['QV_IN_DESKTOP_SESSION', 'DBUS_SESSION_BUS_ADDRESS', 'GNOME_KEYRING_CONTROL', 'XDG_RUNTIME_DIR']) delete env[k];
  return env;
}

const running = new Set();  // child processes, each the leader of its own process group

// A log's name: the file's path below the folder all the files share, without ".test.mjs".
function logNames(files, logs) {
  const dirs = files.map((f) => path.dirname(path.resolve(f)).split(path.sep));
  let common = dirs[0];
  for (const d of dirs) {
    let n = 0;
    while (n < common.length && n < d.length && common[n] === d[n]) n++;
    common = common.slice(0, n);
  }
  const base = common.join(path.sep) || path.sep;
  return new Map(files.map((f) => [f, path.join(logs, `${path.relative(base, path.resolve(f)).replace(/(\.test)?\.mjs$/, '')}.log`)]));
}

function runFile(file, logFile, slot, slots) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-file-'));
  fs.mkdirSync(path.dirname(logFile), { recursive: true });
  const out = fs.openSync(logFile, 'w');
  const started = Date.now();
  const child = spawn(session, [process.execPath, '--test', '--test-concurrency=1', '--test-reporter=spec', file],
    { env: fileEnv(tmp, slot, slots), stdio: ['ignore', out, out], detached: true });
  running.add(child);
  return new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      running.delete(child);
      fs.closeSync(out);
      // Whatever the file left behind goes with its folder; a process of its own still running
      // there would be a fault the log shows.
      fs.rmSync(tmp, { recursive: true, force: true });
      resolve({ file, logFile, ok: code === 0, status: code ?? signal, ms: Date.now() - started });
    });
  });
}

async function main() {
  const { files, logs } = parseArgs(process.argv.slice(2));
  if (!files.length) return 0;
  const jobs = Math.min(files.length, Math.max(1, Number(process.env.QV_TEST_JOBS) || defaultJobs()));
  fs.mkdirSync(logs, { recursive: true });
  console.log(`${files.length} files, ${jobs} at a time (QV_TEST_JOBS), logs in ${logs}`);

  const started = Date.now();
  const queue = longestFirst(files);
  const logOf = logNames(files, logs);
  const results = [];
  const freeSlots = Array.from({ length: jobs }, (_, i) => i);
  await new Promise((resolve) => {
    const next = () => {
      if (!queue.length && !running.size) { resolve(); return; }
      while (queue.length && freeSlots.length) {
        const slot = freeSlots.shift();
        const file = queue.shift();
        runFile(file, logOf.get(file), slot, jobs).then((r) => {
          freeSlots.push(slot);
          results.push(r);
          const t = totals(fs.readFileSync(r.logFile, 'utf8'));
          const counts = Number.isNaN(t.tests) ? '' : `${t.tests} tests${t.fail ? `, ${t.fail} failed` : ''}${t.skipped ? `, ${t.skipped} skipped` : ''}, `;
          console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.file} (${counts}${seconds(r.ms)})`);
          next();
        });
      }
    };
    next();
  });

  const failed = results.filter((r) => !r.ok);
  for (const r of failed) {
    console.log(`\n===== ${r.file} failed (exit ${r.status}); its output (${r.logFile}):`);
    process.stdout.write(fs.readFileSync(r.logFile, 'utf8'));
  }
  console.log(`\n${results.length - failed.length} of ${results.length} files passed in ${seconds(Date.now() - started)}` +
    (failed.length ? `; failed: ${failed.map((r) => r.file).join(' ')}` : ''));
  return failed.length ? 1 : 0;
}

// Stopping the run stops every file's process group, and only those.
for (const sig of ['SIGINT', 'SIGTERM']) {
  process.on(sig, () => {
    for (const c of running) { try { process.kill(-c.pid, 'SIGTERM'); } catch { /* gone already */ } }
    process.exit(130);
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) process.exitCode = await main();
