// VuskWhatsNew in jsdom on a controlled clock: platforms by whole name, critical items, toast texts,
// the history's order and search, marking as seen once (and waiting for it, at most 2 s), automatic
// showing on a hidden page, and one hostile corpus through titles, bodies and the toast.
import { test, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { HOSTILE } from './support/people.mjs';
import { createWhatsNew } from '../../web/native/whatsnew/vusk-whats-new.js';
import { flush, timersFired } from './support/wait.mjs';

const SERVER = 'http://chat.test';
const nodeFetch = globalThis.fetch;
afterEach(() => {
  mock.timers.reset();
  globalThis.fetch = nodeFetch;
});

const release = (version, changes = [], extra = {}) => ({ id: `rel-${version}`, kind: 'release', version, title: `Quelvane ${version}`,
  publishedAt: '2026-12-01T00:00:00.000Z', platforms: 'all', changes, ...extra });
const change = (type, text, area = 'Rooms', extra = {}) => ({ type, text, area, ...extra });
const FEED = {
  items: [
    release('1.2.3', [change('fixed', 'Old fix')]),
    release('10.0', [change('new', 'Big thing', 'Core', { highlight: true }), change('improved', 'Faster'), change('security', 'Safer')]),
    release('9.9', [change('removed', 'Gone'), change('new', 'Small thing')]),
    { id: 'ann-1', kind: 'announcement', title: 'Karaoke night in the Lobby on Friday', body: 'Come *sing*',
      publishedAt: '2026-12-02T00:00:00.000Z', platforms: 'all', pinned: true },
  ],
  unseenIds: ['rel-10.0', 'ann-1'], freshIds: [], recap: null, serverTime: 1765000000000, shouldShow: false,
};
FEED.latestRelease = FEED.items[1];
// What's New has started: its start timer ran, and what that began.
const started = async () => { await timersFired(); await flush(); };

function page({ feed = FEED, seen = { status: 200, body: {} }, hidden = false } = {}) {
  const win = installDom({ html: '<!DOCTYPE html><body><button id="trigger" title="What\'s New" data-whats-new-trigger></button></body>' });
  const calls = [];
  win.setTimeout = (...a) => setTimeout(...a);
  win.clearTimeout = (t) => clearTimeout(t);
  win.setInterval = () => 0;
  win.clearInterval = () => {};
  if (hidden) Object.defineProperty(win.document, 'visibilityState', { get: () => page.visibility, configurable: true });
  page.visibility = hidden ? 'hidden' : 'visible';
  win.fetch = async (url, init = {}) => {
    const u = new URL(url);
    calls.push({ path: u.pathname, search: u.search, init, json: init.body ? JSON.parse(init.body) : undefined });
    let a = u.pathname === '/api/announcements' ? { body: JSON.parse(JSON.stringify(typeof feed === 'function' ? feed() : feed)) } : seen;
    if (typeof a === 'function') a = await a();
    if (a instanceof Error) throw a;
    return { ok: (a.status ?? 200) < 300, status: a.status ?? 200, json: async () => a.body };
  };
  // The page's requests go out through its window's fetch.
  globalThis.fetch = (...a) => win.fetch(...a);
  const socket = { handlers: {}, on(n, f) { this.handlers[n] = f; }, off(n) { delete this.handlers[n]; },
    fire(n, p) { this.handlers[n]?.(p); } };
  const opened = [];
  const links = [];
  const W = createWhatsNew();
  const start = (options = {}) => W.init({ apiBase: SERVER, getToken: () => 'tok', getSocket: () => socket, platform: 'desktop',
    openWindow: (tab) => opened.push(tab), openLink: (u) => links.push(u), delay: 0, ...options });
  return { win, W, calls, socket, opened, links, start, doc: win.document };
}

test('start: the feed loads after the delay and the triggers carry the unread count', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const p = page();
  p.start({ delay: 1200 });
  mock.timers.tick(1199);
  await flush();
  assert.equal(p.calls.length, 0);
  mock.timers.tick(1);
  await flush();
  assert.equal(p.calls[0].search, '?platform=desktop');
  assert.equal(p.calls[0].init.headers.Authorization, 'Bearer tok');
  const t = p.doc.getElementById('trigger');
  assert.equal(t.getAttribute('data-unread'), '2');
  assert.equal(t.getAttribute('aria-label'), 'What\'s New (2 unread)');
  assert.equal(p.W.unread, 2);
  p.W.reset();
  assert.equal(t.getAttribute('data-unread'), '0');
});

