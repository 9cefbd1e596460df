// The pop-overs in Chromium, each in the window where users open it (a room pop-out, a conversation
// pop-out, the main window signed in and at its sign-in card), with real input: a click opens it on top
// of the window, Escape closes it (and nothing else), a press outside closes it, and one opened from
// the keyboard, with no press at all, closes the one that was open; over a composer's quote or emoji
// suggestions, one Escape closes the pop-over alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';

const DM = 'dm-demo-river';

// Each window kind: how the test opens it, and places to press that are outside every pop-over of it
// (a control, and a part of the window's drag region, which takes the pointer's press for itself).
const KINDS = {
  room: {
    open: async (h) => {
      const page = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat),
        local: { quelvane_server_active: h.chat.url } });
      await page.waitForFunction(() => document.getElementById('room-float-modal-lobby')?.style.display === 'flex'
        && !document.querySelector('#room-float-messages-lobby:empty'));
      // The stage layout keeps the formatting bar behind its button: shown once, it stays.
      if (await page.$('#room-float-modal-lobby.rs-stage-on')) await page.click('#room-float-modal-lobby .rs-fmt-btn');
      return page;
    },
    outside: ['#room-float-input-lobby', '#room-float-name-lobby'],
  },
  dm: {
    open: async (h) => {
      const page = await h.open({ label: `dm-${DM}`, path: `index.html?popout=dm&code=${DM}`, session: demoSession(h.chat),
        local: { quelvane_server_active: h.chat.url } });
      await page.waitForFunction((code) => document.querySelectorAll(`#dm-float-messages-${code} .dm-float-msg-wrap`).length > 0, DM);
      return page;
    },
    outside: [`#dm-float-input-${DM}`, `#dm-float-name-${DM}`],
  },
  main: {
    open: async (h) => {
      const page = await h.open({ session: demoSession(h.chat), local: { quelvane_server_active: h.chat.url } });
      await page.waitForFunction(() => document.getElementById('home-screen')?.style.display === '' && document.getElementById('home-notif-btn'));
      return page;
    },
    outside: ['#home-stat-online', '#home-greeting'],
  },
  signIn: {
    open: async (h) => {
      const page = await h.open({ local: { quelvane_login_history: JSON.stringify(['river', 'demo']) } });
      await h.hub.waitForCall('show_main_window');
      return page;
    },
    outside: ['.toggle-btn[data-tab="login"]', '.auth-brand'],
  },
};

// One row per pop-over, in its kind: button (what opens it), before (a press that shows the button
// first), popover (its element). Rows of a kind follow each other: each is opened from the keyboard
// while the one before it is open.
const ROWS = [
  { kind: 'room', name: 'the menu bar\'s View menu', before: '#room-float-modal-lobby.rs-stage-on:not(.rs-menu-open) .rs-menu-btn',
    button: '#room-float-menubar-lobby .room-menu[data-menu="view"] .room-menu-label',
    popover: '#room-float-menubar-lobby .room-menu[data-menu="view"] .room-menu-list' },
  { kind: 'room', name: 'the font menu', button: '#room-float-fmt-toolbar-lobby [data-cmd="font"]', popover: '.rt-font-menu' },
  { kind: 'room', name: 'the colour picker', button: '#room-float-fmt-toolbar-lobby [data-cmd="color"]', popover: '.fmt-color-picker' },
  { kind: 'room', name: 'the friend invitation pop-up', button: '#room-float-tb-invite-lobby', popover: '#room-invite-popup' },
  { kind: 'room', name: 'the emoji picker', button: '#room-float-emoji-btn-lobby', popover: '#room-float-emoji-picker-lobby' },
  { kind: 'room', name: 'the GIF pop-over', button: '#room-float-gif-btn-lobby', popover: '#room-gif-pop' },
  { kind: 'dm', name: 'the emoji picker', button: `#dm-float-emoji-btn-${DM}`, popover: `#dm-float-emoji-picker-${DM}` },
  { kind: 'dm', name: 'the font menu', button: `#dm-float-fmt-toolbar-${DM} [data-cmd="font"]`, popover: '.rt-font-menu' },
  { kind: 'dm', name: 'the colour picker', button: `#dm-float-fmt-toolbar-${DM} [data-cmd="color"]`, popover: '.fmt-color-picker' },
  { kind: 'main', name: 'the bell\'s panel', button: '#home-notif-btn', popover: '#notification-center-modal' },
  // Focus opens it; the focus then moves on, and Escape still closes it.
  { kind: 'signIn', name: 'the saved accounts', button: '#login-username', popover: '#login-username-dropdown', thenTab: true },
];

// 'open' when the pop-over shows and is the topmost thing at its own centre, 'hidden' when it does not show.
const state = (page, selector) => page.evaluate((sel) => {
  const el = document.querySelector(sel);
  if (!el || !el.isConnected || getComputedStyle(el).display === 'none') return 'hidden';
  const r = el.getBoundingClientRect();
  if (!r.width || !r.height) return 'hidden';
  const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return el.contains(top) ? 'open' : `covered by ${top?.id || top?.className}`;
}, selector);

