// The Recovery section: how many recovery codes are left, creating a new set with the password,
// copying them; the codes leave the page when their area closes.
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { accountRequest, codeStrings, copyLines, failureText, fillCodes, setStatus } from './account-http.js';

let codes = [];
let busy = false;

export const remainingText = (n) => `${n} unused recovery code${n === 1 ? '' : 's'}`;

function showGenerate() {
  codes = [];
  fillCodes(byId('recovery-codes-list'), []);
  hide(byId('recovery-codes-area'));
  show(byId('recovery-generate-area'));
}

export async function loadRecoveryStatus() {
  showGenerate();
  setStatus(byId('recovery-gen-status'), '');
  const el = byId('recovery-code-status');
  const r = await accountRequest('/api/auth/recovery-codes/status');
  if (!r.ok) { setStatus(el, ''); return; }
  const n = r.body.remaining;
  setStatus(el, Number.isInteger(n) ? remainingText(n) : 'No recovery codes generated yet.');
}

export async function generateRecoveryCodes() {
  if (busy) return;
  const status = byId('recovery-gen-status');
  const field = byId('recovery-gen-password');
  const password = field?.value ?? '';
  if (!password) { setStatus(status, 'Enter your password to continue.', 'error'); return; }
  const button = byId('recovery-generate-btn');
  busy = true;
  if (button) button.disabled = true;
  try {
    setStatus(status, '');
    const r = await accountRequest('/api/auth/recovery-codes/generate', { method: 'POST', json: { password } });
    const failed = failureText(r, 'Failed to generate codes.');
    if (failed) { setStatus(status, failed, 'error'); return; }
    field.value = '';
    codes = codeStrings(r.body.codes);
    fillCodes(byId('recovery-codes-list'), codes);
    hide(byId('recovery-generate-area'));
    show(byId('recovery-codes-area'));
  } finally {
    busy = false;
    if (button) button.disabled = false;
  }
}

async function copyRecoveryCodes() {
  const done = await copyLines(codes, 'Recovery codes copied');
  if (done) notice(done, 'success');
}

export function closeRecovery() {
  showGenerate();
  const field = byId('recovery-gen-password');
  if (field) field.value = '';
}

export function bindRecovery() {
  byId('recovery-generate-btn')?.addEventListener('click', generateRecoveryCodes);
  byId('recovery-copy-btn')?.addEventListener('click', copyRecoveryCodes);
  byId('recovery-codes-done-btn')?.addEventListener('click', () => loadRecoveryStatus());
}
