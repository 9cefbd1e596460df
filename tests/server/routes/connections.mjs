// My Connections on the test server: each user's blocked and ignored users (with unblocking and
// unignoring) and the reports the user filed, from per-user state.
import { blockedBy, ensureDirectMessages, ignoredBy, sendTo, userById } from '../dm-store.mjs';

export function register(ctx) {
  const { state } = ctx;
  ensureDirectMessages(state);
  const me = (s) => s.data.user;
  const rows = (set) => [...set].map((id) => userById(state, id)).filter(Boolean)
    .map((u) => ({ user_id: u.id, username: u.username, display_name: u.displayName ?? null, avatar: u.avatar ?? null }));

  ctx.onEvent('get-blocked-users', (s) => { s.emit('blocked-users-list', { blocked: rows(blockedBy(state, me(s).id)) }); });
  ctx.onEvent('get-ignored-users', (s) => { s.emit('ignored-users-list', { ignored: rows(ignoredBy(state, me(s).id)) }); });

  const drop = (setFor, answer) => (s, p) => {
    const target = userById(state, p?.targetUserId);
    if (!target || !setFor(state, me(s).id).delete(target.id)) return undefined;
    sendTo(ctx, me(s).id, answer, { targetUserId: target.id });
    return undefined;
  };
  ctx.onEvent('unblock-user', drop(blockedBy, 'user-unblocked'));
  ctx.onEvent('unignore-user', drop(ignoredBy, 'user-unignored'));

  ctx.onEvent('get-my-reports', (s) => {
    const reports = state.reports.filter((r) => r.reporter_id === me(s).id)
      .map(({ reporter_id: _, ...r }) => r);
    s.emit('my-reports-list', { reports });
  });
}
