// The services shop in the page: toggling, tabs by rights and catalogue, prices per pill and the
// affordability boundary, card states, services switched off, buying with its 6 s wait, room gifts
// with their 9 s wait, highlights, the settings tab, redraws, and catalogue text kept as text.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG, fakeClock, inDays, seams, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { clientState, DEMO, HOSTILE } from './support/people.mjs';
import { closeShop, shopOpen } from '../../web/native/economy/services-shop.js';
import { flush } from './support/wait.mjs';

before(() => startEconomyWorld());
afterEach(async () => {
  mock.timers.reset();
  if (shopOpen()) closeShop();
  document.getElementById('svc-confirm-modal')?.remove();
  window.QVColorStudio._studio.reset();
  await stopEconomyTimers();
});

const $ = (sel) => document.querySelector(sel);
const $$ = (sel) => [...document.querySelectorAll(sel)];
const text = (sel) => $(sel)?.textContent;
const tabs = () => $$('.svc-type-tab').map((t) => t.dataset.tab);
const card = (tier) => $(`.svc-panel-host [data-tier="${tier}"]`);
const buttonOf = (tier) => card(tier)?.querySelector('.svc-card-actions button, .svc-pay-btn');
// Under the fake clock: the shop redraws 50 ms after the last change that asked for it.
const redrawn = () => mock.timers.tick(50);

async function shopFor({ room = '', wallet = { balance: 0, coins: 5000 }, settings = { services_enabled: 'true' } } = {}) {
  const world = await signInEconomy(DEMO);
  Object.assign(clientState.wallet, wallet);
  clientState.serverSettings = { ...settings };
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...structuredClone(CATALOG) };
  clientState.channels = [
    { id: 10, code: 'lobby', name: 'Lobby', created_by: 3, owner_sub_tier: 'glow', owner_crown_tier: 'gold' },
    { id: 11, code: 'music', name: 'Music Lounge', created_by: 1 },
    { id: 12, code: 'dm-1-2', name: 'DM', is_dm: true, created_by: 2 },
    { id: 13, code: 'quiet', name: HOSTILE[0], created_by: null },
  ];
  seams.openServicesInPage(room, '');
  return world;
}
const choose = (tab) => $(`.svc-type-tab[data-tab="${tab}"]`).click();
const pill = (months) => $(`.svc-pill[data-months="${months}"]`).click();

test('a second call closes the shop; the tabs follow the room rights and the catalogue', async () => {
  const { socket } = await shopFor({ room: 'music' });
  assert.ok(shopOpen());
  assert.ok(socket.emitted.some((e) => e.event === 'get-my-subscription'), 'opening asks for the subscriptions');
  assert.equal(text('.room-services-title'), '✨ Services');
  assert.equal($('.svc-wallet-chip-btn').title, 'My Wallet');
  assert.equal(text('.svc-wallet-balance'), '5,000 QV');
  assert.deepEqual(tabs(), ['user', 'room', 'crown', 'giftroom', 'badge', 'id', 'highlight', 'voice', 'soundfx', 'gif', 'settings']);
  seams.openServicesInPage('music', '');
  assert.ok(!shopOpen(), 'the second call closes it');

  seams.openServicesInPage('lobby', 'crown');
  assert.deepEqual(tabs(), ['user', 'crown', 'giftroom', 'badge', 'id', 'highlight', 'voice', 'soundfx', 'gif', 'settings']);
  assert.equal($('.svc-type-tab.active').dataset.tab, 'crown');
  $('.svc-sub-tab[data-sub="room"]').click();
  assert.equal(text('.svc-panel-note'), 'Create a room and open Services from within it to apply a crown to your room.');
  assert.deepEqual(['gold', 'silver'].map((t) => buttonOf(t).textContent), ['Own a room to apply', 'Own a room to apply']);
  assert.deepEqual($$('.svc-tier-capacity').map((c) => c.textContent), ['#2 Priority', '#1 Priority']);
  closeShop();
  for (const list of ['highlight', 'voicerec', 'soundfx']) clientState.serviceCatalog[list] = [];
  clientState.serviceCatalog.gif = [{ id: 'gif', active: false }];
  seams.openServicesInPage('', 'voice');
  assert.deepEqual(tabs(), ['user', 'crown', 'giftroom', 'badge', 'id', 'settings']);
  assert.equal($('.svc-type-tab.active').dataset.tab, 'user', 'an unknown tab falls back to User');
  choose('settings');
  assert.ok($('.svc-duration-bar').hidden);
  choose('id');
  assert.ok($('.svc-duration-bar').hidden);
  choose('badge');
  assert.ok(!$('.svc-duration-bar').hidden);
});

