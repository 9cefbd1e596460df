// AuditLogs ("audit-logs-modal"): the server's audit log with category tabs, filters, statistics
// and a pager, for administrators and developers.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { readJson } from '../net/api.js';
import { timedApi } from './manager-http.js';
import { el, option } from '../ui/elements.js';
import { byId, hide, show } from '../util/dom.js';
import { capitalise } from '../util/capitalise.js';
import { relativeTime } from '../util/relative-time.js';
import { popoutKind } from '../host/window-kind.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import {
  AUDIT_CATEGORIES, AUDIT_SEVERITIES, AUDIT_TIMES, auditDetails, auditIcon, auditQuery, dayLabel, freshQuery, sameDay,
  statsFigures,
} from './audit-rules.js';
import { timeOf } from './member-rules.js';

const audit = { q: freshQuery(), loadNo: 0 };
const modal = () => byId('audit-logs-modal');
const inPopout = () => popoutKind() === 'auditlogs';
const box = () => byId('audit-log-container');

function emptyState(icon, title, text) {
  const e = el('div', 'audit-empty');
  e.append(el('div', 'audit-empty-icon', icon), el('div', 'audit-empty-title', title), el('div', 'audit-empty-text', text));
  return e;
}

async function loadStats() {
  const bar = byId('audit-stats-bar');
  if (!bar) return;
  try {
    const res = await timedApi('/api/admin/audit-logs/stats', { auth: true });
    if (!res.ok) { hide(bar); return; }
    const f = statsFigures(await readJson(res));
    bar.replaceChildren();
    for (const [icon, value, label] of [['⚡', f.last24h.toLocaleString(), 'Last 24 hours'], ['📚', f.total.toLocaleString(), 'Total entries'],
      ['🚨', f.critical.toLocaleString(), 'Critical events'], ['🏆', f.top, 'Most active']]) {
      const s = el('div', 'audit-stat');
      s.append(el('span', 'audit-stat-icon', icon), el('span', 'audit-stat-value', value), el('span', 'audit-stat-label', label));
      bar.append(s);
    }
    show(bar);
  } catch {
    hide(bar);
  }
}

function row(e, now) {
  const r = el('div', `audit-row audit-row--${AUDIT_SEVERITIES.includes(e.severity) ? e.severity : 'info'}`);
  const head = el('div', 'audit-head');
  head.append(el('span', 'audit-icon', auditIcon(e.action)), el('span', 'audit-action', String(e.action ?? '').replace(/_/g, ' ')),
    el('span', 'audit-pill', String(e.severity ?? '')), el('span', 'audit-pill', String(e.category ?? '')));
  const who = el('div', 'audit-who');
  const target = e.target_user_name ? ` → ${e.target_user_name}` : e.target_channel_name ? ` → #${e.target_channel_name}` : '';
  who.textContent = `${e.actor_name || 'System'}${target}`;
  const details = auditDetails(e);
  const when = el('span', 'audit-time', relativeTime(e.created_at, AUDIT_TIMES, now));
  const t = timeOf(e.created_at);
  if (Number.isFinite(t)) when.title = new Date(t).toLocaleString();
  const foot = el('div', 'audit-foot');
  foot.append(when);
  if (e.ip_address) foot.append(el('span', 'audit-ip', String(e.ip_address)));
  r.append(head, who);
  if (details) r.append(el('div', 'audit-details', details));
  r.append(foot);
  return r;
}

