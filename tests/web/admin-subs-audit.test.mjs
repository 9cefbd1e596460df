// Subscriptions and audit logs: expiry states and meters, grouping and the summary, wallets, the
// audit query (whole UTC days, one search however it is spelled) and the row texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expiryState, expiryText, groupSubs, searchSubs, summary, walletRows } from '../../web/native/admin/subs-rules.js';
import { auditDetails, auditIcon, auditQuery, freshQuery, statsFigures } from '../../web/native/admin/audit-rules.js';

const NOW = Date.parse('2026-06-10T12:00:00Z');
const inDays = (d) => new Date(NOW + d * 86400000).toISOString();

test('expiry states and meters', () => {
  const table = [
    [null, 'lifetime', 100], [inDays(7), 'soon', 23], [inDays(8), 'ok', 27], [inDays(0.5), 'soon', 3],
    [inDays(45), 'ok', 100], [inDays(-1), 'expired', 0], ['garbage', 'expired', 0],
  ];
  for (const [at, state, meter] of table) {
    const e = expiryState(at, NOW);
    assert.deepEqual([e.state, e.meter], [state, meter], String(at));
  }
  assert.equal(expiryText(null, NOW), '∞ No expiry');
  assert.match(expiryText(inDays(1), NOW), /^1 day left · /);
  assert.match(expiryText(inDays(-2), NOW), /^Expired /);
});

test('grouping, the summary and the search', () => {
  const groups = groupSubs([{ username: 'a', tier: 'gold', expires_at: null }, { username: 'b', sub_type: 'room', expires_at: inDays(-1) },
    { username: 'c', sub_type: 'crown', expires_at: inDays(3) }, { username: 'd', sub_type: 'badge' }, null, 'x']);
  assert.deepEqual(Object.fromEntries(Object.entries(groups).map(([k, v]) => [k, v.map((s) => s.username)])),
    { user: ['a'], room: ['b'], crown: ['c'] });
  const payments = [{ status: 'submitted' }, { status: 'pending' }, { status: 'approved' }, { status: 'rejected' }];
  assert.deepEqual(summary(groups, payments, NOW), { user: 1, room: 0, crown: 1, pending: 2 });
  const lookup = (tier) => (tier === 'gold' ? { name: 'Golden Plan' } : null);
  assert.deepEqual(searchSubs(groups.user, ' GOLDEN ', lookup).map((s) => s.username), ['a']);
  assert.deepEqual(searchSubs(groups.user, 'zzz', lookup), []);
  assert.deepEqual(summary(groupSubs('not a list'), null, NOW), { user: 0, room: 0, crown: 0, pending: 0 });
});

test('wallet rows: medals, pesos with two decimals and bars relative to the first', () => {
  const rows = walletRows([{ username: 'a', balance: 100000 }, { username: 'b', balance: 50000 }, { username: 'c', balance: 1 },
    { username: 'd', balance: 0 }]);
  assert.deepEqual(rows.map((r) => [r.rank, r.rankClass, r.bar]), [['🥇', 'wallet-rank-gold', 100], ['🥈', 'wallet-rank-silver', 50],
    ['🥉', 'wallet-rank-bronze', 2], ['#4', '', 2]]);
  assert.equal(rows[0].amount, '₱1,000.00');
});

test('the audit query: page and limit always, whole UTC days, one search with & and #', () => {
  const q = { ...freshQuery(), category: 'moderation', severity: 'critical', search: 'a&b#c', from: '2026-06-01', to: '2026-06-02' };
  const p = new URLSearchParams(auditQuery(q));
  assert.deepEqual([...p.entries()], [['page', '1'], ['limit', '50'], ['category', 'moderation'], ['severity', 'critical'],
    ['q', 'a&b#c'], ['from', '2026-06-01T00:00:00Z'], ['to', '2026-06-02T23:59:59Z']]);
  assert.equal(auditQuery(freshQuery()), 'page=1&limit=50');
  assert.equal(new URLSearchParams(auditQuery({ ...freshQuery(), from: '06/01/2026' })).has('from'), false);
});

test('audit rows: icons, details and the statistics', () => {
  assert.equal(auditIcon('ban_user'), '🔨');
  assert.equal(auditIcon('something_new'), '📋');
  assert.equal(auditDetails({ metadata: { reason: 'spam', durationMinutes: 10, roleName: 'Helper', roleLevel: 20,
    contentPreview: 'x'.repeat(80) } }), `reason spam · duration 10m · role Helper · lv.20 · msg ${'x'.repeat(60)}`);
  assert.equal(auditDetails({ metadata: null }), '');
  assert.deepEqual(statsFigures({ last24h: 4, bySeverity: [{ severity: 'critical', cnt: 2 }, { severity: 'info', cnt: 5 }],
    topActors: [{ actor_name: 'admin', cnt: 7 }] }), { last24h: 4, total: 7, critical: 2, top: 'admin · 7' });
  assert.deepEqual(statsFigures({}), { last24h: 0, total: 0, critical: 0, top: '—' });
});
