// The App section: the running version and the update check; on the latest version the page's
// cache is cleared and the page reloads.
import { appVersion } from '../host/framework.js';
import { api, readJson } from '../net/api.js';
import { compareVersions, showOffer, UpdateGate, versionPath } from '../update/update-gate.js';
import { byId, show } from '../util/dom.js';
import { setStatus } from './account-http.js';

const CHECK_LIMIT_MS = 15000;

// The page's own reload, swapped out by tests.
export const page = { reload: () => location.reload() };

async function runningVersion() {
  const v = (await appVersion()) || UpdateGate.appVersion;
  UpdateGate.appVersion = v;
  return v;
}

export async function drawAppSection() {
  const el = byId('app-section-version');
  if (el) el.textContent = `Current version: v${await runningVersion()}`;
}

async function clearCaches() {
  try {
    for (const key of await globalThis.caches.keys()) await globalThis.caches.delete(key);
  } catch { /* nothing cached, or no cache storage */ }
}

export async function checkForUpdate() {
  const button = byId('check-update-btn');
  const status = byId('check-update-status');
  if (!button || button.disabled) return;
  const caption = button.textContent;
  button.disabled = true;
  button.textContent = 'Checking…';
  setStatus(status, 'Checking for updates…');
  show(status);
  const restore = () => { button.disabled = false; button.textContent = caption; };
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), CHECK_LIMIT_MS);
  let info;
  try {
    const res = await api(versionPath(), { cache: 'no-store', signal: ctrl.signal });
    if (!res.ok) throw new Error(`status ${res.status}`);
    info = await readJson(res);
  } catch {
    setStatus(status, 'Could not reach the update server. Please try again.', 'error');
    restore();
    return;
  } finally {
    clearTimeout(timer);
  }
  const running = await runningVersion();
  const latest = typeof info.latestVersion === 'string' ? info.latestVersion : '';
  if (latest && compareVersions(latest, running) > 0) {
    UpdateGate.lastOffered = latest;
    setStatus(status, `Version ${latest} is available.`);
    restore();
    showOffer(info);
    return;
  }
  setStatus(status, 'You’re on the latest version — clearing cache…');
  await clearCaches();
  page.reload();
}

let bound = false;

export function bindAppSection() {
  if (bound) return;
  bound = true;
  byId('check-update-btn')?.addEventListener('click', checkForUpdate);
}
