// Expressions evaluated in the measured pages over the DevTools protocol. Each returns plain JSON.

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
