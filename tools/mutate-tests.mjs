// The test command of a mutation run (tools/mutate.mjs), run by Stryker's command runner in its sandbox.
//   node tools/mutate-tests.mjs PLAN.json     PLAN: { "modules": { "web/...js": ["tests/web/...", ...] } }
// Stryker's first run has no active mutant: every planned test file runs once, and each one's mutants
// covered (the code its tests ran) go into coverage.json beside the plan. For a mutant, only the files
// that ran its code run, quickest first, stopping at the first that fails or hangs (one failure kills it);
// a mutant no file ran survives without a run, as it would with every file.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const planFile = process.argv[2];
const plan = JSON.parse(fs.readFileSync(planFile, 'utf8'));
const coverageFile = path.join(path.dirname(planFile), 'coverage.json');
const active = process.env.__STRYKER_ACTIVE_MUTANT__;
const preload = pathToFileURL(path.join(path.dirname(fileURLToPath(import.meta.url)), 'mutate-coverage.mjs')).href;
const every = [...new Set(Object.values(plan.modules).flat())];

// A test file run as a script, reporting as TAP: false once one of its tests failed (the file is stopped
// there: one failure is enough), it exited non-zero, or it ran past timeoutMs (a mutant that hangs it).
function passes(file, { args = [], env = {}, timeoutMs = 0 } = {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test-reporter=tap', ...args, file],
      { stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, ...env } });
    let failed = false;
    const timer = timeoutMs ? setTimeout(() => { failed = true; child.kill('SIGKILL'); }, timeoutMs) : null;
    let rest = '';
    child.stdout.on('data', (d) => {
      rest += d;
      const lines = rest.split('\n');
      rest = lines.pop();
      if (!failed && lines.some((l) => /^\s*not ok /.test(l))) {
        failed = true;
        child.kill('SIGKILL');
      }
    });
    child.once('close', (code) => { clearTimeout(timer); resolve(!failed && code === 0); });
  });
}
const fail = (file) => { console.error(`${file} failed`); process.exit(1); };

if (!active) {
  const coverage = {};
  for (const [i, file] of every.entries()) {
    const out = path.join(path.dirname(planFile), `coverage-${i}.json`);
    const started = Date.now();
    if (!(await passes(file, { args: ['--import', preload], env: { QV_MUTATE_COVERAGE: out } }))) fail(file);
    coverage[file] = { ms: Date.now() - started, ids: JSON.parse(fs.readFileSync(out, 'utf8')) };
    fs.rmSync(out, { force: true });
  }
  fs.writeFileSync(coverageFile, JSON.stringify(coverage));
  process.exit(0);
}

const coverage = JSON.parse(fs.readFileSync(coverageFile, 'utf8'));
const files = Object.entries(coverage).filter(([, c]) => c.ids.includes(active)).sort((a, b) => a[1].ms - b[1].ms).map(([f]) => f);
// A file that takes far longer than in the first run is hanging on the mutant: that counts as found, and
// is told long before Stryker's own deadline for the whole command.
for (const file of files) if (!(await passes(file, { timeoutMs: 3 * coverage[file].ms + 10000 }))) fail(file);
