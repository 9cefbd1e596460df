// Camera hearts on the test server: watchers per camera, "cam-heart" paid from the sender's wallet
// (river holds 3 coins), "insufficient" when it cannot pay, and updates to everyone watching.
// state.script.heartAnswer = 'silent' withholds the acknowledgement.
export const HEART_COST = 1;
const MAX_PER_REQUEST = 20;

export function register(ctx) {
  const { state } = ctx;
  const me = (s) => s.data.user;
  const totals = new Map();    // camera user id -> hearts
  const watchers = new Map();  // camera user id -> Set(socket id)
  if (ctx.seeded && !state.wallets.has(2)) state.wallets.set(2, { balance: 0, coins: 3, conversionRate: 1 });
  const idOf = (v) => (Number.isSafeInteger(Number(v)) && Number(v) > 0 ? Number(v) : null);
  const coinsOf = (w) => Math.floor((w?.balance || 0) / 100) + (w?.coins || 0);

  ctx.onEvent('cam-hearts-watch', (s, p) => {
    const id = idOf(p?.cameraUserId);
    if (id === null) return { ok: false };
    if (!watchers.has(id)) watchers.set(id, new Set());
    watchers.get(id).add(s.id);
    return { ok: true, total: totals.get(id) || 0, costQV: HEART_COST };
  });
  ctx.onEvent('cam-hearts-unwatch', (s, p) => {
    watchers.get(idOf(p?.cameraUserId))?.delete(s.id);
  });
  ctx.onEvent('cam-heart', (s, p) => {
    if (state.script.heartAnswer === 'silent') return new Promise(() => {});
    const id = idOf(p?.cameraUserId);
    const count = Number(p?.count);
    const user = me(s);
    if (id === null || id === user.id || !Number.isInteger(count) || count < 1 || count > MAX_PER_REQUEST) return { ok: false };
    const wallet = state.wallets.get(user.id) || { balance: 0, coins: 0, conversionRate: 1 };
    const have = coinsOf(wallet);
    const cost = count * HEART_COST;
    if (have < cost) return { ok: false, reason: 'insufficient', have };
    const fromCoins = Math.min(wallet.coins || 0, cost);
    wallet.coins = (wallet.coins || 0) - fromCoins;
    wallet.balance = (wallet.balance || 0) - (cost - fromCoins) * 100;
    state.wallets.set(user.id, wallet);
    const total = (totals.get(id) || 0) + count;
    totals.set(id, total);
    const update = { cameraUserId: id, total, fromUserId: user.id, fromName: user.displayName || user.username, added: count };
    for (const sid of watchers.get(id) || []) ctx.io.of('/').sockets.get(sid)?.emit('cam-hearts-update', update);
    for (const x of ctx.io.of('/').sockets.values()) {
      if (x.data.user?.id === user.id) x.emit('wallet-balance', { balance: wallet.balance, coins: wallet.coins });
    }
    return { ok: true, total, wallet: { balance: wallet.balance, coins: wallet.coins } };
  });
  ctx.onConnection((socket) => {
    socket.on('disconnect', () => { for (const set of watchers.values()) set.delete(socket.id); });
  });
  Object.assign(ctx.commands, { heartsOf: (id) => totals.get(id) || 0 });
}
