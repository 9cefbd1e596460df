// The administrators' Create Account form ("create-account-modal"): the relaxed username rules,
// the live availability check and the server's refusals shown on the field they concern.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { onServerEvent } from '../net/events/features.js';
import { notice } from '../state/notice.js';
import { byId, hide, isShown, show } from '../util/dom.js';

const CHECK_MS = 450;
const CONTROL = /[\u0000-\u001f\u007f]/;
const ca = { timer: null, available: null, checked: '' };
const modal = () => byId('create-account-modal');

function usernameState(raw) {
  const v = String(raw ?? '').trim();
  if (!v) return { valid: false, hint: '1–50 characters · letters, numbers, spaces, and special characters allowed', submit: 'Username is required.' };
  if (v.length > 50) return { valid: false, hint: 'Must be 50 characters or fewer.' };
  if (CONTROL.test(v)) return { valid: false, hint: 'Control characters are not allowed.' };
  return { valid: true, value: v };
}

function passwordState(raw) {
  const v = String(raw ?? '');
  if (!v) return { valid: false, hint: '8–128 characters', submit: 'Password is required.' };
  if (v.length < 8) return { valid: false, hint: 'Must be at least 8 characters.' };
  if (v.length > 128) return { valid: false, hint: 'Must be 128 characters or fewer.' };
  return { valid: true, hint: 'Meets length requirement.' };
}

function ageValue(raw) {
  const n = parseInt(String(raw ?? '').trim(), 10);
  return Number.isFinite(n) && n >= 13 && n <= 120 ? n : null;
}

function hint(id, text, kind = '') {
  const h = byId(id);
  if (!h) return;
  h.textContent = text;
  h.classList.toggle('is-error', kind === 'error');
  h.classList.toggle('is-success', kind === 'success');
  h.classList.toggle('is-checking', kind === 'checking');
}

function statusLine(text) { const s = byId('create-account-status'); if (s) s.textContent = text; }

function refreshCreate() {
  const u = usernameState(byId('create-account-username').value);
  const p = passwordState(byId('create-account-password').value);
  byId('create-account-save-btn').disabled = !(u.valid && ca.available === true && ca.checked === u.value && p.valid);
}

function onUsername() {
  clearTimeout(ca.timer);
  ca.available = null;
  const u = usernameState(byId('create-account-username').value);
  hint('create-account-username-hint', u.valid ? '' : u.hint, u.valid || !byId('create-account-username').value.trim() ? '' : 'error');
  refreshCreate();
  if (!u.valid) return;
  ca.timer = setTimeout(() => {
    hint('create-account-username-hint', 'Checking availability…', 'checking');
    clientState.socket?.emit('admin-check-username', { username: u.value });
  }, CHECK_MS);
}

function onPassword() {
  const raw = byId('create-account-password').value;
  const p = passwordState(raw);
  hint('create-account-password-hint', p.hint, p.valid ? 'success' : raw ? 'error' : '');
  refreshCreate();
}

function openCreateAccount() {
  if (!isStaff(clientState.me)) return;
  for (const id of ['create-account-username', 'create-account-password', 'create-account-email', 'create-account-age']) byId(id).value = '';
  byId('create-account-email').maxLength = 120;
  Object.assign(byId('create-account-age'), { min: '13', max: '120' });
  clearTimeout(ca.timer);
  Object.assign(ca, { available: null, checked: '' });
  hint('create-account-username-hint', usernameState('').hint);
  hint('create-account-password-hint', passwordState('').hint);
  statusLine('');
  byId('create-account-save-btn').disabled = true;
  show(modal(), 'flex');
}

const closeCreateAccount = () => { clearTimeout(ca.timer); hide(modal()); };

function create() {
  const u = usernameState(byId('create-account-username').value);
  const p = passwordState(byId('create-account-password').value);
  if (!u.valid) { hint('create-account-username-hint', u.submit || u.hint, 'error'); return; }
  if (!p.valid) { hint('create-account-password-hint', p.submit || p.hint, 'error'); return; }
  if (ca.available !== true) return;
  byId('create-account-save-btn').disabled = true;  // until the answer
  statusLine('');
  clientState.socket?.emit('admin-create-account', { username: u.value, password: byId('create-account-password').value,
    email: byId('create-account-email').value.trim(), age: ageValue(byId('create-account-age').value) });
}

export function startCreateAccount() {
  byId('open-create-account-btn')?.addEventListener('click', openCreateAccount);
  byId('create-account-username')?.addEventListener('input', onUsername);
  byId('create-account-password')?.addEventListener('input', onPassword);
  byId('create-account-save-btn')?.addEventListener('click', create);
  byId('close-create-account-btn')?.addEventListener('click', closeCreateAccount);
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) closeCreateAccount(); });
  onServerEvent('admin-username-availability', (p) => {
    const u = usernameState(byId('create-account-username')?.value);
    if (!u.valid || typeof p?.username !== 'string' || p.username !== u.value) return;  // a stale answer
    ca.available = !!p.available;
    ca.checked = u.value;
    hint('create-account-username-hint', p.available ? 'Username is available.' : 'This username is already taken.', p.available ? 'success' : 'error');
    refreshCreate();
  });
  onServerEvent('account-created', () => {
    notice('Account created.', 'success');
    closeCreateAccount();
    Object.assign(ca, { available: null, checked: '' });
  });
  onServerEvent('admin-error', (p) => {
    const text = typeof p === 'string' ? p : '';
    if (!text) return;
    notice(text, 'error');
    if (!isShown(modal())) return;
    if (text.startsWith('Username')) hint('create-account-username-hint', text, 'error');
    else if (text.startsWith('Password')) hint('create-account-password-hint', text, 'error');
    else statusLine(text);
    refreshCreate();
  });
}
