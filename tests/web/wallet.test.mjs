// The wallet: every wallet event on the state and the displays, the notices, the receipt and its
// copy button, the history with its bad input and a long list, and the dialog without top-ups.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { fakeClock, startEconomyWorld, signInEconomy, stopEconomyTimers } from './support/economy.mjs';
import { clientState, DEMO, HOSTILE, messages } from './support/people.mjs';
import { drawWallet } from '../../web/native/economy/wallet.js';
import { receiptLine } from '../../web/native/economy/wallet-receipt.js';

before(() => startEconomyWorld());
afterEach(async () => {
  mock.timers.reset();
  await stopEconomyTimers();
  for (const id of ['wallet-cashin-modal', 'wallet-receipt-modal']) document.getElementById(id)?.remove();
});

const $ = (sel) => document.querySelector(sel);
const text = (sel) => $(sel)?.textContent;

test('wallet events set the state and every display, with their notices', async () => {
  const { push } = await signInEconomy(DEMO);
  drawWallet();
  const chip = document.createElement('button');
  chip.className = 'svc-wallet-chip-btn';
  chip.innerHTML = '<span class="svc-wallet-balance"></span>';
  document.body.append(chip);
  // [event, payload, wallet after, shown, last notice]
  const cases = [
    ['wallet-balance', { balance: 12345, coins: 3, conversionRate: 2 }, { balance: 12345, coins: 3, conversionRate: 2 }, '126 QV', null],
    ['wallet-balance', { balance: 500 }, { balance: 500, coins: 0, conversionRate: 2 }, '5 QV', null],
    ['wallet-credited', { balance: 250000, amount: 123456 }, { balance: 250000, coins: 0, conversionRate: 2 }, '2,500 QV',
      'Success: 🪙 +1,234 QV Coins added to your wallet!'],
    ['wallet-credited', { balance: 250000 }, null, '2,500 QV', 'Success: 🪙 + QV Coins added to your wallet!'],
    ['wallet-coins-credited', { coins: 1500, amount: 1500 }, { balance: 250000, coins: 1500, conversionRate: 2 }, '4,000 QV',
      'Success: 🪙 +1,500 QV Coins credited to your account!'],
    ['wallet-coins-credited', { coins: 7 }, null, '2,507 QV', 'Success: 🪙 +0 QV Coins credited to your account!'],
    ['wallet-coins-updated', { coins: 9 }, { balance: 250000, coins: 9, conversionRate: 2 }, '2,509 QV', null],
    ['wallet-coins-updated', { nothing: true }, null, '2,509 QV', null],
    ['wallet-balance', 'garbage', null, '2,509 QV', null],
  ];
  for (const [event, payload, wallet, shown, note] of cases) {
    const before = messages().length;
    push(event, payload);
    if (wallet) assert.deepEqual(clientState.wallet, wallet, `${event} ${JSON.stringify(payload)}`);
    for (const sel of ['#home-wallet-balance', '#wm-balance', '.svc-wallet-balance']) assert.equal(text(sel), shown, `${event}: ${sel}`);
    if (note) assert.equal(messages().at(-1), note);
    else assert.equal(messages().length, before, `${event} adds no notice`);
  }
  assert.ok(chip.classList.contains('wallet-chip-pulse'));
  chip.remove();
  assert.equal($('#home-wallet-btn').title, 'QV Coins — balance and history');
});

test('refusals and rejected deposits are told as they are', async () => {
  const { push } = await signInEconomy(DEMO);
  const cases = [
    [{ costQV: 1500 }, 'Error: Insufficient balance (need 1,500 QV).'],
    [{ cost: 123456 }, 'Error: Insufficient balance (need 1,234 QV).'],
    [{ costQV: 7, cost: 999999 }, 'Error: Insufficient balance (need 7 QV).'],
    [{}, 'Error: Insufficient balance.'],
  ];
  for (const [payload, expected] of cases) {
    push('wallet-insufficient', payload);
    assert.equal(messages().at(-1), expected);
  }
  push('gcash-payment-rejected', {});
  assert.equal(messages().at(-1), 'Error: Your GCash deposit could not be verified. Please contact support.');
});

