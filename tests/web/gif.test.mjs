// The GIF page scripts in jsdom with a stand-in host: access modes against the GIF button, typing on a
// controlled clock, dropped and hostile results, analytics pings only to https, the settings dialog's
// Save and ratings; and the one address rule of GIFs.
import { test, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { gifMediaUrl } from '../../web/native/messages/giphy-hosts.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { overPopoversZ } from '../../web/native/ui/stacking.js';
import { flush } from './support/wait.mjs';

const SERVER = 'http://chat.test';

// The repeating checks of the pages made so far; a new page stops the last one's.
const stops = [];
const stopPages = () => { while (stops.length) stops.pop()(); };
afterEach(() => { mock.timers.reset(); stopPages(); });

// A page with one room's GIF button, the host and both page scripts (a copy of each for this page);
// fetch answers by path.
// withHost false: a window whose client gives the scripts no host (yet).
async function gifPage(routes, { access = { mode: 'free', allowed: true, hidden: false, isAdmin: false, canManage: false },
  withHost = true } = {}) {
  stopPages();
  const win = installDom({ html: `<!DOCTYPE html><body><div class="room-float-input-row">
    <button id="room-float-gif-btn-lobby" class="composer-btn room-float-gif" title="GIF">GIF</button></div></body>` });
  const calls = [];
  const sent = [];
  const opened = [];
  const confirms = [];
  const page = {};
  globalThis.fetch = async (url, init = {}) => {
    const u = new URL(url);
    calls.push({ url: String(url), path: u.pathname, query: u.searchParams, init });
    let a = u.pathname === '/api/gif/me' ? { body: access } : routes[u.pathname];
    if (typeof a === 'function') a = await a(u);
    if (a instanceof Error) throw a;
    if (!a) a = { status: 404, body: {} };
    return { ok: (a.status ?? 200) < 300, status: a.status ?? 200, json: async () => a.body };
  };
  const { openPopup } = await pageModule('ui/popup.js');
  if (withHost) win.__gifHost = {
    api: (p) => SERVER + p,
    token: () => 'tok',
    socket: () => null,
    openServices: () => opened.push('services'),
    openExternal: (u) => opened.push(u),
    sendRoom: (code, content) => sent.push([code, content]),
    mediaUrl: (u) => gifMediaUrl(u),
    confirm: async (t) => { confirms.push(t); return page.confirmAnswer ?? true; },
    popup: (el, options) => openPopup(el, options),
    dialogZ: overPopoversZ,
  };
  win.GifSettings = (await pageModule('gif/gif-settings.js')).GifSettings;
  const gifAccess = await pageModule('gif/gif-access.js');
  win.__openGifServices = gifAccess.openServices;
  win.__gifAccessRefresh = gifAccess.refreshAccess;
  stops.push(gifAccess.startGifAccess());
  const $ = (sel) => win.document.querySelector(sel);
  const click = (el) => el.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
  Object.assign(page, { win, $, click, calls, sent, opened, confirms });
  return page;
}

// The socket's events as the server sends them, to the handlers bound so far.
function fakeSocket() {
  const handlers = {};
  return { on: (name, fn) => { (handlers[name] ||= []).push(fn); }, serverSends: (name, p) => (handlers[name] || []).forEach((fn) => fn(p)) };
}

test('a window without the GIF host keeps no repeating checks; the host arriving binds the socket at once', async () => {
  mock.timers.enable({ apis: ['setInterval', 'setTimeout'] });
  const intervals = mock.method(globalThis, 'setInterval');
  const access = { mode: 'free', allowed: true, hidden: false, isAdmin: false, canManage: false };
  const p = await gifPage({}, { withHost: false, access });
  mock.timers.tick(60000);
  await flush();
  assert.equal(intervals.mock.callCount(), 0, 'no socket or access checks without a host');
  assert.deepEqual(p.calls, []);

  const { startGifHost } = await import('../../web/native/gif/host.js');
  const { clientState } = await import('../../web/native/state/client-state.js');
  const socket = fakeSocket();
  clientState.socket = socket;
  p.win.sessionStorage.setItem('zomel_token', 'tok');
  ServerPicker.base = SERVER;
  try {
    startGifHost();
    await flush();
    assert.ok(p.calls.some((c) => c.path === '/api/gif/me'), 'the access is asked for once the host is there');
    access.mode = 'hidden';
    access.hidden = true;
    socket.serverSends('gif-access-changed', { mode: 'hidden' });
    await flush();
    assert.ok(p.win.document.documentElement.classList.contains('gif-hidden'), 'the socket was bound without waiting for a check');
  } finally {
    clientState.socket = null;
    intervals.mock.restore();
  }
});

const result = (name, extra = {}) => ({ title: name, tiny: `https://media.giphy.com/${name}/200w.gif`,
  full: `https://media.giphy.com/${name}/giphy.gif`, ...extra });

test('the address rule: https on the GIPHY media hosts, or anything on the chat server', () => {
  ServerPicker.base = SERVER;
  const cases = [
    ['https://media.giphy.com/a/giphy.gif', true],
    ['https://MEDIA2.giphy.com/a.gif', true],
    ['https://i.giphy.com/x.webp', true],
    ['http://media.giphy.com/a.gif', false],
    ['https://giphy.com/a.gif', false],
    ['https://media.giphy.com.evil.example/a.gif', false],
    ['https://user:pw@media.giphy.com/a.gif', false],
    ['https://user@media.giphy.com/a.gif', false],
    ['https://:pw@media.giphy.com/a.gif', false],
    ...['media0', 'media1', 'media3', 'media4'].map((h) => [`https://${h}.giphy.com/a.gif`, true]),
    ['https://media5.giphy.com/a.gif', false],
    ['http://chat.test/__gifs/a.gif', true],
    ['blob:http://chat.test/5f0c', false],
    ['http://chat.test:8080/a.gif', false],
    ['javascript:alert(1)', false],
    ['data:image/gif;base64,R0lGOD', false],
    ['/uploads/a.gif', false],
    ['', false],
    [null, false],
  ];
  for (const [url, ok] of cases) assert.equal(!!gifMediaUrl(url), ok, String(url));
  // A server over https is the chat server too; with no server chosen only GIPHY is.
  ServerPicker.base = 'https://chat.test';
  assert.equal(gifMediaUrl('https://chat.test/__gifs/a.gif'), 'https://chat.test/__gifs/a.gif');
  assert.equal(gifMediaUrl('http://chat.test/__gifs/a.gif'), '');
  ServerPicker.base = '';
  assert.equal(gifMediaUrl('http://chat.test/__gifs/a.gif'), '');
  assert.equal(gifMediaUrl('https://media.giphy.com/a.gif'), 'https://media.giphy.com/a.gif');
  ServerPicker.base = SERVER;
});

test('the GIF button by mode: hidden does nothing, locked opens the services window, free opens the picker', async () => {
  const cases = [
    [{ mode: 'hidden', allowed: false, hidden: true }, 'nothing', 'gif-hidden'],
    [{ mode: 'subscription', allowed: false, hidden: false }, 'services', 'gif-locked'],
    [{ mode: 'subscription', allowed: true, hidden: false }, 'picker', null],
    [{ mode: 'free', allowed: true, hidden: false }, 'picker', null],
  ];
  for (const [access, want, rootClass] of cases) {
    const p = await gifPage({ '/api/gif/trending': { body: { results: [] } } }, { access });
    await flush();
    const button = p.$('#room-float-gif-btn-lobby');
    if (rootClass) assert.ok(p.win.document.documentElement.classList.contains(rootClass), rootClass);
    if (want === 'services') assert.equal(button.title, 'GIF Picker — needs a subscription (Services ▸ 🎞️ GIF)');
    else assert.equal(button.title, 'GIF');
    let reachedRoom = false;
    button.addEventListener('click', () => { reachedRoom = true; });
    p.click(button);
    await flush();
    assert.equal(!!p.$('#room-gif-pop'), want === 'picker', JSON.stringify(access));
    assert.deepEqual(p.opened, want === 'services' ? ['services'] : []);
    assert.equal(reachedRoom, false, 'the click is the picker\'s alone');
    if (want === 'picker') {
      p.click(button);
      assert.equal(p.$('#room-gif-pop'), null, 'a second click closes it');
    }
  }
});

test('typing "cat" then quickly "cats" shows only the results for "cats"', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const held = [];
  const p = await gifPage({
    '/api/gif/trending': { body: { results: [result('trend')] } },
    '/api/gif/search': (u) => new Promise((resolve) => held.push([u.searchParams.get('q'), resolve])),
  });
  await flush();
  p.click(p.$('#room-float-gif-btn-lobby'));
  await flush();
  const input = p.$('.gif-pop-search');
  input.value = 'cat';
  input.dispatchEvent(new p.win.Event('input'));
  mock.timers.tick(200);
  input.value = 'cats';
  input.dispatchEvent(new p.win.Event('input'));
  mock.timers.tick(349);
  await flush();
  assert.deepEqual(held.map(([q]) => q), [], 'nothing until 350 ms after the last key');
  mock.timers.tick(1);
  await flush();
  assert.deepEqual(held.map(([q]) => q), ['cats']);
  assert.equal(p.$('.gif-pop-label').textContent, 'Results for “cats”');
  assert.equal(p.win.document.querySelectorAll('.gif-skeleton').length, 12, p.$('.gif-pop-grid').innerHTML);
  held[0][1]({ body: { results: [result('cats-1'), result('cats-2')], next: 2, hasMore: true } });
  await flush();
  assert.deepEqual([...p.win.document.querySelectorAll('.gif-tile img')].map((i) => i.alt), ['cats-1', 'cats-2']);

  // An older answer arriving late is dropped.
  input.value = 'dog';
  input.dispatchEvent(new p.win.Event('input'));
  mock.timers.tick(350);
  input.value = 'dogs';
  input.dispatchEvent(new p.win.Event('input'));
  mock.timers.tick(350);
  await flush();
  const [[, dogAnswer], [, dogsAnswer]] = held.slice(1);
  dogsAnswer({ body: { results: [result('dogs-1')] } });
  await flush();
  dogAnswer({ body: { results: [result('dog-1')] } });
  await flush();
  assert.deepEqual([...p.win.document.querySelectorAll('.gif-tile img')].map((i) => i.alt), ['dogs-1']);
});

