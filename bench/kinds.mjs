#!/usr/bin/env node
// What each signed-in window kind holds, in this app and in Chromium --app: every kind alone beside
// the signed-in main window in a fresh instance, against an empty page in the same place; memory read
// once still after every page has collected its garbage; the kind's own renderer and what is in it.
//
//   tests/harness/desktop-session node bench/kinds.mjs [--runs N] [--json FILE]   (bench/run builds first and runs it)
import fs from 'node:fs';
import { benchArgs } from './lib/args.mjs';
import { collectGarbage, engineCounters, pageContents, rendererOf } from './lib/page-probes.mjs';
import { rendererRegions } from './lib/renderer-regions.mjs';
import { median, textTable } from './lib/report.mjs';
import { blankWindow, openKind, SETTLE_MS, settledMemory, SIGNED_WINDOWS, signedMain } from './lib/signed-windows.mjs';
import { binaries, startWorld } from './lib/world.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Memory counts as still once two reads a second apart differ by under this many MiB.
const STILL_MIB = 0.5;

const sum = (tree, test) => tree.procs.filter((p) => test(p.kind)).reduce((n, p) => n + p.mib, 0);
const isRenderer = (k) => k === 'renderer';
const isBrowser = (k) => k === 'main';

async function measureKind(world, s, w) {
  const { l, main } = await signedMain(world, s);
  try {
    await collectGarbage(l.port);
    const before = (await settledMemory(l.child.pid, { within: STILL_MIB })).pages;
    const page = await openKind(l, main, w, world.chat);
    try {
      await sleep(SETTLE_MS);
      await collectGarbage(l.port);
      const { pages: after, pss } = await settledMemory(l.child.pid, { within: STILL_MIB });
      const pid = await rendererOf(page, after.procs.filter((p) => isRenderer(p.kind)).map((p) => p.pid));
      const own = after.procs.find((p) => p.pid === pid);
      const added = (test) => sum(after, test) - sum(before, test);
      return {
        alone: own.alone,
        share: own.mib,
        uss: pss.procs.find((p) => p.pid === pid)?.uss ?? null,
        total: after.mib - before.mib,
        browser: added(isBrowser),
        renderers: added(isRenderer),
        other: added((k) => !isBrowser(k) && !isRenderer(k)),
        regions: s.key === 'app' ? rendererRegions(pid) : null,
        counters: await engineCounters(page.client),
        contents: await page.evaluate(pageContents),
        processes: after.procs,
        pss: pss.procs,
      };
    } finally {
      await page.close();
    }
  } finally {
    await main.close();
    await l.stop();
  }
}

const fmt = (v, digits = 1) => (v === null || v === undefined ? '–' : v.toFixed(digits));

