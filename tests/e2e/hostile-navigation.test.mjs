// Navigation from the application's pages in the real application: every way a page can move a
// window keeps the window on the application; web, mail and telephone addresses go to the
// system's opener instead, and nothing else goes anywhere. And each page's policy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { allowedOrigins, attach, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { fakeOpener, openWindow } from './support/hostile.mjs';

async function withApp(fn) {
  const server = await startServer({ port: 0 });
  const opener = fakeOpener();
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(tempHome(), { server: server.url, env: opener.env() });
      const main = await attach(app.port);
      await waitFor(() => main.evaluate('document.readyState === "complete" && !!window.__FRAMEWORK__'),
        { what: 'the main page' });
      await fn({ server, opener, app, main });
    });
  } finally {
    await server.close();
  }
}

// Nothing listens on port 9: were a window ever to go there, it would show an error page.
const WEB = 'https://127.0.0.1:9/nav';
const link = (href, extra = '') => `(() => { const a = document.createElement('a'); a.href = ${JSON.stringify(href)};
  ${extra} document.body.append(a); a.click(); })()`;
const form = (action, method) => `(() => { const f = document.createElement('form'); f.action = ${JSON.stringify(action)};
  f.method = '${method}'; const i = document.createElement('input'); i.name = 'q'; i.value = '1'; f.append(i);
  document.body.append(f); f.submit(); })()`;

// Each row: what the page does, and what the opener is handed (opened), or nothing (refused), or
// what the page is asked to decide on (asked), or, for the one document the engine loads without
// asking, the window's own page again (back).
const ROWS = [
  { name: 'a link to https', act: link(`${WEB}/link`), opened: `${WEB}/link` },
  { name: 'a link to http', act: link('http://127.0.0.1:9/nav/plain'), opened: 'http://127.0.0.1:9/nav/plain' },
  { name: 'a link to a mail address', act: link('mailto:someone@example.org?subject=Hello'), opened: 'mailto:someone@example.org?subject=Hello' },
  { name: 'a link to a telephone number', act: link('tel:+15550100'), opened: 'tel:+15550100' },
  { name: 'a link to the top frame', act: link(`${WEB}/top`, 'a.target = "_top";'), opened: `${WEB}/top` },
  { name: 'a link to a new window', act: link(`${WEB}/blank`, 'a.target = "_blank";'), opened: `${WEB}/blank` },
  { name: 'a middle click on a link', act: `(() => { const a = document.createElement('a'); a.href = '${WEB}/middle';
      document.body.append(a); a.dispatchEvent(new MouseEvent('auxclick', { button: 1, bubbles: true, cancelable: true })); })()`,
  opened: `${WEB}/middle` },
  // No page sends a form anywhere (its policy's form-action).
  { name: 'a form sent with GET', act: form(`${WEB}/get`, 'get'), refused: true },
  { name: 'a form sent with POST', act: form(`${WEB}/post`, 'post'), refused: true },
  { name: 'a meta refresh', act: `(() => { const m = document.createElement('meta'); m.httpEquiv = 'refresh';
      m.content = '0;url=${WEB}/meta'; document.head.append(m); })()`, opened: `${WEB}/meta` },
  { name: 'location assigned', act: `location = '${WEB}/location'`, opened: `${WEB}/location` },
  { name: 'location.assign', act: `location.assign('${WEB}/assign')`, opened: `${WEB}/assign` },
  { name: 'location.replace', act: `location.replace('${WEB}/replace')`, opened: `${WEB}/replace` },
  { name: 'location.href assigned a mail address', act: `location.href = 'mailto:a@example.org'`, opened: 'mailto:a@example.org' },
  { name: 'window.open into this window', act: `window.open('${WEB}/self', '_self')`, opened: `${WEB}/self` },
  { name: 'window.open into the top frame', act: `window.open('${WEB}/opentop', '_top')`, opened: `${WEB}/opentop` },
  // A new window is never made nor opened: the page is asked, as for one a frame of it wants.
  { name: 'window.open of a new window', act: `window.open('${WEB}/new')`, asked: `${WEB}/new`, gesture: true },
  // Clicked by the user: the engine would hand these to the system by itself.
  { name: 'a link to a mail address with an attachment', act: link('mailto:a@example.org?attach=/etc/passwd'), refused: true, gesture: true },
  { name: 'a link to a local file', act: link('file:///etc/hostname'), refused: true },
  { name: 'a link to another host of the application scheme', act: link('app://elsewhere/index.html'), refused: true },
  { name: 'a link to javascript:', act: link('javascript:window.__ran = true'), refused: true },
  { name: 'location assigned a blob: document', act: `location = URL.createObjectURL(new Blob(['<p>x</p>'], { type: 'text/html' }))`, refused: true },
  { name: 'a link to an address of another program', act: link('steam://run/1'), refused: true, gesture: true },
  { name: 'location assigned about:blank', act: `location = 'about:blank'`, back: true },
];

