// The gift window in the main page: kinds, durations and prices in whole coins, tiers and the
// upgrade lock, the overlay with its price, send, close, dragging and rebuilds, and the shortcuts.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG, fakeClock, provide, seams, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { clientState, DEMO, HOSTILE } from './support/people.mjs';
import {
  durationOf, giftPrice, giftTiers, insufficientEvent, kindName, lockedTiers,
} from '../../web/native/economy/gift-model.js';
import { closeGiftWindow } from '../../web/native/economy/gift-window.js';
import { flush } from './support/wait.mjs';

before(() => startEconomyWorld());
afterEach(async () => {
  mock.timers.reset();
  closeGiftWindow();
  await stopEconomyTimers();
});

const $ = (sel) => document.querySelector(sel);
const text = (sel) => $(sel)?.textContent;

test('prices in whole coins: max(1, ceil(monthly cost × factor)), exact for weeks', () => {
  const cases = [[30, 'w1', 7], [30, 'w2', 14], [1, 'w1', 1], [0, 12, 1], [90, 1, 90], [100, 3, 300], [29, 'w1', 7], [60, 'w1', 14],
    [2.5, 1, 3], [30, 'nonsense', 30], [30, undefined, 30], ['12', 12, 144]];
  for (const [cost, duration, price] of cases) assert.equal(giftPrice(cost, duration), price, `${cost} × ${duration}`);
  assert.equal(durationOf('12').label, '1 Year');
  assert.equal(durationOf(2).label, '1 Month', 'any other value is a month');
  assert.deepEqual(['color', 'badge', 'crown', 'highlight', 'namecolor', 'hat'].map(insufficientEvent),
    ['gift-color-insufficient', 'gift-badge-insufficient', 'gift-crown-insufficient', 'gift-highlight-insufficient',
      'gift-namecolor-insufficient', 'gift-color-insufficient']);
  assert.equal(kindName('__proto__'), 'color');
});

test('tiers from the catalogue: active only, colours checked, the upgrade lock of colour gifts', () => {
  const catalog = { user: [
    { id: 'a', name: 'A', color: 'red;background:url(x)', cost_qv: 10 },
    { id: 'b', name: 'B', color: '#12345', cost_qv: '20' },
    { id: 'c', name: '', color: '#abcd' },
    { id: 'gone', active: false },
    null, 'junk', { name: 'no id' },
  ], namecolor: [{ id: 'spectrum', freePick: true, color: 'url(javascript:alert(1))' }] };
  const tiers = giftTiers('color', catalog);
  assert.deepEqual(tiers.map((t) => [t.id, t.name, t.color, t.cost]), [['a', 'A', '#a78bfa', 10], ['b', 'B', '#a78bfa', 20], ['c', 'c', '#abcd', 0]]);
  assert.deepEqual(giftTiers('namecolor', catalog).map((t) => [t.color, t.freePick]), [['#7E22CE', true]]);
  assert.deepEqual(giftTiers('crown', catalog), [], 'a missing list offers nothing');
  assert.deepEqual([...lockedTiers('color', tiers, 'b')], ['a', 'b']);
  assert.deepEqual([...lockedTiers('color', tiers, 'zzz')], []);
  assert.deepEqual([...lockedTiers('color', tiers, '')], []);
  assert.deepEqual([...lockedTiers('badge', tiers, 'b')], [], 'only colour gifts lock');
});

