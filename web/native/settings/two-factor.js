// The Two-Factor section: status, setup with the QR picture and the key, confirming with a code,
// backup codes, turning it off and new backup codes. Keys and codes leave the page as soon as the
// area that shows them closes, and never reach a notice or the log.
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { accountRequest, codeStrings, copyLines, failureText, fillCodes, setStatus } from './account-http.js';
import { adoptSessionToken } from './session-token.js';

const AREAS = ['totp-status-area', 'totp-enable-area', 'totp-setup-area', 'totp-backup-area', 'totp-manage-area'];
export const SIX_DIGITS = /^\d{6}$/;

let backupCodes = [];
let busy = false;

function showOnly(id) {
  for (const a of AREAS) (a === id ? show : hide)(byId(a));
}

function forgetSetup() {
  const img = byId('totp-qr-img');
  if (img) { img.removeAttribute('src'); hide(img); }
  const secret = byId('totp-secret-text');
  if (secret) secret.textContent = '';
  const code = byId('totp-verify-code');
  if (code) code.value = '';
  setStatus(byId('totp-setup-status'), '');
}

function forgetBackupCodes() {
  backupCodes = [];
  fillCodes(byId('totp-backup-codes'), []);
}

// One action at a time; the pressed button is off meanwhile.
async function run(button, work) {
  if (busy) return;
  busy = true;
  if (button) button.disabled = true;
  try { await work(); } finally {
    busy = false;
    if (button) button.disabled = false;
  }
}

export async function loadTwoFactorStatus() {
  forgetSetup();
  forgetBackupCodes();
  showOnly(null);
  const text = byId('totp-status-text');
  const r = await accountRequest('/api/auth/totp/status');
  if (!r.ok) {
    setStatus(text, 'Could not load 2FA status.', 'error');
    show(byId('totp-status-area'));
    return;
  }
  setStatus(text, '');
  if (r.body.enabled === true) {
    const n = r.body.backupCodesRemaining;
    byId('totp-backup-remaining').textContent = Number.isInteger(n) ? `${n} backup codes remaining` : '';
    setStatus(byId('totp-manage-status'), '');
    showOnly('totp-manage-area');
  } else {
    showOnly('totp-enable-area');
  }
}

export function startSetup() {
  return run(byId('totp-enable-btn'), async () => {
    forgetSetup();
    showOnly('totp-setup-area');
    const status = byId('totp-setup-status');
    const r = await accountRequest('/api/auth/totp/setup', { method: 'POST' });
    const failed = failureText(r, 'Failed to start 2FA setup.');
    if (failed) { setStatus(status, failed, 'error'); return; }
    const { qrDataUrl, base32Secret } = r.body;
    const img = byId('totp-qr-img');
    // Only a picture the server drew: never an address that would make this page fetch something.
    if (img && typeof qrDataUrl === 'string' && qrDataUrl.startsWith('data:image/')) {
      img.src = qrDataUrl;
      show(img);
    }
    byId('totp-secret-text').textContent = typeof base32Secret === 'string' ? base32Secret : '';
    byId('totp-verify-code')?.focus();
  });
}

export function cancelSetup() {
  forgetSetup();
  showOnly('totp-enable-area');
}

export function confirmSetup() {
  const status = byId('totp-setup-status');
  const code = (byId('totp-verify-code')?.value ?? '').trim();
  if (!SIX_DIGITS.test(code)) {
    setStatus(status, 'Enter the 6-digit code from your app.', 'error');
    return Promise.resolve();
  }
  return run(byId('totp-verify-setup-btn'), async () => {
    setStatus(status, '');
    const r = await accountRequest('/api/auth/totp/verify-setup', { method: 'POST', json: { code } });
    const failed = failureText(r, 'Invalid code.');
    if (failed) { setStatus(status, failed, 'error'); return; }
    adoptSessionToken(r.body.token);
    forgetSetup();
    const codes = codeStrings(r.body.backupCodes);
    if (codes.length) showBackupCodes(codes);
    else await loadTwoFactorStatus();
    notice('Two-factor authentication enabled', 'success');
  });
}

function showBackupCodes(codes) {
  backupCodes = codes;
  fillCodes(byId('totp-backup-codes'), codes);
  showOnly('totp-backup-area');
}

export async function copyBackupCodes() {
  const done = await copyLines(backupCodes, 'Backup codes copied');
  if (done) notice(done, 'success');
}

export function backupDone() {
  forgetBackupCodes();
  return loadTwoFactorStatus();
}

// The manage area's two actions: both need the password, and leave the field empty once done.
function withPassword(path, buttonId, fallback, done) {
  const status = byId('totp-manage-status');
  const field = byId('totp-disable-password');
  const password = field?.value ?? '';
  if (!password) {
    setStatus(status, 'Enter your password to continue.', 'error');
    return Promise.resolve();
  }
  return run(byId(buttonId), async () => {
    setStatus(status, '');
    const r = await accountRequest(path, { method: 'POST', json: { password } });
    const failed = failureText(r, fallback);
    if (failed) { setStatus(status, failed, 'error'); return; }
    field.value = '';
    await done(r.body);
  });
}

export const turnOff = () => withPassword('/api/auth/totp/disable', 'totp-disable-btn', 'Failed to disable 2FA.', async () => {
  notice('Two-factor authentication disabled', 'success');
  await loadTwoFactorStatus();
});

export const newBackupCodes = () => withPassword('/api/auth/totp/regenerate-backup', 'totp-regen-backup-btn',
  'Failed to regenerate backup codes.', (body) => showBackupCodes(codeStrings(body.backupCodes)));

export async function copySecret() {
  const key = byId('totp-secret-text')?.textContent || '';
  if (!key) return;
  const done = await copyLines([key], 'Secret copied');
  if (done) notice(done, 'success');
}

// The section's areas close with the window: what they showed goes with them.
export function closeTwoFactor() {
  forgetSetup();
  forgetBackupCodes();
  const field = byId('totp-disable-password');
  if (field) field.value = '';
}

export function bindTwoFactor() {
  const on = (id, fn) => byId(id)?.addEventListener('click', () => fn());
  on('totp-enable-btn', startSetup);
  on('totp-cancel-setup-btn', cancelSetup);
  on('totp-verify-setup-btn', confirmSetup);
  on('totp-copy-secret', copySecret);
  on('totp-copy-backup-btn', copyBackupCodes);
  on('totp-backup-done-btn', backupDone);
  on('totp-disable-btn', turnOff);
  on('totp-regen-backup-btn', newBackupCodes);
  byId('totp-verify-code')?.addEventListener('keydown', (e) => { if (e.key === 'Enter') confirmSetup(); });
}
