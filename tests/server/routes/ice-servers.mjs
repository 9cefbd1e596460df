// GET /api/ice-servers (bearer): one loopback STUN entry by default. state.script.iceServers scripts
// the answer: { status, body }, 'hang', 'nonjson' or 'empty'.
export function register(ctx) {
  const { state } = ctx;
  state.script.iceServers ??= null;
  const bearer = (req) => (/^Bearer (.+)$/.exec(req.headers.authorization || '') || [])[1];
  ctx.route('GET', '/api/ice-servers', ({ req }) => {
    if (!state.userByToken(bearer(req))) return { status: 401, body: { error: 'Authentication required' } };
    const script = state.script.iceServers;
    if (script === 'hang') return 'hang';
    if (script === 'nonjson') return { status: 200, raw: 'not json', headers: { 'Content-Type': 'application/json' } };
    if (script === 'empty') return { status: 200, body: { iceServers: [] } };
    if (script) return script;
    return { body: { iceServers: [{ urls: 'stun:127.0.0.1:3478' }] } };
  });
}
