// UpdateGate: the version check before the sign-in screen, the blocking gate, the update offer,
// the periodic check and the native download with its progress.
import { WEB_VERSION } from '../config.js';
import { seams } from '../core/seams.js';
import { fitMainWindow } from '../host/main-window-fit.js';
import { appVersion, currentWindow, hasFramework, invoke, listen } from '../host/framework.js';
import { openExternal } from '../host/open-external.js';
import { api, readJson } from '../net/api.js';
import { machine } from '../host/machine.js';
import { ServerPicker } from '../net/server-picker.js';
import { button } from '../ui/elements.js';
import { byId, hide, isShown, show } from '../util/dom.js';

const CHECK_TIMEOUT_MS = 8000;
const PERIOD_MS = 900 * 1000;
const MIC_WELCOME_DELAY_MS = 350;
const MB = 1048576;

export function compareVersions(a, b) {
  const parts = (v) => (String(v ?? '') || '0').split('.').map((p) => (/^\d+$/.test(p.trim()) ? Number(p) : 0));
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d) return d < 0 ? -1 : 1;
  }
  return 0;
}

const NO_SECOND_ADVICE = /try again|try updating|applications folder|from the website/i;

export function updateFailedText(error) {
  const raw = typeof error === 'string' ? error : (error?.message ?? (error == null ? '' : String(error)));
  const message = raw.replace(/[.\s]+$/, '') || 'could not reach the download server';
  return `Update failed: ${message}.${NO_SECOND_ADVICE.test(message) ? '' : ' Please try again.'}`;
}

export const UpdateGate = {
  appVersion: WEB_VERSION,
  lastOffered: null,
};

export const versionPath = () => `/api/native/version?platform=${encodeURIComponent(machine.platform)}`;

function showSignIn() {
  hide(byId('update-gate-screen'));
  show(byId('auth-screen'));
  fitMainWindow().finally(() => {
    invoke('show_main_window').catch(() => {});
    setTimeout(() => seams.micWelcomeAsk(), MIC_WELCOME_DELAY_MS);
  });
}

function setStatus(el, text, isError) {
  if (!el) return;
  el.textContent = text;
  el.classList.toggle('error', !!isError);
  show(el);
}

// offer: the version answer a dialog offered, for a window that goes on showing it when this one closes.
async function startUpdate(url, button, statusEl, otherButton, offer) {
  if (!url) {
    openExternal(`${ServerPicker.base}/app`);
    return;
  }
  if (!hasFramework()) {
    openExternal(url);
    return;
  }
  const caption = button ? button.textContent : '';
  for (const b of [button, otherButton]) if (b) b.disabled = true;
  if (button) button.textContent = 'Downloading…';
  setStatus(statusEl, 'Downloading the update…', false);

  const bar = document.createElement('div');
  bar.className = 'update-progress indeterminate';
  const fill = document.createElement('div');
  fill.className = 'update-progress-fill';
  bar.appendChild(fill);
  statusEl?.after(bar);

  const unlisten = await listen('update-download-progress', (event) => {
    const p = event?.payload || {};
    const percent = Number(p.percent);
    if (percent >= 0) {
      bar.classList.remove('indeterminate');
      fill.style.width = `${percent}%`;
      setStatus(statusEl, `Downloading the update… ${percent}%`, false);
    } else {
      bar.classList.add('indeterminate');
      fill.style.width = '';
      setStatus(statusEl, `Downloading the update… (${Math.round((Number(p.downloaded) || 0) / MB)} MB)`, false);
    }
  });

  try {
    await seams.quitCleanup();
    // A successful installation ends the process before this settles.
    await invoke('download_and_install_update', { url });
  } catch (error) {
    const failure = updateFailedText(error);
    await seams.afterQuitFailed({ offer, failure });
    unlisten();
    bar.remove();
    for (const b of [button, otherButton]) if (b) b.disabled = false;
    if (button) button.textContent = caption;
    setStatus(statusEl, failure, true);
  }
}

function versionsRow(installed, required) {
  const row = byId('update-gate-versions');
  row.replaceChildren();
  const cell = (label, value) => {
    const el = document.createElement('div');
    el.className = 'update-gate-version';
    const l = document.createElement('span');
    l.className = 'update-gate-version-label';
    l.textContent = label;
    const v = document.createElement('span');
    v.className = 'update-gate-version-value';
    v.textContent = value;
    el.append(l, v);
    return el;
  };
  const arrow = document.createElement('span');
  arrow.className = 'update-gate-arrow';
  arrow.textContent = '→';
  row.append(cell('Installed', installed), arrow, cell('Required', required));
  show(row);
}

