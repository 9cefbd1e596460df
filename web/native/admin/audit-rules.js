// The audit log's rules: the query (whole UTC days), icons, day separators, details, relative times
// and the statistics bar's figures.
import { timeOf } from './member-rules.js';

const AUDIT_ICONS = { ban_user: '🔨', unban_user: '🔓', kick_user: '👢', mute_user: '🔇', unmute_user: '🔊',
  room_ban_user: '🚫', room_unban_user: '✅', room_kick_user: '🚪', promote_user: '⬆️', demote_user: '⬇️',
  transfer_admin: '👑', delete_user: '💀', change_password: '🔑', create_role: '🏷️', update_role: '✏️', delete_role: '🗑️',
  assign_role: '✅', revoke_role: '❌', create_channel: '📁', delete_channel: '🗂️', rename_channel: '✏️',
  delete_message: '🗑️', pin_message: '📌', archive_messages: '📦', login: '🔐', login_failed: '⚠️', admin_recover: '🚨',
  server_settings: '⚙️', upload_emoji: '😀', delete_emoji: '🗑️', upload_sound: '🔉', gcash_approve: '💰', gcash_reject: '🚫' };
export const AUDIT_CATEGORIES = [['', 'All'], ['moderation', 'Moderation'], ['user_mgmt', 'Users'], ['roles', 'Roles'],
  ['channels', 'Channels'], ['content', 'Content'], ['auth', 'Auth']];
export const AUDIT_SEVERITIES = ['critical', 'warning', 'info'];

export const freshQuery = () => ({ page: 1, limit: 50, category: '', severity: '', search: '', from: '', to: '', total: 0, pages: 1 });

const DATE = /^\d{4}-\d{2}-\d{2}$/;
export function auditQuery(q) {
  const p = new URLSearchParams();
  p.set('page', String(q.page));
  p.set('limit', String(q.limit));
  if (q.category) p.set('category', q.category);
  if (q.severity) p.set('severity', q.severity);
  if (q.search) p.set('q', q.search);
  if (DATE.test(q.from || '')) p.set('from', `${q.from}T00:00:00Z`);
  if (DATE.test(q.to || '')) p.set('to', `${q.to}T23:59:59Z`);
  return p.toString();
}

export const auditIcon = (action) => AUDIT_ICONS[action] || '📋';

export function auditDetails(e) {
  const m = e?.metadata && typeof e.metadata === 'object' ? e.metadata : {};
  const out = [];
  if (m.reason) out.push(`reason ${m.reason}`);
  if (m.durationMinutes !== undefined && m.durationMinutes !== null) out.push(`duration ${m.durationMinutes}m`);
  if (m.roleName) out.push(`role ${m.roleName}${m.roleLevel !== undefined && m.roleLevel !== null ? ` · lv.${m.roleLevel}` : ''}`);
  if (m.contentPreview) out.push(`msg ${String(m.contentPreview).slice(0, 60)}`);
  return out.join(' · ');
}

// The rows' times: relative for 30 days, then the local date; a dash for an unreadable time.
export const AUDIT_TIMES = { dateAfterDays: 30, unreadable: '—' };

const dayKey = (d) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
export function dayLabel(v, now = Date.now()) {
  const t = timeOf(v);
  if (!Number.isFinite(t)) return '—';
  const d = new Date(t);
  const today = new Date(now);
  const yesterday = new Date(now - 86400000);
  if (dayKey(d) === dayKey(today)) return 'Today';
  if (dayKey(d) === dayKey(yesterday)) return 'Yesterday';
  return d.toLocaleDateString(undefined, { weekday: 'long', month: 'short', day: 'numeric', year: 'numeric' });
}
export const sameDay = (a, b) => {
  const x = timeOf(a); const y = timeOf(b);
  return Number.isFinite(x) && Number.isFinite(y) && dayKey(new Date(x)) === dayKey(new Date(y));
};

export function statsFigures(stats) {
  const by = Object.fromEntries((Array.isArray(stats?.bySeverity) ? stats.bySeverity : []).map((r) => [r?.severity, Number(r?.cnt) || 0]));
  const top = Array.isArray(stats?.topActors) ? stats.topActors[0] : null;
  return { last24h: Number(stats?.last24h) || 0, total: (by.critical || 0) + (by.warning || 0) + (by.info || 0),
    critical: by.critical || 0, top: top ? `${top.actor_name ?? '—'} · ${Number(top.cnt) || 0}` : '—' };
}
