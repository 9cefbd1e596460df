// The test chat server's economy as a peer: wallets and spending with the balance first, the five
// user gifts and their refusals, buying from the shop with rights, room gifts only while the services
// are on, name colours, rankings and access.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { peerAs } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const open = new Set();
after(() => { for (const c of open) c.close(); });
const connectAs = (username) => peerAs(srv, username, open);

const post = (path, json) => fetch(`${srv.url}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify(json) }).then((r) => r.json());
const get = (path, token) => fetch(`${srv.url}${path}`, { headers: token ? { Authorization: `Bearer ${token}` } : {} });
const setWallet = (username, balance, coins) => post('/__test/wallet', { username, balance, coins });

test('seeded wallet, history, every subscription record, name colours and gradients at connection', async () => {
  const demo = await connectAs('demo');
  const nc = await demo.next('my-namecolor');
  assert.deepEqual([nc.tier, nc.color, nc.freePick, nc.perkTier], ['spectrum', null, true, 'pro']);
  const gradients = await demo.next('namecolor-gradients');
  assert.equal(gradients['#7000C2'].length, 7, "river's static marker carries the gradient");
  demo.socket.emit('get-wallet-balance');
  assert.deepEqual(await demo.next('wallet-balance'), { balance: 12345, coins: 5, conversionRate: 1 });
  demo.socket.emit('get-wallet-history');
  const history = await demo.next('wallet-history');
  assert.deepEqual([history[0].type, history[0].amount, history[0].description], ['admin_credit', 10000, 'Welcome bonus']);
  demo.socket.emit('get-my-subscription');
  for (const e of ['my-subscription', 'my-room-subscription', 'my-crown-subscription', 'my-room-crown-subscription', 'my-badge-subscriptions',
    'my-id-subscriptions', 'my-highlight-subscriptions', 'my-highlight-subscription', 'my-voicerec-subscription',
    'my-soundfx-subscription', 'my-gif-subscription']) await demo.next(e);
  demo.close();
});

test('a gift spends the balance first, then whole coins; a wallet that cannot pay is not touched', async () => {
  const demo = await connectAs('demo');
  const river = await connectAs('river');
  // [balance, coins, duration (basic costs 30 a month: 7 a week), balance after, coins after]; null: refused.
  const cases = [
    [12345, 5, 'w1', 11645, 5],
    [150, 7, 'w1', 50, 1],
    [150, 13, 'w2', 50, 0],
    [50, 6, 'w1', null],
    [0, 30, 1, 0, 0],
  ];
  for (const [balance, coins, duration, afterBalance, afterCoins] of cases) {
    await setWallet('demo', balance, coins);
    const before = (await (await get('/__test/gifts')).json()).gifts.length;
    demo.socket.emit('gift-user-color', { targetUserId: 2, tier: 'basic', duration, channelCode: null });
    if (afterBalance === null) {
      assert.deepEqual(await demo.next('gift-color-insufficient'), { need: 7, have: 6 });
      assert.deepEqual(await (await get('/__test/wallet?username=demo')).json(), { balance, coins }, 'nothing charged');
      assert.equal((await (await get('/__test/gifts')).json()).gifts.length, before, 'nothing recorded');
      continue;
    }
    assert.deepEqual(await demo.next('wallet-balance'), { balance: afterBalance, coins: afterCoins, conversionRate: 1 }, `${balance}/${coins}/${duration}`);
    const card = await river.next('gift-color-received');
    assert.deepEqual(card, { from: 'Demo', fromDm: false, tier: 'basic', duration: duration === 'w1' ? '1 week' : duration === 'w2' ? '2 weeks' : '1 month',
      color: '#3B82F6' });
    await river.next('rankings-updated');
  }
  const gifts = (await (await get('/__test/gifts')).json()).gifts;
  assert.deepEqual(gifts.at(-1), { from: 'demo', to: 'river', kind: 'color', tier: 'basic', duration: 1, cost: 30 });
  assert.deepEqual(gifts[0], { from: 'admin', to: 'river', kind: 'color', tier: 'apex', duration: 12, cost: 1500 }, 'the seed');
  const history = srv.state.walletHistory.get(1);
  assert.deepEqual([history[0].type, history[0].amount], ['purchase', -3000]);

  // Bad targets and tiers are refused with a message and cost nothing.
  await setWallet('demo', 100000, 0);
  for (const p of [{ targetUserId: 1, tier: 'basic', duration: 1 }, { targetUserId: 999, tier: 'basic', duration: 1 },
    { targetUserId: 2, tier: 'gold', duration: 1 }, { targetUserId: 2, tier: 'basic', duration: 5 }]) {
    demo.socket.emit('gift-user-color', p);
    assert.equal(typeof await demo.next('error-msg'), 'string', JSON.stringify(p));
  }
  assert.equal((await (await get('/__test/wallet?username=demo')).json()).balance, 100000);
  for (const [kind, tier, cost] of [['badge', 'star', 10], ['crown', 'gold', 40], ['highlight', 'sunrise', 20], ['namecolor', 'pastel', 40]]) {
    demo.socket.emit(`gift-user-${kind}`, { targetUserId: 2, tier, duration: 1 });
    assert.equal((await river.next(`gift-${kind}-received`)).tier, tier);
    assert.equal(srv.state.giftLog.at(-1).cost, cost);
  }
  demo.close();
  river.close();
});

test('the shop: prices by months, IDs once, room kinds need rights, refusals, displays', async () => {
  await setWallet('demo', 0, 2000);
  const demo = await connectAs('demo');
  const buy = (p) => demo.socket.emit('wallet-buy-subscription', p);
  buy({ tier: 'star', subType: 'badge', months: 3, roomCode: null });
  const receipt = await demo.next('wallet-purchase-success');
  assert.deepEqual([receipt.tier, receipt.subType, receipt.months, receipt.cost, receipt.coins], ['star', 'badge', 3, 2700, 1973]);
  assert.match(receipt.ref, /^QV-/);
  assert.equal((await demo.next('my-badge-subscriptions'))[0].tier, 'star');
  buy({ tier: 'vip-id', subType: 'id', months: 12 });
  assert.deepEqual([(await demo.next('wallet-purchase-success')).cost], [50000], 'an ID costs its price once');
  buy({ tier: 'glow', subType: 'room', months: 1, roomCode: 'lobby' });
  assert.match(await demo.next('error-msg'), /room you own/);
  buy({ tier: 'glow', subType: 'room', months: 1, roomCode: 'music' });
  assert.equal((await demo.next('my-room-subscription')).roomCode, 'music');
  buy({ tier: 'apex', subType: 'user', months: 12 });
  assert.deepEqual(await demo.next('wallet-insufficient'), { costQV: 8100 });
  buy({ tier: 'sunrise', subType: 'highlight', months: 1 });
  assert.equal((await demo.next('my-highlight-subscription')).tier, 'sunrise');
  // Services switched off: nothing is sold and nothing charged.
  srv.state.settings.services_enabled = 'false';
  const wallet = await (await get('/__test/wallet?username=demo')).json();
  buy({ tier: 'star', subType: 'badge', months: 1, roomCode: null });
  assert.equal(await demo.next('error-msg'), 'Subscription services are currently disabled.');
  assert.deepEqual(await (await get('/__test/wallet?username=demo')).json(), wallet, 'nothing charged');
  srv.state.settings.services_enabled = 'true';
  demo.socket.emit('set-highlight-display', { tier: 'sunrise' });
  assert.deepEqual(await demo.next('user-highlight-updated'), { userId: 1, tier: 'sunrise' });
  assert.equal((await demo.socket.timeout(2000).emitWithAck('set-badge-display', { badges: ['star', 'nope'] })).success, false,
    'a badge not held refuses the whole choice');
  assert.deepEqual(await demo.socket.timeout(2000).emitWithAck('set-badge-display', { badges: ['star'] }), { success: true },
    'the bought badge can be shown');
  assert.deepEqual(await demo.next('badge-display-updated'), { badges: ['star'] });
  buy({ tier: 'pastel', subType: 'namecolor', months: 1 });
  const nc = await demo.next('my-namecolor', (p) => p?.tier === 'pastel');
  assert.deepEqual([nc.freePick, nc.palette.length, nc.color], [false, 6, null]);
  demo.close();
  srv.state.nameColours.get(1).tier = 'spectrum';
  srv.state.nameColours.get(1).freePick = true;
});

test('room gifts: a colour and a crown for another member\'s room are sold only while the services are on', async () => {
  const demo = await connectAs('demo');
  const admin = await connectAs('admin');
  await setWallet('demo', 100000, 0);
  // [services, kind, tier]: off refuses with the shop's text and charges nothing; on sends the gift.
  const cases = [['false', 'color', 'glow'], ['false', 'crown', 'gold'], ['true', 'color', 'glow'], ['true', 'crown', 'gold']];
  for (const [services, kind, tier] of cases) {
    srv.state.settings.services_enabled = services;
    const wallet = await (await get('/__test/wallet?username=demo')).json();
    demo.socket.emit(`gift-room-${kind}`, { roomCode: 'lobby', tier, duration: 1 });
    const what = `${kind} with services ${services}`;
    if (services === 'false') {
      assert.equal(await demo.next('error-msg'), 'Subscription services are currently disabled.', what);
      assert.deepEqual(await demo.settled(`gift-room-${kind}-sent`), [], what);
      assert.deepEqual(await (await get('/__test/wallet?username=demo')).json(), wallet, `${what}: nothing charged`);
      assert.deepEqual(await admin.settled(`gift-room-${kind}-received`), [], `${what}: the owner hears nothing`);
      continue;
    }
    assert.deepEqual(await demo.next(`gift-room-${kind}-sent`), { roomCode: 'lobby', tier }, what);
    assert.deepEqual(await admin.next(`gift-room-${kind}-received`), { from: 'Demo', tier, channelCode: 'lobby' }, what);
  }
  demo.close();
  admin.close();
});

test('set-namecolor takes the forms the client checks, palette tiers only their palette, and tells everyone', async () => {
  const demo = await connectAs('demo');
  const river = await connectAs('river');
  const say = (color) => demo.socket.timeout(2000).emitWithAck('set-namecolor', { color });
  for (const bad of ['red;background:url(x)', '#fff;}body{x:', 'url(javascript:alert(1))', '#FFF', '1C7ED6',
    'GRADIENT:#FF0000,#FF0000,#FF0000,#FF0000,#FF0000,#FF0000', 42]) {
    assert.deepEqual(await say(bad), { ok: false, error: 'Invalid color' }, String(bad));
  }
  assert.deepEqual(await say('#1c7ed6'), { ok: true, effective: '#1C7ED6' });
  assert.deepEqual(await river.next('user-sub-updated', (p) => p.userId === 1), { userId: 1, subTier: null, subColor: '#1C7ED6', nameGradient: null });
  const stops = ['#111111', '#222222', '#333333', '#444444', '#555555', '#666666', '#777777'];
  assert.deepEqual(await say(`GRADIENT:${stops.join(',')}`), { ok: true, effective: '#7000C1' });
  assert.deepEqual((await river.next('user-sub-updated', (p) => p.nameGradient)).nameGradient, stops);
  assert.deepEqual(await say('RAINBOW'), { ok: true, effective: '#8B00F9' });
  Object.assign(srv.state.nameColours.get(1), { freePick: false, palette: ['#F4A6C1'] });
  assert.deepEqual(await say('#1C7ED6'), { ok: false, error: 'Invalid color' });
  assert.deepEqual(await say('#f4a6c1'), { ok: true, effective: '#F4A6C1' });
  Object.assign(srv.state.nameColours.get(1), { freePick: true, palette: [] });
  demo.close();
  river.close();
});

test('rankings, Studio and sound-effects access need the token; the Studio page is served', async () => {
  assert.equal((await get('/api/rankings')).status, 401);
  const demoToken = srv.state.issueToken('demo');
  const riverToken = srv.state.issueToken('river');
  const { patrons } = await (await get('/api/rankings', demoToken)).json();
  const river = patrons.find((p) => p.username === 'river');
  assert.ok(river.total_received >= 150000 && river.total_qv === river.total_spent + river.total_received);
  assert.equal(patrons[0].username, 'river', 'best first');
  assert.deepEqual(await (await get('/api/studio/me', demoToken)).json(), { access: true });
  assert.deepEqual(await (await get('/api/studio/me', riverToken)).json(), { access: false });
  srv.commands.setStudioAccess('river', true);
  assert.deepEqual(await (await get('/api/studio/me', riverToken)).json(), { access: true });
  assert.equal((await get('/api/studio/me')).status, 401);
  const sfx = await (await get('/api/soundfx/me', riverToken)).json();
  assert.deepEqual([sfx.mode, sfx.allowed, sfx.hidden, sfx.subscription], ['subscription', false, false, null]);
  const page = await get('/Studio');
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<title>Studio<\/title>/);
});