test('prices follow the pill; a pay button is enabled exactly when the wallet covers the price', async () => {
  await shopFor({ wallet: { balance: 26999, coins: 0 } });
  await fakeClock(mock);
  assert.equal(card('pro').querySelector('.svc-price').textContent, '100 QV/mo');
  pill(3);
  assert.equal(card('pro').querySelector('.svc-price').textContent, '270 QV/3mo');
  const pay = buttonOf('pro');
  assert.deepEqual([pay.textContent, pay.dataset.months, pay.disabled, pay.title], ['Get · 270 QV', '3', true, 'Need 270 QV (Balance: 269 QV)']);
  clientState.wallet.balance = 27000;
  pill(1);
  pill(3);
  assert.equal(buttonOf('pro').disabled, false, '27,000 hundredths pay 270');
  for (const [months, price] of [[6, 500], [9, 720], [12, 900]]) {
    pill(months);
    assert.equal(card('pro').querySelector('.svc-price').textContent, `${price} QV/${months}mo`);
  }
  clientState.wallet.coins = 500;
  choose('id');
  pill(12);
  assert.deepEqual([card('vip-id').querySelector('.svc-price').textContent, buttonOf('vip-id').textContent, buttonOf('vip-id').dataset.months],
    ['500 QV', 'Buy · 500 QV', '1'], 'durations never change ID prices');
  assert.match(text('.svc-panel-note'), /Quelvane Support/);
  Object.assign(clientState.wallet, { balance: 0, coins: 0 });
  seams.refreshServicesModal();
  redrawn();
  assert.equal(buttonOf('vip-id').textContent, 'Need 500 QV', 'the redraw keeps the tab');
  assert.equal($('.svc-pill.active').dataset.months, '12', 'and the months');
});

test('tier cards: active, locked by the name-colour ladder, already subscribed, upgrade, or what is missing', async () => {
  const { push } = await shopFor({ room: 'music', wallet: { balance: 0, coins: 60 } });
  await fakeClock(mock);
  clientState.subscriptions.user = { tier: 'basic', expires_at: inDays(10) };
  seams.refreshServicesModal();
  redrawn();
  assert.match(buttonOf('basic').textContent, /^🔹 Active — Expires /);
  assert.equal(buttonOf('pro').textContent, 'Need 100 QV — Balance: 60 QV');
  assert.ok(card('pro').querySelector('.svc-my-topup-btn'), 'the top-up button is there for the root class to hide');
  clientState.wallet.coins = 5000;
  seams.refreshServicesModal();
  redrawn();
  assert.equal(buttonOf('pro').textContent, 'Upgrade · 100 QV', 'the ladder: a higher tier upgrades');
  push('my-namecolor', { tier: 'spectrum', color: null, freePick: true, expires_at: inDays(20), perkTier: 'pro' });
  redrawn();
  assert.equal(buttonOf('apex').textContent, '🔒 You have Spectrum');
  assert.equal(buttonOf('apex').title, 'Only a higher tier can replace your current one');
  assert.ok($('.nc-panel'), 'the name-colour panel');
  assert.equal(text('.nc-panel-sub').split(' · active')[0], 'No color picked yet — choose one!');
  const order = $$('.svc-panel-host .svc-grid > .svc-card').map((c) => c.dataset.tier || c.dataset.ncTier);
  assert.deepEqual(order, ['basic', 'pro', 'apex', 'pastel', 'spectrum'], 'name colours follow Apex');
  choose('room');
  assert.equal(text('.svc-panel-text'), 'Give your room a distinctive color glow, expanded capacity, and more. Applies to this room.');
  assert.equal(card('glow').querySelector('.svc-tier-capacity').textContent, '👥 100');
  clientState.subscriptions.room = { tier: 'other', roomCode: 'music', expires_at: inDays(3) };
  seams.refreshServicesModal();
  redrawn();
  assert.equal(buttonOf('glow').textContent, 'Already subscribed');
});