async function main() {
  const opts = benchArgs(process.argv.slice(2), { runs: 3 });
  const cleanups = [];
  try {
    const world = await startWorld({ bin: binaries(['app', 'xwatch']), cleanups });
    const subjects = [world.subjects.app, world.subjects.chromium];
    const kindsOf = (s) => [blankWindow(world.blankUrl(s)), ...SIGNED_WINDOWS];
    const names = kindsOf(subjects[0]).map((w) => w.kind);
    // results[subject][kind] = one entry per run that finished
    const results = Object.fromEntries(subjects.map((s) => [s.key, Object.fromEntries(names.map((n) => [n, []]))]));
    const errors = [];
    for (let r = 1; r <= opts.runs; r++) {
      // The kinds in turn, each in both engines one after the other, so that load on the machine falls
      // on both alike.
      for (const [i, kind] of names.entries()) {
        for (const s of subjects) {
          process.stderr.write(`kinds: run ${r} of ${opts.runs}, ${kind}, ${s.key}\n`);
          try {
            results[s.key][kind].push(await measureKind(world, s, kindsOf(s)[i]));
          } catch (e) {
            errors.push({ run: r, kind, subject: s.key, error: String(e?.message || e) });
            process.stderr.write(`kinds: ${kind} in ${s.key} failed: ${e?.message || e}\n`);
          }
        }
      }
    }
    report(opts, names, results, errors);
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
}

function report(opts, names, results, errors) {
  const m = (key, kind, pick) => median(results[key][kind].map(pick).filter((v) => v !== null && v !== undefined));
  const runsOf = (key, kind, pick) => results[key][kind].map((x) => fmt(pick(x))).join(' / ') || 'failed';
  const spread = (key, kind, pick) => {
    const v = results[key][kind].map(pick);
    return v.length > 1 ? fmt(Math.max(...v) - Math.min(...v)) : '–';
  };
  const out = [];
  out.push(`Window kinds, each alone beside the signed-in main window in a fresh instance; median of ${opts.runs} run(s), MiB,`);
  out.push('pages counted within the instance: "own" = the pages only the kind\'s renderer holds, "+" = what the instance holds more');
  out.push(textTable([
    ['kind', 'app renderer own', 'its runs', 'spread', 'its share', '+browser', '+renderers', '+other', '+in all', 'its runs', 'spread',
      'chromium renderer own', 'spread', '+browser', '+other', '+in all', 'spread'],
    ...names.map((k) => [k,
      fmt(m('app', k, (x) => x.alone)), runsOf('app', k, (x) => x.alone), spread('app', k, (x) => x.alone), fmt(m('app', k, (x) => x.share)),
      fmt(m('app', k, (x) => x.browser)), fmt(m('app', k, (x) => x.renderers)), fmt(m('app', k, (x) => x.other)),
      fmt(m('app', k, (x) => x.total)), runsOf('app', k, (x) => x.total), spread('app', k, (x) => x.total),
      fmt(m('chromium', k, (x) => x.alone)), spread('chromium', k, (x) => x.alone),
      fmt(m('chromium', k, (x) => x.browser)), fmt(m('chromium', k, (x) => x.other)), fmt(m('chromium', k, (x) => x.total)),
      spread('chromium', k, (x) => x.total)]),
  ]));
  out.push('');
  out.push('This app: where the kind\'s renderer\'s private memory (USS, from its mappings) lies, MiB; and the script heap it holds');
  const region = (k, r) => fmt(m('app', k, (x) => x.regions?.[r]));
  out.push(textTable([
    ['kind', 'USS', 'gc heaps', 'of which script heap', 'partition alloc', 'malloc, stacks', 'shared memory', 'font files', 'other files'],
    ...names.map((k) => [k, fmt(m('app', k, (x) => x.uss)), region(k, 'gc'), fmt(m('app', k, (x) => x.counters.heapMiB)),
      region(k, 'partition'), region(k, 'malloc'), region(k, 'shared'), region(k, 'fonts'), region(k, 'files')]),
  ]));
  out.push('');
  out.push('What the kind\'s page holds (medians; this app / chromium where they differ; the files it loaded as Chromium\'s');
  out.push('resource timing gives them, since this engine gives no entries for the application\'s scheme)');
  const both = (k, pick, digits = 0) => {
    const a = fmt(m('app', k, pick), digits), c = fmt(m('chromium', k, pick), digits);
    return a === c ? a : `${a} / ${c}`;
  };
  out.push(textTable([
    ['kind', 'DOM nodes', 'elements', 'listeners', 'layout objects', 'sheets', 'CSS rules', 'script heap used MiB',
      'images drawn', 'decoded KiB', 'image files', 'web fonts in use', 'font files', 'script KiB', 'style KiB'],
    ...names.map((k) => [k, both(k, (x) => x.counters.nodes), both(k, (x) => x.contents.elements), both(k, (x) => x.counters.listeners),
      both(k, (x) => x.counters.layoutObjects), both(k, (x) => x.contents.sheets), both(k, (x) => x.contents.rules),
      both(k, (x) => x.counters.heapUsedMiB, 1), both(k, (x) => x.contents.imgDrawn), both(k, (x) => x.contents.imgDecodedKiB),
      fmt(m('chromium', k, (x) => x.contents.imageFiles), 0), both(k, (x) => x.contents.fontsInUse),
      fmt(m('chromium', k, (x) => x.contents.fontFiles), 0), fmt(m('chromium', k, (x) => x.contents.scriptKiB), 0),
      fmt(m('chromium', k, (x) => x.contents.styleKiB), 0)]),
  ]));
  for (const e of errors) out.push(`failed: run ${e.run}, ${e.kind} in ${e.subject}: ${e.error}`);
  process.stdout.write(`\n${out.join('\n')}\n`);
  if (opts.json) {
    // bench/run hands all of its commands the same file: these figures join what is there.
    let doc = {};
    try { doc = JSON.parse(fs.readFileSync(opts.json, 'utf8')); } catch { /* a new file */ }
    doc.kinds = { runs: opts.runs, still_mib: STILL_MIB, results, errors };
    fs.writeFileSync(opts.json, `${JSON.stringify(doc, null, 2)}\n`);
  }
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message || e}\n`);
  process.exit(1);
});
