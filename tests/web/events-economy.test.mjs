// The economy follows the server's events on the signed-in window's socket: the open services shop
// redraws what a subscription, a setting or a highlight changed; a refused purchase gives its button
// back at once; studio access, name gradients and the own name colour follow their events.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG, http, inDays, seams, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { clientState, DEMO, until } from './support/people.mjs';
import { closeShop, shopOpen } from '../../web/native/economy/services-shop.js';
import { flush } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';

// The home header's own provider, which a sign-in of the economy world leaves at its default.
let drawHomeHeader;
before(async () => {
  await startEconomyWorld();
  drawHomeHeader = seams.drawHomeHeader;
});
afterEach(async () => {
  mock.timers.reset();
  if (shopOpen()) closeShop();
  document.getElementById('svc-confirm-modal')?.remove();
  http.answers = {};
  await stopEconomyTimers();
});

const $ = (sel) => document.querySelector(sel);
const $$ = (sel) => [...document.querySelectorAll(sel)];
const text = (sel) => $(sel)?.textContent;
const buttonOf = (tier) => $(`.svc-panel-host [data-tier="${tier}"]`)?.querySelector('.svc-card-actions button, .svc-pay-btn');
// The settings tab's active plans: [title, tier name] of each running one.
const activePlans = () => $$('.svc-plan-state').filter((c) => c.querySelector('.svc-plan-state-on'))
  .map((c) => [c.querySelector('.svc-plan-state-title').textContent, c.querySelector('.svc-plan-state-name').textContent]);

async function shopFor({ room = '', tab = 'settings' } = {}) {
  const world = await signInEconomy(DEMO);
  Object.assign(clientState.wallet, { balance: 0, coins: 5000 });
  clientState.serverSettings = { services_enabled: 'true' };
  clientState.serviceCatalog = { ...clientState.serviceCatalog, ...structuredClone(CATALOG) };
  clientState.channels = [{ id: 11, code: 'music', name: 'Music Lounge', created_by: 1 }];
  seams.openServicesInPage(room, tab);
  mock.timers.enable({ apis: ['setTimeout'] });
  return world;
}

// [event, payload, the room and tab the shop shows, what it shows after its redraw]
const expires = inDays(30);
const REDRAWS = [
  ['my-subscription', { tier: 'basic', expires_at: expires }, {}, () => assert.deepEqual(activePlans(), [['User', 'Basic']])],
  ['my-crown-subscription', { tier: 'gold', expires_at: expires }, {}, () => assert.deepEqual(activePlans(), [['Crown', 'Gold Crown']])],
  ['my-room-subscription', { tier: 'glow', roomCode: 'music', expires_at: expires }, { room: 'music' },
    () => assert.deepEqual(activePlans(), [['Room', 'Glow']])],
  ['my-highlight-subscription', { tier: 'sunrise', expires_at: expires }, {},
    () => assert.deepEqual(activePlans(), [['Message Highlight', 'Sunrise']])],
  ['my-voicerec-subscription', { tier: 'voice', expires_at: expires }, {},
    () => assert.deepEqual(activePlans(), [['Voice Recording', 'Studio Voice']])],
  ['my-soundfx-subscription', { tier: 'fx', expires_at: expires }, {}, () => assert.deepEqual(activePlans(), [['Sound FX', 'Sound Card']])],
  ['my-gif-subscription', { tier: 'gif', expires_at: expires }, {}, () => assert.deepEqual(activePlans().map(([, n]) => n), ['GIF Picker'])],
  ['my-badge-subscriptions', [{ tier: 'star', expires_at: expires }], {},
    () => assert.deepEqual($$('.svc-badge-choice .svc-badge-name').map((n) => n.textContent), ['Star Badge'])],
  ['badge-display-updated', { badges: ['moon'] }, { before: () => {
    clientState.subscriptions.badges = [{ tier: 'star', expires_at: expires }, { tier: 'moon', expires_at: expires }];
  } }, () => assert.deepEqual($$('.svc-badge-choice.selected').map((b) => b.dataset.tier), ['moon'])],
  // A redraw opens the crown tab on its User part again: the wallet chip shows it was drawn anew.
  ['my-room-crown-subscription', { tier: 'gold', expires_at: expires }, { room: 'music', tab: 'crown', sub: 'room',
    before: () => { clientState.wallet.coins = 4321; } }, () => {
    assert.equal(text('.svc-wallet-balance'), '4,321 QV');
    $('.svc-sub-tab[data-sub="room"]').click();
    assert.match(buttonOf('gold').textContent, /^👑 Active/);
  }],
  ['my-highlight-subscriptions', [{ tier: 'sunrise', expires_at: expires }, { tier: 'ocean', expires_at: expires }], { tab: 'highlight' },
    () => assert.equal(text('.svc-hl-count'), '2 owned · 1 showing')],
  ['user-highlight-updated', { userId: 1, tier: 'ocean' }, { tab: 'highlight', before: () => {
    clientState.subscriptions.highlights = [{ tier: 'sunrise', expires_at: expires }, { tier: 'ocean', expires_at: expires }];
    clientState.me.highlightTier = 'sunrise';
  } }, () => assert.equal(text('.svc-hl-now-name'), 'Ocean')],
  ['server-settings', { services_enabled: 'false' }, { tab: 'user' },
    () => assert.equal(text('.svc-disabled'), 'Subscription services are currently disabled by the server admin.')],
  ['server-setting-changed', { key: 'services_enabled', value: 'false' }, { tab: 'user' },
    () => assert.equal(text('.svc-disabled'), 'Subscription services are currently disabled by the server admin.')],
  // Nothing in the shop reads the ID subscriptions themselves: the redraw shows what changed beside them.
  ['my-id-subscriptions', [{ tier: 'vip-id', expires_at: expires }], { before: () => { clientState.wallet.coins = 1234; } },
    () => assert.equal(text('.svc-my-wallet-bal'), '1,234 QV')],
];