test('with services off every buying button of every tab and sub-tab reads Unavailable; plan states keep their words; owned highlights still switch', async () => {
  const { socket } = await shopFor({ settings: { services_enabled: 'false' } });
  clientState.subscriptions.highlights = [{ tier: 'sunrise', expires_at: inDays(30) }, { tier: 'ocean', expires_at: inDays(2) }];
  clientState.subscriptions.user = { tier: 'pro', expires_at: inDays(10) };
  clientState.me.highlightTier = 'ocean';
  const states = [];
  const check = (where) => {
    assert.equal($$('.svc-panel-host .svc-disabled').length, 1, `${where}: one note`);
    assert.equal(text('.svc-disabled'), 'Subscription services are currently disabled by the server admin.', where);
    for (const b of $$('.svc-panel-host .svc-pay-btn:not(.svc-state-btn), .svc-panel-host .is-need')) {
      assert.deepEqual([b.textContent, b.disabled], ['Unavailable', true], `${where}: ${b.className}`);
    }
    for (const b of $$('.svc-panel-host .svc-state-btn:not(.is-need)')) states.push(b.textContent);
  };
  for (const tab of tabs()) {
    choose(tab);
    check(tab);
    // A sub-tab draws its cards afresh: they sell nothing either.
    for (const sub of $$('.svc-panel-host .svc-sub-tab')) {
      sub.click();
      check(`${tab} › ${sub.dataset.sub}`);
    }
  }
  assert.ok(states.some((t) => /Active — Expires/.test(t)), `the plan held says so: ${states}`);
  assert.ok(!states.includes('Unavailable'));
  choose('highlight');
  assert.equal(text('.svc-hl-count'), '2 owned · 1 showing');
  assert.equal(text('.svc-hl-now-name'), 'Ocean', 'the one showing first');
  assert.equal(text('.svc-hl-days'), '1 day left');
  assert.ok($('.svc-hl-days').classList.contains('is-soon'));
  const use = $$('.svc-hl-switch').find((b) => b.textContent === 'Sunrise');
  assert.equal(use.title, `Show Sunrise · expires ${new Date(clientState.subscriptions.highlights[0].expires_at).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' })}`);
  await fakeClock(mock);
  use.click();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'set-highlight-display').map((e) => e.payload), [{ tier: 'sunrise' }]);
  assert.ok(use.disabled);
  mock.timers.tick(5000);
  assert.equal(use.disabled, false, 'busy for 5 s');
});

test('buying: confirmation, Processing…, the matching receipt closes the shop; 6 s without one gives the button back', async () => {
  const { socket, push } = await shopFor();
  choose('badge');
  pill(3);
  buttonOf('star').click();
  assert.equal(text('#svc-confirm-modal .svc-confirm-title'), 'Collect Star Badge?');
  assert.equal(text('.svc-confirm-text'), 'You\'re about to spend 27 QV for 3 months. This will be deducted from your wallet immediately.');
  assert.equal(text('.svc-confirm-yes'), 'Yes, Collect');
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));
  await flush();
  assert.equal($('#svc-confirm-modal'), null);
  assert.ok(!socket.emitted.some((e) => e.event === 'wallet-buy-subscription'), 'Escape cancels');

  await fakeClock(mock);
  buttonOf('star').click();
  $('.svc-confirm-yes').click();
  await flush();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'wallet-buy-subscription').map((e) => e.payload),
    [{ tier: 'star', subType: 'badge', months: 3, roomCode: null }]);
  assert.equal(buttonOf('star').textContent, 'Processing…');
  push('wallet-purchase-success', { tier: 'moon', subType: 'badge', balance: 0, coins: 5000 });
  assert.ok(shopOpen(), 'another item\'s receipt is not this one');
  mock.timers.tick(6000);
  await flush();
  assert.equal(buttonOf('star').textContent, 'Collect · 27 QV');
  assert.equal(buttonOf('star').disabled, false);
  push('wallet-purchase-success', { tier: 'star', subType: 'badge', balance: 0, coins: 4973 });
  assert.ok(shopOpen(), 'a receipt after the wait changes nothing here');
  document.getElementById('wallet-receipt-modal')?.remove();

  buttonOf('star').click();
  $('.svc-confirm-yes').click();
  await flush();
  push('wallet-purchase-success', { tier: 'star', subType: 'badge', balance: 0, coins: 4946 });
  await flush();
  assert.ok(!shopOpen(), 'the receipt for this item closes the shop');
  assert.ok(document.getElementById('wallet-receipt-modal'), 'and the receipt shows');
  document.getElementById('wallet-receipt-modal').remove();
});

// Every way of saying no to the shop's question: nothing goes to the server and the button stays as it was.
const REFUSALS = [
  ['Cancel', () => $('.svc-confirm-cancel').click()],
  ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }))],
  ['a click beside the question', () => $('#svc-confirm-modal').click()],
  ['a click on the question\'s text', () => $('.svc-confirm-text').click(), true],
];

