// Expressions evaluated in the measured pages over the DevTools protocol, each returning plain JSON,
// and the DevTools-side steps around them.
import CDP from 'chrome-remote-interface';
import { targets } from '../../tests/e2e/support/desktop.mjs';
import { cpuSeconds } from './proc.mjs';

const median = `(xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; }`;

// Opens windows through the framework's window constructor; resolves when each one is created.
export const openWindows = (windows, [width, height]) => `Promise.all(${JSON.stringify(windows)}.map(([label, url]) =>
  new Promise((resolve, reject) => {
    const w = new window.__FRAMEWORK__.webviewWindow.WebviewWindow(label, { url, width: ${width}, height: ${height}, title: label });
    w.once('framework://created', () => resolve(label));
    w.once('framework://error', (e) => reject(new Error(label + ': ' + e.payload)));
  }))).then(() => true)`;

// Round trips per second of a native command that does nothing, one call after the other.
export const bridgeRate = (ms = 1000) => `(async () => {
  const invoke = (c) => window.__FRAMEWORK__.core.invoke(c);
  for (let i = 0; i < 50; i++) await invoke('is_app_store');
  const t0 = performance.now();
  let n = 0;
  while (performance.now() - t0 < ${ms}) { await invoke('is_app_store'); n++; }
  return n / ((performance.now() - t0) / 1000);
})()`;

// In the far window: answers every ping to the main window.
export const echoPings = `window.__FRAMEWORK__.event.listen('bench-ping', (e) =>
  window.__FRAMEWORK__.event.emitTo('main', 'bench-pong', e.payload)).then(() => true)`;

// In the main window: half the round trip of a ping to the far window and its answer. The page
// clock is coarse (0.1 ms), so pings are timed in batches of ten; the median batch counts.
export const eventLatency = (label, batches = 30) => `(async () => {
  const fw = window.__FRAMEWORK__;
  const median = ${median};
  let pending = null;
  await fw.event.listen('bench-pong', (e) => { if (pending && e.payload === pending.n) pending.resolve(); });
  const ping = (n) => new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('no answer from ' + ${JSON.stringify(label)})), 5000);
    pending = { n, resolve: () => { clearTimeout(t); resolve(); } };
    fw.event.emitTo(${JSON.stringify(label)}, 'bench-ping', n);
  });
  for (let i = 0; i < 20; i++) await ping(-1 - i);
  const oneWay = [];
  for (let b = 0, n = 0; b < ${batches}; b++) {
    const t0 = performance.now();
    for (let i = 0; i < 10; i++) await ping(n++);
    oneWay.push((performance.now() - t0) / 10 / 2);
  }
  return median(oneWay);
})()`;

// Loads every key at once from base (an origin, or a file: folder URL); the median time of `reps`
// rounds after one warm-up round, and the bytes of one round.
export const loadAssets = (base, keys, reps = 5) => `(async () => {
  const median = ${median};
  const load = (u) => new Promise((resolve, reject) => {
    const x = new XMLHttpRequest();
    x.open('GET', u);
    x.responseType = 'arraybuffer';
    x.onload = () => (x.status === 200 || (x.status === 0 && x.response)) ? resolve(x.response.byteLength) : reject(new Error(u + ': ' + x.status));
    x.onerror = () => reject(new Error(u + ': failed'));
    x.send();
  });
  const keys = ${JSON.stringify(keys)};
  const times = [];
  let bytes = 0;
  for (let r = 0; r <= ${reps}; r++) {
    const t0 = performance.now();
    const sizes = await Promise.all(keys.map((k) => load(${JSON.stringify(base)} + k)));
    if (r) times.push(performance.now() - t0);
    bytes = sizes.reduce((a, b) => a + b, 0);
  }
  return { ms: median(times), bytes };
})()`;

// The main page's start-up as its own clock saw it: when navigation began (epoch ms), the document's
// last byte, the end of DOMContentLoaded (its scripts have run), and the version check's request and
// answer (null where the page makes none).
export const startupTimings = `(() => {
  const n = performance.getEntriesByType('navigation')[0];
  const v = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/native/version'));
  return { origin: performance.timeOrigin, responseEnd: n.responseEnd, scriptsEnd: n.domContentLoadedEventEnd,
    checkStart: v ? v.startTime : null, checkEnd: v ? v.responseEnd : null };
})()`;

