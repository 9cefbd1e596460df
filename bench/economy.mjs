// Benchmark of the economy's heavy screens in Chromium: the name-gradient sheet with 2,000 markers
// over 1,000 names on screen (sheet rebuild and style recalculation per "user-sub-updated"), and the
// leaderboard with 5,000 patrons redrawn on "rankings-updated".
//   node bench/economy.mjs [--runs N]
import { startHarness, demoSession } from '../tests/e2e/support/harness.mjs';
import { until } from '../tests/e2e/support/wait.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 5;
const MARKERS = 2000;
const NAMES = 1000;
const UPDATES = 5;
const PATRONS = 5000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const STOPS = ['#FF0000', '#FF8800', '#FFEE00', '#22CC44', '#1C7ED6', '#5533CC', '#AA22BB'];

async function once() {
  const h = await startHarness({ openCreatedWindows: false });
  try {
    const page = await h.open({ session: demoSession(h.chat) });
    await page.waitForFunction(() => document.getElementById('home-wallet-balance').textContent === '128 QV', null, { timeout: 60000 });

    // 2,000 gradient markers (user ids 10,000 on), 1,000 names painted with 1,000 of them.
    const map = await page.evaluate(({ markers, stops }) => {
      const m = {};
      for (let i = 0; i < markers; i++) m[window.QVNameGradients.UserMarkerColor(10000 + i, i % 2 === 1)] = stops;
      return m;
    }, { markers: MARKERS, stops: STOPS });
    h.chat.commands.push('demo', 'namecolor-gradients', map);
    await page.waitForFunction((n) => window.QVNameGradients.markers().length === n + 1, MARKERS, { timeout: 60000 });
    await page.evaluate((n) => {
      const list = document.createElement('div');
      list.id = 'bench-names';
      for (let i = 0; i < n; i++) {
        const name = document.createElement('span');
        name.className = 'message-author';
        name.style.color = window.QVNameGradients.UserMarkerColor(10000 + i * 2, false);
        name.textContent = `Member ${i}`;
        list.append(name);
      }
      document.body.append(list);
      window.__painted = () => getComputedStyle(list.lastChild).backgroundImage.startsWith('linear-gradient');
    }, NAMES);
    await page.waitForFunction(() => window.__painted(), null, { timeout: 300000 });

    // Each update changes one user's gradient; timed until the page has recalculated the named element.
    const perUpdate = [];
    for (let u = 0; u < UPDATES; u++) {
      const userId = 10000 + 2 * u;
      const stops = u % 2 ? STOPS : [...STOPS].reverse();
      await page.evaluate(() => { window.__builds = window.QVNameGradients.builds(); });
      const started = Date.now();
      h.chat.commands.push('demo', 'user-sub-updated', { userId, subColor: null, nameGradient: stops });
      await page.waitForFunction(({ i, first }) => window.QVNameGradients.builds() > window.__builds &&
        getComputedStyle(document.getElementById('bench-names').children[i]).backgroundImage.startsWith(`linear-gradient(90deg, ${first}`),
      { i: u, first: stops[0] === '#FF0000' ? 'rgb(255, 0, 0)' : 'rgb(170, 34, 187)' }, { timeout: 300000, polling: 'raf' });
      perUpdate.push(Date.now() - started);
    }
    const inPage = await page.evaluate(() => {
      const t0 = performance.now();
      window.QVNameGradients.set('#7000C0', ['#111111', '#222222', '#333333', '#444444', '#555555', '#666666', '#777777']);
      const built = performance.now();
      void getComputedStyle(document.getElementById('bench-names').lastChild).backgroundImage;
      document.body.offsetHeight;
      return { rebuild: built - t0, recalc: performance.now() - built };
    });

    // The leaderboard pop-out open, then 5,000 patrons pushed.
    const patrons = Array.from({ length: PATRONS }, (_, i) => ({ user_id: 20000 + i, username: `patron${i}`, display_name: `Patron ${i}`,
      total_qv: (PATRONS - i) * 100000, total_spent: (PATRONS - i) * 60000, total_received: (PATRONS - i) * 40000 }));
    const board = await h.open({ label: 'leaderboard-self', path: 'index.html?popout=leaderboard&code=self', session: demoSession(h.chat) });
    await board.waitForFunction(() => document.querySelectorAll('#leaderboard-modal .lb-row').length > 0, null, { timeout: 60000 });
    // Its rows may come from the HTTP rankings before its socket is there to hear the push.
    const demoSockets = () => h.chat.commands.connectedSockets().filter((x) => x.data.user?.username === 'demo').length;
    await until(() => demoSockets() === 2, { timeoutMs: 60000, interval: 20, what: 'the leaderboard\'s socket' });
    const sent = Date.now();
    h.chat.commands.push('demo', 'rankings-updated', { patrons });
    await board.waitForFunction((n) => document.querySelectorAll('#leaderboard-modal .lb-row').length === n, PATRONS,
      { timeout: 120000, polling: 'raf' });
    const leaderboard = Date.now() - sent;
    return { update: median(perUpdate), rebuild: Math.round(inPage.rebuild * 10) / 10, recalc: Math.round(inPage.recalc * 10) / 10,
      leaderboard };
  } finally {
    await h.close();
  }
}

const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
const row = (name, key, unit) => `${name.padEnd(66)} ${String(median(results.map((r) => r[key]))).padStart(8)} ${unit}`;
process.stdout.write([
  `economy benchmark, median of ${runs} runs (Chromium)`,
  row(`"user-sub-updated" with ${MARKERS} markers and ${NAMES} names: until repainted`, 'update', 'ms'),
  row(`gradient sheet rebuild with ${MARKERS} markers (in the page)`, 'rebuild', 'ms'),
  row(`style recalculation after the rebuild, ${NAMES} names (in the page)`, 'recalc', 'ms'),
  row(`"rankings-updated" with ${PATRONS} patrons: until every row is drawn`, 'leaderboard', 'ms'),
].join('\n') + '\n');
