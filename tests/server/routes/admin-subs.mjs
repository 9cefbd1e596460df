// Subscriptions, wallets, GCash payments and the audit log on the test server, for administrators
// and developers only; the audit query filters, searches and pages the seeded entries.
import { isStaff, refusedRoute } from '../admin-rights.mjs';

export function register(ctx) {
  const { state } = ctx;
  state.adminSubs = state.adminSubs || [];
  state.gcash = state.gcash || [];
  state.audit = state.audit || [];
  const me = (s) => s.data.user;
  const staffOnly = (fn) => (s, p) => { if (!isStaff(me(s))) { s.emit('admin-error', 'Permission denied'); return undefined; } return fn(s, p || {}); };

  ctx.onEvent('admin-get-subscriptions', staffOnly((s) => { s.emit('admin-subscriptions', state.adminSubs); }));
  ctx.onEvent('admin-revoke-subscription', staffOnly((s, p) => {
    state.adminSubs = state.adminSubs.filter((x) => !(String(x.user_id) === String(p.userId) && (x.sub_type || 'user') === p.subType));
  }));
  ctx.onEvent('admin-get-gcash-payments', staffOnly((s) => { s.emit('admin-gcash-payments', state.gcash); }));
  ctx.onEvent('admin-get-wallet-richlist', staffOnly((s) => {
    const rows = [...state.wallets.entries()].map(([id, w]) => ({ username: [...state.users.values()].find((u) => u.id === id)?.username || `#${id}`,
      balance: Number(w.balance) || 0 })).sort((a, b) => b.balance - a.balance);
    s.emit('admin-wallet-richlist', rows);
  }));
  const settle = (status) => staffOnly((s, p) => {
    const pay = state.gcash.find((x) => x.ref_code === p.refCode);
    if (!pay || !['submitted', 'pending'].includes(pay.status)) { s.emit('admin-error', 'Payment not found'); return; }
    pay.status = status;
    if (status === 'rejected') pay.notes = String(p.notes || '');
    s.emit('admin-gcash-payments', state.gcash);
  });
  ctx.onEvent('admin-approve-gcash-payment', settle('approved'));
  ctx.onEvent('admin-reject-gcash-payment', settle('rejected'));

  const staffRoute = (fn) => ({ req, url }) => (isStaff(ctx.bearer(req)?.user) ? fn(url) : refusedRoute());
  ctx.route('GET', '/api/admin/audit-logs/stats', staffRoute(() => {
    if (state.script.auditFail) return { status: 500, body: { error: 'down' } };
    const day = Date.now() - 86400000;
    const count = (pred) => state.audit.filter(pred).length;
    const actors = new Map();
    for (const e of state.audit) actors.set(e.actor_name, (actors.get(e.actor_name) || 0) + 1);
    return { body: { last24h: count((e) => Date.parse(e.created_at) > day),
      bySeverity: ['critical', 'warning', 'info'].map((severity) => ({ severity, cnt: count((e) => e.severity === severity) })),
      topActors: [...actors].sort((a, b) => b[1] - a[1]).map(([actor_name, cnt]) => ({ actor_name, cnt })) } };
  }));
  ctx.route('GET', '/api/admin/audit-logs', staffRoute((url) => {
    if (state.script.auditFail) return { status: 500, body: { error: 'down' } };
    const q = url.searchParams;
    const page = Math.max(1, Number(q.get('page')) || 1);
    const limit = Math.min(100, Math.max(1, Number(q.get('limit')) || 50));
    const text = (q.get('q') || '').toLowerCase();
    const from = q.get('from') ? Date.parse(q.get('from')) : -Infinity;
    const to = q.get('to') ? Date.parse(q.get('to')) : Infinity;
    const rows = state.audit.filter((e) => (!q.get('category') || e.category === q.get('category')) &&
      (!q.get('severity') || e.severity === q.get('severity')) &&
      (!text || [e.action, e.actor_name, e.target_user_name, e.metadata?.reason].some((x) => String(x || '').toLowerCase().includes(text))) &&
      Date.parse(e.created_at) >= from && Date.parse(e.created_at) <= to);
    return { body: { logs: rows.slice((page - 1) * limit, page * limit), total: rows.length, pages: Math.max(1, Math.ceil(rows.length / limit)) } };
  }));
}
