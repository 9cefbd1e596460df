// Client state with its reset at sign-out, and the catalogue lookups and loaders.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { BUILTIN_GIFTS, clientState, nickname, resetClientState, setMe, updateMe } from '../../web/native/state/client-state.js';
import { applyHighlightColours, canScreenShare, catalogLookup, crownBadge, crownName, crownOrderKey, displayCoins,
  iconOverride, loadGifts, loadServices, roomNameCharLimit } from '../../web/native/net/catalogues.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';

beforeEach(() => {
  installDom();
  resetClientState();
  ServerPicker.base = 'http://127.0.0.1:4000';
});

test('sign-out empties every shared item; nicknames stay in local storage', () => {
  localStorage.setItem('zomel_nicknames', JSON.stringify({ 7: 'Sunny' }));
  setMe({ id: 1, username: 'demo' });
  updateMe({ status: 'away' });
  assert.deepEqual(JSON.parse(sessionStorage.getItem('zomel_user')), { id: 1, username: 'demo', status: 'away' });
  clientState.channels.push({ code: 'lobby' });
  clientState.dmCodes.add('dm-1');
  clientState.onlineUsers.add(2);
  clientState.onlineUsersValid = true;
  clientState.serverSettings.services_enabled = 'true';
  clientState.subscriptions.badges.push({ tier: 'gold' });
  clientState.serviceCatalog.crown.push({ id: 'gold' });
  clientState.giftCatalog = [{ id: 'x' }];
  clientState.wallet.balance = 500;
  clientState.socket = {};
  resetClientState();
  assert.equal(clientState.me, null);
  assert.equal(clientState.socket, null);
  assert.deepEqual(clientState.channels, []);
  assert.equal(clientState.dmCodes.size + clientState.onlineUsers.size, 0);
  assert.equal(clientState.onlineUsersValid, false);
  assert.deepEqual(clientState.serverSettings, {});
  assert.deepEqual(clientState.subscriptions.badges, []);
  assert.deepEqual(clientState.serviceCatalog.crown, []);
  assert.equal(clientState.giftCatalog.length, 25);
  assert.deepEqual(clientState.wallet, { balance: 0, coins: 0, conversionRate: 1 });
  assert.equal(nickname(7, 'River'), 'Sunny');
  assert.equal(nickname(8, 'River'), 'River');
});

test('crowns sort by catalogue order, the last listed first, unknown and missing crowns last', () => {
  clientState.serviceCatalog.crown = [
    { id: 'bronze', name: 'Bronze' }, { id: 'retired', active: false }, { id: 'silver' }, { id: 'gold', name: 'Gold' },
  ];
  const tiers = ['bronze', undefined, 'gold', 'mystery', 'silver', 'retired'];
  const sorted = [...tiers].sort((a, b) => crownOrderKey(a) - crownOrderKey(b));
  assert.deepEqual(sorted.slice(0, 3), ['gold', 'silver', 'bronze']);
  assert.ok(sorted.slice(3).every((t) => crownOrderKey(t) === 4), 'absent, unknown and inactive crowns share the last key');
  assert.equal(crownName('gold'), 'Gold');
  assert.equal(crownName('mystery'), 'Mystery');
  assert.equal(catalogLookup('room_crown', 'gold').name, 'Gold', 'room crowns read the crown list');
  assert.equal(catalogLookup('crown', undefined), null);
});

