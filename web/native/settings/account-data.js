// The Account & Data section: downloading everything the server keeps about the account as a file,
// and deleting the account after the password is asked for.
import { seams } from '../core/seams.js';
import { endSessionEverywhere } from '../auth/session-ended.js';
import { api, readJson } from '../net/api.js';
import { request } from '../net/socket.js';
import { isPopout } from '../host/window-kind.js';
import { forgetWrap } from '../host/key-store.js';
import { clientState } from '../state/client-state.js';
import { keyDatabaseName } from '../state/key-database.js';
import { session } from '../state/storage.js';
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { saveBlob } from '../ui/save-file.js';
import { byId } from '../util/dom.js';

const DEFAULT_EXPORT_NAME = 'quelvane-data.json';
const EXPORT_LIMIT_MS = 60000;
const DELETE_WAIT_MS = 8000;

// The page's own reload, swapped out by tests.
export const page = { reload: () => location.reload() };

// The file name the server suggests, cut down to a plain name of safe characters: no folders, no
// leading dots, nothing that could make it a hidden or special file.
export function exportFileName(disposition) {
  const text = String(disposition ?? '');
  let name = '';
  const star = /filename\*\s*=\s*(?:UTF-8|utf-8)''([^;]+)/.exec(text);
  if (star) {
    try { name = decodeURIComponent(star[1].trim()); } catch { name = ''; }
  }
  if (!name) {
    const plain = /filename\s*=\s*(?:"([^"]*)"|([^;]+))/i.exec(text);
    name = plain ? (plain[1] ?? plain[2] ?? '').trim() : '';
  }
  name = name.split(/[/\\]/).pop().replace(/[^A-Za-z0-9 ._-]/g, '').trim().replace(/^\.+|\.+$/g, '').trim();
  return name || DEFAULT_EXPORT_NAME;
}

let exporting = false;

export async function exportData() {
  const button = byId('export-data-btn');
  if (exporting) return;
  exporting = true;
  if (button) button.disabled = true;
  notice('Preparing your data…', 'info');
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), EXPORT_LIMIT_MS);
  try {
    const res = await api('/api/account/export', { auth: true, cache: 'no-store', signal: ctrl.signal });
    if (!res.ok) {
      const { error } = await readJson(res);
      throw new Error(typeof error === 'string' && error ? error : 'Export failed');
    }
    const body = await res.blob();
    saveBlob(new Blob([body], { type: 'application/json' }), exportFileName(res.headers.get('Content-Disposition')));
    notice('Your data was saved to your Downloads folder.', 'success');
  } catch (e) {
    const text = e instanceof Error && e.name !== 'AbortError' && e.name !== 'TypeError' ? e.message : '';
    notice(text || 'Export failed.', 'error');
  } finally {
    clearTimeout(timer);
    exporting = false;
    if (button) button.disabled = false;
  }
}

function deleteKeyDatabase(username) {
  return new Promise((resolve) => {
    try {
      const req = globalThis.indexedDB?.deleteDatabase(keyDatabaseName(username));
      if (!req) { resolve(); return; }
      req.onsuccess = req.onerror = req.onblocked = () => resolve();
    } catch {
      resolve();
    }
  });
}

// An answer with success false, or one that carries an error, is a refusal.
export const deletionRefused = (answer) => !answer || typeof answer !== 'object' || answer.success === false ||
  (answer.error !== undefined && answer.error !== null && answer.error !== '');

let deleting = false;

export async function deleteAccount() {
  if (deleting) return;
  const password = await dialog({ title: 'Delete My Account', value: '', inputType: 'password', placeholder: 'Password',
    text: 'Enter your password to permanently delete your account. This cannot be undone.',
    okLabel: 'Delete Account', danger: true });
  if (password === null) return;
  if (password === '') { notice('Password is required.', 'error'); return; }
  deleting = true;
  try {
    const answer = await request('self-delete-account', { password, scrubMessages: false }, DELETE_WAIT_MS);
    if (deletionRefused(answer)) {
      notice(typeof answer?.error === 'string' && answer.error ? answer.error : 'Failed to delete account.', 'error');
      return;
    }
    const username = clientState.me?.username;
    await deleteKeyDatabase(username);
    try { forgetWrap(); } catch { /* ignored */ }
    session.remove('zomel_token');
    session.remove('zomel_user');
    // Every window goes with the account: the main window signs out, releasing the sign-in lock and
    // closing the pop-outs (this one too).
    if (isPopout()) {
      await endSessionEverywhere();
      return;
    }
    await seams.signOut({ forced: true });
    page.reload();
  } finally {
    deleting = false;
  }
}

export function bindAccountData() {
  byId('export-data-btn')?.addEventListener('click', exportData);
  byId('delete-account-btn')?.addEventListener('click', deleteAccount);
}