test('publication: platforms match by whole name; critical opens on its tab, others toast with their text', async () => {
  const cases = [
    [{ kind: 'announcement', title: 'Phones only', platforms: 'ios,android' }, null],
    [{ kind: 'announcement', title: 'Beta', platforms: 'desktop-beta' }, null],
    [{ kind: 'announcement', title: 'Spaced', platforms: 'web, desktop' }, 'toast:New announcement — Spaced'],
    [{ kind: 'release', version: '4.8.0', title: 'Quelvane 4.8.0', platforms: 'all' }, 'toast:New update · v4.8.0'],
    [{ kind: 'release', version: '4.8.1', title: 'Calmer rooms', platforms: '' }, 'toast:New update · v4.8.1 — Calmer rooms'],
    [{ kind: 'release', title: 'Unnumbered' }, 'toast:New update — Unnumbered'],
    [{ kind: 'release', version: '5.0', title: 'Big', priority: 'critical', platforms: 'desktop' }, 'open:latest'],
    [{ kind: 'announcement', title: 'Read now', priority: 'critical' }, 'open:announcements'],
  ];
  for (const [payload, want] of cases) {
    const p = page();
    p.start();
    await started();
    const before = p.calls.length;
    p.socket.fire('announcement:published', payload);
    await flush();
    const toast = p.doc.querySelector('.vwn-toast-text');
    const got = p.opened.length ? `open:${p.opened[0]}` : toast ? `toast:${toast.textContent}` : null;
    assert.equal(got, want, JSON.stringify(payload));
    assert.equal(p.calls.length - before, want ? 1 : 0, 'the feed reloads for this platform only');
    if (toast) {
      assert.equal(p.doc.querySelector('.vwn-toast-btn').textContent, 'See what\'s new');
      p.doc.querySelector('.vwn-toast').dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }));
      assert.deepEqual(p.opened, [payload.kind === 'release' ? 'latest' : 'announcements']);
    }
  }
});

test('the toast fades after 12 s', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const p = page();
  p.start();
  mock.timers.tick(0);
  await flush();
  p.socket.fire('announcement:published', { kind: 'announcement', title: 'Hello' });
  await flush();
  assert.ok(p.doc.querySelector('.vwn-toast'));
  mock.timers.tick(12000);
  assert.ok(p.doc.querySelector('.vwn-toast').classList.contains('vwn-fade'));
  mock.timers.tick(260);
  assert.equal(p.doc.querySelector('.vwn-toast'), null);
});

// The window view mounted as the pop-out does; closes through onClose.
async function mounted(p, tab = '') {
  const el = p.doc.createElement('div');
  el.id = 'whats-new-window';
  p.doc.body.append(el);
  const closed = [];
  const view = p.W.mountWindow(el, { apiBase: SERVER, getToken: () => 'tok', platform: 'desktop', tab,
    openLink: (u) => p.links.push(u), onClose: () => closed.push(Date.now()) });
  await flush();
  return { el, view, closed };
}