test('receipt lines: every kind, months and the one-time ID', () => {
  const cases = [
    [{ tier: 'pro', subType: 'user', months: 1 }, 'Pro Profile Color · 1 Month'],
    [{ tier: 'glow', subType: 'room', months: 3 }, 'Glow Room Color · 3 Months'],
    [{ tier: 'gold', subType: 'crown', months: 12 }, 'Gold Crown · 1 Year'],
    [{ tier: 'gold', subType: 'room_crown', months: '6' }, 'Gold Room Crown · 6 Months'],
    [{ tier: 'star', subType: 'badge' }, 'Star Badge · 1 Month'],
    [{ tier: 'star', subType: 'badge', months: 'soon' }, 'Star Badge · 1 Month'],
    [{ tier: 'vip', subType: 'id', months: 12 }, 'Vip Special ID · One-time purchase'],
    [{ tier: 'fx', subType: 'soundfx', months: 9 }, 'Fx Subscription · 9 Months'],
  ];
  for (const [r, line] of cases) assert.equal(receiptLine(r), line);
});

test('the receipt: the wallet\'s new balance with whole coins, and ✓ only when the clipboard took the reference', async () => {
  const { push } = await signInEconomy(DEMO);
  let clipboard = null;
  globalThis.navigator ??= window.navigator;
  Object.defineProperty(globalThis.navigator, 'clipboard', { configurable: true,
    value: { writeText: async (t) => { if (clipboard === 'refuse') throw new Error('denied'); clipboard = t; } } });
  push('wallet-purchase-success', { balance: 12345, coins: 5, tier: 'star', subType: 'badge', months: 1, cost: 1000,
    expiresAt: '2027-03-05T12:00:00Z', ref: 'QV-<b>1</b>' });
  const rows = () => Object.fromEntries([...document.querySelectorAll('.wallet-receipt-row')]
    .map((r) => [r.querySelector('.wallet-receipt-label').textContent, r.querySelector('.wallet-receipt-value').textContent]));
  assert.equal(text('.wallet-receipt-title'), 'Purchase Successful!');
  assert.deepEqual(rows(), { 'Amount Paid': '10 QV', 'Active Until': 'Mar 5, 2027', 'New Balance': '128 QV', 'Reference #': 'QV-<b>1</b>' });
  assert.equal(text('#home-wallet-balance'), '128 QV');
  const copy = $('.wallet-receipt-copy');
  assert.equal(copy.title, 'Copy reference number');
  await fakeClock(mock);
  copy.click();
  await Promise.resolve();
  await Promise.resolve();
  assert.equal(clipboard, 'QV-<b>1</b>');
  assert.equal(copy.textContent, '✓');
  mock.timers.tick(1500);
  assert.notEqual(copy.textContent, '✓');
  mock.timers.reset();

  push('wallet-purchase-success', { balance: 0, coins: 0, subType: 'id', tier: 'vip' });
  assert.equal(document.querySelectorAll('#wallet-receipt-modal').length, 1, 'a new receipt replaces the open one');
  assert.deepEqual(rows(), { 'Amount Paid': '0 QV', 'New Balance': '0 QV', 'Reference #': '—' });
  assert.equal($('.wallet-receipt-copy'), null);
  push('wallet-purchase-success', { balance: 100, coins: 0, subType: 'badge', tier: 'star', ref: 'R1' });
  clipboard = 'refuse';
  const fallbacks = [];
  document.execCommand = (command) => { fallbacks.push(command); return false; };
  $('.wallet-receipt-copy').click();
  // The refusal and the fallback after it settle within the microtasks of the click.
  await new Promise((r) => setImmediate(r));
  delete document.execCommand;
  assert.deepEqual(fallbacks, ['copy'], 'the refusal was heard and the text area tried');
  assert.notEqual($('.wallet-receipt-copy').textContent, '✓', 'a refused copy claims nothing');
  $('.wallet-receipt-ok').click();
  assert.equal($('#wallet-receipt-modal'), null);
  push('wallet-purchase-success', { balance: 100, coins: 0 });
  $('#wallet-receipt-modal').click();
  assert.equal($('#wallet-receipt-modal'), null, 'a click outside closes it');
  delete globalThis.navigator.clipboard;
});

