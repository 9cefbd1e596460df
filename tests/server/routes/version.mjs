// GET /api/version: the server probe of the client's start-up.
export function register(ctx) {
  ctx.state.script.version = { status: 200, body: { version: '1.0.0' } };
  ctx.route('GET', '/api/version', () => ctx.state.script.version);
}
