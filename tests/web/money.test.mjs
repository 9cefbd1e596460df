// Money in the services shop: an answer ends the wait of the purchase it is for, matched on every
// field the purchase carried, never of another; prices at the edges of their rounding.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG, fakeClock, seams, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { clientState, DEMO } from './support/people.mjs';
import { closeShop, shopOpen } from '../../web/native/economy/services-shop.js';
import { flush } from './support/wait.mjs';

before(() => startEconomyWorld());
afterEach(async () => {
  mock.timers.reset();
  if (shopOpen()) closeShop();
  document.getElementById('svc-confirm-modal')?.remove();
  document.getElementById('wallet-receipt-modal')?.remove();
  window.QVColorStudio._studio.reset();
  await stopEconomyTimers();
});

const $ = (sel) => document.querySelector(sel);
const card = (tier) => $(`.svc-panel-host [data-tier="${tier}"]`);
const buttonOf = (tier) => card(tier)?.querySelector('.svc-card-actions button, .svc-pay-btn');

async function shopFor({ room = '', wallet = { balance: 0, coins: 5000 } } = {}) {
  const world = await signInEconomy(DEMO);
  Object.assign(clientState.wallet, wallet);
  clientState.serverSettings = { services_enabled: 'true' };
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...structuredClone(CATALOG) };
  clientState.channels = [
    { id: 10, code: 'lobby', name: 'Lobby', created_by: 3 },
    { id: 11, code: 'music', name: 'Music Lounge', created_by: 1 },
  ];
  seams.openServicesInPage(room, '');
  return world;
}
const choose = (tab) => $(`.svc-type-tab[data-tab="${tab}"]`).click();
const pill = (months) => $(`.svc-pill[data-months="${months}"]`).click();

// The shop waits for a 3-month Star Badge bought from the Music Lounge; each answer that arrives
// and whether it is this purchase's (the shop closes and the receipt shows) or not (still waiting).
const RECEIPT = { tier: 'star', subType: 'badge', months: 3, balance: 0, coins: 4973, cost: 2700, ref: 'QV-1' };
const ANSWERS = [
  ['the receipt of this purchase', ['wallet-purchase-success', RECEIPT], 'bought'],
  ['its months as text', ['wallet-purchase-success', { ...RECEIPT, months: '3' }], 'bought'],
  ['a receipt that leaves the months out', ['wallet-purchase-success', { ...RECEIPT, months: undefined }], 'bought'],
  ['a receipt naming this room', ['wallet-purchase-success', { ...RECEIPT, roomCode: 'music' }], 'bought'],
  ['a receipt whose months and room are empty', ['wallet-purchase-success', { ...RECEIPT, months: null, roomCode: null }], 'bought'],
  ['another item\'s', ['wallet-purchase-success', { ...RECEIPT, tier: 'moon' }], 'waiting'],
  ['another kind\'s of the same name', ['wallet-purchase-success', { ...RECEIPT, subType: 'highlight' }], 'waiting'],
  ['another length\'s', ['wallet-purchase-success', { ...RECEIPT, months: 1 }], 'waiting'],
  ['a year\'s', ['wallet-purchase-success', { ...RECEIPT, months: 12 }], 'waiting'],
  ['another room\'s', ['wallet-purchase-success', { ...RECEIPT, roomCode: 'lobby' }], 'waiting'],
  ['the wallet\'s refusal', ['wallet-insufficient', { costQV: 27 }], 'refused'],
];

test('a purchase\'s answer is the one that matches every field the purchase carried', async (t) => {
  for (const [what, [event, payload], want] of ANSWERS) {
    await t.test(what, async () => {
      const { socket, push } = await shopFor({ room: 'music' });
      await fakeClock(mock);
      choose('badge');
      pill(3);
      buttonOf('star').click();
      $('.svc-confirm-yes').click();
      await flush();
      assert.deepEqual(socket.emitted.filter((e) => e.event === 'wallet-buy-subscription').map((e) => e.payload),
        [{ tier: 'star', subType: 'badge', months: 3, roomCode: 'music' }]);
      push(event, payload);
      await flush();
      const state = !shopOpen() ? 'bought' : buttonOf('star').textContent === 'Processing…' ? 'waiting' : 'refused';
      assert.equal(state, want);
      if (want === 'waiting') {
        mock.timers.tick(6000);
        await flush();
        assert.deepEqual([buttonOf('star').textContent, buttonOf('star').disabled], ['Collect · 27 QV', false], 'the wait ends at 6 s');
      }
    });
  }
});

// A highlight's days left, either side of each whole day, on a fixed clock: [left in ms, the text,
// marked as ending soon].
const HOUR = 3600000;
const DAY = 24 * HOUR;
const DAYS_LEFT = [
  [HOUR, 'Expires today', true], [DAY - 1, 'Expires today', true], [DAY, '1 day left', true], [2 * DAY - 1, '1 day left', true],
  [2 * DAY, '2 days left', true], [4 * DAY - 1, '3 days left', true], [4 * DAY, '4 days left', false], [30 * DAY, '30 days left', false],
];

test('a highlight\'s days left change at whole days; three or fewer are marked', async () => {
  await shopFor();
  const now = Date.parse('2026-05-01T12:00:00Z');
  mock.timers.enable({ apis: ['Date'], now });
  for (const [left, words, soon] of DAYS_LEFT) {
    clientState.subscriptions.highlights = [{ tier: 'ocean', expires_at: new Date(now + left).toISOString() }];
    choose('user');
    choose('highlight');
    const days = $('.svc-hl-now .svc-hl-days');
    assert.deepEqual([days.textContent, days.classList.contains('is-soon')], [words, soon], `${left} ms`);
  }
});

