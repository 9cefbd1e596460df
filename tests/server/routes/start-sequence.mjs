// What a window asks for once it is connected, answered from the seeded demo data (blocked and
// ignored users are in connections.mjs).
export function register(ctx) {
  const { state } = ctx;
  const me = (socket) => socket.data.user;
  const on = (event, fn) => ctx.onEvent(event, fn);

  on('get-friends', (s) => { s.emit('friends-list', { friends: state.friends.get(me(s).id) || [] }); });
  on('get-channels', (s) => { s.emit('channels-list', state.channelListFor ? state.channelListFor(me(s)) : state.channels); });
  on('get-welcome-room-counts', (s) => {
    s.emit('channel-user-counts', Object.fromEntries(state.channels.map((c) => [c.code, 0])));
  });
  on('get-server-settings', (s) => { s.emit('server-settings', state.settings); });
  on('get-my-subscription', (s) => { s.emit('my-subscription', null); });
  on('get-wallet-balance', (s) => {
    s.emit('wallet-balance', state.wallets.get(me(s).id) || { balance: 0, coins: 0, conversionRate: 1 });
  });
  on('get-preferences', (s) => { s.emit('preferences', { default_room_settings: '{}' }); });
  on('get-notifications', (s, p) => {
    const list = state.notifications.get(me(s).id) || [];
    return { success: true, notifications: list.slice(0, Number(p?.limit) || 50) };
  });
  on('get-user-profile', (s, p) => {
    const user = [...state.users.values()].find((u) => String(u.id) === String(p?.userId));
    if (user) s.emit('user-profile', { ...state.publicUser(user), bio: user.bio || '' });
  });
  on('ping-check', () => ({ success: true }));
}
