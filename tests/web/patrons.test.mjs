// Patrons and access: tier edges, coin texts, the mini badge, the rankings and the leaderboard, the
// Studio check and opening, sound-effects access with its re-check, and the room-banner options.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { fakeClock, http, provide, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { DEMO, HOSTILE, HOSTILE_AVATARS, messages } from './support/people.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import {
  coinAmountText, fetchRankings, patronMiniBadge, patronOf, patronTier, rankings, starColour,
} from '../../web/native/economy/patrons.js';
import { drawLeaderboard, closeLeaderboard } from '../../web/native/economy/leaderboard.js';
import { checkSoundFxAccess, checkStudioAccess, openSoundFxServices, openStudio, roomBannerOptions } from '../../web/native/economy/access.js';
import { flush } from './support/wait.mjs';

before(async () => {
  await startEconomyWorld();
  ServerPicker.base = 'http://chat.test';
});
afterEach(async () => {
  mock.timers.reset();
  closeLeaderboard();
  for (const k of Object.keys(http.answers)) delete http.answers[k];
  delete globalThis.MicReverb;
  await stopEconomyTimers();
});

const $ = (sel) => document.querySelector(sel);
const $$ = (sel) => [...document.querySelectorAll(sel)];
const root = () => document.documentElement.classList;

test('tier edges, past Apex, bands, and coin texts that cut rather than round', () => {
  const L = 50000;
  // [points, deduction, tier, level, progress]
  const cases = [
    [L, 0, 'Premium', 2, 0], [4999999, 0, 'Premium', 100, 99], [5000000, 0, 'VIP', 1, 0], [10, 500, 'Premium', 1, 0],
    [45000000 + 99 * L, 0, 'Apex', 100, 0], [45000000 + 100 * L, 0, 'Apex', 1, 0], [45000000 + 250 * L + L / 2, 0, 'Apex', 51, 50],
    [null, undefined, 'Premium', 1, 0], ['5000000', '0', 'VIP', 1, 0],
  ];
  for (const [p, d, tier, level, progress] of cases) {
    const t = patronTier(p, d);
    assert.deepEqual([t.tier.name, t.level, t.progress], [tier, level, progress], `${p} - ${d}`);
  }
  assert.equal(patronTier(1e12).index, 8, 'the index stays at Apex');
  assert.deepEqual([0, 1, 2, 3, 4, 6, 7, 8].map((i) => patronOf({ patronSpent: i * 5000000 + 1 })?.band), [1, 1, 2, 2, 3, 3, 4, 4]);
  const coins = (q) => q * 100;
  const texts = [[coins(999999), '999.9k QV'], [coins(1999999), '1.99M QV'], [123456789, '1.23M QV'], [150000, '1.5k QV'], [99, '0 QV'],
    [coins(999), '999 QV'], [coins(1000), '1.0k QV'], [coins(1000000), '1.00M QV'], ['junk', '0 QV'], [undefined, '0 QV']];
  for (const [a, t] of texts) assert.equal(coinAmountText(a), t, String(a));
  assert.deepEqual([1, 12, 13, 85, 100].map(starColour), ['#fde68a', '#fde68a', '#fca5a5', '#99f6e4', '#99f6e4']);
});

test('the mini badge: nothing without an id, a placeholder for no patron, tier, level, rank and the pulse of #1', async () => {
  await signInEconomy(DEMO);
  assert.equal(patronMiniBadge({}), null);
  assert.equal(patronMiniBadge(null), null);
  const none = patronMiniBadge({ id: 5 });
  assert.ok(none.classList.contains('lt-mini--empty'));
  assert.equal(none.textContent, '');
  http.answers['/api/rankings'] = { body: { patrons: [{ user_id: 5 }, { user_id: 6 }] } };
  assert.equal(await fetchRankings(), true);
  const first = patronMiniBadge({ id: 5, patronSpent: 600000 });
  assert.deepEqual([first.title, first.textContent, first.classList.contains('lt-mini--pulse')], ['Premium Lv.13 · #1 Patron', '★13', true]);
  assert.equal(first.querySelector('.lt-mini-star').style.color, 'rgb(252, 165, 165)');
  const second = patronMiniBadge({ id: 6, patronReceived: 5000000 });
  assert.deepEqual([second.title, second.classList.contains('lt-mini--pulse')], ['VIP Lv.1 · #2 Patron', false]);
  assert.equal(patronMiniBadge({ id: 7, patronSpent: 100 }).title, 'Premium Lv.1', 'unranked');
});

