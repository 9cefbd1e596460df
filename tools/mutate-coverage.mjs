// Loaded into each test file's process of a mutation run's first, unmutated run (tools/mutate-tests.mjs):
// at exit it writes the ids of the mutants whose code the file's tests ran, which the instrumented
// modules count in globalThis.__stryker__, to the file QV_MUTATE_COVERAGE names.
import fs from 'node:fs';

process.on('exit', () => {
  const cov = globalThis.__stryker__?.mutantCoverage;
  const ids = new Set(Object.keys(cov?.static || {}));
  for (const perTest of Object.values(cov?.perTest || {})) for (const id of Object.keys(perTest)) ids.add(id);
  fs.writeFileSync(process.env.QV_MUTATE_COVERAGE, JSON.stringify([...ids]));
});
