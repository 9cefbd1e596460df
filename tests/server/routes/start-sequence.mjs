// What a window asks for once it is connected, answered from the seeded demo data (the channel list
// and room counts are in channels.mjs, friends in friends.mjs, profiles in profile.mjs).
export function register(ctx) {
  const { state } = ctx;
  const me = (socket) => socket.data.user;
  const on = (event, fn) => ctx.onEvent(event, fn);

  on('get-server-settings', (s) => { s.emit('server-settings', state.settings); });
  on('get-my-subscription', (s) => { s.emit('my-subscription', state.userSubscriptions?.get(me(s).username) || null); });
  on('get-wallet-balance', (s) => {
    s.emit('wallet-balance', state.wallets.get(me(s).id) || { balance: 0, coins: 0, conversionRate: 1 });
  });
  on('get-notifications', (s, p) => {
    const list = state.notifications.get(me(s).id) || [];
    return { success: true, notifications: list.slice(0, Number(p?.limit) || 50) };
  });
  on('ping-check', () => ({ success: true }));
}