test('a purchase or a room gift refused at its question sends nothing', async () => {
  const { socket } = await shopFor({ room: 'music' });
  const sent = () => socket.emitted.filter((e) => ['wallet-buy-subscription', 'gift-room-color'].includes(e.event));
  for (const [what, ask, label] of [['buying', () => { choose('badge'); buttonOf('star').click(); }, 'Collect · 10 QV'],
    ['gifting', () => {
      choose('giftroom');
      $('.svc-gift-room-select').value = 'lobby';
      buttonOf('glow').click();
    }, '🎁 50 QV']]) {
    for (const [how, refuse, staysOpen] of REFUSALS) {
      ask();
      assert.ok($('#svc-confirm-modal'), `${what}: asked`);
      refuse();
      await flush();
      if (staysOpen) {
        assert.ok($('#svc-confirm-modal'), `${what}: ${how} is no answer`);
        $('.svc-confirm-cancel').click();
        await flush();
      }
      assert.equal($('#svc-confirm-modal'), null, `${what}: ${how} closes the question`);
      assert.deepEqual(sent(), [], `${what}: ${how} sends nothing`);
      const b = what === 'buying' ? buttonOf('star') : buttonOf('glow');
      assert.deepEqual([b.textContent, b.disabled], [label, false], `${what}: ${how} leaves the button`);
      assert.ok(shopOpen());
    }
  }
  assert.equal(text('.svc-gift-room-status') || '', '', 'no gift under way');
});

test('a price between two whole coins is rounded to the nearer, the half up', async () => {
  await shopFor();
  choose('badge');
  // 25 × 2.7 = 67.5, 25 × 5 = 125, 25 × 7.2 = 180, 10 × 2.7 = 27
  for (const [months, moon, star] of [[3, 68, 27], [6, 125, 50], [9, 180, 72]]) {
    pill(months);
    assert.deepEqual([card('moon'), card('star')].map((c) => c.querySelector('.svc-price').textContent),
      [`${moon} QV/${months}mo`, `${star} QV/${months}mo`]);
    assert.equal(buttonOf('moon').dataset.months, String(months));
  }
  const pillOf = (m) => $(`.svc-pill[data-months="${m}"]`).textContent;
  assert.deepEqual([1, 3, 6, 9, 12].map(pillOf), ['1 Month', '3 MonthsSave 10%', '6 MonthsSave 17%', '9 MonthsSave 20%', '1 YearSave 25%']);
});

test('gift a room: the other members\' rooms, its current looks, and the first answer within 9 s', async () => {
  const { socket, push } = await shopFor({ room: 'music' });
  choose('giftroom');
  const options = [...$('.svc-gift-room-select').options].map((o) => [o.value, o.textContent]);
  assert.deepEqual(options, [['', 'Choose a room…'], ['lobby', 'Lobby'], ['quiet', HOSTILE[0]]]);
  assert.equal(text('.svc-gift-room-hint'), 'Select a room to see its current color & crown.');
  const select = $('.svc-gift-room-select');
  select.value = 'lobby';
  select.dispatchEvent(new window.Event('change'));
  assert.equal(text('.svc-gift-room-hint'), 'Current color: Glow · Current crown: Gold Crown');
  select.value = 'quiet';
  select.dispatchEvent(new window.Event('change'));
  assert.equal(text('.svc-gift-room-hint'), 'Current color: None · Current crown: None');
  select.value = 'lobby';

  const gift = async () => {
    buttonOf('glow').click();
    assert.equal(text('.svc-confirm-title'), 'Gift Glow color to Lobby?');
    $('.svc-confirm-yes').click();
    await flush();
  };
  await fakeClock(mock);
  await gift();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'gift-room-color').at(-1).payload,
    { roomCode: 'lobby', tier: 'glow', duration: 1, channelCode: 'music' });
  assert.equal(buttonOf('glow').textContent, 'Gifting…');
  assert.equal(text('.svc-gift-room-status'), '🎁 Sending your gift…');
  push('gift-room-color-sent', { roomCode: 'quiet', tier: 'glow' });
  assert.equal(text('.svc-gift-room-status'), '🎁 Sending your gift…', 'another room\'s answer');
  push('gift-room-color-sent', { roomCode: 'lobby', tier: 'glow' });
  await flush();
  assert.equal(text('.svc-gift-room-status'), '✓ Glow color gifted to Lobby!');
  assert.equal(buttonOf('glow').textContent, '🎁 50 QV');
  // [answer, status]
  const answers = [
    [() => push('gift-room-color-insufficient', { tier: 'glow', need: 65 }), '✕ Not enough QV — you need 65 QV'],
    [() => push('gift-room-color-insufficient', { tier: 'glow' }), '✕ Not enough QV — you need 50 QV'],
    [() => push('error-msg', 'Room is closed'), '✕ Room is closed'],
    [() => mock.timers.tick(9000), '✕ Gift timed out — please try again.'],
  ];
  for (const [answer, status] of answers) {
    await gift();
    answer();
    await flush();
    assert.equal(text('.svc-gift-room-status'), status);
  }
  push('gift-room-color-sent', { roomCode: 'lobby', tier: 'glow' });
  await flush();
  assert.equal(text('.svc-gift-room-status'), '✕ Gift timed out — please try again.', 'the listeners are gone');
  select.value = '';
  buttonOf('glow').click();
  assert.equal($('#svc-confirm-modal'), null, 'nothing without a room');
});