async function openByClick(page, row) {
  if (row.before && (await page.$(row.before))) await page.click(row.before);
  await page.click(row.button);
  if (row.thenTab) await page.keyboard.press('Tab');
}

test('every pop-over in its window: on top, closed by Escape and by a press outside, one open at a time', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  for (const [kindName, kind] of Object.entries(KINDS)) {
    const page = await kind.open(h);
    const rows = ROWS.filter((r) => r.kind === kindName);
    for (const row of rows) {
      const label = `${kindName}: ${row.name}`;
      await openByClick(page, row);
      assert.equal(await state(page, row.popover), 'open', `${label} opens on top`);
      await page.keyboard.press('Escape');
      assert.equal(await state(page, row.popover), 'hidden', `${label}: Escape closes it`);
      assert.equal(page.isClosed(), false, `${label}: and only it`);

      for (const outside of kind.outside) {
        await openByClick(page, row);
        await page.click(outside);
        assert.equal(await state(page, row.popover), 'hidden', `${label}: a press on ${outside} closes it`);
      }
    }
    for (let i = 1; i < rows.length; i++) {
      const [was, next] = [rows[i - 1], rows[i]];
      await openByClick(page, was);
      await page.focus(next.button);
      await page.keyboard.press('Space');
      assert.deepEqual([await state(page, was.popover), await state(page, next.popover)], ['hidden', 'open'],
        `${kindName}: ${next.name} opened from the keyboard closes ${was.name}`);
      await page.keyboard.press('Escape');
    }
    await page.close();
  }
  assert.deepEqual(h.errors, []);
});

// A pop-over open over something else of the composer, the caret in the composer: setup (the other thing,
// then the pop-over), popover, under (what the next Escape closes).
const ROOM_INPUT = '#room-float-input-lobby';
const quote = async (page, h) => {
  h.chat.commands.say('river', 'lobby', 'Look at the waves');
  await page.click('#room-float-messages-lobby .message', { button: 'right' });
  await page.click('.room-msg-ctx-item:text-is("Quote")');
};
const chooseEmoji = async (page, button) => {
  await page.click(button);
  await page.click('.emoji-picker-cell');
};
const OVER = [
  { kind: 'room', name: 'the font menu over a quote', input: ROOM_INPUT, popover: '.rt-font-menu', under: '#room-float-reply-bar-lobby',
    setup: async (page, h) => {
      await quote(page, h);
      await page.click('#room-float-fmt-toolbar-lobby [data-cmd="font"]');
    } },
  { kind: 'room', name: 'the emoji picker over a quote', input: ROOM_INPUT, popover: '#room-float-emoji-picker-lobby',
    under: '#room-float-reply-bar-lobby',
    setup: async (page, h) => {
      await quote(page, h);
      await chooseEmoji(page, '#room-float-emoji-btn-lobby');
    } },
  { kind: 'room', name: 'the emoji picker over the suggestions', input: ROOM_INPUT, popover: '#room-float-emoji-picker-lobby',
    under: '#room-float-emoji-ac-lobby',
    setup: async (page) => {
      await chooseEmoji(page, '#room-float-emoji-btn-lobby');
      await page.keyboard.type(' :smi');
    } },
  { kind: 'dm', name: 'the colour picker over the suggestions', input: `#dm-float-input-${DM}`, popover: '.fmt-color-picker',
    under: `#dm-float-emoji-ac-${DM}`,
    setup: async (page) => {
      await page.click(`#dm-float-input-${DM}`);
      await page.keyboard.type(' :smi');
      await page.click(`#dm-float-fmt-toolbar-${DM} [data-cmd="color"]`);
    } },
];

test('one Escape closes one thing: a pop-over over a composer\'s quote or suggestions first, then what is under it', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const shows = async (page, selector) => (await state(page, selector)) !== 'hidden';
  for (const row of OVER) {
    const label = `${row.kind}: ${row.name}`;
    const page = await KINDS[row.kind].open(h);
    await row.setup(page, h);
    assert.deepEqual([await shows(page, row.popover), await shows(page, row.under)], [true, true], `${label}: both open`);
    assert.equal(await page.evaluate((sel) => document.querySelector(sel).contains(document.activeElement), row.input), true,
      `${label}: the caret in the composer`);
    await page.keyboard.press('Escape');
    assert.deepEqual([await shows(page, row.popover), await shows(page, row.under)], [false, true], `${label}: the first Escape`);
    await page.keyboard.press('Escape');
    assert.deepEqual([page.isClosed(), await shows(page, row.under)], [false, false], `${label}: the second Escape`);
    await page.close();
  }
  assert.deepEqual(h.errors, []);
});