test('an item published while the pop-out is open redraws it on its tab; other platforms and failed reloads leave it as it is', async () => {
  let feed = FEED;
  const p = page({ feed: () => feed });
  const el = p.doc.createElement('div');
  p.doc.body.append(el);
  let socket = null;
  const view = p.W.mountWindow(el, { apiBase: SERVER, getToken: () => 'tok', getSocket: () => socket, platform: 'desktop', tab: 'announcements' });
  await flush();
  // The window's socket comes after the view, and is followed at once when the caller says so.
  socket = p.socket;
  view.rebind();
  const titles = () => [...el.querySelectorAll('.vwn-panel')].map((x) => x.textContent).join();
  assert.ok(titles().includes('Karaoke night in the Lobby on Friday'));
  const fresh = { id: 'ann-2', kind: 'announcement', title: 'Trivia finals tonight', publishedAt: '2026-12-03T00:00:00.000Z', platforms: 'all' };
  feed = { ...FEED, items: [...FEED.items, fresh], unseenIds: [...FEED.unseenIds, 'ann-2'] };
  const before = p.calls.length;
  p.socket.fire('announcement:published', { kind: 'announcement', title: 'Trivia finals tonight', platforms: 'ios,android' });
  await flush();
  assert.equal(p.calls.length, before, 'not for this platform');
  assert.ok(!titles().includes('Trivia finals tonight'));
  p.socket.fire('announcement:published', { kind: 'announcement', title: 'Trivia finals tonight', platforms: 'all' });
  await flush();
  assert.ok(titles().includes('Trivia finals tonight'), 'redrawn with the new item');
  assert.equal(el.querySelector('.vwn-tab[aria-selected="true"]').dataset.tab, 'announcements');
  p.win.fetch = async () => { throw new TypeError('offline'); };
  p.socket.fire('announcement:published', { kind: 'announcement', title: 'Later', platforms: 'all' });
  await flush();
  assert.ok(titles().includes('Trivia finals tonight'), 'a failed reload keeps the view');
});

test('history: newest version first by number; "1.2" finds releases by version; type chips filter', async () => {
  const p = page();
  const { el } = await mounted(p, 'history');
  const versions = () => [...el.querySelectorAll('.vwn-history-release')].map((d) => d.dataset.version);
  assert.deepEqual(versions(), ['10.0', '9.9', '1.2.3']);
  const search = el.querySelector('.vwn-search');
  const type = (t) => { search.value = t; search.dispatchEvent(new p.win.Event('input')); };
  type('1.2');
  assert.deepEqual(versions(), ['1.2.3'], 'by version even though no change text holds it');
  assert.ok(el.querySelector('.vwn-history-release').open);
  type('thing');
  assert.deepEqual(versions(), ['10.0', '9.9']);
  assert.ok(el.querySelector('.vwn-mark'));
  type('');
  el.querySelector('.vwn-chip-btn[data-type="security"]').click();
  assert.deepEqual(versions(), ['10.0']);
  assert.deepEqual([...el.querySelectorAll('.vwn-change-text')].map((t) => t.textContent), ['Safer']);
  type('nothing like it');
  assert.equal(el.querySelector('.vwn-empty').textContent, 'No changes match your filter.');
  assert.equal(el.querySelector('.vwn-tab[data-tab="announcements"]').textContent, 'Announcements (1)');
});

test('closing marks as seen once, and the window waits for it (at most 2 s)', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  let answer;
  const p = page({ seen: () => new Promise((r) => { answer = r; }) });
  const { el, closed } = await mounted(p);
  assert.equal(el.querySelector('.vwn-title').textContent, 'What\'s new in v10.0', 'the latest release heads the view');
  el.querySelector('.vwn-got-it').click();
  el.querySelector('.vwn-close').click();
  await flush();
  const posts = p.calls.filter((c) => c.path === '/api/announcements/seen');
  assert.deepEqual(posts.map((c) => c.json), [{ until: FEED.serverTime }], 'one request for two closes');
  assert.deepEqual(closed, [], 'the window waits for the server');
  answer({ status: 200, body: {} });
  await flush();
  assert.equal(closed.length, 1);
  assert.ok(Number(p.win.localStorage.getItem('vwn_seen')) > 0);

  // A server that never answers holds the window 2 s, no more.
  const q = page({ seen: () => new Promise(() => {}) });
  const second = await mounted(q);
  second.el.querySelector('.vwn-got-it').click();
  await flush();
  mock.timers.tick(1999);
  await flush();
  assert.equal(second.closed.length, 0);
  mock.timers.tick(1);
  await flush();
  assert.equal(second.closed.length, 1);
});