test('settings: every plan at a glance and one badge to show', async () => {
  const { socket } = await shopFor({ room: 'music' });
  clientState.subscriptions.badges = [{ tier: 'star', expires_at: inDays(5) }, { tier: 'moon', expires_at: inDays(-1) }];
  clientState.subscriptions.user = { tier: 'apex', expires_at: inDays(5), color: '#EF4444' };
  clientState.subscriptions.gif = { tier: 'gif', expires_at: inDays(5) };
  clientState.me.badgeDisplay = ['apex'];
  choose('settings');
  const plans = Object.fromEntries($$('.svc-plan-state').map((p) => [p.querySelector('.svc-plan-state-title').textContent,
    (p.querySelector('.svc-plan-state-on') || p.querySelector('.svc-plan-state-off')).textContent]));
  assert.deepEqual(plans, { User: '● Active', Crown: '○ None', Room: '○ None', 'Message Highlight': '○ None', 'Voice Recording': '○ None',
    'Sound FX': '○ None', 'GIF Picker': '● Active', 'Custom Name Color': '○ None' });
  assert.deepEqual($$('.svc-badge-choice').map((b) => [b.dataset.tier, b.classList.contains('selected')]), [['star', false], ['apex', true]]);
  assert.equal(text('.svc-badge-count'), '(1 / 1 showing)');
  $('.svc-badge-choice[data-tier="apex"]').click();
  assert.equal(text('.svc-badge-count'), '(0 / 1 showing)', 'choosing the chosen one clears it');
  $('.svc-badge-choice[data-tier="star"]').click();
  await fakeClock(mock);
  $('.svc-badge-save').click();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'set-badge-display').map((e) => e.payload), [{ badges: ['star'] }]);
  assert.equal(text('.svc-badge-status'), '✅ Saved!');
  mock.timers.tick(2000);
  assert.equal(text('.svc-badge-status'), '');
  assert.ok($('.svc-wallet-cashin-btn'), 'the Top Up the root class hides');
});

test('catalogue text stays text and hostile colours reach no style', async () => {
  await signInEconomy(DEMO);
  clientState.serverSettings = { services_enabled: 'true' };
  const bad = ['red;background:url(x)', '#fff;}body{x:', 'url(javascript:alert(1))'];
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...structuredClone(CATALOG),
    user: bad.map((color, i) => ({ id: `t${i}`, name: HOSTILE[i], badge: HOSTILE[i + 1], color, cost_qv: 1, features: [HOSTILE[i + 2]] })),
    badge: [{ id: 'b', name: HOSTILE[3], badge: 'javascript:alert(1)', description: HOSTILE[4], cost_qv: 1 }],
    highlight: bad.map((color, i) => ({ id: `h${i}`, name: HOSTILE[i], color, cost_qv: 1 })),
    namecolor: [{ id: 'n', name: HOSTILE[5], color: bad[1], palette: [...bad, '#ABCDEF'], cost_qv: 1, description: HOSTILE[0] }] };
  seams.openServicesInPage('', '');
  for (const tab of tabs()) {
    choose(tab);
    const host = $('.svc-panel-host');
    assert.equal(host.querySelectorAll('script, svg, a[href^="javascript"], [onerror], [onload]').length, 0, tab);
    for (const node of host.querySelectorAll('[style]')) {
      const style = node.getAttribute('style');
      assert.ok(!/url\(|javascript|body\{|background:url|;\}/i.test(style), `${tab}: ${style}`);
    }
  }
  assert.equal(window.__pwned, undefined);
});
