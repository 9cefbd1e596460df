// Direct messages between real instances under Xvfb with openbox, each with its own HOME: a
// conversation opened from My Connections, an unfocused window's dot, "Seen", replies, hostile text that
// stays text, the buzz moving the partner's window, a report from the window that reaches My Connections
// (opened on its reports tab by a notification about it), encryption with a third device taking over the key,
// and the next key sync after a password change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { askPasswordChange, buttonLabelled, js, signIn as signedIn, xInput, xWindow } from './support/chat-app.mjs';
import { attach, run, tempHome, targets, visibleWindows, waitFor, withDesktop } from './support/desktop.mjs';
import { HOSTILE_CASES, allowListViolations } from '../web/fixtures/hostile-messages.mjs';

const WAIT = { timeout: 40000 };
const CODE = 'dm-demo-river';
const PWN = '<img src=x onerror="window.__pwned=1">';

// The page of a pop-out that is not attached yet.
async function popoutPage(app, match, seen) {
  const target = await waitFor(async () => (await targets(app.port)).find((t) => t.type === 'page' && match.test(t.url) && !seen.has(t.id)),
    { ...WAIT, what: `a page matching ${match}` });
  seen.add(target.id);
  return attach(app.port, new RegExp(`^${target.url.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
}

// My Connections from the home screen, then the conversation's row.
async function openFromConnections(app, main, seen) {
  await main.evaluate(`document.getElementById('home-open-connections-btn').click()`);
  const connections = await popoutPage(app, /popout=connections/, seen);
  await waitFor(() => connections.evaluate(js((c) => !!document.querySelector(`#connections-history-list [data-code="${c}"]`), CODE)),
    { ...WAIT, what: 'the conversation in My Connections' });
  await connections.evaluate(js((c) => document.querySelector(`#connections-history-list [data-code="${c}"]`).click(), CODE));
  const dm = await popoutPage(app, /popout=dm&code=dm-demo-river/, seen);
  await waitFor(() => dm.evaluate(js((c) => document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-wrap[data-msg-id]`).length >= 2, CODE)),
    { ...WAIT, what: 'the conversation history' });
  return { connections, dm };
}

// presses: Enter that many times at once, as an impatient hand does.
const say = (dm, text, presses = 1) => dm.evaluate(js((c, t, n) => {
  const input = document.getElementById(`dm-float-input-${c}`);
  input.focus();
  input.textContent = t;
  for (let i = 0; i < n; i++) input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
}, CODE, text, presses));
const hasLine = (dm, text) => dm.evaluate(js((c, t) => [...document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-text`)]
  .some((el) => el.textContent === t), CODE, text));

async function geometry(display, id) {
  const r = await run('xdotool', ['getwindowgeometry', '--shell', id], { DISPLAY: display });
  const v = Object.fromEntries(r.stdout.trim().split('\n').map((l) => l.split('=')).map(([k, x]) => [k, Number(x)]));
  return { x: v.X, y: v.Y };
}

test('two instances: opened from My Connections, the unfocused dot, "Seen", a reply, hostile text, the buzz, a report and its notification', async () => {
  const server = await startServer({ port: 0 });
  const riverUser = server.state.users.get('river');
  riverUser.displayName = PWN;
  server.state.reports.push({ id: 9, reporter_id: 1, type: 'user', category: 'other', reason: PWN, target_user_name: PWN,
    status: 'open', action_taken: null, created_at: new Date().toISOString() });
  try {
    await withDesktop(async ({ display, open }) => {
      const demoApp = await open(tempHome('qv-dm-demo-'), { server: server.url });
      const riverApp = await open(tempHome('qv-dm-river-'), { server: server.url });
      const demoMain = await signedIn(demoApp, 'demo', 'demo1234');
      const riverMain = await signedIn(riverApp, 'river', 'river1234');
      const seenDemo = new Set();
      const seenRiver = new Set();
      const demo = await openFromConnections(demoApp, demoMain, seenDemo);
      const river = await openFromConnections(riverApp, riverMain, seenRiver);

      // Hostile texts in the header, the status line and the report list stay text.
      assert.equal(await demo.dm.evaluate(js((c) => document.getElementById(`dm-float-name-${c}`).textContent, CODE)), PWN);
      server.commands.push('demo', 'friend-status-changed', { userId: riverUser.id, status: 'online',
        statusText: '<svg onload="window.__pwned=1"> https://127.0.0.1/x"onmouseover="window.__pwned=1' });
      await waitFor(() => demo.dm.evaluate(`document.querySelector('#dm-float-modal-dm-demo-river .dm-float-status-text')?.textContent.includes('<svg onload=')`),
        { ...WAIT, what: 'the status line' });
      await demo.connections.evaluate(`document.querySelector('.connections-tab[data-tab="reports"]').click()`);
      await waitFor(() => demo.connections.evaluate(js((p) => [...document.querySelectorAll('.connections-report-reason')]
        .some((el) => el.textContent === p), PWN)), { ...WAIT, what: 'the hostile report' });

      // River's window goes to the background; demo writes.
      const [riverDmId] = await waitFor(() => visibleWindows(display, 'Demo'), { ...WAIT, what: "river's conversation window" });
      await riverMain.evaluate(`window.__FRAMEWORK__.window.getCurrentWindow().setFocus()`);
      await waitFor(async () => !(await river.dm.evaluate('document.hasFocus()')), { ...WAIT, what: "river's window unfocused" });
      const place = await geometry(display, riverDmId);
      await say(demo.dm, 'hello river');
      await waitFor(() => hasLine(river.dm, 'hello river'), { ...WAIT, what: 'the message at river' });
      await waitFor(() => river.dm.evaluate(js((c) => {
        const dot = document.getElementById(`dm-float-unread-dot-${c}`);
        return dot.style.display === '' && dot.textContent === '1';
      }, CODE)), { ...WAIT, what: 'the unread dot' });
      assert.equal(await river.dm.evaluate('document.hasFocus()'), false, 'the background lift takes no focus');
      assert.deepEqual(await geometry(display, riverDmId), place, 'and keeps the window where it was');
      assert.ok(await hasLine(demo.dm, 'hello river'), 'the echo took the place of the sending line');
      assert.equal(await demo.dm.evaluate(js((c) => [...document.querySelectorAll(`#dm-float-messages-${c} [data-msg-id^="sending-"]`)].length, CODE)), 0);

      // Focusing river's window marks it read: demo sees "Seen".
      await run('xdotool', ['windowactivate', riverDmId], { DISPLAY: display });
      await waitFor(() => demo.dm.evaluate(`document.querySelector('.dm-seen-indicator')?.textContent === 'Seen'`),
        { ...WAIT, what: '"Seen" at demo' });
      await waitFor(() => river.dm.evaluate(js((c) => document.getElementById(`dm-float-unread-dot-${c}`).style.display === 'none', CODE)),
        { ...WAIT, what: "river's dot gone with the focus" });
      await say(river.dm, 'hi demo, got it');
      await waitFor(() => hasLine(demo.dm, 'hi demo, got it'), { ...WAIT, what: 'the reply at demo' });

      // The hostile corpus from river: rendered only through the allow-list, and nothing runs.
      const riverId = riverUser.id;
      for (const [, text] of HOSTILE_CASES) server.commands.dmSay('river', CODE, text);
      await waitFor(() => demo.dm.evaluate(js((c, n) => document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-wrap[data-user-id="${n}"]`)
        .length, CODE, riverId)).then((n) => n >= HOSTILE_CASES.length), { ...WAIT, what: 'the hostile messages' });
      // Pictures load lazily: each one not loaded yet is brought into view on every look, so that any
      // handler it carried would run (a late scroll to the bottom may take it out of view again).
      await waitFor(() => demo.dm.evaluate(`(() => {
        const waiting = [...document.querySelectorAll('.dm-float-messages img')].filter((i) => !i.complete);
        waiting[0]?.scrollIntoView();
        return waiting.length === 0;
      })()`), { ...WAIT, what: 'every picture settled' });
      const violations = await demo.dm.evaluate(`[...document.querySelectorAll('.dm-float-msg-text')]
        .flatMap((cell) => (${allowListViolations})(cell))`);
      assert.deepEqual(violations, []);
      for (const page of [demo.dm, demo.connections, demoMain]) assert.equal(await page.evaluate('window.__pwned'), undefined);

      // A buzz moves river's window; a refused one leaves no line at demo.
      const home = await geometry(display, riverDmId);
      await demo.dm.evaluate(js((c) => document.getElementById(`dm-float-buzz-btn-${c}`).click(), CODE));
      await waitFor(async () => {
        const g = await geometry(display, riverDmId);
        return g.x !== home.x || g.y !== home.y;
      }, { ...WAIT, interval: 5, what: "river's window shaken" });
      await waitFor(async () => JSON.stringify(await geometry(display, riverDmId)) === JSON.stringify(home),
        { ...WAIT, what: 'and put back' });
      const buzzLines = (page) => page.evaluate(`document.querySelectorAll('.dm-float-msg-wrap-buzz').length`);
      await waitFor(async () => (await buzzLines(river.dm)) === 1, { ...WAIT, what: 'the buzz line at river' });
      server.state.script.buzz = { ok: false, error: 'Slow down' };
      await waitFor(() => demo.dm.evaluate(js((c) => !document.getElementById(`dm-float-buzz-btn-${c}`).disabled, CODE)),
        { ...WAIT, what: 'the cooldown over' });
      const refusals = server.log.filter((e) => e.event === 'dm-buzz').length;
      await demo.dm.evaluate(js((c) => document.getElementById(`dm-float-buzz-btn-${c}`).click(), CODE));
      await waitFor(() => server.log.filter((e) => e.event === 'dm-buzz').length > refusals, { ...WAIT, what: 'the second buzz' });
      await waitFor(async () => (await buzzLines(demo.dm)) === 1 &&
        demo.dm.evaluate(js((c) => !document.getElementById(`dm-float-buzz-btn-${c}`).disabled, CODE)), { ...WAIT, what: 'the refused line gone' });
      assert.equal(await buzzLines(river.dm), 1);

      // river reports demo from the conversation window; the report reaches the server and river's
      // My Connections, and a notification about it opens My Connections again on its reports tab.
      const r = xInput(display, river.dm, riverDmId);
      await r.click(`#dm-float-report-btn-${CODE}`);
      await waitFor(() => river.dm.evaluate(`document.querySelector('#report-dialog .qv-mod-title')?.textContent === '🚩 Report demo'`),
        { ...WAIT, what: 'the report dialog' });
      await r.click('#report-dialog textarea');
      await r.type('Rude in our conversation');
      await r.click(await buttonLabelled(river.dm, '#report-dialog', 'Submit Report', WAIT));
      const report = await waitFor(() => server.state.reports.find((x) => x.reason === 'Rude in our conversation'),
        { ...WAIT, what: 'the report on the server' });
      assert.deepEqual([report.reporter_id, report.type, report.category, report.targetUserId, report.channelCode],
        [riverId, 'user', 'harassment', 1, CODE]);
      assert.equal(await river.dm.evaluate(`!document.getElementById('report-dialog')`), true, 'the dialog closed');

      const reportShown = (page) => page.evaluate(`(() => {
        const panel = document.querySelector('#connections-modal .connections-panel[data-panel="reports"]');
        const rows = [...document.querySelectorAll('#connections-reports-list .connections-report-row')];
        return panel.style.display !== 'none' && rows.length === 1
          && rows[0].querySelector('.connections-report-target').textContent === 'demo'
          && rows[0].querySelector('.connections-report-reason').textContent === 'Rude in our conversation';
      })()`);
      const c = xInput(display, river.connections, await xWindow(display, riverApp.proc.pid, '^My Connections$', river.connections));
      await c.click('#connections-modal .connections-tab[data-tab="reports"]');
      await waitFor(() => reportShown(river.connections), { ...WAIT, what: "the report in river's My Connections" });
      await c.click('#connections-modal-close');
      await waitFor(async () => !(await targets(riverApp.port)).some((t) => /popout=connections/.test(t.url)),
        { ...WAIT, what: 'My Connections closed' });
      await riverMain.evaluate(`localStorage.setItem('zomel_connections_tab', 'history')`);

      server.commands.addNotification('river', { title: 'Your report', message: 'We are looking into it', data: { myReportId: report.id } });
      const m = xInput(display, riverMain, await xWindow(display, riverApp.proc.pid, '^Quelvane$', riverMain));
      await waitFor(() => riverMain.evaluate(`document.getElementById('home-notif-badge').style.display !== 'none'`),
        { ...WAIT, what: "river's bell" });
      await m.click('#home-notif-btn');
      const item = '#notification-center-modal .nc-item.unread';
      await waitFor(() => riverMain.evaluate(`document.querySelector('${item} .nc-item-title')?.textContent === 'Your report'`),
        { ...WAIT, what: 'the notification in the bell' });
      await m.click(`${item} .nc-item-title`);
      const reopened = await popoutPage(riverApp, /popout=connections/, seenRiver);
      await waitFor(() => reportShown(reopened), { ...WAIT, what: 'My Connections on its reports tab' });
      for (const p of [demo.dm, demo.connections, river.dm, reopened, demoMain, riverMain]) await p.close();
    });
  } finally {
    await server.close();
  }
});

test('encryption: the server stores only envelopes, river reads them, a tampered one shows the chip, a new device takes over', async () => {
  const server = await startServer({ port: 0 });
  server.state.users.get('demo').differentCountryLogin = true;
  try {
    await withDesktop(async ({ open }) => {
      const demoApp = await open(tempHome('qv-e2e-demo-'), { server: server.url });
      const riverApp = await open(tempHome('qv-e2e-river-'), { server: server.url });
      const demoMain = await signedIn(demoApp, 'demo', 'demo1234');
      const riverMain = await signedIn(riverApp, 'river', 'river1234');
      const published = (name) => server.commands.keysOf(name).publicKey;
      await waitFor(() => published('demo') && published('river') && server.commands.keysOf('demo').backup, { ...WAIT, what: 'both keys published' });
      const demoX = published('demo').x;
      assert.equal(await demoMain.evaluate(`sessionStorage.getItem('zomel_e2e_wrap')`), null, 'the wrap secret left the session store');
      const demo = await openFromConnections(demoApp, demoMain, new Set());
      const river = await openFromConnections(riverApp, riverMain, new Set());

      const storedBefore = server.state.messages.get(CODE).length;
      await say(demo.dm, 'a secret for river', 3);
      await waitFor(() => hasLine(river.dm, 'a secret for river'), { ...WAIT, what: 'river reads the plain text' });
      const stored = server.state.messages.get(CODE)[storedBefore];
      assert.equal(stored.encrypted, true);
      const envelope = JSON.parse(stored.content);
      assert.equal(envelope.v, 2);
      assert.ok(!stored.content.includes('secret'), 'the server never sees the text');
      await waitFor(() => hasLine(demo.dm, 'a secret for river'), { ...WAIT, what: 'demo reads its own echo' });
      // A later message over the same connection comes after anything the three presses sent.
      await say(demo.dm, 'and one more');
      await waitFor(() => hasLine(river.dm, 'and one more'), { ...WAIT, what: 'river reads the next message' });
      assert.equal(server.state.messages.get(CODE).length, storedBefore + 2, 'three presses sent one message');

      const ct = Buffer.from(envelope.ct, 'base64');
      ct[3] ^= 0x40;
      server.commands.dmSay('demo', CODE, JSON.stringify({ ...envelope, ct: ct.toString('base64') }), { encrypted: true });
      await waitFor(() => river.dm.evaluate(`!!document.querySelector('.dm-float-messages .e2e-decrypt-fail')`), { ...WAIT, what: 'the chip' });
      assert.equal(await river.dm.evaluate(`document.querySelector('.dm-float-messages').innerHTML.includes(${JSON.stringify(envelope.iv)})`), false);

      // A third instance of demo on a fresh HOME takes the backup over and publishes the same key.
      const publishes = () => server.log.filter((e) => e.event === 'publish-public-key');
      const before = publishes().length;
      const third = await open(tempHome('qv-e2e-demo2-'), { server: server.url });
      const thirdMain = await signedIn(third, 'demo', 'demo1234');
      await waitFor(() => publishes().length > before, { ...WAIT, what: "the new device's key" });
      assert.deepEqual(publishes().slice(before).map((e) => e.payload.jwk.x), [demoX]);
      assert.equal(published('demo').x, demoX);
      for (const p of [demo.dm, demo.connections, river.dm, river.connections, demoMain, riverMain, thirdMain]) await p.close();
    });
  } finally {
    await server.close();
  }
});

// The password changes in the settings pop-out, which wraps the key backup again; the main window,
// which keeps the sign-in's wrap secret, is handed the new one, so the key sync the server asks for
// next takes the backup over and publishes the same key again.
test('encryption after a password change: the main window takes the new wrap secret and the next key sync works', async () => {
  const server = await startServer({ port: 0 });
  server.state.users.get('demo').differentCountryLogin = true;
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(tempHome('qv-e2e-rewrap-'), { server: server.url });
      const main = await signedIn(app, 'demo', 'demo1234');
      const keys = () => server.commands.keysOf('demo');
      await waitFor(() => keys().publicKey && keys().backup, { ...WAIT, what: 'the key published and backed up' });
      const { x } = keys().publicKey;
      const wrapped = keys().backup.encryptedKey;

      await main.evaluate(`document.getElementById('home-settings-btn').click()`);
      const settings = await attach(app.port, /popout=settings/, WAIT);
      await waitFor(() => settings.evaluate(`document.getElementById('native-settings-modal').style.display === '' &&
        ['totp-enable-area', 'totp-manage-area'].some((id) => document.getElementById(id).style.display === '')`),
      { ...WAIT, what: 'the settings sections' });
      await askPasswordChange(settings, 'demo1234', 'brand-new-pass');
      await waitFor(() => settings.evaluate(`document.getElementById('password-status').textContent === 'Password changed successfully.'`),
        { ...WAIT, what: 'the password changed' });
      // The new secret reaches the main window after the settings show the change; the backup follows.
      await waitFor(() => keys().backup.encryptedKey !== wrapped, { ...WAIT, what: 'the backup wrapped again' });

      const from = server.log.length;
      server.commands.keySync('demo');
      await waitFor(() => server.log.slice(from).some((e) => e.event === 'publish-public-key' && e.payload?.force === true),
        { ...WAIT, what: 'the backup taken over and the key published again' });
      assert.deepEqual(server.log.slice(from).filter((e) => e.event === 'publish-public-key').map((e) => e.payload.jwk.x), [x]);
      for (const p of [settings, main]) await p.close();
    });
  } finally {
    await server.close();
  }
});