for (const [event, payload, { room, tab, sub, before: setUp }, after] of REDRAWS) {
  test(`the open shop redraws on "${event}"`, async () => {
    const { push } = await shopFor({ room, tab });
    if (sub) $(`.svc-sub-tab[data-sub="${sub}"]`).click();
    setUp?.();
    push(event, payload);
    mock.timers.tick(50);
    after();
  });
}

test('"wallet-insufficient" while a purchase waits gives its button back at once', async () => {
  const { push } = await shopFor({ tab: 'badge' });
  buttonOf('star').click();
  $('.svc-confirm-yes').click();
  await flush();
  assert.equal(buttonOf('star').textContent, 'Processing…');
  push('wallet-insufficient', { need: 10, have: 0 });
  await flush();
  assert.equal(buttonOf('star').textContent, 'Collect · 10 QV');
  assert.ok(shopOpen(), 'a refused purchase keeps the shop open');
});

test('studio access: checked on every connection and again when the server says it changed', async () => {
  let access = false;
  http.answers['/api/studio/me'] = () => ({ body: { access } });
  const { socket, push } = await signInEconomy(DEMO);
  const off = () => document.documentElement.classList.contains('qv-studio-off');
  await until(() => off(), 'studio switched off on connecting');
  access = true;
  push('studio-access-changed', {});
  await until(() => !off(), 'studio back on');
  access = false;
  socket.serverDrop();
  socket.serverConnect();
  await until(() => off(), 'checked again on reconnecting');
});

test('"namecolor-gradients" paints the markers it names', async () => {
  const { push } = await signInEconomy(DEMO);
  const stops = ['#111111', '#222222', '#333333', '#444444', '#555555', '#666666', '#777777'];
  push('namecolor-gradients', { '#7000C2': stops });
  const sheet = document.getElementById('qv-name-gradients').textContent;
  assert.match(sheet, /qvng-7000c2/);
  assert.match(sheet, /#111111/);
});

test('"user-sub-updated" for me recolours my name in the home header', async () => {
  const { push } = await signInEconomy(DEMO, { provided: { drawHomeHeader } });
  push('user-sub-updated', { userId: 2, subColor: '#00FF00', subTier: 'pro' });
  const colour = document.getElementById('home-username').style.color;
  push('user-sub-updated', { userId: 1, subColor: '#FF0000', subTier: 'pro' });
  assert.notEqual(colour, 'rgb(255, 0, 0)');
  assert.equal(document.getElementById('home-username').style.color, 'rgb(255, 0, 0)');
});

// A senior moderator of a room may buy for it: the server names them with the moderator lists and the history.
for (const [event, code, payload] of [
  ['room:enforcer-updated', 'chess', { channelCode: 'chess', enforcers: [], seniorEnforcers: [1] }],
  ['message-history', 'poetry', { channelCode: 'poetry', messages: [], seniorEnforcers: [{ user_id: 1 }] }],
]) {
  test(`"${event}" naming me a senior moderator gives me the room's services`, async () => {
    const { push } = await shopFor();
    closeShop();
    clientState.channels.push({ id: 20, code, name: 'Club', created_by: 7 });
    seams.openServicesInPage(code, 'user');
    const tabs = () => $$('.svc-type-tab').map((t) => t.dataset.tab);
    assert.ok(!tabs().includes('room'));
    closeShop();
    push(event, payload);
    seams.openServicesInPage(code, 'user');
    assert.ok(tabs().includes('room'));
  });
}

test('the home\'s Leaderboard button: its own window where windows can be made, else the leaderboard on the page with the server\'s rankings', async () => {
  const { hub } = await signInEconomy(DEMO);
  const made = () => hub.callsOf('plugin:webview|create_webview_window').filter((c) => c.args.options.label === 'leaderboard-self').length;
  document.getElementById('home-leaderboard-btn').click();
  await until(() => made() === 1, 'the leaderboard window');
  assert.equal($('#leaderboard-modal'), null, 'nothing drawn on the page itself');

  http.answers['/api/rankings'] = { body: { patrons: [{ user_id: 2, username: 'river', display_name: 'River', total_spent: 900 }] } };
  useFramework(null);
  try {
    document.getElementById('home-leaderboard-btn').click();
    await until(() => $$('#leaderboard-modal .lb-row').length === 1, 'the rankings on the page');
    assert.ok(http.asked.some((a) => a.path === '/api/rankings'), 'the rankings were asked for');
    assert.equal(made(), 1);
  } finally {
    document.getElementById('leaderboard-modal')?.remove();
    delete http.answers['/api/rankings'];
  }
});
