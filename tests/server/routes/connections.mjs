// My Connections on the test server: the reports each user filed (blocked and ignored users are in
// friends.mjs).
import { ensureDirectMessages } from '../dm-store.mjs';

export function register(ctx) {
  const { state } = ctx;
  ensureDirectMessages(state);
  ctx.onEvent('get-my-reports', (s) => {
    const reports = state.reports.filter((r) => r.reporter_id === s.data.user.id).map(({ reporter_id: _, ...r }) => r);
    s.emit('my-reports-list', { reports });
  });
}