test('navigation from a page of ours: the window stays, the web goes to the opener, the rest nowhere', async (t) => {
  await withApp(async ({ app, main, opener }) => {
    let n = 0;
    for (const row of ROWS) await t.test(row.name, async () => {
      n += 1;
      const page = await openWindow(main, app.port, { label: `room-nav${n}`, url: 'auth-notice.html' });
      const start = await page.evaluate('location.href');
      let stopped = 0;
      let logged = 0;
      page.client.Page.frameStoppedLoading(() => { stopped += 1; });
      page.client.Log.entryAdded(() => { logged += 1; });
      await page.client.Log.enable();
      await page.evaluate(`window.__stay = ${n}; window.__ran = false; window.__violation = false; window.__asked = null;
        document.addEventListener('securitypolicyviolation', () => { window.__violation = true; });
        window.__FRAMEWORK__.event.listen('framework://new-window-requested', (e) => { window.__asked = e.payload.url; })`);
      const before = opener.opened().length;
      const seen = { stopped, logged };
      await page.client.Runtime.evaluate({ expression: row.act, userGesture: !!row.gesture }).catch(() => {});
      const here = () => page.evaluate(`({ href: location.href, stays: window.__stay === ${n}, ran: window.__ran === true,
        violation: window.__violation === true, ready: document.readyState === 'complete', asked: window.__asked ?? null })`)
        .catch(() => ({ href: '', stays: false, ran: false, violation: false, ready: false, asked: null }));

      await waitFor(async () => {
        const h = await here();
        if (!h.stays && h.ready && h.href && !row.back) return true;  // another document came in
        if (row.back) return h.href === start && !h.stays && h.ready;
        if (row.opened) return opener.opened().slice(before).includes(row.opened);
        if (row.asked) return h.asked === row.asked;
        return h.ran || h.violation || stopped > seen.stopped || logged > seen.logged;
      }, { what: `${row.name}: settled` });
      const now = await here();

      if (row.back) {
        assert.equal(now.href, start, 'the window shows its page again');
      } else {
        assert.ok(now.stays, `the page stayed (now ${now.href})`);
        assert.equal(now.ran, false, 'nothing ran');
      }
      assert.deepEqual(opener.opened().slice(before), row.opened ? [row.opened] : []);
      assert.equal(now.asked, row.asked ?? null, 'what the page was asked');
      const windows = await main.evaluate(`window.__FRAMEWORK__.core.invoke('plugin:window|get_all_windows')`);
      assert.ok(!windows.some((l) => !/^(main|room-nav\d+)$/.test(l)), `no window of its own: ${windows}`);
      await main.evaluate(`window.__FRAMEWORK__.core.invoke('plugin:window|close', { label: 'room-nav${n}' })`);
      await page.close();
    });
  });
});

