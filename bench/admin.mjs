// Benchmark of the members directory and the audit log in Chromium against the test server: 5,000
// members (first 60 rows, a search keystroke, a "user-ban-changed" redraw in place, scrolling to the
// end) and one audit page of 50 rows.
//   node bench/admin.mjs [--runs N]
import { startHarness } from '../tests/e2e/support/harness.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 5;
const MEMBERS = 5000;
const MODULES = ['net/server-picker.js', 'state/client-state.js', 'net/socket.js', 'net/events/table.js',
  'admin/members-directory.js', 'admin/audit-logs.js'];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function seedMembers(state) {
  for (let i = 0; i < MEMBERS; i++) {
    const id = 20000 + i;
    state.users.set(`member${i}`, { id, username: `member${i}`, password: 'x', displayName: `Member ${i}`, status: 'online',
      statusText: `status ${i}`, avatar: null, effectiveLevel: 10, roles: i % 7 ? [] : [{ name: 'Helper', level: 20, color: '#2ecc71' }],
      permissions: [], createdAt: new Date(Date.now() - (i % 30) * 86400000).toISOString(), ip: `10.0.${i >> 8}.${i & 255}`,
      mac: '', country: { name: 'Norway', code: 'NO', city: 'Oslo', flag: '🇳🇴' }, channelIds: [10] });
  }
}

async function once() {
  const h = await startHarness({ openCreatedWindows: false });
  try {
    seedMembers(h.chat.state);
    const token = h.chat.state.issueToken('admin');
    const me = h.chat.state.publicUser(h.chat.state.users.get('admin'));
    const page = await h.open({ path: '__blank.html', framework: false });
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.evaluate(async ({ modules, base, token: t, me: m }) => {
      const doc = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
      for (const id of ['all-members-modal', 'audit-logs-modal']) document.body.append(document.importNode(doc.getElementById(id), true));
      for (const l of doc.querySelectorAll('link[rel=stylesheet]')) document.head.append(document.importNode(l, true));
      const [picker, state, socket, table, directory, audit] = await Promise.all(modules.map((x) => import(`/__src/${x}`)));
      picker.ServerPicker.base = base;
      sessionStorage.setItem('zomel_token', t);
      state.setMe(m);
      table.startEventTable();
      directory.startMembersDirectory();
      audit.startAuditLogs();
      await socket.connect();
      await new Promise((resolve) => { const s = state.clientState.socket; if (s.connected) resolve(); else s.once('connect', resolve); });
      window.t = { directory, audit, state };
    }, { modules: MODULES, base: h.chat.url, token, me });
    const rows = () => page.evaluate(() => document.querySelectorAll('#all-members-list .aml-row:not(.aml-skeleton)').length);

    const first = await page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      window.t.directory.openMembersDirectory();
      const check = () => (document.querySelectorAll('#all-members-list .aml-row:not(.aml-skeleton)').length ? resolve(performance.now() - t0) : requestAnimationFrame(check));
      check();
    }));
    const firstRows = await rows();
    const search = await page.evaluate(() => {
      const s = document.getElementById('all-members-search');
      s.value = 'member4999';
      const t0 = performance.now();
      s.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
      return performance.now() - t0;
    });
    await page.evaluate(() => {
      const s = document.getElementById('all-members-search');
      s.value = '';
      s.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    });
    const ban = await page.evaluate(() => {
      const t0 = performance.now();
      window.t.state.clientState.socket.listeners('user-ban-changed').forEach((fn) => fn({ userId: 20003, banned: true }));
      return performance.now() - t0;
    });
    // The pass a scroll event runs (once per frame in the page), called for each scroll to the end; the
    // headless page's frames are throttled, so the time counts the passes, not the waits between them.
    const scroll = await page.evaluate(() => {
      const list = document.getElementById('all-members-list');
      let passes = 0;
      let ms = 0;
      while (list.querySelectorAll('.aml-row').length < window.t.directory.directory.filtered.length && passes < 500) {
        list.scrollTop = list.scrollHeight;
        const t0 = performance.now();
        window.t.directory.fillPass();
        ms += performance.now() - t0;
        passes += 1;
      }
      return { ms, passes, rows: list.querySelectorAll('.aml-row').length };
    });
    const auditMs = await page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      window.t.audit.openAuditLogs();
      const check = () => (document.querySelectorAll('#audit-log-container .audit-row:not(.audit-skeleton)').length >= 50
        ? resolve(performance.now() - t0) : requestAnimationFrame(check));
      check();
    }));
    return { first, firstRows, search, ban, scrollMs: scroll.ms, passes: scroll.passes, rowsPerPass: Math.round(scroll.rows / scroll.passes), auditMs };
  } finally {
    await h.close();
  }
}

const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
const fmt = (v) => (Number.isInteger(v) ? String(v) : v.toFixed(1));
const row = (name, key, unit) => `${name.padEnd(62)} ${fmt(median(results.map((r) => r[key]))).padStart(8)} ${unit}`;
process.stdout.write([
  `administration benchmark, median of ${runs} runs (Chromium, ${MEMBERS.toLocaleString('en')} members + the seed)`,
  row('directory opened: first rows drawn', 'first', 'ms'),
  row('rows drawn at first', 'firstRows', ''),
  row('a search keystroke (Enter), filtered and drawn', 'search', 'ms'),
  row('"user-ban-changed": statistics and the list redrawn in place', 'ban', 'ms'),
  row('scrolling to the end: time in the passes', 'scrollMs', 'ms'),
  row('scrolling to the end: passes', 'passes', ''),
  row('scrolling to the end: rows per pass', 'rowsPerPass', ''),
  row('audit log opened: a page of 50 rows drawn', 'auditMs', 'ms'),
].join('\n') + '\n');
