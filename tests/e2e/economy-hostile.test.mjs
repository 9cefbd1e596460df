// Hostile economy data in Chromium: one corpus of hostile texts in every text slot (catalogue,
// history, receipt, gift target, patron names) and hostile colours in every colour slot (catalogue,
// query, "user-sub-updated", gradient maps, "my-namecolor"): text stays text, no style carries them,
// nothing runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { HOSTILE_CASES } from '../web/fixtures/hostile-messages.mjs';
import { recordGift } from '../server/economy-store.mjs';

const TEXTS = HOSTILE_CASES.map((c) => c[1]);
const COLOURS = ['red;background:url(x)', '#fff;}body{x:', 'url(javascript:window.__pwned=1)'];
const at = (i) => TEXTS[i % TEXTS.length];
const colour = (i) => COLOURS[i % COLOURS.length];

function poison(state) {
  let i = 0;
  for (const [list, entries] of Object.entries(state.services)) {
    for (const e of entries) {
      Object.assign(e, { name: at(i++), description: at(i++), features: [at(i++), at(i++)], color: colour(i++), badge: at(i++) });
      if (list === 'namecolor') e.palette = [...COLOURS, '#ABCDEF'];
    }
  }
  state.walletHistory.set(1, TEXTS.map((t, n) => ({ type: at(n + 3), amount: 100 * n, balance_after: 100, description: t, ref: at(n + 1),
    created_at: t })));
  const river = state.users.get('river');
  river.displayName = at(5);
  state.users.get('admin').displayName = at(6);
  state.users.get('admin').avatar = 'javascript:window.__pwned=1';
  recordGift(state, { from: 1, to: 2, kind: 'color', tier: 'basic', duration: 1, cost: 5 });
  Object.assign(state.nameColours.get(1), { color: colour(0), recent: COLOURS, palette: COLOURS });
}

// No inline style or style sheet of the page carries a hostile colour, and nothing ran (the page's own
// font sheet has addresses of its own).
const clean = (page) => page.evaluate((colours) => {
  const styles = [...document.querySelectorAll('[style]')].map((n) => n.getAttribute('style'));
  const sheets = [...document.querySelectorAll('style')].map((s) => s.textContent);
  const bad = [...styles, ...sheets].filter((s) => /url\(x\)|javascript:|body\{/i.test(s) || colours.some((c) => s.includes(c)));
  return { pwned: window.__pwned ?? null, bad, injected: document.querySelectorAll('body script:not([src]), body iframe, body [onerror], body [onload], body [onmouseover]').length };
}, COLOURS);

test('hostile texts and colours in the wallet, the shop, the gift window, the leaderboard and name colours', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  poison(h.chat.state);
  const session = demoSession(h.chat);
  const main = await h.open({ session });
  await main.waitForFunction(() => document.getElementById('home-wallet-balance').textContent === '128 QV');
  h.chat.commands.push('demo', 'user-sub-updated', { userId: 1, subColor: colour(0), nameGradient: COLOURS, subTier: at(2) });
  h.chat.commands.push('demo', 'namecolor-gradients', { [colour(1)]: COLOURS, '#7105F0': [...COLOURS, ...COLOURS, '#000000'], '#7000C2': COLOURS });
  h.chat.commands.push('demo', 'my-namecolor', { tier: 'spectrum', color: colour(2), recent: COLOURS, palette: COLOURS, freePick: true,
    expires_at: '2999-01-01T00:00:00Z' });
  h.chat.commands.push('demo', 'wallet-purchase-success', { balance: 1, coins: 1, tier: at(1), subType: at(2), months: at(3), cost: at(4),
    expiresAt: at(5), ref: at(6) });
  await main.waitForFunction(() => document.getElementById('wallet-receipt-modal'));
  assert.deepEqual(await clean(main), { pwned: null, bad: [], injected: 0 });
  assert.equal(await main.textContent('.wallet-receipt-value >> nth=-1'), at(6));

  const wallet = await h.open({ label: 'wallet-self', path: 'index.html?popout=wallet&code=self', session });
  await wallet.waitForFunction((n) => document.querySelectorAll('.wm-tx').length === n, TEXTS.length);
  assert.deepEqual(await wallet.evaluate(() => [...document.querySelectorAll('.wm-tx-desc')].map((d) => d.textContent)), TEXTS);
  assert.deepEqual(await clean(wallet), { pwned: null, bad: [], injected: 0 });

  const shop = await h.open({ label: 'services-self', path: 'index.html?popout=services&code=self&room=music', session });
  await shop.waitForFunction(() => document.querySelectorAll('.svc-type-tab').length > 5);
  for (const tab of await shop.evaluate(() => [...document.querySelectorAll('.svc-type-tab')].map((b) => b.dataset.tab))) {
    await shop.click(`.svc-type-tab[data-tab="${tab}"]`);
    assert.deepEqual(await clean(shop), { pwned: null, bad: [], injected: 0 }, tab);
  }
  await shop.click('.svc-type-tab[data-tab="user"]');
  assert.deepEqual(await shop.evaluate(() => [...document.querySelectorAll('.svc-tier-name')].map((n) => n.textContent)), [at(0), at(6), at(12)],
    'names shown as they were sent');
  await shop.click('.nc-open-studio');
  await shop.waitForFunction(() => document.getElementById('color-studio-overlay'));
  assert.deepEqual(await clean(shop), { pwned: null, bad: [], injected: 0 }, 'the studio');
  await shop.fill('.ncs-hex', 'red;background:url(x)');
  assert.equal(await shop.evaluate(() => document.querySelector('.ncs-save').disabled), true, 'a typed hostile colour is no colour');

  const query = new URLSearchParams({ popout: 'gift', code: 'self', giftKind: 'color', targetUserId: '2', name: at(0), tier: colour(0),
    room: at(1), bal: 'x' });
  const gift = await h.open({ label: 'gift-self', path: `index.html?${query}`, session });
  await gift.waitForFunction(() => document.querySelector('.gift-tier-btn'));
  assert.equal(await gift.textContent('.gift-window-to b'), at(0));
  await gift.click('.gift-tier-btn >> nth=0');
  assert.deepEqual(await clean(gift), { pwned: null, bad: [], injected: 0 });

  const board = await h.open({ label: 'leaderboard-self', path: 'index.html?popout=leaderboard&code=self', session });
  await board.waitForFunction(() => document.querySelectorAll('.lb-row').length >= 2);
  const shown = await board.evaluate(() => [...document.querySelectorAll('.lb-name')].map((n) => n.textContent));
  assert.ok(shown.includes(at(5)) && shown.includes(at(6)));
  assert.equal(await board.evaluate(() => document.querySelectorAll('.lb-avatar img').length), 0, 'a script address is no picture');
  assert.deepEqual(await clean(board), { pwned: null, bad: [], injected: 0 });
  assert.deepEqual(h.errors, []);
});