test('results without a usable preview are dropped; none left is "No GIFs right now."; titles stay text', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const answers = [
    { body: { results: [{ title: 'no preview', full: 'https://media.giphy.com/a.gif' },
      { title: 'plain http', tiny: 'http://media.giphy.com/a.gif' }, { title: 'elsewhere', tiny: 'https://evil.example/a.gif' }] } },
    { body: { results: [result(hostile), { title: 'tiny only', tiny: 'https://i.giphy.com/t.gif' },
      { title: 'bad full', tiny: 'https://i.giphy.com/t.gif', full: 'javascript:alert(1)' }] } },
  ];
  const p = await gifPage({ '/api/gif/trending': () => answers.shift() });
  await flush();
  p.click(p.$('#room-float-gif-btn-lobby'));
  await flush();
  assert.equal(p.$('.gif-pop-empty').textContent, 'No GIFs right now.');
  p.click(p.$('#room-float-gif-btn-lobby'));
  p.click(p.$('#room-float-gif-btn-lobby'));
  await flush();
  const imgs = [...p.win.document.querySelectorAll('.gif-tile img')];
  assert.deepEqual(imgs.map((i) => i.title), [hostile, 'tiny only']);
  assert.equal(p.win.document.querySelectorAll('.gif-tile img[onerror], img[src="x"]').length, 0, 'the markup title is text');
  assert.equal(p.win.__pwned, undefined);
  p.click(p.win.document.querySelectorAll('.gif-tile')[1]);
  assert.deepEqual(p.sent, [['lobby', 'https://i.giphy.com/t.gif']], 'the preview is posted when there is no full address');
  assert.equal(p.$('#room-gif-pop'), null);
});

