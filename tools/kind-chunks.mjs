// The files of the split client a pop-out kind can load: from the pop-out entry, every static import
// and every dynamic one, except the start modules of the features the kind does not start
// (web/native/kind-starts.js loads each feature's module by dynamic import, and only in the kinds that
// start it).
import fs from 'node:fs';
import path from 'node:path';

// Feature name -> the modules its loader imports, read from kind-starts.js's table of features.
export function featureModules(kindStartsFile) {
  const src = fs.readFileSync(kindStartsFile, 'utf8');
  const dir = path.dirname(kindStartsFile);
  const out = {};
  for (const m of src.matchAll(/^\s*\['(\w+)',\s*\(\)\s*=>\s*([^\n]*)$/gm)) {
    out[m[1]] = [...m[2].matchAll(/import\('([^']+)'\)/g)].map((x) => path.resolve(dir, x[1]));
  }
  return out;
}

// metafile: esbuild's, of the split build; root: what its paths are relative to; entry: the pop-out
// entry module; kindStarts: the module of the feature table; features: featureModules(); starts: the
// names of the features the kind starts. Gives the output files (absolute paths).
export function kindChunks({ metafile, root, entry, kindStarts, features, starts }) {
  const outputs = Object.fromEntries(Object.entries(metafile.outputs).map(([f, o]) => [path.resolve(root, f), o]));
  const byEntry = new Map();
  for (const [f, o] of Object.entries(outputs)) if (o.entryPoint) byEntry.set(path.resolve(root, o.entryPoint), f);
  const modulesOf = (test) => new Set(Object.entries(features).filter(([name]) => test(name))
    .flatMap(([, modules]) => modules).map((m) => byEntry.get(m)).filter(Boolean));
  const started = modulesOf((name) => starts.includes(name));
  const skipped = new Set([...modulesOf((name) => !starts.includes(name))].filter((f) => !started.has(f)));
  const table = path.resolve(kindStarts);
  const holdsTable = (o) => Object.keys(o.inputs).some((i) => path.resolve(root, i) === table);
  const seen = new Set();
  const visit = (f) => {
    if (seen.has(f) || !outputs[f]) return;
    seen.add(f);
    const fromTable = holdsTable(outputs[f]);
    for (const i of outputs[f].imports) {
      const target = path.resolve(root, i.path);
      // Only the table's own loaders are left out: another module's dynamic import may still run.
      if (fromTable && i.kind === 'dynamic-import' && skipped.has(target)) continue;
      visit(target);
    }
  };
  visit(byEntry.get(path.resolve(root, entry)));
  return [...seen];
}
