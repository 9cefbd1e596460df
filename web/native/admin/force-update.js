// Force Updates: the connected clients' versions, the minimum supported version and broadcasts
// that make web clients update or refresh.
import { readJson } from '../net/api.js';
import { timedApi } from './manager-http.js';
import { plainConfirm } from '../ui/dialog.js';
import { el, option } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';

const VERSION = /^\d+\.\d+\.\d+$/;
const setText = (id, v) => { const e = byId(id); if (e) e.textContent = v === undefined || v === null || v === '' ? '—' : String(v); };

async function loadVersionInfo() {
  try {
    const res = await timedApi('/api/admin/version-info', { auth: true });
    if (!res.ok) throw new Error(String(res.status));
    const info = await readJson(res);
    setText('fu-server-version', info.serverVersion);
    setText('fu-min-version', info.minVersion);
    setText('fu-total-connected', info.totalConnected);
    const box = byId('fu-version-breakdown');
    if (!box) return;
    box.replaceChildren();
    const rows = (Array.isArray(info.byVersion) ? info.byVersion : []).filter((r) => r && typeof r === 'object');
    if (!rows.length) box.append(el('div', 'settings-hint', 'No connected clients.'));
    for (const r of rows) {
      const n = Number(r.count) || 0;
      box.append(el('div', 'fu-version-row', `${r.version ?? '?'} — ${n === 1 ? '1 user' : `${n} users`}`));
    }
  } catch {
    notice('Failed to load version info.', 'error');
  }
}

function statusLine(text, ok) {
  const s = byId('fu-status-msg');
  if (!s) return;
  s.textContent = text;
  s.style.color = ok ? '' : 'var(--danger, #e5534b)';
}

// The broadcast's body from the form's values.
function broadcastBody({ message, updateType, target, room, user, autoRefresh, countdown }) {
  const body = { updateType: updateType === 'optional' ? 'optional' : 'mandatory', message: String(message || '').trim().slice(0, 500),
    autoRefresh: !!autoRefresh };
  if (autoRefresh) {
    const n = parseInt(String(countdown ?? ''), 10);
    body.countdownSecs = Number.isFinite(n) ? Math.min(60, Math.max(3, n)) : 10;
  }
  if (target === 'room') body.targetRoom = String(room || '');
  if (target === 'user') body.targetUserId = String(user || '').trim();
  return body;
}

async function post(path, json, okText, button) {
  if (button) button.disabled = true;
  try {
    const res = await timedApi(path, { method: 'POST', auth: true, json });
    const body = await readJson(res);
    if (!res.ok || body.error) { statusLine(body.error || 'Failed to send.', false); return null; }
    statusLine(okText(body), true);
    return body;
  } catch {
    statusLine('Network error — please try again.', false);
    return null;
  } finally {
    if (button) button.disabled = false;
  }
}

export function startForceUpdate({ rooms }) {
  const type = byId('fu-update-type');
  if (type && !type.options.length) { type.append(option('Mandatory (blocks usage)', 'mandatory'), option('Optional (dismissible)', 'optional')); }
  const target = byId('fu-target-type');
  if (target && !target.options.length) target.append(option('All users', 'all'), option('One room', 'room'), option('One user', 'user'));
  const countdown = byId('fu-countdown-secs');
  if (countdown) Object.assign(countdown, { min: '3', max: '60', value: countdown.value || '10' });
  byId('fu-message') && (byId('fu-message').maxLength = 500);
  const targetRows = () => {
    (target?.value === 'room' ? show : hide)(byId('fu-target-room-row'));
    (target?.value === 'user' ? show : hide)(byId('fu-target-user-row'));
    (byId('fu-auto-refresh')?.checked ? show : hide)(byId('fu-countdown-row'));
    const select = byId('fu-target-room');
    if (target?.value === 'room' && select) {
      select.replaceChildren(...rooms().map((c) => option(String(c.name ?? c.code), String(c.code))));
    }
  };
  target?.addEventListener('change', targetRows);
  byId('fu-auto-refresh')?.addEventListener('change', targetRows);
  targetRows();
  document.querySelector('.settings-nav-item[data-target="section-force-update"]')?.addEventListener('click', loadVersionInfo);
  byId('fu-refresh-stats-btn')?.addEventListener('click', loadVersionInfo);
  byId('fu-set-min-version-btn')?.addEventListener('click', async () => {
    const v = (byId('fu-min-version-input')?.value || '').trim();
    if (!VERSION.test(v)) { notice('Enter a version like 3.1.0', 'error'); return; }
    try {
      const res = await timedApi('/api/admin/min-version', { method: 'POST', auth: true, json: { minVersion: v } });
      const body = await readJson(res);
      if (!res.ok || body.error) { notice(body.error || 'Failed to set version.', 'error'); return; }
      notice('Minimum version updated.', 'success');
      loadVersionInfo();
    } catch {
      notice('Network error — please try again.', 'error');
    }
  });
  byId('fu-broadcast-btn')?.addEventListener('click', (e) => post('/api/admin/force-update', broadcastBody({
    message: byId('fu-message')?.value, updateType: type?.value, target: target?.value, room: byId('fu-target-room')?.value,
    user: byId('fu-target-user')?.value, autoRefresh: byId('fu-auto-refresh')?.checked, countdown: countdown?.value,
  }), (b) => `Update broadcast sent to ${b.recipients ?? 0}.`, e.currentTarget));
  byId('fu-force-all-btn')?.addEventListener('click', async (e) => {
    const button = e.currentTarget;
    if (!(await plainConfirm('Force-refresh ALL connected users? They will be reloaded immediately.'))) return;
    post('/api/admin/force-update', { updateType: 'mandatory', message: 'A critical update has been applied. Quelvane is refreshing now.',
      autoRefresh: true, countdownSecs: 5 }, (b) => `Force refresh sent to ${b.recipients ?? 'all users'}.`, button);
  });
}
