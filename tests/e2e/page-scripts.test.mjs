// The page scripts that rework the page in Chromium: the dark-mode contrast lift, the room stage round trip and the room banners.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';

test('the dark theme lifts dark inline text on dark blocks only, and leaving it restores every colour', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open({ local: { zomel_theme: 'nord', zomel_dark_theme_enabled: 'true' } });
  await page.evaluate(() => {
    const box = document.createElement('div');
    box.id = 'fixture';
    box.style.background = '#101420';
    box.innerHTML = '<span id="dim" style="color: rgb(40, 40, 60)">dim</span>' +
      '<span id="faint" style="color: rgba(30, 30, 90, 0.3)">faint</span>' +
      '<div style="background-image: url(images/rh.png)"><span id="on-picture" style="color: rgb(20, 20, 20)">x</span></div>' +
      '<span id="gradient" style="color: rgb(30, 30, 30); -webkit-text-fill-color: transparent">g</span>' +
      '<span id="marker" style="color: rgb(139, 0, 249)">m</span>' +
      '<div style="background: #ffffff"><span id="on-light" style="color: rgb(30, 30, 30)">l</span></div>';
    document.body.appendChild(box);
  });
  await page.waitForFunction(() => document.getElementById('dim').hasAttribute('data-dm-color'));
  const state = await page.evaluate(() => {
    const lum = (c) => {
      const [r, g, b] = c.match(/\d+/g).slice(0, 3).map((v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const color = (id) => document.getElementById(id).style.color;
    return { dim: color('dim'), dimLum: lum(color('dim')), mark: document.getElementById('dim').getAttribute('data-dm-color'),
      untouched: ['faint', 'on-picture', 'gradient', 'marker', 'on-light'].map((id) => [id, color(id)]) };
  });
  assert.ok(state.dimLum >= 0.2, `lifted to ${state.dim}`);
  assert.equal(state.mark, `rgb(40, 40, 60)|${state.dim}`);
  assert.deepEqual(state.untouched, [['faint', 'rgba(30, 30, 90, 0.3)'], ['on-picture', 'rgb(20, 20, 20)'],
    ['gradient', 'rgb(30, 30, 30)'], ['marker', 'rgb(139, 0, 249)'], ['on-light', 'rgb(30, 30, 30)']]);

  // Text added later is lifted in the next batch; leaving the theme restores it all.
  await page.evaluate(() => {
    const late = document.createElement('p');
    late.innerHTML = '<b id="late" style="color: #202020">late</b>';
    document.getElementById('fixture').appendChild(late);
  });
  await page.waitForFunction(() => document.getElementById('late').hasAttribute('data-dm-color'));
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'daylight'));
  const back = await page.evaluate(() => ['dim', 'late'].map((id) => {
    const el = document.getElementById(id);
    return [el.style.color, el.hasAttribute('data-dm-color')];
  }));
  assert.deepEqual(back, [['rgb(40, 40, 60)', false], ['rgb(32, 32, 32)', false]]);
  assert.deepEqual(h.errors, []);
});

// A room window made from the page template as the room module makes it: ids with the code appended.
const ROOM_FIXTURE = () => {
  const win = document.getElementById('room-float-modal').cloneNode(true);
  win.id = 'room-float-modal-t1';
  win.style.display = '';
  win.style.width = '900px';
  for (const el of win.querySelectorAll('[id^="room-float-"]')) el.id += '-t1';
  win.querySelector('.room-float-name').textContent = 'Lobby';
  // The header fill's room icon, before the name.
  const icon = document.createElement('span');
  icon.className = 'room-float-icon';
  icon.textContent = '🔊';
  win.querySelector('.room-float-name').before(icon);
  win.querySelector('.room-float-topic-text').textContent = 'Say hello';
  win.querySelector('.room-float-topic-bar').style.display = '';
  win.querySelector('.room-float-sidebar-users').innerHTML =
    '<div class="user-item"><span class="user-name">River</span></div><div class="user-item"><span class="user-name">Demo</span></div>';
  document.body.appendChild(win);
  return win.id;
};

// The lines where two serialisations differ, so that a failure shows what moved.
const changedLines = (a, b) => {
  const al = a.split('\n');
  const bl = b.split('\n');
  return al.map((line, i) => [i, line, bl[i]]).filter(([, x, y]) => x !== y).slice(0, 3);
};

// Waits (with a deadline) for the window to serialise as before; the differing lines when it does not.
async function restored(page, id, before) {
  try {
    await page.waitForFunction(([i, b]) => document.getElementById(i).outerHTML === b, [id, before], { timeout: 10000 });
    return [];
  } catch {
    return changedLines(await page.evaluate((i) => document.getElementById(i).outerHTML, id), before);
  }
}