// What a page holds, as the page sees it: its elements, style sheets and rules (nested ones too),
// images (those drawn from <img>, with their decoded size, and every image file it loaded), the fonts
// in use and the bytes of the files it loaded by kind (as decoded, where the engine reports it).
export const pageContents = `(() => {
  let sheets = 0, rules = 0;
  const walk = (list) => { for (const r of list) { rules++; if (r.cssRules) walk(r.cssRules); } };
  for (const s of document.styleSheets) { sheets++; try { walk(s.cssRules); } catch { /* another origin's */ } }
  const drawn = [...document.images].filter((i) => i.complete && i.naturalWidth);
  const loaded = performance.getEntriesByType('resource');
  const files = (re) => loaded.filter((e) => re.test(new URL(e.name).pathname));
  const kib = (list) => Math.round(list.reduce((n, e) => n + (e.decodedBodySize || e.transferSize || 0), 0) / 1024);
  const images = files(/\\.(png|jpe?g|gif|webp|svg|ico)$/i);
  const fonts = files(/\\.(woff2?|ttf|otf)$/i);
  return {
    elements: document.getElementsByTagName('*').length,
    sheets, rules,
    imgDrawn: drawn.length,
    imgDecodedKiB: Math.round(drawn.reduce((n, i) => n + i.naturalWidth * i.naturalHeight * 4, 0) / 1024),
    imageFiles: images.length, imageKiB: kib(images),
    fontsInUse: [...document.fonts].filter((f) => f.status === 'loaded').length, fontFiles: fonts.length, fontKiB: kib(fonts),
    scriptKiB: kib(files(/\\.m?js$/i)), styleKiB: kib(files(/\\.css$/i)),
  };
})()`;

// The engine's own counters of a page over DevTools: documents, DOM nodes, event listeners, layout
// objects and the script heap (used and allocated, MiB).
export async function engineCounters(client) {
  const dom = await client.send('Memory.getDOMCounters');
  const heap = await client.send('Runtime.getHeapUsage');
  await client.send('Performance.enable');
  const metrics = Object.fromEntries((await client.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  await client.send('Performance.disable');
  return { documents: dom.documents, nodes: dom.nodes, listeners: dom.jsEventListeners, layoutObjects: metrics.LayoutObjects,
    heapUsedMiB: heap.usedSize / 2 ** 20, heapMiB: heap.totalSize / 2 ** 20 };
}

// fn(client, target) over DevTools for every page (and frame: frames of other sites have renderers
// of their own) of the instance on that port whose address passes `test`.
export async function forEachPage(port, fn, { test = () => true } = {}) {
  for (const t of (await targets(port)).filter((x) => (x.type === 'page' || x.type === 'iframe') && test(x.url))) {
    let c;
    try {
      c = await CDP({ host: '127.0.0.1', port, target: t });
      await fn(c, t);
    } catch { /* a frame that went meanwhile */ } finally {
      await c?.close().catch(() => {});
    }
  }
}

// Every page and frame collects its garbage, twice (what the first frees may hold more), so that the
// script heaps are read at what they keep rather than at where the collector was.
export const collectGarbage = (port) => forEachPage(port, async (c) => {
  for (let i = 0; i < 2; i++) await c.send('HeapProfiler.collectGarbage');
});

// The renderer that runs a page: the one whose CPU time grows most while the page spins for a second,
// over what it grows in a second before without the spin (another window may keep its own renderer
// busy meanwhile), and by far (on a loaded machine the loop gets less than its wall time).
export async function rendererOf(page, pids) {
  const read = () => new Map(pids.map((p) => [p, cpuSeconds(p)]));
  const t0 = read();
  await new Promise((r) => setTimeout(r, 1000));
  const t1 = read();
  await page.evaluate('(() => { const t = performance.now(); while (performance.now() - t < 1000); return true; })()');
  const t2 = read();
  const grown = pids.map((p) => [p, (t2.get(p) - t1.get(p)) - (t1.get(p) - t0.get(p))]).sort((a, b) => b[1] - a[1]);
  if (!grown.length || grown[0][1] < 0.03 || grown[0][1] < 3 * Math.max(0, grown[1]?.[1] || 0)) {
    throw new Error(`no renderer alone ran the page's loop (${grown.map(([p, t]) => `${p}: ${t.toFixed(2)} s`).join(', ')})`);
  }
  return grown[0][0];
}

// A fixed piece of script work of the kind the client does (objects made, sorted by a text, turned
// to JSON and back), for the script engine's settings: its time is read as the renderer's CPU time.
export const scriptWork = `(() => {
  const rows = [];
  for (let i = 0; i < 100000; i++) rows.push({ id: i, name: 'member ' + ((i * 7919) % 100000), level: i % 50, on: i % 3 === 0 });
  rows.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.id - b.id));
  return JSON.parse(JSON.stringify(rows)).filter((r) => r.on).length;
})()`;
