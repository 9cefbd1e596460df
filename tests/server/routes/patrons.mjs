// The leaderboard and the access checks: GET /api/rankings from the recorded gifts, /api/studio/me,
// /api/soundfx/me (all with the bearer token), and the server's "/Studio" page. Tests grant or take
// Studio access with commands.setStudioAccess(username, on) and script the sound-effects answer.
import { ensureEconomy, rankings, subsOf } from '../economy-store.mjs';

const unauthorised = { status: 401, body: { error: 'Authentication required' } };

export function register(ctx) {
  const { state } = ctx;
  ensureEconomy(state);
  state.script.soundfx = undefined;  // a scripted answer body for /api/soundfx/me

  ctx.route('GET', '/api/rankings', ({ req }) => (ctx.bearer(req)?.user ? { body: rankings(state) } : unauthorised));

  ctx.route('GET', '/api/studio/me', ({ req }) => {
    const u = ctx.bearer(req)?.user;
    return u ? { body: { access: !!u.isAdmin || state.studioAccess.has(u.username) } } : unauthorised;
  });

  ctx.route('GET', '/api/soundfx/me', ({ req }) => {
    const u = ctx.bearer(req)?.user;
    if (!u) return unauthorised;
    if (state.script.soundfx) return { body: state.script.soundfx };
    const subscription = subsOf(state, u.id).soundEffects;
    const running = !!subscription && Date.parse(subscription.expires_at) > Date.now();
    return { body: { subscription, hidden: false, mode: 'subscription', allowed: !!u.isAdmin || running, isAdmin: !!u.isAdmin } };
  });

  ctx.route('GET', '/Studio', () => ({ status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' },
    raw: '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Studio</title></head><body><h1>Studio</h1></body></html>' }));

  ctx.commands.setStudioAccess = (username, on) => {
    if (on) state.studioAccess.add(username);
    else state.studioAccess.delete(username);
  };
}
