// GET /api/version: the server probe of the client's start-up. Tests script the answer through
// state.script.version: { status, body } (body may carry preferredServer), 'hang', or a function of
// the request returning either.
export function register(ctx) {
  ctx.state.script.version = { status: 200, body: { version: '1.0.0' } };
  ctx.route('GET', '/api/version', (r) => {
    const s = ctx.state.script.version;
    return typeof s === 'function' ? s(r) : s;
  });
}
