// The room GIF pop-over in Chromium, where layout and visibility are real: its placement against the
// composer (above, below near the top, kept inside the window), GIPHY's pings, which go only to
// https addresses, once each, without credentials, and a GIF sent from Lobby's window while quoting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { demoSession, startHarness } from './support/harness.mjs';
import { until } from './support/wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const GIF = fs.readFileSync(path.join(here, '..', 'data', 'gifs', 'ocean.gif'));
const API = 'https://chat.example';

// A page with one composer row at (left, top) and the two GIF scripts behind a stand-in host (with the
// client's own popup).
async function gifPage(h, { left, top, results }) {
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.setViewportSize({ width: 900, height: 700 });
  const pings = [];
  await page.route('https://pingback.giphy.com/**', (route) => {
    pings.push({ url: route.request().url(), headers: route.request().headers() });
    return route.fulfill({ status: 204, body: '' });
  });
  await page.route('http://pingback.giphy.com/**', (route) => { pings.push({ url: route.request().url() }); return route.abort(); });
  await page.route('https://media.giphy.com/**', (route) => route.fulfill({ status: 200, contentType: 'image/gif', body: GIF }));
  await page.route(`${API}/**`, (route) => {
    const u = new URL(route.request().url());
    const body = u.pathname === '/api/gif/me' ? { mode: 'free', allowed: true, hidden: false } : { results, hasMore: false };
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body),
      headers: { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization' } });
  });
  await page.evaluate(async ({ left: l, top: t, api }) => {
    document.body.innerHTML = `<div class="room-float-input-row" style="position:absolute;left:${l}px;top:${t}px;width:300px;height:36px">
      <button id="room-float-gif-btn-lobby" class="room-float-gif" style="position:absolute;left:4px;top:4px;width:40px;height:28px">GIF</button></div>`;
    const style = document.createElement('style');
    style.textContent = '.room-gif-pop{position:fixed;width:340px;height:400px;overflow:hidden}.gif-pop-grid{height:300px;overflow:auto}' +
      '.gif-tile{display:inline-block;width:100px;height:80px}.gif-tile img{width:100px;height:80px}';
    document.head.append(style);
    window.__sent = [];
    const { openPopup } = await import('/__src/ui/popup.js');
    window.__gifHost = { api: (p) => api + p, token: () => 'tok', socket: () => null, openServices() {}, openExternal() {},
      sendRoom: (code, content) => window.__sent.push([code, content]),
      mediaUrl: (u) => (/^https:\/\/media\.giphy\.com\//.test(String(u)) ? String(u) : ''), confirm: async () => true,
      popup: openPopup };
  }, { left, top, api: API });
  await page.addScriptTag({ url: '/js/gif-settings.js' });
  await page.addScriptTag({ url: '/js/gif-access.js' });
  return { page, pings };
}

const analytics = (i) => ({ onload: `https://pingback.giphy.com/seen?i=${i}`, onclick: `https://pingback.giphy.com/tap?i=${i}`,
  onsent: `http://pingback.giphy.com/sent?i=${i}` });
const results = (n) => Array.from({ length: n }, (_, i) => ({ title: `g${i}`, tiny: `https://media.giphy.com/${i}/200w.gif`,
  full: `https://media.giphy.com/${i}/giphy.gif`, analytics: analytics(i) }));

test('placement: above the composer, below it near the top, never past the window\'s edges', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const cases = [
    // [row left, row top, expected left, expected top]
    [100, 600, 100, 604 - 400 - 10],
    [2, 600, 8, 194],
    [800, 600, 900 - 340 - 8, 194],
    [100, 20, 100, Math.min(24 + 28 + 10, 700 - 400 - 8)],
    [100, 150, 100, Math.min(154 + 28 + 10, 700 - 400 - 8)],
  ];
  for (const [left, top, wantLeft, wantTop] of cases) {
    const { page } = await gifPage(h, { left, top, results: results(3) });
    await page.click('#room-float-gif-btn-lobby');
    await page.waitForSelector('.room-gif-pop .gif-tile');
    const box = await page.evaluate(() => {
      const r = document.querySelector('.room-gif-pop').getBoundingClientRect();
      return { left: Math.round(r.left), top: Math.round(r.top) };
    });
    assert.deepEqual(box, { left: wantLeft, top: wantTop }, JSON.stringify([left, top]));
    assert.equal(await page.evaluate(() => document.activeElement.className), 'gif-pop-search');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.querySelector('.room-gif-pop')), null);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'room-float-gif-btn-lobby', 'the focus goes back');
    await page.close();
  }
  assert.deepEqual(h.errors, []);
});

test('pings: a tile seen by half pings its https address once; choosing pings the https click, never http', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const { page, pings } = await gifPage(h, { left: 100, top: 600, results: results(30) });
  await page.click('#room-float-gif-btn-lobby');
  await page.waitForSelector('.room-gif-pop .gif-tile img');
  const seen = () => pings.filter((p) => p.url.includes('/seen?'));
  // Only the first rows are in view: three per row, about four rows of the grid.
  await page.waitForFunction(() => document.querySelectorAll('.gif-tile img').length === 30);
  await until(() => seen(), { what: 'a seen ping', interval: 50 });
  assert.ok(seen().length > 0 && seen().length < 30, `${seen().length} seen`);
  assert.ok(seen().every((p) => /[?&]ts=\d+$/.test(p.url) && !p.headers.cookie && !p.headers.authorization));
  await page.evaluate(() => { document.querySelector('.gif-pop-grid').scrollTop = 0; });
  await page.locator('.gif-tile').nth(1).click();
  assert.deepEqual(await page.evaluate(() => window.__sent), [['lobby', 'https://media.giphy.com/1/giphy.gif']]);
  await until(() => pings.some((p) => p.url.includes('/tap?i=1')), { what: 'the click ping', interval: 50 });
  assert.equal(pings.filter((p) => p.url.includes('/tap?i=1')).length, 1);
  assert.equal(pings.filter((p) => p.url.startsWith('http://')).length, 0, 'no http ping');
  // Tiles still coming into view may ping after the first; none pings twice.
  const seenIds = seen().map((p) => new URL(p.url).searchParams.get('i'));
  assert.equal(new Set(seenIds).size, seenIds.length, `seen once per image: ${seenIds}`);
});

test('a GIF sent from Lobby while quoting a message is a reply to it, and the quote goes', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat),
    local: { quelvane_server_active: h.chat.url } });
  await page.waitForFunction(() => document.getElementById('room-float-modal-lobby')?.style.display === 'flex');
  h.chat.commands.say('river', 'lobby', 'Look at the waves');
  const quoted = h.chat.commands.messagesOf('lobby').at(-1);
  const line = `#room-float-messages-lobby .message[data-id="${quoted.id}"]`;
  await page.click(line, { button: 'right' });
  await page.click('.room-msg-ctx-item:text-is("Quote")');
  await page.waitForSelector('#room-float-reply-bar-lobby', { state: 'visible' });

  await page.click('#room-float-gif-btn-lobby');
  await page.click('.room-gif-pop .gif-tile');
  const [sent] = await h.waitForLog((e) => e.kind === 'socket' && e.event === 'send-message', { what: 'the GIF' });
  assert.match(sent.payload.content, /\/__gifs\/\w+\.gif$/);
  assert.equal(sent.payload.replyTo, quoted.id);
  assert.equal(h.chat.commands.messagesOf('lobby').at(-1).replyContext?.id, quoted.id, 'it arrives as a reply');
  await page.waitForSelector('#room-float-reply-bar-lobby', { state: 'hidden' });
  assert.deepEqual(h.errors, []);
});
