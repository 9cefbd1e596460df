// Mutation testing of web client modules: Stryker's command runner over the web unit tests that load
// them, then the surviving mutants with file and line. A developer's tool (scripts/mutate), not a gate.
//   node tools/mutate.mjs [--concurrency N] [--wide | --all-tests | --tests FILE...] [--json FILE] [--list-tests] PATH...
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const rel = (f) => path.relative(root, f).split(path.sep).join('/');

function walk(dir, keep) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) { if (e.name !== 'node_modules' && e.name !== 'fixtures') out.push(...walk(p, keep)); } else if (keep(p)) out.push(p);
  }
  return out.sort();
}

// The modules a PATH names: a .js file, or every .js file below a folder, under web/.
export function modulesOf(paths) {
  const files = new Set();
  for (const p of paths) {
    const abs = path.resolve(p);
    if (!fs.existsSync(abs)) throw new Error(`no such file or folder: ${p}`);
    const found = fs.statSync(abs).isDirectory() ? walk(abs, (f) => f.endsWith('.js')) : [abs];
    for (const f of found) {
      if (!rel(f).startsWith('web/') || !f.endsWith('.js')) throw new Error(`not a web client module: ${rel(f)}`);
      files.add(f);
    }
  }
  return [...files].sort();
}

// Static imports, re-exports and literal dynamic imports of a module's source.
const IMPORT = /\b(?:import|export)\s[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)|\bimport\s*['"]([^'"]+)['"]/g;

function importsOf(file) {
  let text;
  try { text = fs.readFileSync(file, 'utf8'); } catch { return []; }
  const out = [];
  for (const m of text.matchAll(IMPORT)) {
    const spec = m[1] ?? m[2] ?? m[3];
    if (!spec.startsWith('.')) continue;
    out.push(path.resolve(path.dirname(file), spec));
  }
  return out;
}

// Every file a test file loads through relative imports. wide: transitively through the client's
// modules too; else only through files of the tests (their support helpers), so that the client
// modules listed are those a test or its helpers import themselves.
function closure(file, memo, wide) {
  const seen = new Set([file]);
  const todo = [file];
  while (todo.length) {
    const f = todo.pop();
    if (!wide && !rel(f).startsWith('tests/')) continue;
    let next = memo.get(f);
    if (!next) { next = importsOf(f); memo.set(f, next); }
    for (const n of next) if (!seen.has(n)) { seen.add(n); todo.push(n); }
  }
  return seen;
}

// The web unit test files that load one of the modules: through their import graph, or (for the
// classic page scripts, which tests read and run in a jsdom window) by naming the script's path under
// web/, or by running every script the page names.
export function testsFor(modules, { wide = false, testFiles = walk(path.join(root, 'tests/web'), (f) => f.endsWith('.test.mjs')) } = {}) {
  const memo = new Map();
  const classic = modules.filter((m) => rel(m).startsWith('web/js/')).map((m) => rel(m).slice('web/'.length));
  const wanted = new Set(modules);
  return testFiles.filter((t) => {
    const loaded = closure(t, memo, wide);
    if ([...loaded].some((f) => wanted.has(f))) return true;
    if (!classic.length) return false;
    return [...loaded].some((f) => {
      if (!/\.(m?js)$/.test(f) || !rel(f).startsWith('tests/')) return false;
      let text = '';
      try { text = fs.readFileSync(f, 'utf8'); } catch { return false; }
      return text.includes('scriptsOf(') || classic.some((c) => text.includes(`'${c}'`) || text.includes(`"${c}"`));
    });
  });
}

function parseArgs(argv) {
  const o = { paths: [], tests: null, allTests: false, wide: false, json: null, listTests: false, concurrency: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--concurrency') o.concurrency = Number(argv[++i]);
    else if (a === '--all-tests') o.allTests = true;
    else if (a === '--wide') o.wide = true;
    else if (a === '--json') o.json = path.resolve(argv[++i]);
    else if (a === '--list-tests') o.listTests = true;
    else if (a === '--tests') { o.tests = []; while (argv[i + 1] && !argv[i + 1].startsWith('--')) o.tests.push(path.resolve(argv[++i])); }
    else if (a === '-h' || a === '--help') o.help = true;
    else o.paths.push(a);
  }
  return o;
}

// The first line of the mutated source and what replaces it, shortened for one line of output.
const short = (s, n = 70) => { const one = String(s).split('\n')[0].trim(); return one.length > n ? `${one.slice(0, n - 1)}…` : one; };

// covered: the ids of the mutants whose code some test ran (null: not known).
export function survivorsOf(report, covered = null) {
  const out = [];
  for (const [file, f] of Object.entries(report.files)) {
    const lines = f.source.split('\n');
    for (const m of f.mutants) {
      if (m.status !== 'Survived' && m.status !== 'NoCoverage') continue;
      const { start, end } = m.location;
      const original = start.line === end.line ? lines[start.line - 1].slice(start.column - 1, end.column - 1) : lines[start.line - 1].slice(start.column - 1);
      out.push({ file, line: start.line, column: start.column, mutator: m.mutatorName, original, replacement: m.replacement ?? '',
        unrun: covered ? !covered.has(String(m.id)) : false });
    }
  }
  return out.sort((a, b) => a.file.localeCompare(b.file) || a.line - b.line || a.column - b.column);
}