test('the overlay: the price, the short balance, locked tiers, send and close', async () => {
  const { socket } = await signInEconomy(DEMO);
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...CATALOG };
  clientState.wallet.balance = 2000;
  provide({ roomsTopZ: () => 10000009 });
  seams.openGiftInPage({ kind: 'color', uid: '2', name: HOSTILE[0], tier: 'pro', code: 'lobby', bal: 999 });
  assert.equal(text('.gift-window-title'), 'Gift a Color');
  assert.equal($('.gift-window-to b').textContent, HOSTILE[0]);
  assert.equal(document.querySelectorAll('.gift-window img').length, 0, 'the name stays text');
  assert.equal($('.gift-window-overlay').style.zIndex, String(10000009 + 1000));
  assert.equal(text('.gift-meta-chip'), 'Pro');
  assert.match(text('.gift-meta-balance'), /Balance\u00a0·\u00a0🪙 20 QV$/, 'the wallet, not the record\'s balance');
  const tiers = [...document.querySelectorAll('.gift-tier-btn')];
  assert.deepEqual(tiers.map((b) => [b.dataset.tier, b.disabled]), [['basic', true], ['pro', true], ['apex', false]]);
  assert.equal(tiers[1].querySelector('.gift-tier-flag').textContent, 'Owned');
  assert.equal(text('.gift-total-value'), '— QV');
  assert.equal(text('.gift-window-hint'), 'Pick a tier to see the price');
  assert.ok($('.gift-window-send').disabled);
  tiers[1].click();
  assert.equal(text('.gift-total-value'), '— QV', 'a locked tier cannot be chosen');

  clientState.serviceCatalog.user = [{ id: 'mid', name: 'Mid', color: '#123456', cost_qv: 90, active: true }];
  closeGiftWindow();
  seams.openGiftInPage({ kind: 'color', uid: '2', name: 'River' });
  $('.gift-tier-btn').click();
  assert.equal(text('.gift-total-value'), '90 QV');
  assert.ok($('.gift-total-value').classList.contains('is-short'));
  assert.equal(text('.gift-window-hint'), 'Need 70 more QV');
  assert.ok($('.gift-window-send').disabled);
  assert.equal($('.gift-window').style.getPropertyValue('--gift-accent'), '#123456');
  $('.gift-dur-btn[data-duration="w2"]').click();
  assert.equal(text('.gift-total-value'), '42 QV');
  assert.equal(text('.gift-window-hint'), 'Need 22 more QV');
  $('.gift-dur-btn[data-duration="w1"]').click();
  assert.equal(text('.gift-total-value'), '21 QV');
  assert.equal(text('.gift-window-hint'), 'Need 1 more QV', 'the boundary: 20 of 21');
  clientState.wallet.coins = 1;
  closeGiftWindow();
  seams.openGiftInPage({ kind: 'color', uid: '2', name: 'River', code: 'lobby' });
  $('.gift-tier-btn').click();
  $('.gift-dur-btn[data-duration="w1"]').click();
  assert.equal(text('.gift-window-hint'), 'Mid color · 1 Week', '21 of 21 is enough');
  assert.equal($('.gift-window-send').disabled, false);

  socket.serverDrop();
  $('.gift-window-send').click();
  assert.equal(text('.gift-window-hint'), 'Not connected.');
  assert.equal($('.gift-window-send').textContent, 'Gift Color');
  assert.ok(!socket.emitted.some((e) => e.event === 'gift-user-color'), 'nothing went out');
  socket.serverConnect();
  $('.gift-window-send').click();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'gift-user-color').map((e) => e.payload),
    [{ targetUserId: 2, tier: 'mid', duration: 'w1', channelCode: 'lobby' }]);
  assert.equal($('.gift-window'), null, 'in the page the window closes at once');

  seams.openGiftInPage({ kind: 'badge', uid: '2', name: 'River' });
  assert.equal(text('.gift-window-label'), 'Choose a badge');
  assert.equal(text('.gift-window-hint'), 'Pick a badge to see the price');
  $('.gift-window-overlay').dispatchEvent(new window.Event('pointerdown', { bubbles: true }));
  assert.equal($('.gift-window'), null, 'a press on the backdrop closes it');
  clientState.serviceCatalog.crown = [];
  seams.openGiftInPage({ kind: 'crown', uid: '2', name: 'River' });
  assert.equal(text('.gift-window-empty'), 'Nothing available to gift yet.');
  $('.gift-window-cancel').click();
  assert.equal($('.gift-window-overlay'), null);

  // Closed with a tier chosen and paid for: no gift goes out.
  for (const close of [() => $('.gift-window-cancel').click(), () => $('.gift-window-close').click(),
    () => $('.gift-window-overlay').dispatchEvent(new window.Event('pointerdown', { bubbles: true }))]) {
    seams.openGiftInPage({ kind: 'color', uid: '2', name: 'River', code: 'lobby' });
    $('.gift-tier-btn').click();
    $('.gift-dur-btn[data-duration="w1"]').click();
    assert.equal($('.gift-window-send').disabled, false);
    close();
    assert.equal($('.gift-window-overlay'), null);
  }
  assert.equal(socket.emitted.filter((e) => e.event === 'gift-user-color').length, 1, 'only the one sent above');
});

test('marks: rainbow for free picks, swatches, pictures only from server paths and http(s)', async () => {
  await signInEconomy(DEMO);
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...CATALOG,
    badge: [{ id: 'a', badge: '/img/a.png' }, { id: 'b', badge: 'javascript:alert(1)' }, { id: 'c', badge: '//evil.example/x.png' },
      { id: 'd', badge: 'https://cdn.example/d.png' }, { id: 'e' }] };
  seams.openGiftInPage({ kind: 'namecolor', uid: '2', name: 'River' });
  const swatches = [...document.querySelectorAll('.gift-tier-swatch')].map((s) => s.style.background);
  assert.match(swatches[1], /conic-gradient/);
  assert.match(swatches[0], /rgb\(215, 189, 226\)|#D7BDE2/i);
  closeGiftWindow();
  seams.openGiftInPage({ kind: 'badge', uid: '2', name: 'River' });
  const marks = [...document.querySelectorAll('.gift-tier-btn')].map((b) => b.firstChild);
  assert.deepEqual(marks.map((m) => (m.tagName === 'IMG' ? new URL(m.src).pathname : m.textContent)),
    ['/img/a.png', 'javascript:alert(1)', '//evil.example/x.png', '/d.png', '🏅']);
  assert.equal(marks[1].tagName, 'SPAN', 'a script address is text, never a picture');
});