test('server answers: not configured, locked, other errors and a failed network have their texts', async () => {
  const cases = [
    [{ status: 503, body: { error: 'gif_not_configured' } }, { canManage: true }, 'GIF search isn\'t set up yet — it needs a GIPHY API key.'],
    [{ status: 503, body: { error: 'gif_not_configured' } }, {}, 'GIF search isn\'t available yet.'],
    [{ status: 429, body: { error: 'Too many GIF searches — wait a moment.' } }, {}, 'Too many GIF searches — wait a moment.'],
    [new TypeError('offline'), {}, 'GIF search failed — check your connection.'],
    [{ status: 200, body: { results: 'not a list' } }, {}, 'No GIFs right now.'],
  ];
  for (const [answer, extra, text] of cases) {
    const p = await gifPage({ '/api/gif/trending': answer }, { access: { mode: 'free', allowed: true, hidden: false, ...extra } });
    await flush();
    p.click(p.$('#room-float-gif-btn-lobby'));
    await flush();
    assert.equal(p.$('.gif-pop-empty').textContent, text);
    assert.equal(!!p.$('.gif-pop-open-settings'), !!extra.canManage && /set up/.test(text));
  }
  let meCalls = 0;
  const p = await gifPage({ '/api/gif/trending': { status: 403, body: { code: 'gif_locked' } } });
  await flush();
  p.click(p.$('#room-float-gif-btn-lobby'));
  await flush();
  meCalls = p.calls.filter((c) => c.path === '/api/gif/me').length;
  assert.equal(p.$('#room-gif-pop'), null, 'a locked answer closes the picker');
  assert.deepEqual(p.opened, ['services']);
  assert.ok(meCalls >= 2, 'and refreshes the access');
});

