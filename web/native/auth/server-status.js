// The sign-in card's server status line and the server change behind an administrator check.
import { fitMainWindow } from '../host/main-window-fit.js';
import { api, readJson } from '../net/api.js';
import { isPopout } from '../host/window-kind.js';
import { KEY_SERVER_ACTIVE, KEY_SERVER_URL, ServerPicker } from '../net/server-picker.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { UpdateGate } from '../update/update-gate.js';
import { byId, hide, isShown, show } from '../util/dom.js';

const FOCUS_DELAY_MS = 50;

const hostOf = (url) => {
  try { return new URL(url).host; } catch { return String(url).replace(/^https?:\/\//, ''); }
};

function setStatus(state, text) {
  const dot = byId('server-status-dot');
  if (dot) dot.className = state ? `server-status-dot ${state}` : 'server-status-dot';
  const label = byId('server-status-label');
  if (label) label.textContent = text;
}

// Only the main window shows the sign-in card, so only it asks.
export async function checkServerStatus() {
  if (isPopout()) return;
  setStatus(null, 'Checking server…');
  try {
    const res = await api('/api/version', { cache: 'no-store' });
    if (!res.ok) throw new Error(String(res.status));
    setStatus('online', ServerPicker.base.replace(/^[a-z][a-z0-9+.-]*:\/\//i, ''));
    const version = byId('auth-version');
    if (version) version.textContent = `v${UpdateGate.appVersion}`;
  } catch {
    setStatus('offline', 'Server unreachable — click to configure');
  }
  // The version line and the longer status text can make the card taller than the window.
  if (isShown(byId('auth-screen'))) fitMainWindow();
}

const gate = {
  target: '',
  challenge: null,  // the two-factor challenge of the administrator check
  busy: false,
};

const g = () => ({
  overlay: byId('admin-gate-overlay'),
  user: byId('admin-gate-username'),
  password: byId('admin-gate-password'),
  totp: byId('admin-gate-totp'),
  error: byId('admin-gate-error'),
  verify: byId('admin-gate-verify'),
});

function gateError(text) {
  const { error } = g();
  if (!error) return;
  error.textContent = text;
  if (text) show(error); else hide(error);
}

function openGate(target) {
  const x = g();
  if (!x.overlay) return;
  gate.target = target;
  gate.challenge = null;
  byId('admin-gate-current-host').textContent = hostOf(ServerPicker.base);
  byId('admin-gate-target-url').textContent = target;
  for (const el of [x.user, x.password, x.totp]) el.value = '';
  hide(x.totp);
  x.verify.textContent = 'Verify & Save';
  x.verify.disabled = false;
  gateError('');
  show(x.overlay);
  setTimeout(() => x.user.focus(), FOCUS_DELAY_MS);
}

const closeGate = () => {
  gate.challenge = null;
  hide(g().overlay);
};

const parses = (text) => { try { return !!new URL(text); } catch { return false; } };

// The allowed origin a typed address names, else ''. Only those may be chosen: an address outside
// them would not be trusted at the next start either.
function allowedOriginOf(text) {
  try {
    const url = new URL(text);
    if (url.pathname !== '/' || url.search || url.hash || url.username || url.password) return '';
    return ServerPicker.allowedOrigins.includes(url.origin) ? url.origin : '';
  } catch {
    return '';
  }
}

function saveServer() {
  const text = (byId('server-url-input')?.value || '').replace(/\s+/g, '').replace(/\/+$/, '');
  if (!/^https?:\/\/.+$/i.test(text) || !parses(text)) {
    notice(`Enter a valid URL, e.g. ${ServerPicker.allowedOrigins[0] || 'https://'}`, 'warning');
    return;
  }
  const target = allowedOriginOf(text);
  if (!target) {
    // A well-formed address this client may not connect to: it says so, not that the address is wrong.
    notice(`This app connects only to ${ServerPicker.allowedOrigins.join(' or ')}.`, 'warning');
    return;
  }
  if (target === ServerPicker.base) {
    notice('That is already the active server.', 'info');
    return;
  }
  openGate(target);
}

function adopt(target) {
  ServerPicker.base = target;
  local.set(KEY_SERVER_URL, target);
  local.set(KEY_SERVER_ACTIVE, target);
  closeGate();
  hide(byId('server-settings'));
  notice('Server updated.', 'success');
  checkServerStatus();
}

async function post(path, json) {
  const res = await api(path, { method: 'POST', json });
  return { res, body: await readJson(res) };
}

async function verifyAdmin() {
  if (gate.busy) return;
  const x = g();
  gateError('');
  const unreachable = `Unable to reach ${hostOf(ServerPicker.base)} to verify.`;
  let answer;
  if (gate.challenge) {
    const code = x.totp.value.trim();
    if (!code) { gateError('Enter your authentication code.'); return; }
    gate.busy = true;
    x.verify.disabled = true;
    x.verify.textContent = 'Verifying…';
    try {
      answer = await post('/api/auth/totp/validate', { challengeToken: gate.challenge, code });
    } catch {
      answer = null;
    }
    gate.busy = false;
    x.verify.disabled = false;
    x.verify.textContent = 'Verify Code';
    if (!answer) { gateError(unreachable); return; }
    if (!answer.res.ok) { gateError(answer.body.error || 'Verification failed.'); return; }
    if (!answer.body.user?.isAdmin) { gateError('Administrator access required.'); return; }
    adopt(gate.target);
    return;
  }
  const username = x.user.value.trim();
  const password = x.password.value;
  if (!username || !password) { gateError('Enter your admin username and password.'); return; }
  gate.busy = true;
  x.verify.disabled = true;
  x.verify.textContent = 'Verifying…';
  try {
    answer = await post('/api/auth/login', { username, password });
  } catch {
    answer = null;
  }
  gate.busy = false;
  x.verify.disabled = false;
  x.verify.textContent = 'Verify & Save';
  if (!answer) { gateError(unreachable); return; }
  if (!answer.res.ok) { gateError(answer.body.error || 'Sign-in failed.'); return; }
  if (answer.body.requiresTOTP) {
    gate.challenge = answer.body.challengeToken;
    show(x.totp);
    x.totp.focus();
    x.verify.textContent = 'Verify Code';
    return;
  }
  if (!answer.body.user?.isAdmin) { gateError('Administrator access required — that account is not an admin.'); return; }
  adopt(gate.target);
}

export function bindServerSettings() {
  const panel = byId('server-settings');
  byId('server-settings-toggle')?.addEventListener('click', () => {
    if (!panel) return;
    if (isShown(panel)) { hide(panel); return; }
    byId('server-url-input').value = ServerPicker.base;
    show(panel);
  });
  byId('server-url-save')?.addEventListener('click', saveServer);
  byId('server-url-input')?.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); saveServer(); } });
  const x = g();
  if (!x.overlay) return;
  x.verify.addEventListener('click', verifyAdmin);
  byId('admin-gate-cancel')?.addEventListener('click', closeGate);
  x.overlay.addEventListener('click', (e) => { if (e.target === x.overlay) closeGate(); });
  for (const input of [x.user, x.password, x.totp]) {
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); verifyAdmin(); } });
  }
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && isShown(x.overlay)) closeGate(); });
}
