// Benchmark of the What's New history in Chromium: drawing a history of 300 releases with 20 changes
// each, and searching it (a word, a version prefix, a type chip).
//   node bench/whats-new.mjs [--runs N]
import { startHarness } from '../tests/e2e/support/harness.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 5;
const RELEASES = 300;
const CHANGES = 20;
const TYPES = ['new', 'improved', 'fixed', 'security', 'removed'];
const AREAS = ['Rooms', 'Voice', 'Settings', 'Direct messages', 'Music', 'Games'];
const API = 'https://chat.example';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function feed() {
  const items = [];
  for (let r = 0; r < RELEASES; r++) {
    const version = `${Math.floor(r / 100) + 1}.${Math.floor(r / 10) % 10}.${r % 10}`;
    items.push({ id: `rel-${r}`, kind: 'release', version, title: `Release ${version}`, summary: `Summary of ${version}`,
      publishedAt: new Date(Date.UTC(2020, 0, 1) + r * 86400000).toISOString(), platforms: 'all',
      changes: Array.from({ length: CHANGES }, (_, c) => ({ type: TYPES[(r + c) % TYPES.length], area: AREAS[c % AREAS.length],
        text: `Change ${c} of ${version}: **faster** rooms and \`code\` see https://example.org/${r}/${c}`, highlight: c === 0 })) });
  }
  return { items, unseenIds: [], freshIds: [], serverTime: Date.now(), latestRelease: items.at(-1) };
}

async function once(h, body) {
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.route(`${API}/**`, (route) => route.fulfill({ status: 200, contentType: 'application/json', body,
    headers: { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization' } }));
  await page.addScriptTag({ url: '/js/whats-new.js' });
  const draw = await page.evaluate((api) => new Promise((resolve) => {
    const el = document.createElement('div');
    document.body.append(el);
    const started = performance.now();
    window.VuskWhatsNew.mountWindow(el, { apiBase: api, getToken: () => 'tok', platform: 'desktop', tab: 'history' });
    const check = () => {
      if (el.querySelectorAll('.vwn-history-release').length) resolve(performance.now() - started);
      else requestAnimationFrame(check);
    };
    check();
  }), API);
  const search = await page.evaluate(async () => {
    const field = document.querySelector('.vwn-search');
    const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
    const type = (text) => time(() => { field.value = text; field.dispatchEvent(new Event('input')); });
    const out = { word: type('faster'), version: type('2.5'), none: type('nothing matches this') };
    type('');
    out.chip = time(() => document.querySelector('.vwn-chip-btn[data-type="security"]').click());
    return out;
  });
  await page.close();
  return { draw, ...search };
}

const h = await startHarness({ openCreatedWindows: false });
try {
  const body = JSON.stringify(feed());
  const all = [];
  for (let i = 0; i < runs; i++) all.push(await once(h, body));
  const row = (label, key) => console.log(`${label.padEnd(52)} ${median(all.map((r) => r[key])).toFixed(1).padStart(8)} ms`);
  console.log(`What's New history: ${RELEASES} releases × ${CHANGES} changes, median of ${runs} runs`);
  row('load and draw the history (fetch to first release)', 'draw');
  row('search a word in every change ("faster")', 'word');
  row('search a version prefix ("2.5")', 'version');
  row('search with no match', 'none');
  row('type chip "Security"', 'chip');
} finally {
  await h.close();
}