async function loadPage() {
  const list = box();
  if (!list) return;
  audit.loadNo += 1;
  const mine = audit.loadNo;
  list.replaceChildren(...Array.from({ length: 6 }, () => el('div', 'audit-row audit-skeleton')));
  let body;
  try {
    const res = await timedApi(`/api/admin/audit-logs?${auditQuery(audit.q)}`, { auth: true });
    if (mine !== audit.loadNo) return;
    if (!res.ok) throw new Error(String(res.status));
    body = await readJson(res);
  } catch {
    if (mine !== audit.loadNo) return;
    list.replaceChildren(emptyState('🛰️', 'Failed to load audit logs.', 'Check your connection and try again.'));
    hide(byId('audit-pagination'));
    return;
  }
  if (mine !== audit.loadNo) return;
  audit.q.total = Number(body.total) || 0;
  audit.q.pages = Math.max(1, Number(body.pages) || 1);
  const logs = Array.isArray(body.logs) ? body.logs.filter((e) => e && typeof e === 'object') : [];
  list.replaceChildren();
  if (!logs.length) {
    list.append(emptyState('🔎', 'No entries match the current filters', 'Try a different category, severity or date range.'));
    hide(byId('audit-pagination'));
    return;
  }
  const now = Date.now();
  let prev = null;
  for (const e of logs) {
    if (!prev || !sameDay(prev.created_at, e.created_at)) list.append(el('div', 'audit-day', dayLabel(e.created_at, now)));
    list.append(row(e, now));
    prev = e;
  }
  drawPager();
}

function drawPager() {
  show(byId('audit-pagination'));
  const info = byId('audit-page-info');
  if (info) info.textContent = `Page ${audit.q.page} of ${audit.q.pages} · ${audit.q.total.toLocaleString()} entries`;
  byId('audit-prev').disabled = audit.q.page <= 1;
  byId('audit-next').disabled = audit.q.page >= audit.q.pages;
}

function setCategory(cat) {
  audit.q.category = cat;
  audit.q.page = 1;
  for (const b of byId('audit-category-tabs')?.querySelectorAll('[data-category]') || []) b.classList.toggle('active', b.dataset.category === cat);
}

export function openAuditLogs() {
  if (!isStaff(clientState.me)) return;
  audit.q = freshQuery();
  for (const id of ['audit-search', 'audit-filter-severity', 'audit-filter-from', 'audit-filter-to']) { const f = byId(id); if (f) f.value = ''; }
  setCategory('');
  modal()?.classList.toggle('popout-fill', inPopout());
  show(modal(), 'flex');
  loadStats();
  loadPage();
}

function closeAuditLogs() {
  if (inPopout()) { quiet(() => currentWindow()?.close()); return; }
  hide(modal());
}

export function startAuditLogs() {
  const tabs = byId('audit-category-tabs');
  if (tabs && !tabs.children.length) {
    for (const [cat, label] of AUDIT_CATEGORIES) {
      const b = el('button', 'audit-tab', label);
      b.type = 'button';
      b.dataset.category = cat;
      b.addEventListener('click', () => { setCategory(cat); loadPage(); });
      tabs.append(b);
    }
  }
  const sev = byId('audit-filter-severity');
  if (sev && sev.options.length < 2) for (const s of AUDIT_SEVERITIES) sev.append(option(capitalise(s), s));
  byId('audit-apply-filters')?.addEventListener('click', () => {
    Object.assign(audit.q, { search: (byId('audit-search')?.value || '').trim(), severity: byId('audit-filter-severity')?.value || '',
      from: byId('audit-filter-from')?.value || '', to: byId('audit-filter-to')?.value || '', page: 1 });
    loadPage();
  });
  byId('audit-search')?.addEventListener('keydown', (e) => { if (e.key === 'Enter') byId('audit-apply-filters')?.click(); });
  byId('audit-clear-filters')?.addEventListener('click', () => {
    for (const id of ['audit-search', 'audit-filter-severity', 'audit-filter-from', 'audit-filter-to']) { const f = byId(id); if (f) f.value = ''; }
    Object.assign(audit.q, { search: '', severity: '', from: '', to: '', page: 1 });
    loadPage();
  });
  byId('audit-prev')?.addEventListener('click', () => { if (audit.q.page > 1) { audit.q.page -= 1; loadPage(); } });
  byId('audit-next')?.addEventListener('click', () => { if (audit.q.page < audit.q.pages) { audit.q.page += 1; loadPage(); } });
  byId('close-audit-logs-btn')?.addEventListener('click', closeAuditLogs);
  byId('audit-logs-min-btn')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal() && !inPopout()) closeAuditLogs(); });
}