test('rankings: the session token only, only while signed in; bad answers change nothing; screens follow', async () => {
  const { push } = await signInEconomy(DEMO);
  const redrawn = [];
  provide({ openRoomCodes: () => ['lobby', 'music'], renderMemberList: (code) => redrawn.push(code) });
  localStorage.setItem('zomel_token', 'stale-local-token');
  http.answers['/api/rankings'] = { body: { patrons: [{ user_id: 1, display_name: 'Demo' }, 'junk', null, { user_id: 2 }] } };
  assert.equal(await fetchRankings(), true);
  const asked = http.asked.filter((a) => a.path === '/api/rankings').at(-1);
  assert.equal(asked.headers.Authorization, 'Bearer token-1');
  assert.deepEqual([...rankings.rankOf.entries()], [['1', 1], ['2', 2]], 'records only');
  assert.deepEqual(redrawn, ['lobby', 'music'], 'the member lists of open rooms');
  for (const bad of [{ status: 500, body: {} }, { body: { patrons: 'many' } }, { body: [] }, 'fail']) {
    http.answers['/api/rankings'] = bad;
    assert.equal(await fetchRankings(), false);
    assert.equal(rankings.patrons.length, 2, JSON.stringify(bad));
  }
  push('rankings-updated', { patrons: { 0: 'x' } });
  assert.equal(rankings.patrons.length, 2, 'a pushed non-list too');
  sessionStorage.removeItem('zomel_token');
  const before = http.asked.length;
  assert.equal(await fetchRankings(), false);
  assert.equal(http.asked.length, before, 'signed out: not even asked, whatever localStorage holds');
  localStorage.removeItem('zomel_token');
});

test('the leaderboard: medals, pictures only from safe addresses, names as text, the empty list, redrawn in place', async () => {
  const { push } = await signInEconomy(DEMO);
  push('rankings-updated', { patrons: [] });
  drawLeaderboard();
  assert.equal($('.lb-empty').textContent, 'No patrons yet — be the first! 🎁');
  assert.equal($('.lb-title').textContent, 'Leaderboard');
  assert.equal($$('.lb-legend-item').length, 9);
  assert.equal($$('.lb-star').length, 70);
  assert.equal($('.lb-footer').textContent, 'Rankings update in real time · Ranks drop 1 tier after 30 days of inactivity.');
  const patrons = [
    { user_id: 1, display_name: HOSTILE[0], avatar: '/uploads/a.png', avatar_shape: 'square', total_qv: 600000000, total_spent: 400000000,
      total_received: 200000000, rank_points: 40000000, rank_deduction: 5000000 },
    ...HOSTILE_AVATARS.map((avatar, i) => ({ user_id: 10 + i, username: `u${i}`, avatar, avatar_shape: 'hexagon', total_qv: 1000 })),
    { user_id: 99 },
  ];
  push('rankings-updated', { patrons });
  const rows = $$('.lb-row');
  assert.equal(rows.length, patrons.length);
  assert.deepEqual(rows.slice(0, 5).map((r) => r.querySelector('.lb-rank').textContent), ['🥇', '🥈', '🥉', '#4', '#5']);
  assert.deepEqual(rows.map((r) => r.classList.contains('lb-row--top3')).slice(0, 4), [true, true, true, false]);
  assert.equal(rows[0].querySelector('.lb-name').textContent, HOSTILE[0]);
  assert.equal(rows[0].querySelector('.lb-total').textContent, '6.00M QV total');
  assert.equal(rows[0].querySelector('.lb-parts').textContent, '4.00M QV spent · 2.00M QV received');
  assert.equal(rows[0].querySelector('.lb-tier-name').textContent, 'Mythic', 'points less the deduction');
  assert.equal(rows[0].querySelectorAll('.lb-tier-star.lit').length, 5);
  assert.equal(rows[0].querySelector('.lb-avatar').style.borderRadius, '6px');
  assert.equal(rows[1].querySelector('.lb-avatar').style.borderRadius, '30%');
  assert.match(rows[0].querySelector('.lb-avatar img').src, /\/uploads\/a\.png$/);
  for (const r of rows.slice(1, 1 + HOSTILE_AVATARS.length)) {
    assert.equal(r.querySelector('.lb-avatar img'), null, r.dataset.userId);
    assert.equal(r.querySelector('.avatar-initial').textContent, 'U');
  }
  assert.equal(rows.at(-1).querySelector('.lb-name').textContent, '?');
  assert.equal(rows.at(-1).querySelector('.lb-total').textContent, '0 QV total', 'missing numbers count 0');
  assert.equal(document.querySelectorAll('.lb-list script, .lb-list svg, [onerror]').length, 0);

  const column = $('.lb-column');
  Object.defineProperty(column, 'scrollTop', { configurable: true, writable: true, value: 120 });
  const many = Array.from({ length: 5000 }, (_, i) => ({ user_id: i + 1, username: `p${i}`, total_qv: (5000 - i) * 100 }));
  push('rankings-updated', { patrons: many });
  assert.equal($$('.lb-row').length, 5000);
  assert.equal($('.lb-column'), column, 'the same leaderboard, redrawn in place');
  assert.equal(column.scrollTop, 120, 'keeping its scroll position');
  $('.lb-close').click();
  assert.equal($('#leaderboard-modal'), null);
});

