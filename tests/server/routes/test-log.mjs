// The server's own log for tests that watch a client from outside: GET /__test/log answers it as a
// JSON array (HTTP requests, socket events, connections and disconnects with their reasons).
export function register(ctx) {
  ctx.route('GET', '/__test/log', () => ({
    body: ctx.log.map(({ headers, ...entry }) => entry),
  }));
}