test('the stage design rearranges a room window and switching back restores it exactly', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open({ local: { qv_room_design: 'studio' } });
  const id = await page.evaluate(ROOM_FIXTURE);
  // The room hooks put the Sound Card's FX button beside the settings button of a new room window.
  await page.waitForFunction((i) => !!document.querySelector(`#${i} .sc-fx-btn`), id);
  // The dock alignment settles on the next frames; the snapshots are taken once it has.
  const settled = (i) => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(document.getElementById(i).outerHTML))));
  const before = await page.evaluate(settled, id);
  await page.evaluate(() => window.applyRoomDesign('stage'));
  const stage = await page.evaluate((i) => {
    const win = document.getElementById(i);
    return {
      classes: [...win.classList].filter((c) => c.startsWith('rs-')),
      rail: [...win.querySelector('.rs-rail-cmds').children].map((c) => c.id || c.dataset.action),
      inStage: [...win.querySelector('.rs-stage').children].map((c) => c.id || c.className),
      tile: [...win.querySelector('.rs-rail-tile').children].map((c) => c.className),
      hash: win.querySelector('.room-float-name').classList.contains('rs-hash'),
      size: win.querySelector('.rs-stage').dataset.rsSize,
      volumeAtRoot: win.querySelector('.room-float-sb-vol-container').parentElement === win,
    };
  }, id);
  assert.deepEqual(stage.classes, ['rs-stage-on', 'rs-narrow']);
  // The Help menu's Services item goes to the rail as well.
  assert.deepEqual(stage.rail, ['room-float-tb-owner-t1', 'room-float-tb-join-rooms-t1', 'room-float-tb-invite-t1', 'open-services']);
  assert.deepEqual(stage.inStage, ['room-float-voice-section-t1', 'room-float-sb-controls']);
  assert.deepEqual(stage.tile, ['room-float-icon'], 'the header\'s room icon heads the rail');
  assert.equal(stage.hash, true);
  assert.ok(['l', 'm', 's'].includes(stage.size));
  assert.ok(stage.volumeAtRoot);

  // The people search filters rows and keeps its keys to itself.
  await page.fill(`#${id} .rs-people input`, 'riv');
  const filtered = await page.evaluate((i) => [...document.querySelectorAll(`#${i} .user-item`)]
    .map((r) => r.classList.contains('rs-filtered')), id);
  assert.deepEqual(filtered, [false, true]);
  await page.press(`#${id} .rs-people input`, 'Escape');

  await page.evaluate(() => window.applyRoomDesign('studio'));
  assert.deepEqual(await restored(page, id, before), [], 'back from the desk layout');

  // The phone layout: a main-window room narrower than 769 px; a pop-out room stays on the desk layout.
  await page.setViewportSize({ width: 700, height: 700 });
  await page.evaluate(() => window.applyRoomDesign('stage'));
  await page.waitForFunction((i) => document.getElementById(i).classList.contains('rs-phone'), id);
  assert.equal(await page.evaluate((i) => document.querySelector(`#${i} .rs-rail-cmds`).children.length, id), 0);
  await page.evaluate((i) => {
    window.applyRoomDesign('studio');
    document.getElementById(i).classList.add('standalone');
    window.applyRoomDesign('stage');
  }, id);
  await page.waitForFunction((i) => document.getElementById(i).classList.contains('rs-stage-on'), id);
  await page.evaluate(() => window.applyRoomDesign('studio'));
  await page.evaluate((i) => document.getElementById(i).classList.remove('standalone'), id);
  await page.setViewportSize({ width: 1280, height: 720 });
  assert.deepEqual(await restored(page, id, before), [], 'back from the phone and pop-out layouts');
  assert.deepEqual(h.errors, []);
});

// The real page's markup, without its scripts: the banners find the rooms pop-out's browser in it.
// withBrowser false: the window kinds that drop that section, which is kept aside as window.__browser.
async function realMarkup(page, { withBrowser = true } = {}) {
  await page.evaluate(async (keep) => {
    const doc = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
    for (const s of doc.querySelectorAll('script')) s.remove();
    document.body.replaceWith(document.adoptNode(doc.body));
    const browser = document.getElementById('rooms-popout-view');
    browser.style.display = '';
    if (!keep) window.__browser = browser.parentNode.removeChild(browser);
  }, withBrowser);
}

test('banners: a window without the rooms browser asks for none and keeps no timer, until the browser appears', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.commands.setRoomBanners([{ id: 'one', title: 'One' }], { push: false });
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.clock.install();
  await realMarkup(page, { withBrowser: false });
  await page.evaluate(() => {
    window.__fetches = 0;
    const fetch = window.fetch.bind(window);
    window.fetch = (...a) => { window.__fetches++; return fetch(...a); };
    window.__timers = 0;
    const setTimeout = window.setTimeout.bind(window);
    window.setTimeout = (...a) => { window.__timers++; return setTimeout(...a); };
  });
  await page.addScriptTag({ url: '/js/room-banners.js' });
  await page.evaluate((base) => window.VuskRoomBanners.init({ apiBase: () => base, getToken: () => 'tok',
    getSocket: () => ({ on() {} }), isAdmin: () => false }), h.chat.url);
  await page.clock.fastForward(60000);
  assert.deepEqual(await page.evaluate(() => [window.__fetches, window.__timers]), [0, 0]);

  await page.evaluate(() => document.body.appendChild(window.__browser));
  await page.clock.runFor(100);
  await page.waitForFunction(() => document.querySelector('.qv-promo-banner')?.dataset.bannerId === 'one');
  assert.deepEqual(h.errors, []);
});

