// The test command of a mutation run (tools/mutate.mjs), run by Stryker's command runner in its sandbox
// for every mutant: the test files of the module the active mutant is in, one after the other, stopping
// at the first that fails (one failure kills the mutant). Without an active mutant (Stryker's first,
// unmutated run) every module's files.
//   node tools/mutate-tests.mjs PLAN.json     PLAN: { "modules": { "web/...js": ["tests/web/...", ...] } }
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';

const plan = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const active = process.env.__STRYKER_ACTIVE_MUTANT__;

// The instrumented module holding the mutant: its switch names the mutant's id.
function moduleOf(id) {
  const mark = new RegExp(`stryMutAct_\\w+\\("${id}"\\)`);
  return Object.keys(plan.modules).find((m) => {
    try { return mark.test(fs.readFileSync(m, 'utf8')); } catch { return false; }
  });
}

const owner = active ? moduleOf(active) : null;
const files = owner ? plan.modules[owner] : [...new Set(Object.values(plan.modules).flat())];
for (const file of files) {
  // A test file run as a script exits non-zero when one of its tests fails.
  const r = spawnSync(process.execPath, [file], { stdio: 'ignore' });
  if (r.status !== 0) {
    console.error(`${file} failed`);
    process.exit(1);
  }
}