test('the pages run under the script policy: their own scripts and handlers run, nothing injected does', async () => {
  await withApp(async ({ app, main }) => {
    // The main page, loaded afresh with the log recording from the start.
    const logs = [];
    main.client.Log.entryAdded(({ entry }) => logs.push(entry.text));
    await main.client.Log.enable();
    await main.client.Page.enable();
    await main.client.Page.reload();
    await waitFor(() => main.evaluate('document.readyState === "complete" && !!window.__FRAMEWORK__'), { what: 'the reload' });
    const notice = await openWindow(main, app.port, { label: 'room-policy', url: 'auth-notice.html' });
    const noticeLogs = [];
    notice.client.Log.entryAdded(({ entry }) => noticeLogs.push(entry.text));
    await notice.client.Log.enable();

    assert.deepEqual(await main.evaluate(`(() => {
      const submit = new Event('submit', { cancelable: true });
      document.getElementById('login-form').dispatchEvent(submit);
      return {
        policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content.split(';')[0].split(' ').slice(0, 2).join(' '),
        headScript: !!document.querySelector('link[href="css/voice.css"]'),  // the head's inline script ran
        inline: window.__liteMode === true,
        handler: submit.defaultPrevented,  // onsubmit="return false"
        classic: typeof window.togglePassword === 'function',
        bundle: typeof window.__FRAMEWORK__ === 'object' && !!document.getElementById('auth-screen'),
      };
    })()`), { policy: 'script-src \'self\'', headScript: true, inline: true, handler: true, classic: true, bundle: true });
    assert.equal(await notice.evaluate('typeof window.VuskAuthNotice'), 'object');

    const atLoad = [...logs, ...noticeLogs].filter((text) => /Content Security Policy/.test(text));
    assert.deepEqual(atLoad, [], 'the pages load without a refusal');

    // Script that is not the page's own does not run: an injected element, an attribute, eval;
    // and no plug-in object loads. Each is refused (a violation event each).
    for (const page of [main, notice]) {
      // As the page's own code would run it: the DevTools' allowance for eval is off.
      await page.client.Runtime.evaluate({ allowUnsafeEvalBlockedByCSP: false, expression: `(() => {
        const out = window.__out = { violations: 0, injected: 0 };
        document.addEventListener('securitypolicyviolation', () => { out.violations += 1; });
        const s = document.createElement('script');
        s.textContent = 'window.__out.injected += 1';
        document.head.append(s);
        const b = document.createElement('button');
        b.setAttribute('onclick', 'window.__out.injected += 1');
        document.body.append(b);
        b.click();
        try { eval('window.__out.injected += 1'); } catch (e) { out.eval = e.name; }
        const o = document.createElement('object');
        o.data = 'app://localhost/images/rh.png';
        document.body.append(o);
        return true;
      })()` });
      await waitFor(() => page.evaluate('window.__out.violations >= 4'), { what: 'the refusals' });
      assert.deepEqual(await page.evaluate('({ injected: window.__out.injected, eval: window.__out.eval })'),
        { injected: 0, eval: 'EvalError' });
    }
  });
});

// What a page tries, in the page: "ran" (or "loaded", a frame), "refused <directive>" when the
// policy stopped it, "neither" at the deadline.
const tryInPage = (probe, target) => `new Promise((resolve) => {
  const refused = (e) => resolve('refused ' + e.effectiveDirective);
  document.addEventListener('securitypolicyviolation', refused, { once: true });
  setTimeout(() => resolve('neither'), 10000);
  const ran = () => resolve('ran');
  const target = ${JSON.stringify(target)};
  if (${JSON.stringify(probe)} === 'fetch') fetch(target, { cache: 'no-store' }).then((r) => r.ok && ran(), () => {});
  if (${JSON.stringify(probe)} === 'socket') { const w = new WebSocket(target); w.onopen = () => { w.close(); ran(); }; }
  if (${JSON.stringify(probe)} === 'frame') {
    const f = document.createElement('iframe');
    f.onload = () => resolve('loaded');
    f.src = target;
    document.body.append(f);
  }
  if (${JSON.stringify(probe)} === 'form') {
    const f = document.createElement('form');
    f.method = 'post';
    f.action = target;
    document.body.append(f);
    f.submit();
  }
  if (${JSON.stringify(probe)} === 'blob script') {
    const s = document.createElement('script');
    s.onload = ran;
    s.src = URL.createObjectURL(new Blob(['window.__blobRan = true'], { type: 'text/javascript' }));
    document.head.append(s);
  }
  if (${JSON.stringify(probe)} === 'wasm') WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(ran, () => {});
})`;