test('badges and icon overrides: images through the asset rule, texts escaped', () => {
  clientState.serviceCatalog.crown = [
    { id: 'img', badge: '/uploads/crown.png', color: '#123456' },
    { id: 'txt', badge: '<b>K</b>' },
    { id: 'none' },
  ];
  assert.equal(crownBadge('img', 'crown-badge'),
    '<img class="crown-badge" src="http://127.0.0.1:4000/uploads/crown.png" style="--cglow:#123456" alt="">');
  assert.match(crownBadge('img', 'c', '#fff'), /--cglow:#fff/);
  // Colours from outside reach the style only after the hex check.
  clientState.serviceCatalog.crown.push({ id: 'odd', badge: '/c.png', color: '#fff;background:url(https://x.example/t)' });
  for (const [tier, glow, expected] of [['img', 'url(https://x.example/t)', '#123456'], ['odd', undefined, '#FFD700'],
    ['odd', 'red', '#FFD700'], ['odd', '#abc', '#abc']]) {
    assert.match(crownBadge(tier, 'c', glow), new RegExp(`style="--cglow:${expected}"`), `${tier} ${glow}`);
  }
  assert.equal(crownBadge('txt', 'c'), '&lt;b&gt;K&lt;/b&gt;');
  assert.equal(crownBadge('none', 'c'), '👑');
  assert.equal(crownBadge('unknown', 'c'), '👑');

  clientState.serviceCatalog.icon = [
    { id: 'kapitan', badge: 'https://cdn.example/k.png', badgeScale: 1.5 },
    { id: 'camera_dark', badge: '"📷"' },
    { id: 'raise_hand', badge: '/h.png', badgeScale: -2 },
  ];
  assert.equal(iconOverride('kapitan', '👑'), '<img class="icon-override" src="https://cdn.example/k.png" style="height:1.5em" alt="">');
  assert.equal(iconOverride('camera_dark', '📷'), '&quot;📷&quot;');
  assert.match(iconOverride('raise_hand', '✋'), /height:1em/);
  assert.equal(iconOverride('mic_owner', '🎙️'), '🎙️');
});

test('highlight colours become page properties, only those that pass the hex check', () => {
  clientState.serviceCatalog.highlight = [{ id: 'a', color: '#111111', active: false },
    { id: 'x', color: 'url(https://x.example/t)' }, { id: 'y', color: '#222;background:red' }, { id: 'b', color: '#222222' }, { id: 'c' }];
  applyHighlightColours();
  const style = document.documentElement.style;
  assert.equal(style.getPropertyValue('--hl--a'), '#111111');
  assert.deepEqual(['x', 'y', 'c'].map((id) => style.getPropertyValue(`--hl--${id}`)), ['', '', '']);
  assert.equal(style.getPropertyValue('--premium-highlight'), '#222222', 'the first active entry with a colour');
  clientState.serviceCatalog.highlight = [];
  applyHighlightColours();
  assert.equal(style.getPropertyValue('--premium-highlight'), '#F5B301');
});

test('coins, perks and screen sharing', () => {
  clientState.wallet = { balance: 12399, coins: 5, conversionRate: 1 };
  assert.equal(displayCoins(), 128);
  clientState.serviceCatalog.user = [{ id: 'pro', featureScreenshare: true }];
  clientState.serviceCatalog.room = [{ id: 'big', roomNameCharLimit: 80 }];
  assert.equal(roomNameCharLimit('big'), 80);
  assert.equal(roomNameCharLimit('small'), 50);
  const cases = [
    [null, null, false], [{ isAdmin: true }, null, true], [{ effectiveLevel: 30 }, null, true],
    [{ effectiveLevel: 29 }, null, false], [{ effectiveLevel: 1 }, { tier: 'pro' }, true],
  ];
  for (const [me, sub, expected] of cases) {
    clientState.subscriptions.user = sub;
    assert.equal(canScreenShare(me), expected, JSON.stringify([me, sub]));
  }
});

test('loaders: gifts only replace the built-in list when non-empty; services need the account', async () => {
  const requests = [];
  let answers = {};
  globalThis.fetch = async (url, init) => {
    requests.push({ url, auth: init.headers.Authorization });
    const a = answers[new URL(url).pathname];
    if (a instanceof Error) throw a;
    return { ok: a?.ok !== false, json: async () => a?.body };
  };
  answers = { '/api/gifts': { body: { gifts: [] } } };
  await loadGifts();
  assert.deepEqual(clientState.giftCatalog, BUILTIN_GIFTS);
  assert.equal(requests[0].auth, undefined, 'no token, no header');

  sessionStorage.setItem('zomel_token', 't1');
  answers = { '/api/gifts': { body: { gifts: [{ id: 'g', name: 'G', cost: 1 }] } }, '/api/services': { body: { crown: [{ id: 'gold' }] } } };
  await loadGifts();
  assert.deepEqual(clientState.giftCatalog.map((g) => g.id), ['g']);
  await loadServices();
  assert.equal(requests.at(-1).auth, 'Bearer t1');
  assert.deepEqual(clientState.serviceCatalog.crown, [{ id: 'gold' }]);
  assert.deepEqual(clientState.serviceCatalog.user, [], 'lists the answer leaves out stay empty');

  answers = { '/api/services': { ok: false } };
  await loadServices();
  assert.deepEqual(clientState.serviceCatalog.crown, [{ id: 'gold' }], 'a failure keeps the old catalogue');
  answers = { '/api/services': new TypeError('offline') };
  await loadServices();
  assert.deepEqual(clientState.serviceCatalog.crown, [{ id: 'gold' }]);

  sessionStorage.removeItem('zomel_token');
  const before = requests.length;
  await loadServices();
  assert.equal(requests.length, before, 'no token, no request');
});