test('the shop\'s question for one month names no months, and only its own keys answer it', async () => {
  const { socket } = await shopFor();
  choose('badge');
  buttonOf('star').click();
  assert.equal($('.svc-confirm-text').textContent, 'You\'re about to spend 10 QV. This will be deducted from your wallet immediately.');
  assert.deepEqual([...document.querySelectorAll('#svc-confirm-modal button')].map((b) => b.textContent), ['Cancel', 'Yes, Collect']);
  for (const key of ['a', 'Enter', 'Tab']) document.dispatchEvent(new window.KeyboardEvent('keydown', { key, bubbles: true }));
  await flush();
  assert.ok($('#svc-confirm-modal'), 'another key is no answer');
  $('.svc-confirm-cancel').click();
  await flush();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'wallet-buy-subscription'), []);
});

// A subscription runs while it has no end or its end is still ahead: a highlight ending at each moment.
test('a highlight ending now has ended; one a moment later, or without an end, is owned', async () => {
  await shopFor();
  const now = Date.parse('2026-05-01T12:00:00Z');
  mock.timers.enable({ apis: ['Date'], now });
  for (const [expires, owned, line] of [[new Date(now).toISOString(), false, null], [new Date(now + 1).toISOString(), true, 'Expires today'],
    [undefined, true, null]]) {
    clientState.subscriptions.highlights = [{ tier: 'ocean', ...(expires ? { expires_at: expires } : {}) }];
    choose('user');
    choose('highlight');
    assert.equal(!!$('.svc-hl-now'), owned, String(expires));
    assert.equal($('.svc-hl-now .svc-hl-days')?.textContent ?? null, line, String(expires));
  }
});

// The voice plan's clip length: [seconds, what its card says].
const CLIPS = [[0, '0 s'], [-5, '0 s'], ['soon', '0 s'], [59, '59 s'], [59.9, '59 s'], [60, '1 min'], [61, '1 min 1 s'], [119, '1 min 59 s'],
  [120, '2 min'], [150, '2 min 30 s']];

test('a voice plan\'s clips in whole minutes and the seconds left over', async () => {
  await shopFor();
  for (const [seconds, words] of CLIPS) {
    clientState.serviceCatalog.voicerec = [{ id: 'voice', name: 'Studio Voice', cost_qv: 25, active: true, voiceRecordSeconds: seconds }];
    choose('user');
    choose('voice');
    assert.equal(card('voice').querySelector('li, .svc-feature')?.textContent, `Clips up to ${words}`, String(seconds));
  }
});

// The receipt of a purchase: [what the server sends, the line it shows, whether "Active Until" is shown].
const RECEIPTS = [
  [{ tier: 'star', subType: 'badge', months: '' }, 'Star Badge · 1 Month', false],
  [{ tier: 'star', subType: 'badge', months: null }, 'Star Badge · 1 Month', false],
  [{ tier: 'star', subType: 'badge', months: 2 }, 'Star Badge · 2 Months', false],
  [{ tier: 'star', subType: 'badge', months: 11, expiresAt: 'soon' }, 'Star Badge · 11 Months', false],
  [{ tier: 'star', subType: 'badge', months: 13, expiresAt: '2027-03-05T00:00:00Z' }, 'Star Badge · 13 Months', true],
];

test('a receipt\'s length: missing or empty months are one month; an end that is no date is left out', async () => {
  const { push } = await shopFor();
  for (const [receipt, line, until] of RECEIPTS) {
    push('wallet-purchase-success', { balance: 0, coins: 10, cost: 1000, ...receipt });
    await flush();
    const box = $('#wallet-receipt-modal');
    assert.equal(box.querySelector('.wallet-receipt-line').textContent, line, JSON.stringify(receipt));
    const labels = [...box.querySelectorAll('.wallet-receipt-label')].map((l) => l.textContent);
    assert.equal(labels.includes('Active Until'), until, JSON.stringify(receipt));
    assert.equal(box.querySelector('.wallet-receipt-ok').textContent, 'Great!');
    box.remove();
  }
});

// The gift window's lengths and kinds as it offers them: [label, small text] per length; per kind its icon
// and button.
const GIFT_LENGTHS = [['1 Week', '≈¼ mo'], ['2 Weeks', '≈½ mo'], ['1 Month', '–'], ['3 Months', '×3'], ['6 Months', '×6'],
  ['9 Months', '×9'], ['1 Year', '×12']];
const GIFT_KINDS = [['color', '🎁', 'Gift Color'], ['badge', '🏅', 'Gift Badge'], ['crown', '👑', 'Gift Crown'],
  ['highlight', '✨', 'Gift Highlight'], ['namecolor', '🎨', 'Gift Name Color']];

test('the gift window offers every length with its words, and each kind its own icon and button', async () => {
  await shopFor();
  const { closeGiftWindow } = await import('../../web/native/economy/gift-window.js');
  // A member on the first colour tier may be given only the tiers above it.
  seams.openGiftInPage({ kind: 'color', uid: '2', name: 'River', tier: 'basic' });
  assert.deepEqual([...document.querySelectorAll('.gift-tier-btn')].map((b) => [b.dataset.tier, b.disabled]),
    [['basic', true], ['pro', false], ['apex', false]]);
  closeGiftWindow();
  for (const [kind, icon, send] of GIFT_KINDS) {
    seams.openGiftInPage({ kind, uid: '2', name: 'River' });
    assert.deepEqual([$('.gift-window-icon').textContent, $('.gift-window-send').textContent], [icon, send], kind);
    assert.deepEqual([...document.querySelectorAll('.gift-dur-btn')].map((b) => [b.querySelector('b').textContent,
      b.querySelector('small').textContent]), GIFT_LENGTHS, kind);
    closeGiftWindow();
  }
});
