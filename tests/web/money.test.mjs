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