test('a feed with shouldShow opens at once on a visible page, 600 ms after a hidden one becomes visible', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const shown = page({ feed: { ...FEED, shouldShow: true } });
  shown.start();
  mock.timers.tick(0);
  await flush();
  assert.deepEqual(shown.opened, ['']);

  const p = page({ feed: { ...FEED, shouldShow: true }, hidden: true });
  p.start();
  mock.timers.tick(0);
  await flush();
  assert.deepEqual(p.opened, []);
  page.visibility = 'visible';
  p.doc.dispatchEvent(new p.win.Event('visibilitychange'));
  mock.timers.tick(599);
  assert.deepEqual(p.opened, []);
  mock.timers.tick(1);
  assert.deepEqual(p.opened, ['']);
});

test('one hostile corpus through titles, bodies and the toast: text stays text, links only http(s), never nested', async () => {
  const hostile = [...HOSTILE, '[click](javascript:alert(1))', '[a [b](https://x.example/in)](https://x.example/out)',
    '**[bold link](https://ok.example/b)** and `<code>` and *<em>*', 'see https://ok.example/path?q=1. done'];
  const feed = {
    items: hostile.map((t, i) => ({ id: `a${i}`, kind: 'announcement', title: t, body: `${t}\n- ${t}\n\n${t}`,
      publishedAt: '2026-12-01T00:00:00.000Z', image: i === 0 ? 'javascript:alert(1)' : (i === 1 ? '//evil.example/x.png' : '/img/ok.png') })),
    unseenIds: [], freshIds: [], serverTime: 1,
  };
  const p = page({ feed });
  const { el } = await mounted(p, 'announcements');
  assert.equal(p.win.__pwned, undefined);
  assert.equal(el.querySelectorAll('script, svg, [onerror], [onload]').length, 0);
  const anchors = [...el.querySelectorAll('a')];
  assert.ok(anchors.length > 0);
  assert.ok(anchors.every((a) => /^https?:\/\//.test(a.getAttribute('href'))), anchors.map((a) => a.getAttribute('href')).join(' '));
  assert.equal(el.querySelectorAll('a a').length, 0, 'no link inside a link');
  assert.ok(anchors.some((a) => a.getAttribute('href') === 'https://ok.example/path?q=1'), 'a bare link without its full stop');
  assert.ok(el.querySelector('strong a[href="https://ok.example/b"]'));
  assert.ok([...el.querySelectorAll('code')].some((c) => c.textContent === '<code>'));
  const titles = [...el.querySelectorAll('.vwn-card-title')].map((t) => t.textContent);
  assert.deepEqual(titles.slice().sort(), hostile.slice().sort());
  const imgs = [...el.querySelectorAll('img')].map((i) => i.getAttribute('src'));
  assert.ok(imgs.every((s) => s === `${SERVER}/img/ok.png`), imgs.join(' '));
  anchors[0].click();
  assert.equal(p.links.length, 1, 'links open through the opener');

  const live = page();
  live.start();
  await started();
  for (const t of HOSTILE) {
    live.socket.fire('announcement:published', { kind: 'announcement', title: t });
    await flush();
    assert.equal([...live.doc.querySelectorAll('.vwn-toast-text')].at(-1).textContent, `New announcement — ${t}`);
  }
  assert.equal(live.doc.querySelectorAll('.vwn-toast script, .vwn-toast img, .vwn-toast [onload]').length, 0);
  assert.equal(live.win.__pwned, undefined);
});

test('a failed load shows its text; an empty feed is all caught up', async () => {
  const failed = page({ feed: () => { throw new Error('x'); } });
  failed.win.fetch = async () => { throw new TypeError('offline'); };
  const f = await mounted(failed);
  assert.equal(f.el.querySelector('.vwn-empty').textContent, 'Couldn\'t load updates. Check your connection and try again.');
  const empty = page({ feed: { items: [], unseenIds: [], serverTime: 1 } });
  const e = await mounted(empty);
  assert.equal(e.el.querySelector('.vwn-empty').textContent, 'You\'re all caught up.');
  assert.equal(e.el.querySelector('.vwn-tab[aria-selected="true"]').dataset.tab, 'latest');
});
