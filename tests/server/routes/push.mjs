// Pushes any server event to the sockets of one user, as the real server would when something
// happens elsewhere: POST /__test/push { username, event, payload }, or commands.push(...) in tests.
export function register(ctx) {
  const push = (username, event, payload) => {
    let sent = 0;
    for (const socket of ctx.io.of('/').sockets.values()) {
      if (socket.data.user?.username !== username) continue;
      if (payload === undefined) socket.emit(event);
      else socket.emit(event, payload);
      sent += 1;
    }
    return sent;
  };
  ctx.commands.push = push;
  ctx.route('POST', '/__test/push', ({ json }) => {
    if (!json || typeof json.username !== 'string' || typeof json.event !== 'string' || !json.event) {
      return { status: 400, body: { error: 'username and event are required' } };
    }
    return { body: { sent: push(json.username, json.event, json.payload) } };
  });
}