test('banners: time windows, escaped texts, safe links, refetch on push and on a later socket', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const now = Date.parse('2026-05-01T12:00:00Z');
  const iso = (ms) => new Date(now + ms).toISOString();
  h.chat.commands.setRoomBanners([
    { id: 'past', title: 'Gone', endsAt: iso(-60000) },
    { id: 'soon', title: 'Soon', startsAt: iso(10 * 60000), theme: 'ocean' },
    { id: 'evil', title: '<img src=x onerror="window.__hacked=1">', subtitle: 'a "quoted" & <b>bold</b>', action: 'url',
      url: 'javascript:window.__hacked=2', colors: ['#123456', 'red'] },
    { id: 'site', title: 'Visit', action: 'url', url: '/events', icon: 'trophy', ctaLabel: 'Go', eq: true },
  ], { push: false });
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.clock.install({ time: now });
  await page.evaluate(() => {
    window.__opened = [];
    window.__makeSocket = () => {
      const handlers = {};
      return { handlers, on(ev, fn) { (handlers[ev] = handlers[ev] || []).push(fn); }, fire(ev) { (handlers[ev] || []).forEach((f) => f()); } };
    };
    window.__socket = window.__makeSocket();
  });
  await realMarkup(page);
  await page.addScriptTag({ url: '/js/room-banners.js' });
  const gets = () => h.chat.log.filter((e) => e.path === '/api/room-banners').length;
  await page.evaluate((base) => window.VuskRoomBanners.init({ apiBase: () => base, getToken: () => 'tok',
    getSocket: () => window.__socket, isAdmin: () => false, openUrl: (u) => window.__opened.push(u) }), h.chat.url);
  await page.waitForFunction(() => document.querySelectorAll('.qv-promo-banner').length > 0);
  const ids = () => page.evaluate(() => [...document.querySelectorAll('.qv-promo-banner')].map((b) => b.dataset.bannerId));
  assert.deepEqual(await ids(), ['evil', 'site']);
  const [req] = h.chat.log.filter((e) => e.path === '/api/room-banners');
  assert.equal(req.headers.authorization, 'Bearer tok');
  const evil = await page.evaluate(() => {
    const b = document.querySelector('[data-banner-id="evil"]');
    const box = document.querySelector('.qv-promo-banners');
    return { title: b.querySelector('.qsb-title-text').textContent, label: b.getAttribute('aria-label'), imgs: b.querySelectorAll('img, b').length,
      c: [1, 2, 3].map((i) => b.style.getPropertyValue(`--qsb-c${i}`)), ink: b.style.getPropertyValue('--qsb-ink'),
      margins: [box.style.marginLeft, box.style.marginRight], before: box.nextElementSibling.className };
  });
  assert.equal(evil.title, '<img src=x onerror="window.__hacked=1">');
  assert.equal(evil.label, '<img src=x onerror="window.__hacked=1"> — a "quoted" & <b>bold</b>');
  assert.equal(evil.imgs, 0);
  assert.deepEqual(evil.c, ['#123456', '#b44dff', '#7c5cff']);
  assert.equal(evil.ink, '#7c5cff');
  assert.deepEqual(evil.margins, ['0px', '0px']);
  assert.equal(evil.before, 'home-room-toolbar', 'above the rooms pop-out\'s browser');

  await page.click('[data-banner-id="evil"]');
  await page.click('[data-banner-id="site"]');
  assert.deepEqual(await page.evaluate(() => [window.__opened, window.__hacked]), [[`${h.chat.url}/events`], undefined]);

  await page.clock.fastForward(10 * 60000 + 1000);
  assert.deepEqual(await ids(), ['soon', 'evil', 'site'], 'the future banner appears on time without a reload');

  h.chat.commands.setRoomBanners([{ id: 'new', title: 'New' }], { push: false });
  const n = gets();
  await page.evaluate(() => window.__socket.fire('room-banners-updated'));
  await page.waitForFunction(() => document.querySelector('.qv-promo-banner')?.dataset.bannerId === 'new');
  await page.evaluate(() => window.__socket.fire('connect'));
  await h.waitForLog(() => gets() > n + 1, { what: 'a refetch on reconnect' });

  // Long after start-up (a sign-out and a new sign-in), a new socket is still picked up.
  await page.clock.fastForward(30 * 60000);
  await page.evaluate(() => { window.__socket = window.__makeSocket(); });
  await page.clock.fastForward(6000);
  const m = gets();
  await page.evaluate(() => window.__socket.fire('room-banners-updated'));
  await h.waitForLog(() => gets() > m, { what: 'a refetch through the new socket' });
  assert.deepEqual(h.errors, []);
});
