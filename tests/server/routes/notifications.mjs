// The notification list's changes: read, mark all, clear and delete change the stored list; read and
// mark-all are mirrored to the user's other sockets ("notification:read", "notification:clear"), as a
// server that keeps devices in step does; the socket that asked has applied it already.
// commands.addNotification(username, record) stores and pushes one.
export function register(ctx) {
  const { state } = ctx;
  const userOf = (socket) => socket.data.user;
  const listOf = (user) => {
    if (!state.notifications.has(user.id)) state.notifications.set(user.id, []);
    return state.notifications.get(user.id);
  };
  const socketsOf = (user) => [...ctx.io.of('/').sockets.values()].filter((s) => s.data.user?.id === user.id);
  const othersOf = (socket) => socketsOf(userOf(socket)).filter((s) => s !== socket);
  const hasId = (p) => !!p && typeof p === 'object' && (typeof p.id === 'number' || (typeof p.id === 'string' && p.id));

  ctx.onEvent('mark-notification-read', (s, p) => {
    if (!hasId(p)) return;
    const n = listOf(userOf(s)).find((x) => String(x.id) === String(p.id));
    if (!n) return;
    n.readAt = n.readAt || new Date().toISOString();
    for (const socket of othersOf(s)) socket.emit('notification:read', { id: n.id });
  });
  ctx.onEvent('mark-all-notifications-read', (s) => {
    const now = new Date().toISOString();
    for (const n of listOf(userOf(s))) n.readAt = n.readAt || now;
    for (const socket of othersOf(s)) socket.emit('notification:clear');
  });
  ctx.onEvent('clear-all-notifications', (s) => {
    state.notifications.set(userOf(s).id, []);
  });
  ctx.onEvent('delete-notification', (s, p) => {
    if (!hasId(p)) return;
    const list = listOf(userOf(s));
    const at = list.findIndex((x) => String(x.id) === String(p.id));
    if (at >= 0) list.splice(at, 1);
  });

  let nextId = 9000;
  ctx.commands.addNotification = (username, record = {}) => {
    const user = state.users.get(username);
    if (!user) return null;
    const n = { id: nextId++, type: 'system', title: '', message: '', createdAt: new Date().toISOString(), readAt: null, ...record };
    listOf(user).unshift(n);
    for (const socket of socketsOf(user)) socket.emit('notification:new', n);
    return n;
  };
}
