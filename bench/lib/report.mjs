// Medians of the runs, the table printed at the end, and the raw figures for --json.
import fs from 'node:fs';

export function median(xs) {
  const s = xs.filter((x) => typeof x === 'number' && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// figures: [{ key, label, unit, digits, cells: { app, bare, chromium } }], where a cell is
// { values: [per run], tag?, note? } or { missing: 'why' }.
export function renderTable(figures) {
  const fmt = (v, digits) => (v === null ? 'failed' : v.toFixed(digits));
  const cell = (c, digits) => {
    if (!c) return '–';
    if (c.missing) return `– ${c.missing}`;
    const v = c.fixed ?? median(c.values);
    return `${fmt(v, digits)}${c.tag ? ` ${c.tag}` : ''}`;
  };
  const value = (c) => (c && !c.missing ? (c.fixed ?? median(c.values)) : null);
  const ratio = (a, b) => (a === null || b === null || b === 0 ? '' : `${(a / b).toFixed(2)}×`);
  const rows = [['figure', 'this app', 'bare engine', 'app/bare', 'chromium --app', 'app/chromium']];
  for (const f of figures) {
    const app = f.cells.app, bare = f.cells.bare, chr = f.cells.chromium;
    rows.push([`${f.label} (${f.unit})`, cell(app, f.digits), cell(bare, f.digits), ratio(value(app), value(bare)),
      cell(chr, f.digits), ratio(value(app), value(chr))]);
  }
  return textTable(rows);
}

// Rows of cells as text columns under a header row: the first column to the left, the rest to the right.
export function textTable(rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
  const line = (r) => r.map((c, i) => (i === 0 ? String(c).padEnd(widths[i]) : String(c).padStart(widths[i]))).join('  ');
  return [line(rows[0]), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.slice(1).map(line)].join('\n');
}

export function rawFigures(figures) {
  const out = {};
  for (const f of figures) {
    out[f.key] = { label: f.label, unit: f.unit };
    for (const [subject, c] of Object.entries(f.cells)) {
      if (!c) continue;
      out[f.key][subject] = c.missing ? { missing: c.missing }
        : { median: c.fixed ?? median(c.values), values: c.values ?? [c.fixed], ...(c.tag ? { what: c.tag } : {}),
            ...(c.trees ? { trees: c.trees } : {}), ...(c.errors?.length ? { errors: c.errors } : {}) };
    }
  }
  return out;
}

// The figures of a benchmark of this app beside Chromium: figures [[key, label, unit, digits]], values
// { app: { key: [per run] }, chromium: { key: [per run] } }; the medians and app ÷ chromium.
export function appChromiumTable(figures, values, chromiumName = 'chromium') {
  const cell = (key, f, digits) => {
    const v = median(values[key][f]);
    return v === null ? 'failed' : v.toFixed(digits);
  };
  const rows = [['figure', 'this app', chromiumName, 'app/chromium']];
  for (const [f, label, unit, digits] of figures) {
    const a = median(values.app[f]), c = median(values.chromium[f]);
    rows.push([`${label} (${unit})`, cell('app', f, digits), cell('chromium', f, digits), a !== null && c ? `${(a / c).toFixed(2)}×` : '']);
  }
  return textTable(rows);
}

// The same figures for the JSON file: each one's label, unit, and per subject the median and the runs.
export const figureRuns = (figures, values, subjects) => Object.fromEntries(figures.map(([f, label, unit]) => [f, { label, unit,
  ...Object.fromEntries(subjects.map((k) => [k, { median: median(values[k][f]), values: values[k][f] }])) }]));

// bench/run hands all of its commands the same JSON file: what one writes joins what is there, under key.
export function joinJson(file, key, value) {
  let doc = {};
  try { doc = JSON.parse(fs.readFileSync(file, 'utf8')); } catch { /* a new file */ }
  doc[key] = value;
  fs.writeFileSync(file, `${JSON.stringify(doc, null, 2)}\n`);
}