test('10,000 results are cut to one page\'s worth, and choosing pings only https addresses, once', async () => {
  const many = Array.from({ length: 10000 }, (_, i) => result(`g${i}`, { analytics: {
    onload: i % 2 ? `https://pingback.giphy.com/load?i=${i}` : `http://pingback.giphy.com/load?i=${i}`,
    onclick: 'https://pingback.giphy.com/click?x=1', onsent: 'javascript:alert(1)' } }));
  const p = await gifPage({ '/api/gif/trending': { body: { results: many, hasMore: true } } });
  await flush();
  const started = Date.now();
  p.click(p.$('#room-float-gif-btn-lobby'));
  await flush();
  assert.equal(p.win.document.querySelectorAll('.gif-tile').length, 100);
  assert.ok(Date.now() - started < 5000);
  const pings = () => p.calls.filter((c) => /pingback/.test(c.url));
  // Without visibility observation every image counts as seen at once: only the https ones go.
  assert.equal(pings().length, 50);
  assert.ok(pings().every((c) => c.url.startsWith('https://') && /&ts=\d+$/.test(c.url)));
  assert.ok(pings().every((c) => c.init.credentials === 'omit' && c.init.keepalive === true && c.init.cache === 'no-store'));
  p.click(p.win.document.querySelectorAll('.gif-tile')[3]);
  assert.deepEqual(pings().slice(50).map((c) => c.url.replace(/ts=\d+/, 'ts=T')), ['https://pingback.giphy.com/click?x=1&ts=T']);
});

test('GIF settings: Save only while something differs; ratings default to all four; only changed fields go', async () => {
  const record = (extra = {}) => ({ settings: { rating: 'pg', lang: 'en', results: 24, rateLimit: 60, analytics: false },
    mode: 'free', key: { set: true, masked: 'loca…ey', source: 'database', envFallback: false }, usage: { since: Date.now() },
    canEditKey: true, subscribers: 1, activePlans: 0, ...extra });
  const posted = [];
  const answers = [{ body: record() }];
  const p = await gifPage({
    '/api/admin/gif-settings': () => answers.shift(),
  }, { access: { mode: 'free', allowed: true, canManage: true, isAdmin: true } });
  globalThis.fetch = ((orig) => async (url, init = {}) => {
    if (init.method === 'POST') posted.push(JSON.parse(init.body));
    return orig(url, init);
  })(globalThis.fetch);
  p.win.GifSettings.open();
  await flush();
  const doc = p.win.document;
  assert.deepEqual([...doc.querySelectorAll('input[name="gs-rating"]')].map((r) => r.value), ['g', 'pg', 'pg-13', 'r']);
  assert.ok(doc.body.textContent.includes('1 active subscriber · 0 active plans'));
  const save = doc.querySelector('.gs-save');
  assert.equal(save.disabled, true);
  const rating = (v) => {
    const r = doc.querySelector(`input[name="gs-rating"][value="${v}"]`);
    r.checked = true;
    r.dispatchEvent(new p.win.Event('change'));
  };
  rating('r');
  assert.equal(save.disabled, false);
  rating('pg');
  assert.equal(save.disabled, true, 'changing it back disables Save again');
  rating('g');
  answers.push({ body: record({ settings: { rating: 'g', lang: 'en', results: 24, rateLimit: 60, analytics: false } }) });
  p.click(save);
  await flush();
  assert.deepEqual(posted, [{ rating: 'g' }]);
  assert.equal(doc.querySelector('.gs-flash').textContent, 'GIF settings saved.');
  assert.equal(doc.querySelector('.gs-save').disabled, true);

  // A record naming its ratings offers only those; closing with changes asks first.
  p.win.GifSettings.close();
  await flush();
  answers.push({ body: record({ ratings: ['g', 'pg'] }) });
  p.win.GifSettings.open();
  await flush();
  assert.deepEqual([...doc.querySelectorAll('input[name="gs-rating"]')].map((r) => r.value), ['g', 'pg']);
  const g = doc.querySelector('input[name="gs-rating"][value="g"]');
  g.checked = true;
  g.dispatchEvent(new p.win.Event('change'));
  p.confirmAnswer = false;
  assert.equal(await p.win.GifSettings.close(), false);
  assert.deepEqual(p.confirms, ['Discard unsaved GIF settings?']);
  assert.ok(doc.getElementById('gif-settings'));
});
