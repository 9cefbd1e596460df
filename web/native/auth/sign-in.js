// Signing in: the sign-in form, the two-factor step, the sign-in lock, remembering the name and the
// password, storing the session, and the sign-in notices with their handlers.
import { SUPPORT_ADDRESS } from '../config.js';
import { seams } from '../core/seams.js';
import { hasFramework, invoke } from '../host/framework.js';
import { openExternal } from '../host/open-external.js';
import { keyStore } from '../host/key-store.js';
import { api, readJson } from '../net/api.js';
import { broadcastSession } from '../session/session-sync.js';
import { ServerPicker } from '../net/server-picker.js';
import { session } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { buttonBusy, clearFieldStates, fieldError } from '../ui/form-states.js';
import { byId, sleep } from '../util/dom.js';
import { showForm } from './auth-screen.js';
import { addRemembered } from './login-history.js';

const HOME_DELAY_MS = 600;
const LABEL_ERROR_MS = 1000;

export const signIn = {
  busy: false,
  pendingTotp: null,  // { challengeToken, password }
  backupCode: false,
};

// The sign-in notices of the page script /js/auth-notice.js, when the page loaded it.
export const authNotice = () => (typeof globalThis.VuskAuthNotice === 'object' && globalThis.VuskAuthNotice) || null;
const typedName = () => (byId('login-username')?.value || '').trim();
const submitButton = (form) => form?.querySelector('button[type="submit"]');

export function flagLabel(id) {
  const label = byId(id);
  if (!label) return;
  label.classList.add('error');
  setTimeout(() => label.classList.remove('error'), LABEL_ERROR_MS);
}

function focusSelect(id) {
  const el = byId(id);
  el?.focus();
  el?.select?.();
}

// The handlers a sign-in notice offers as actions; retry: false leaves "Try Again" out.
export function noticeHandlers(username, { retry = true } = {}) {
  const base = () => ServerPicker.base;
  return {
    username,
    onForgot: () => showForm('forgot'),
    onRegister: () => document.querySelector('#auth-screen .toggle-btn[data-tab="register"]')?.click(),
    onSupport: () => openExternal(`${base()}/support`),
    onGuidelines: () => openExternal(`${base()}/guidelines`),
    onRetry: retry ? () => { showForm('login'); submitLogin(); } : undefined,
    onRestart: () => {
      signIn.pendingTotp = null;
      showForm('login');
      byId('login-password')?.focus();
    },
    onFixUsername: () => focusSelect('login-username'),
    onFixPassword: () => focusSelect('login-password'),
  };
}

export const banFallbackText = () => 'You have been banned from this server. If you believe this was a mistake, you can ' +
  `appeal by contacting support at ${SUPPORT_ADDRESS}.`;

// The notice for a failed sign-in; without the notice module a plain error notice.
export function showLoginNotice(status, answer, username, options) {
  const N = authNotice();
  if (N && typeof N.forLogin === 'function') {
    return Promise.resolve(N.forLogin(status, answer, noticeHandlers(username, options))).catch(() => {});
  }
  const banned = N?.codeOf ? N.codeOf(status, answer) === 'BANNED' : /banned|suspended/i.test(answer?.error || '');
  notice(banned ? banFallbackText() : (answer?.error || 'Login failed.'), 'error');
  return Promise.resolve();
}

// False only when the shell says another window holds this account; a failing call lets sign-in go on.
export async function acquireLoginLock(username) {
  if (!hasFramework()) return true;
  try {
    return (await invoke('acquire_login_lock', { username })) !== false;
  } catch {
    return true;
  }
}

// Stores the session of a sign-in answer in this window and shares it with the others.
export async function storeSession(answer, password) {
  const E2E = keyStore();
  if (password && typeof E2E?.deriveWrappingKey === 'function') {
    try {
      const wrap = await E2E.deriveWrappingKey(password);
      if (typeof wrap === 'string' && /^[0-9a-f]{64}$/.test(wrap)) session.set('zomel_e2e_wrap', wrap);
    } catch { /* no wrap secret: encryption asks for the password later */ }
  }
  session.set('zomel_token', answer.token);
  session.set('zomel_user', JSON.stringify(answer.user));
  await broadcastSession(answer.token, answer.user);
}

async function completeSignIn(answer, password, { afterTotp = false } = {}) {
  const user = answer.user && typeof answer.user === 'object' ? answer.user : {};
  const username = user.username || typedName();
  if (!(await acquireLoginLock(username))) {
    if (afterTotp) {
      signIn.pendingTotp = null;
      showForm('login');
    }
    showLoginNotice(0, { code: 'ALREADY_SIGNED_IN' }, username);
    return;
  }
  addRemembered(username);
  if (hasFramework()) {
    const save = byId('save-password')?.checked;
    const call = save ? invoke('save_saved_password', { username, password }) : invoke('delete_saved_password', { username });
    call.catch(() => {});
  }
  await storeSession({ ...answer, user }, password);
  notice('Welcome back.', 'success');
  await sleep(HOME_DELAY_MS);
  await seams.enterSignedInHome(user);
}