test('the wallet dialog: History only and loaded at once, its entries as text, bad answers kept out', async () => {
  const { socket, push } = await signInEconomy(DEMO);
  drawWallet();
  assert.equal(text('.wallet-modal-title'), 'QV Coins');
  assert.deepEqual([...document.querySelectorAll('.wallet-tab')].map((t) => [t.dataset.wtab, t.textContent]), [['history', 'History']]);
  assert.equal($('[data-wtab="deposit"]'), null, 'no Top Up tab');
  assert.equal(text('.wm-history-list'), 'Loading…');
  assert.equal(socket.emitted.filter((e) => e.event === 'get-wallet-history').length, 1);
  assert.equal($('.wallet-modal-min').title, 'Minimize');
  push('wallet-history', [
    { type: 'purchase', amount: -2500, balance_after: 10345, description: HOSTILE[0], ref: HOSTILE[1], created_at: '2026-05-01T10:05:00Z' },
    { type: 'admin_credit', amount: 10000, balance_after: 12845, description: '', created_at: 'not a date' },
    { type: 'mystery', amount: 'x' },
    null,
  ]);
  const rows = [...document.querySelectorAll('.wm-tx')];
  assert.equal(rows.length, 4);
  assert.deepEqual([...rows].map((r) => r.querySelector('.wm-tx-icon').textContent), ['🛒', '🎁', '🪙', '🪙']);
  assert.equal(rows[0].querySelector('.wm-tx-desc').textContent, HOSTILE[0]);
  assert.equal(rows[0].querySelector('.wm-tx-ref').textContent, HOSTILE[1]);
  assert.match(rows[0].querySelector('.wm-tx-meta').textContent, / · May 1, /);
  assert.equal(rows[0].querySelector('.wm-tx-amount').textContent, '-25 QV');
  assert.equal(rows[0].querySelector('.wm-tx-amount').style.color, 'rgb(248, 113, 113)');
  assert.equal(rows[1].querySelector('.wm-tx-amount').style.color, 'rgb(34, 197, 94)');
  assert.deepEqual([rows[1].querySelector('.wm-tx-desc').textContent, rows[1].querySelector('.wm-tx-after').textContent], ['admin_credit', '128 QV']);
  assert.equal(rows[2].querySelector('.wm-tx-amount').textContent, '+0 QV', 'a missing number counts 0');
  assert.equal(document.querySelectorAll('.wallet-modal img, .wallet-modal script').length, 0);
  for (const bad of [null, 'text', { list: [] }]) {
    push('wallet-history', bad);
    assert.equal(document.querySelectorAll('.wm-tx').length, 4, `${JSON.stringify(bad)} keeps the list`);
  }
  push('wallet-history', []);
  assert.equal(text('.wm-history-list'), 'No transactions yet.');
  $('[data-wtab="history"]').click();
  assert.equal(socket.emitted.filter((e) => e.event === 'get-wallet-history').length, 2, 'choosing History loads it again');

  const many = Array.from({ length: 10000 }, (_, i) => ({ type: 'purchase', amount: -i, balance_after: i, description: `row ${i}` }));
  push('wallet-history', many);
  assert.equal(document.querySelectorAll('.wm-tx').length, 10000);

  socket.serverDrop();
  $('[data-wtab="history"]').click();
  assert.equal(text('.wm-history-list'), 'Not connected.');
  socket.serverConnect();
  assert.equal(text('.wm-history-list'), 'Loading…', 'the connection back asks again');
  $('.wallet-modal-overlay').click();
  assert.equal($('#wallet-cashin-modal'), null, 'a click outside closes it');
});