export function countsOf(report) {
  const counts = {};
  for (const f of Object.values(report.files)) for (const m of f.mutants) counts[m.status] = (counts[m.status] || 0) + 1;
  return counts;
}

function run(cmd, args, opts) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { stdio: 'inherit', ...opts });
    child.once('exit', (code, signal) => resolve(code ?? signal));
  });
}

const USAGE = `scripts/mutate [--concurrency N] [--wide | --all-tests | --tests FILE...] [--json FILE] [--list-tests] PATH...
  PATH: web client modules (.js files or folders under web/). The mutants of each are run against the web
  unit test files that import it themselves or through their test helpers (--list-tests shows them; --wide
  follows the whole import graph, --all-tests runs the whole tier, --tests the files named; scripts/README.md).
  Prints every surviving mutant as file:line:column, then the totals. Not a gate: exits 0 unless Stryker failed.`;

async function main() {
  const o = parseArgs(process.argv.slice(2));
  if (o.help || !o.paths.length) { console.log(USAGE); return o.help ? 0 : 2; }
  const modules = modulesOf(o.paths);
  if (!modules.length) { console.error('no modules under the given paths'); return 2; }
  const all = walk(path.join(root, 'tests/web'), (f) => f.endsWith('.test.mjs'));
  const plan = new Map(modules.map((m) => [m, o.tests ?? (o.allTests ? all : testsFor([m], { wide: o.wide, testFiles: all }))]));
  if (o.listTests) {
    for (const [m, tests] of plan) console.log(`${rel(m)}: ${tests.map(rel).join(' ') || '(none)'}`);
    return 0;
  }
  const untested = [...plan].filter(([, tests]) => !tests.length).map(([m]) => rel(m));
  if (untested.length) console.log(`no web unit test loads ${untested.join(' ')}: its mutants all survive`);
  const tests = [...new Set([...plan.values()].flat())];

  // A run of its own below the system's temporary folder: several runs may go side by side.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-mutate-'));
  const reportFile = path.join(work, 'mutation.json');
  const planFile = path.join(work, 'plan.json');
  fs.writeFileSync(planFile, JSON.stringify({ modules: Object.fromEntries([...plan].map(([m, t]) => [rel(m), t.map(rel)])) }, null, 1));
  const config = {
    testRunner: 'command',
    // The command runner runs the whole command for every mutant, which it picks through an environment
    // variable the instrumented modules read; the command runs the test files of that mutant's module.
    commandRunner: { command: `node tools/mutate-tests.mjs ${JSON.stringify(planFile)}` },
    coverageAnalysis: 'off',
    mutate: modules.map(rel),
    concurrency: o.concurrency ?? Math.max(1, Math.floor(os.availableParallelism() / 4)),
    reporters: ['json', 'progress'],
    jsonReporter: { fileName: reportFile },
    // The sandbox needs the web client and the tests; the build, the shell's sources and the artefacts
    // would only make copying slow.
    ignorePatterns: ['/build', '/build-*', '/test-artifacts', '/bench', '/src', '/icons', '/.ci', '/reports'],
    tempDirName: path.join(work, 'sandboxes'),
    // Type-check comments would change the modules' first lines, which some tests read.
    disableTypeChecks: false,
    timeoutMS: 20000,
    timeoutFactor: 2,
    dryRunTimeoutMinutes: 10,
    cleanTempDir: true,
    plugins: [],
  };
  const configFile = path.join(work, 'stryker.config.json');
  fs.writeFileSync(configFile, JSON.stringify(config, null, 2));
  console.log(`mutating ${modules.length} module(s) against ${tests.length} test file(s); concurrency ${config.concurrency}`);
  const stryker = path.join(root, 'node_modules', '.bin', 'stryker');
  const status = await run(stryker, ['run', configFile], { cwd: root });
  if (!fs.existsSync(reportFile)) { console.error(`Stryker ended (${status}) without a report`); return 1; }
  const report = JSON.parse(fs.readFileSync(reportFile, 'utf8'));
  let covered = null;
  try {
    covered = new Set(Object.values(JSON.parse(fs.readFileSync(path.join(work, 'coverage.json'), 'utf8'))).flatMap((c) => c.ids));
  } catch { /* no first run recorded */ }
  // The kept report also names the mutants some test ran (an addition of ours to Stryker's format).
  if (o.json) fs.writeFileSync(o.json, JSON.stringify({ ...report, coveredMutants: covered ? [...covered] : null }));
  fs.rmSync(work, { recursive: true, force: true });

  const survivors = survivorsOf(report, covered);
  console.log(`\nSurviving mutants (${survivors.length}; "not run": no selected test ran that code):`);
  for (const s of survivors) {
    console.log(`${s.file}:${s.line}:${s.column}  ${s.mutator}: ${short(s.original)}  →  ${short(s.replacement)}${s.unrun ? '  (not run)' : ''}`);
  }
  const counts = countsOf(report);
  const unrun = survivors.filter((s) => s.unrun).length;
  console.log(`\n${Object.entries(counts).map(([k, v]) => `${k} ${v}${k === 'Survived' && covered ? ` (${unrun} not run)` : ''}`).join(', ')}`);
  return 0;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) process.exitCode = await main();
