// The gift pop-out: its record from the query, the opener's balance only until its own wallet, the
// retargets (a repeat keeps the choice), the 1.4 s wait for a refusal, hiding, and what a hidden one
// leaves alone (received-gift cards, receipts, making windows ahead).
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG, fakeClock, http, seams, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { clientState, DEMO, until } from './support/people.mjs';
import { gift } from '../../web/native/economy/gift-window.js';
import { timersFired } from './support/wait.mjs';

const URL_OF_POPOUT = 'http://127.0.0.1/index.html?popout=gift&code=self&giftKind=badge&targetUserId=2&name=River&tier=&room=dm-1-2&bal=55';

before(async () => {
  http.answers['/api/services'] = { body: CATALOG };
  await startEconomyWorld({ url: URL_OF_POPOUT });
});
afterEach(async () => {
  mock.timers.reset();
  await stopEconomyTimers();
});

const $ = (sel) => document.querySelector(sel);
const text = (sel) => $(sel)?.textContent;
const RETARGET = 'quelvane-gift-retarget';

// A later sign-in of the same page: the pop-out's view opened once already, so a retarget draws.
async function retargeted(record) {
  const world = await signInEconomy(DEMO);
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...CATALOG };
  clientState.wallet.coins = 500;
  world.hub.emit(RETARGET, record);
  await until(() => gift.record?.uid === record.uid && $('.gift-tier-btn'), 'the retarget');
  return world;
}

test('the pop-out opens on its query, loads the catalogue, and asks for its own wallet on connecting', async () => {
  const { socket, hub, push } = await signInEconomy(DEMO);
  await until(() => $('.gift-tier-btn'), 'the tiers');
  assert.ok(http.asked.some((a) => a.path === '/api/services'), 'the empty catalogue was loaded first');
  assert.equal(document.title, 'Gift a Badge');
  assert.deepEqual(hub.callsOf('plugin:window|set_title').map((c) => c.args.value), ['Gift a Badge']);
  assert.equal(text('.gift-window-to'), 'to River');
  assert.ok($('.gift-window-bar').hasAttribute('data-framework-drag-region'));
  assert.ok(socket.emitted.some((e) => e.event === 'get-wallet-balance'));
  assert.match(text('.gift-meta-balance'), /55 QV$/, 'the opener\'s balance stands in');
  assert.ok(seams.hasGiftWindow());
  // A new balance rebuilds the window 60 ms later.
  await fakeClock(mock);
  push('wallet-balance', { balance: 0, coins: 0 });
  mock.timers.tick(60);
  assert.match(text('.gift-meta-balance'), /🪙 0 QV$/, 'its own wallet wins once heard, even at 0');
  push('wallet-balance', { balance: 0, coins: 80 });
  mock.timers.tick(59);
  assert.match(text('.gift-meta-balance'), /🪙 0 QV$/);
  mock.timers.tick(1);
  assert.match(text('.gift-meta-balance'), /🪙 80 QV$/);
});

test('retargets rebuild for the new record; a repeat of the shown one keeps the choice', async () => {
  const record = { kind: 'color', uid: '3', name: 'Ann', tier: 'basic', code: '', bal: 77 };
  const { hub } = await retargeted(record);
  assert.equal(document.title, 'Gift a Color');
  assert.deepEqual([...document.querySelectorAll('.gift-tier-btn')].map((b) => b.disabled), [true, false, false]);
  $('.gift-tier-btn[data-tier="pro"]').click();
  $('.gift-dur-btn[data-duration="3"]').click();
  const built = $('.gift-window');
  hub.emit(RETARGET, record);
  hub.emit(RETARGET, { ...record });
  await timersFired(20);
  assert.equal($('.gift-window'), built, 'the timed repeats leave the window as chosen');
  assert.equal(text('.gift-total-value'), '300 QV');
  hub.emit(RETARGET, { kind: 'hat', uid: '4' });
  await until(() => text('.gift-window-to') === 'to this user', 'the next retarget');
  assert.equal(document.title, 'Send a Gift', 'the window title of an unknown kind');
  assert.equal(text('.gift-window-title'), 'Gift a Color', 'drawn as a colour gift');
  assert.equal(gift.record.bal, 77, 'the previous balance when the payload has none');
  assert.equal(text('.gift-total-value'), '— QV');
});

test('sending waits 1.4 s for a refusal; after that the window hides and a late refusal changes nothing', async () => {
  const { socket, hub, push } = await retargeted({ kind: 'crown', uid: '2', name: 'River', code: 'dm-1-2', bal: 500 });
  await fakeClock(mock);
  $('.gift-tier-btn[data-tier="gold"]').click();
  $('.gift-window-send').click();
  assert.equal($('.gift-window-send').textContent, 'Gifting…');
  assert.ok($('.gift-window-send').disabled);
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'gift-user-crown').map((e) => e.payload),
    [{ targetUserId: 2, tier: 'gold', duration: 1, channelCode: 'dm-1-2' }]);
  mock.timers.tick(1399);
  push('gift-crown-insufficient', { need: 40 });
  assert.equal(text('.gift-window-hint'), 'Not enough QV — need 40 QV');
  assert.ok($('.gift-window-hint').classList.contains('is-short'));
  assert.equal($('.gift-window-send').textContent, 'Gift Crown');
  assert.equal($('.gift-window-send').disabled, false);
  mock.timers.tick(10);
  assert.ok($('.gift-window'), 'the refusal ended the wait');

  $('.gift-window-send').click();
  mock.timers.tick(1400);
  assert.equal($('.gift-window'), null);
  assert.equal(gift.record, null, 'the target is forgotten');
  await Promise.resolve();
  assert.ok(hub.callsOf('plugin:window|hide').length >= 1, 'hidden for the next retarget');
  push('gift-crown-insufficient', { need: 40 });
  assert.equal($('.gift-window'), null, 'a late refusal changes nothing');
});

test('a hidden gift pop-out shows and claims no received gifts and no receipts, and makes no windows', async () => {
  const { hub, push } = await retargeted({ kind: 'badge', uid: '2', name: 'River' });
  push('gift-badge-received', { from: 'Ann', tier: 'star', duration: '1 week' });
  assert.equal(document.querySelectorAll('.gift-popup').length, 1, 'in use, it shows the card');
  $('.gift-window-close').click();
  push('gift-crown-received', { from: 'Bo', tier: 'gold', duration: '1 week' });
  assert.equal(document.querySelectorAll('.gift-popup').length, 1, 'hidden, it shows nothing');
  assert.equal(localStorage.getItem('zomel_gift_seen_crown_gold_1 week_Bo'), null, 'and leaves the card to the windows that can show it');
  push('wallet-purchase-success', { balance: 1, coins: 1, tier: 'star', subType: 'badge' });
  assert.equal($('#wallet-receipt-modal'), null, 'the receipt is the main window\'s');
  hub.calls.length = 0;
  await seams.prepareGiftWindow();
  assert.deepEqual(hub.callsOf('plugin:webview|create_webview_window'), [], 'pop-outs never make the window ahead');
});
