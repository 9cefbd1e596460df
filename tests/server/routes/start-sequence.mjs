// What a window asks for once it is connected, answered from the seeded demo data (the channel list
// and room counts are in channels.mjs, friends in friends.mjs, profiles in profile.mjs, the wallet and
// subscriptions in wallet.mjs).
export function register(ctx) {
  const { state } = ctx;
  const me = (socket) => socket.data.user;
  const on = (event, fn) => ctx.onEvent(event, fn);

  on('get-server-settings', (s) => { s.emit('server-settings', state.settings); });
  on('get-notifications', (s, p) => {
    const list = state.notifications.get(me(s).id) || [];
    return { success: true, notifications: list.slice(0, Number(p?.limit) || 50) };
  });
  // A server written for a payload-less ping takes its first argument as the callback: one that
  // sends a payload, even null, gets no answer.
  on('ping-check', (s, p) => (p === undefined ? { success: true } : new Promise(() => {})));
}