test('the Studio: hidden from the start, the server decides, and it opens only with access through the opener', async () => {
  const { hub } = await signInEconomy(DEMO);
  assert.ok(root().contains('qv-studio-off'), 'the page starts with the Studio hidden');
  assert.equal(await openStudio(), false);
  assert.deepEqual(hub.callsOf('plugin:opener|open_url'), [], 'nothing while off');
  for (const [answer, off] of [[{ body: { access: true } }, false], [{ status: 500, body: { access: false } }, false], ['fail', false],
    [{ body: { access: false } }, true], [{ body: {} }, false]]) {
    http.answers['/api/studio/me'] = answer;
    await checkStudioAccess();
    assert.equal(root().contains('qv-studio-off'), off, JSON.stringify(answer));
  }
  sessionStorage.setItem('zomel_token', 'tok en/+');
  assert.equal(await openStudio(), true);
  assert.deepEqual(hub.callsOf('plugin:opener|open_url').map((c) => c.args.url), ['http://chat.test/Studio#token=tok%20en%2F%2B']);
  hub.command('plugin:opener|open_url', () => { throw new Error('no browser'); });
  window.open = () => null;
  assert.equal(await openStudio(), false);
  assert.equal(messages().at(-1), 'Error: Could not open the browser. Link: http://chat.test/Studio', 'the link shown never carries the token');
  document.getElementById('home-studio-btn').click();
  await flush();
  assert.equal(hub.callsOf('plugin:opener|open_url').length, 3, 'the home button opens it too');
});

test('sound-effects access: told to the microphone effects, hidden at once, checked again a second after expiry', async () => {
  const { push } = await signInEconomy(DEMO);
  const told = [];
  globalThis.MicReverb = { setAccess: (access, hidden) => told.push([access, hidden]) };
  const soon = new Date(Date.now() + 600000).toISOString();
  http.answers['/api/soundfx/me'] = { body: { subscription: { tier: 'fx', expires_at: soon }, hidden: false, mode: 'subscription', allowed: true } };
  await fakeClock(mock);
  await checkSoundFxAccess();
  assert.deepEqual(told, [[true, false]]);
  const { clientState } = await import('./support/people.mjs');
  assert.equal(clientState.subscriptions.soundEffects.expires_at, soon, 'the subscription is stored');
  const asks = () => http.asked.filter((a) => a.path === '/api/soundfx/me').length;
  const before = asks();
  mock.timers.tick(600000);
  await flush();
  assert.equal(asks(), before, 'not at the expiry itself');
  http.answers['/api/soundfx/me'] = { body: { subscription: null, mode: 'subscription', allowed: false } };
  mock.timers.tick(1000);
  await flush();
  assert.equal(asks(), before + 1, 'once, 1 s after it');
  mock.timers.tick(3600000);
  await flush();
  assert.equal(asks(), before + 1, 'and only once');

  http.answers['/api/soundfx/me'] = { body: { mode: 'hidden', allowed: true } };
  push('soundfx-access-changed', { mode: 'hidden' });
  assert.deepEqual(told.at(-1), [false, true], 'hidden at once');
  await flush();
  assert.deepEqual(told.at(-1), [false, true]);
  http.answers['/api/soundfx/me'] = { body: { mode: 'subscription', allowed: false, isAdmin: true, subscription: { expires_at: soon } } };
  push('my-soundfx-subscription', null);
  await flush();
  assert.deepEqual(told.at(-1), [false, false]);
  // Without the Sound Card the check still runs to its end: stored, and asked again after the expiry.
  delete globalThis.MicReverb;
  const later = new Date(Date.now() + 60000).toISOString();
  http.answers['/api/soundfx/me'] = { body: { allowed: true, mode: 'subscription', subscription: { tier: 'fx', expires_at: later } } };
  const asked = asks();
  await checkSoundFxAccess();
  assert.equal(clientState.subscriptions.soundEffects.expires_at, later);
  mock.timers.tick(61000);
  await flush();
  assert.equal(asks(), asked + 2);
});

test('the services window on its sound-effects tab, and the room-banner host options', async () => {
  const { hub } = await signInEconomy(DEMO);
  assert.equal(window.__openSoundFxServices, openSoundFxServices);
  assert.equal(openSoundFxServices(), true);
  const made = (await hub.waitFor(() => hub.callsOf('plugin:webview|create_webview_window').at(-1))).args.options;
  assert.equal(made.label, 'services-self');
  assert.match(made.url, /[?&]tab=soundfx(&|$)/);
  const options = roomBannerOptions();
  assert.deepEqual(Object.keys(options).sort(), ['apiBase', 'getSocket', 'getToken', 'isAdmin', 'openManager', 'openStudio', 'openUrl']);
  assert.equal(options.getToken(), 'token-1');
  assert.equal(options.isAdmin(), false);
  options.openManager();
  assert.equal((await hub.waitFor(() => hub.callsOf('plugin:opener|open_url').at(-1))).args.url, 'http://chat.test/RoomBanners#token=token-1');
  options.openUrl('javascript:alert(1)');
  await flush();
  assert.ok(!hub.callsOf('plugin:opener|open_url').some((c) => c.args.url.startsWith('javascript')), 'only http(s) goes to the opener');
  sessionStorage.removeItem('zomel_token');
  assert.equal(openSoundFxServices(), false, 'signed out');
});
