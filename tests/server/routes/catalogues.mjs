// GET /api/services (account required) and GET /api/gifts: the catalogues a window loads after connecting.
export function register(ctx) {
  const { state } = ctx;
  const bearer = (req) => (/^Bearer (.+)$/.exec(req.headers.authorization || '') || [])[1];
  ctx.route('GET', '/api/services', ({ req }) => {
    if (!state.userByToken(bearer(req))) return { status: 401, body: { error: 'Authentication required' } };
    return { body: state.services };
  });
  ctx.route('GET', '/api/gifts', () => ({ body: { gifts: state.gifts } }));
}