test('dragging keeps the window reachable; rebuilds after 60 ms keep the choice, never mid-drag', async () => {
  await signInEconomy(DEMO);
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...CATALOG };
  clientState.wallet.coins = 5000;
  seams.openGiftInPage({ kind: 'color', uid: '2', name: 'River' });
  $('.gift-tier-btn[data-tier="pro"]').click();
  $('.gift-dur-btn[data-duration="6"]').click();
  const win = $('.gift-window');
  const bar = $('.gift-window-bar');
  bar.dispatchEvent(new window.MouseEvent('pointerdown', { bubbles: true, button: 0, clientX: 10, clientY: 10 }));
  assert.ok(win.classList.contains('gift-window-dragging'));
  document.dispatchEvent(new window.MouseEvent('pointermove', { clientX: -5000, clientY: -5000 }));
  assert.deepEqual([win.style.left, win.style.top], [`${60 - win.getBoundingClientRect().width}px`, '8px']);
  document.dispatchEvent(new window.MouseEvent('pointermove', { clientX: 99999, clientY: 99999 }));
  assert.deepEqual([win.style.left, win.style.top], [`${window.innerWidth - 60}px`, `${window.innerHeight - 44}px`]);

  await fakeClock(mock);
  const { loadServices } = await import('../../web/native/net/catalogues.js');
  const { http } = await import('./support/economy.mjs');
  http.answers['/api/services'] = { body: CATALOG };
  await loadServices();
  mock.timers.tick(100);
  assert.equal($('.gift-window'), win, 'no rebuild while dragging');
  document.dispatchEvent(new window.MouseEvent('pointerup', {}));
  assert.ok(!win.classList.contains('gift-window-dragging'));
  await loadServices();
  mock.timers.tick(59);
  assert.equal($('.gift-window'), win);
  mock.timers.tick(1);
  assert.notEqual($('.gift-window'), win, 'rebuilt');
  assert.equal($('.gift-tier-btn.active').dataset.tier, 'pro');
  assert.equal($('.gift-dur-btn.active').dataset.duration, '6');
  assert.equal(text('.gift-total-value'), '600 QV');
  delete http.answers['/api/services'];
});

test('the five shortcuts open the gift window with their kind; only colour passes the current tier', async () => {
  const { hub } = await signInEconomy(DEMO);
  const made = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => new URLSearchParams(c.args.options.url.split('?')[1]));
  await seams.giftColor(2, 'River', 'pro', 'lobby');
  const q = made()[0];
  assert.deepEqual(['giftKind', 'targetUserId', 'name', 'tier', 'room'].map((k) => q.get(k)), ['color', '2', 'River', 'pro', 'lobby']);
  hub.windows.delete('gift-self');
  hub.calls.length = 0;
  for (const [fn, kind] of [['giftBadge', 'badge'], ['giftCrown', 'crown'], ['giftHighlight', 'highlight'], ['giftNameColor', 'namecolor']]) {
    await seams[fn](3, 'Ann', 'dm-1-3');
    const last = made().at(-1);
    assert.deepEqual([last.get('giftKind'), last.get('tier'), last.get('room')], [kind, '', 'dm-1-3'], fn);
    hub.windows.delete('gift-self');
  }
  await seams.prepareGiftWindow();
  const ahead = hub.callsOf('plugin:webview|create_webview_window').at(-1).args.options;
  assert.deepEqual([ahead.label, ahead.visible], ['gift-self', false]);
});

test("the user menu's gift entries reach the gift window through the economy's shortcuts, made ahead at the first hover", async () => {
  const { hub } = await signInEconomy(DEMO);
  clientState.serverSettings.services_enabled = 'true';
  hub.windows.delete('gift-self');
  const { closeUserMenu, openUserMenu } = await import('../../web/native/people/user-menu.js');
  const created = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options);
  const menu = openUserMenu({ clientX: 5, clientY: 5 }, 2);
  const items = () => [...menu.querySelectorAll('.user-ctx-item')];
  items().find((b) => b.textContent.startsWith('Send a Gift')).dispatchEvent(new window.MouseEvent('mouseenter'));
  await flush();
  assert.deepEqual(created().map((o) => [o.label, o.visible]), [['gift-self', false]], 'the hidden window, made ahead');
  hub.windows.delete('gift-self');
  items().find((b) => b.textContent === 'Gift Badge').click();
  await flush();
  const q = new URLSearchParams(created().at(-1).url.split('?')[1]);
  assert.deepEqual(['giftKind', 'targetUserId', 'tier', 'room'].map((k) => q.get(k)), ['badge', '2', '', '']);
  assert.equal(created().at(-1).visible, true);
  closeUserMenu();
});