// Pages with the servers and the players (the main page in each of its windows), the call window's
// page with the segmenter too, and pages that reach nothing.
const REACHES = { servers: true, players: true };
const PAGES = [
  { name: 'the main page', url: null, ...REACHES },
  { name: 'the main page in a room pop-out', label: 'room-policy', url: 'index.html?popout=room&code=nowhere', ...REACHES },
  { name: 'the call window', label: 'dmcall-policy', url: 'index.html?popout=dmcall&code=nowhere', ...REACHES, segmenter: true },
  { name: 'the friend toast', label: 'toast-policy', url: 'toast.html?name=x&duration=600000' },
  { name: 'the sign-in notice', label: 'authnotice-policy', url: 'auth-notice.html' },
  { name: 'the link check', label: 'extlink-policy', url: 'extlink.html?url=https%3A%2F%2Fexample.org%2F' },
  { name: 'the audio and video settings', label: 'avsettings-policy', url: 'av-settings.html' },
  { name: 'the sound card', label: 'avsettings-policy2', url: 'sound-card.html' },
];

test('each page runs under a policy of its own: what it does not need is refused', async (t) => {
  await withApp(async ({ server, app, main }) => {
    const [chat] = allowedOrigins();  // the test server answers for it
    const foreign = server.url;       // the same server under an address no policy names
    let n = 0;
    for (const page of PAGES) await t.test(page.name, async () => {
      const doc = page.url ? await openWindow(main, app.port, { label: page.label, url: page.url }) : main;
      const framed = [];
      doc.client.Runtime.executionContextCreated(({ context }) => framed.push(context.origin));
      const policy = await doc.evaluate('document.querySelector(\'meta[http-equiv="Content-Security-Policy"]\').content');
      assert.match(policy, /form-action 'none'/);
      const expect = (allowed, directive) => (allowed ? 'ran' : `refused ${directive}`);
      const rows = [
        ['fetch', `${chat}/api/version`, expect(page.servers, 'connect-src')],
        ['fetch', `${foreign}/api/version`, 'refused connect-src'],
        ['socket', `${chat.replace(/^http/, 'ws')}/socket.io/?EIO=4&transport=websocket`, expect(page.servers, 'connect-src')],
        ['frame', `${chat}/__hostile/page.html`, page.players ? 'loaded' : 'refused frame-src'],
        ['frame', `${foreign}/__hostile/page.html`, 'refused frame-src'],
        ['form', `${chat}/__hostile/page.html`, 'refused form-action'],
        ['blob script', '', expect(page.segmenter, 'script-src-elem')],
        ['wasm', '', expect(page.segmenter, 'script-src')],
      ];
      for (const [probe, target, expected] of rows) {
        const marked = target && `${target}${target.includes('?') ? '&' : '?'}policy=${++n}`;
        assert.equal(await doc.evaluate(tryInPage(probe, marked)), expected, `${probe} ${marked}`);
        if (expected === 'loaded') await waitFor(() => framed.includes(chat), { what: 'the player host framed' });
      }
      assert.ok(!server.log.some((e) => e.query?.includes('policy=') && e.method === 'POST'), 'no form reached the server');
      assert.ok(!framed.includes(foreign), 'no frame of another host');
      if (page.url) {
        await main.evaluate(`window.__FRAMEWORK__.core.invoke('plugin:window|close', { label: ${JSON.stringify(page.label)} })`);
        await doc.close();
      }
    });
  });
});