async function submitLogin() {
  if (signIn.busy || seams.micWelcomeBlocks()) return;
  const form = byId('login-form');
  const userInput = byId('login-username');
  const passInput = byId('login-password');
  clearFieldStates(form);
  const username = typedName();
  const password = passInput?.value || '';
  if (!username) { fieldError(userInput, 'Username is required.'); return; }
  if (!password) { fieldError(passInput, 'Password is required.'); return; }
  if (!byId('age-verify-login')?.checked) {
    flagLabel('age-verify-login-label');
    notice('You must confirm you are 18 or older to continue.', 'warning');
    return;
  }
  signIn.busy = true;
  const button = submitButton(form);
  buttonBusy(button, true, 'Signing in…');
  try {
    let res;
    let body;
    try {
      res = await api('/api/auth/login', { method: 'POST', json: { username, password } });
      body = await readJson(res);
    } catch {
      showLoginNotice(0, { code: 'NETWORK' }, username);
      return;
    }
    if (!res.ok) {
      const message = body.error || 'Login failed.';
      if (message === 'Username is invalid.') fieldError(userInput, message);
      if (message === 'Incorrect password.') fieldError(passInput, message);
      showLoginNotice(res.status, body, username);
      return;
    }
    if (body.requiresTOTP) {
      signIn.pendingTotp = { challengeToken: body.challengeToken, password };
      showForm('totp');
      const code = byId('totp-code');
      if (code) { code.value = ''; code.focus(); }
      return;
    }
    await completeSignIn(body, password);
  } finally {
    signIn.busy = false;
    buttonBusy(button, false);
  }
}

const TOTP_MODES = {
  app: { placeholder: '000000', maxLength: 6, inputMode: 'numeric', pattern: '[0-9]*', link: 'Use a backup code instead' },
  backup: { placeholder: 'XXXX-XXXX', maxLength: 9, inputMode: 'text', pattern: null, link: 'Use authenticator code instead' },
};

function setBackupCode(on) {
  signIn.backupCode = !!on;
  const mode = TOTP_MODES[on ? 'backup' : 'app'];
  const input = byId('totp-code');
  if (input) {
    input.placeholder = mode.placeholder;
    input.maxLength = mode.maxLength;
    input.inputMode = mode.inputMode;
    input.type = 'text';
    if (mode.pattern) input.setAttribute('pattern', mode.pattern);
    else input.removeAttribute('pattern');
    input.value = '';
    input.focus();
  }
  const link = byId('totp-use-backup');
  if (link) link.textContent = mode.link;
}

const FIELD_CODES = [undefined, null, '', 'INVALID_CODE', 'GENERIC'];

async function submitTotp() {
  if (signIn.busy) return;
  const form = byId('totp-form');
  const input = byId('totp-code');
  clearFieldStates(form);
  const pending = signIn.pendingTotp;
  if (!pending) { notice('Session expired — sign in again.', 'warning'); return; }
  const code = (input?.value || '').trim();
  if (!code) { fieldError(input, 'Please enter your authentication code.'); return; }
  signIn.busy = true;
  const button = submitButton(form);
  buttonBusy(button, true, 'Verifying…');
  try {
    let res;
    let body;
    try {
      res = await api('/api/auth/totp/validate', { method: 'POST', json: { challengeToken: pending.challengeToken, code } });
      body = await readJson(res);
    } catch {
      if (authNotice()) showLoginNotice(0, { code: 'NETWORK' }, typedName(), { retry: false });
      else notice('Unable to connect to server.', 'error');
      return;
    }
    if (!res.ok) {
      const N = authNotice();
      const kind = N?.codeOf ? N.codeOf(res.status, body) : body.code;
      if (FIELD_CODES.includes(kind)) {
        fieldError(input, body.error || 'Verification failed.');
        return;
      }
      if (kind === 'CHALLENGE_EXPIRED') {
        signIn.pendingTotp = null;
        showForm('login');
      }
      showLoginNotice(res.status, body, typedName());
      return;
    }
    signIn.pendingTotp = null;
    await completeSignIn(body, pending.password, { afterTotp: true });
  } finally {
    signIn.busy = false;
    buttonBusy(button, false);
  }
}

export function bindSignIn() {
  byId('login-form')?.addEventListener('submit', (e) => { e.preventDefault(); submitLogin(); });
  byId('totp-form')?.addEventListener('submit', (e) => { e.preventDefault(); submitTotp(); });
  byId('totp-use-backup')?.addEventListener('click', () => setBackupCode(!signIn.backupCode));
}
