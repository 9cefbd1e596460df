// GET /api/services (account required): the catalogue a window loads after connecting. GET /api/gifts is
// the gift manager's (routes/admin-managers.mjs), which serves the catalogue too.
export function register(ctx) {
  const { state } = ctx;
  ctx.route('GET', '/api/services', ({ req }) => {
    if (!ctx.bearer(req)?.user) return { status: 401, body: { error: 'Authentication required' } };
    return { body: state.services };
  });
}