function quit() {
  const closeWindow = () => {
    const win = currentWindow();
    if (win) win.close().catch(() => window.close());
    else window.close();
  };
  if (!hasFramework()) return closeWindow();
  invoke('quit_app').catch(closeWindow);
}

function showGate(info) {
  const screenEl = byId('update-gate-screen');
  screenEl.className = 'native-content state-blocked';
  hide(byId('update-gate-spinner'));
  show(byId('update-gate-badge'));
  byId('update-gate-title').textContent = 'Update Required';
  const text = byId('update-gate-text');
  text.textContent = 'A newer version of Quelvane is required to continue.';
  versionsRow(UpdateGate.appVersion, info.minVersion);
  const notes = byId('update-gate-notes');
  if (info.releaseNotes) { notes.textContent = info.releaseNotes; show(notes); } else hide(notes);
  const status = byId('update-gate-status');
  hide(status);

  const actions = byId('update-gate-actions');
  const main = button('btn btn-primary', info.downloadUrl ? 'Update Now' : 'Open Download Page');
  const quitBtn = button('btn btn-secondary', 'Quit');
  main.addEventListener('click', () => startUpdate(info.downloadUrl, main, status, quitBtn));
  quitBtn.addEventListener('click', quit);
  actions.replaceChildren(main, quitBtn);
  show(screenEl);
  hide(byId('auth-screen'));

  fitMainWindow().finally(() => {
    invoke('show_main_window').catch(() => {});
    if (info.downloadUrl) {
      text.textContent = 'Updating Quelvane to the latest version…';
      startUpdate(info.downloadUrl, main, status, quitBtn);
    }
  });
}

export function showOffer(info) {
  const modal = byId('update-available-modal');
  byId('update-available-text').textContent =
    `Version ${info.latestVersion} is available${info.releaseNotes ? `: ${info.releaseNotes}` : '.'}`;
  const status = byId('update-available-status');
  hide(status);
  const download = byId('update-available-download');
  const dismiss = byId('update-available-dismiss');
  download.disabled = false;
  dismiss.disabled = false;
  download.textContent = 'Update Now';
  download.onclick = () => startUpdate(info.downloadUrl, download, status, dismiss, info);
  dismiss.onclick = () => hide(modal);
  show(modal);
}

// The offer again, with the failure of an update another window started from it.
export function showFailedOffer(info, failure) {
  showOffer(info);
  setStatus(byId('update-available-status'), failure, true);
}

async function fetchVersions(signal) {
  const res = await api(versionPath(), { cache: 'no-store', signal });
  if (!res.ok) throw new Error(`status ${res.status}`);
  return readJson(res);
}

// The application version, asked once the app-store flag is known.
export async function askAppVersion() {
  await machine.appStoreReady;
  return (await appVersion()) || WEB_VERSION;
}

// Resolves when the sign-in screen may follow; stays pending behind the gate. version: the answer of
// askAppVersion, when the entry sequence asked for it before the server was chosen.
export function startCheck(version = askAppVersion()) {
  const gate = byId('update-gate-screen');
  show(gate);
  hide(byId('auth-screen'));
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), CHECK_TIMEOUT_MS);
  return new Promise((resolve) => {
    (async () => {
      UpdateGate.appVersion = await version;
      let info;
      try {
        info = await fetchVersions(ctrl.signal);
      } catch {
        clearTimeout(timer);
        showSignIn();
        resolve();
        return;
      }
      clearTimeout(timer);
      if (!info.minVersion) {
        showSignIn();
        resolve();
        return;
      }
      if (compareVersions(UpdateGate.appVersion, info.minVersion) < 0) {
        showGate(info);
        return;
      }
      showSignIn();
      if (info.latestVersion && compareVersions(UpdateGate.appVersion, info.latestVersion) < 0) {
        UpdateGate.lastOffered = info.latestVersion;
        showOffer(info);
      }
      resolve();
    })();
  });
}

export async function periodicCheck() {
  if (isShown(byId('update-gate-screen')) || isShown(byId('update-available-modal'))) return;
  try {
    const info = await fetchVersions();
    if (info.latestVersion && compareVersions(info.latestVersion, UpdateGate.appVersion) > 0 &&
        info.latestVersion !== UpdateGate.lastOffered) {
      UpdateGate.lastOffered = info.latestVersion;
      showOffer(info);
    }
  } catch { /* ignored until the next round */ }
}

export function startPeriodicCheck() {
  return setInterval(periodicCheck, PERIOD_MS);
}
