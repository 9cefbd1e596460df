// The Desktop App section: tray and performance preferences on this device (the tray option off, with
// its reason, on a desktop without a tray), the mode for slower PCs through the shell, and the server's version.
import { hasFramework, invoke, trayAvailable } from '../host/framework.js';
import { api, readJson } from '../net/api.js';
import { applyPerfClasses, machine, queryLowEnd } from '../host/machine.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';

export const TOGGLES = [
  ['pref-minimize-to-tray', 'zomel_minimize_to_tray', true],
  ['pref-start-on-login', 'zomel_pref_start_on_login', false],
  ['pref-force-sdr', 'zomel_pref_force_sdr', false],
];
const PERF_KEY = 'zomel_perf_mode';
const PERF_ROOM_KEY = 'zomel-perf-room';

const prefValue = (key, byDefault) => (byDefault ? local.get(key) !== 'false' : local.get(key) === 'true');

// "This PC: 8 GB RAM, 8 CPU threads — active (auto)."
export function lowEndStatusLine(info) {
  const ramMb = Number(info?.ramMb);
  const memory = ramMb > 0 ? `${Math.round(ramMb / 102.4) / 10} GB RAM` : 'unknown RAM';
  const threads = Number(info?.cores) > 0 ? String(info.cores) : '?';
  return `This PC: ${memory}, ${threads} CPU threads — ${info?.active ? 'active' : 'off'}${info?.pref === 'auto' ? ' (auto)' : ''}.`;
}

function drawLowEnd(info) {
  const select = byId('pref-low-end-mode');
  if (select && ['auto', 'on', 'off'].includes(info?.pref)) select.value = info.pref;
  const status = byId('pref-low-end-status');
  if (status) status.textContent = info ? lowEndStatusLine(info) : '';
}

export async function changeLowEnd(pref) {
  try {
    await invoke('set_low_end_pref', { pref });
    const info = await queryLowEnd();
    if (info) {
      machine.lowEndReady = Promise.resolve(info);
      drawLowEnd(info);
    }
  } catch {
    notice('Could not save Low-end PC Mode', 'error');
  }
}

function drawPerfRoomOptions() {
  const on = prefValue(PERF_KEY, true);
  const group = byId('perf-room-opts');
  group?.classList.toggle('is-off', !on);
  const off = (local.get(PERF_ROOM_KEY) || '').split(',').map((s) => s.trim());
  for (const box of group?.querySelectorAll('input[data-perf-room]') || []) {
    box.disabled = !on;
    box.checked = off.includes(box.dataset.perfRoom);
  }
}

export async function drawVersionInfo() {
  const el = byId('desktop-version-info');
  if (!el) return;
  el.textContent = '';
  try {
    const res = await api('/api/version', { cache: 'no-store' });
    if (!res.ok) return;
    const { version } = await readJson(res);
    el.textContent = `Quelvane · server v${typeof version === 'string' && version ? version : '?'}`;
  } catch { /* left empty */ }
}

export const NO_TRAY_HINT = 'Off: this desktop has no system tray. Closing the window asks whether to quit; if you stay, the window is minimised.';

// Without a tray the option cannot apply: it shows off, and says why. The stored choice stays for
// a desktop that has one.
async function drawTrayOption() {
  const box = byId('pref-minimize-to-tray');
  if (!box) return;
  const tray = !hasFramework() || await trayAvailable();
  box.disabled = !tray;
  if (!tray) box.checked = false;
  const row = box.closest('.toggle-row') || box;
  let hint = byId('pref-minimize-to-tray-hint');
  if (!hint && !tray) {
    hint = document.createElement('div');
    hint.id = 'pref-minimize-to-tray-hint';
    hint.className = 'settings-hint';
    row.after(hint);
  }
  if (!hint) return;
  hint.textContent = tray ? '' : NO_TRAY_HINT;
  if (tray) hide(hint);
  else show(hint);
}

export async function drawDesktopApp() {
  for (const [id, key, byDefault] of TOGGLES) {
    const box = byId(id);
    if (box) box.checked = prefValue(key, byDefault);
  }
  await drawTrayOption();
  drawPerfRoomOptions();
  drawVersionInfo();
  const row = byId('pref-low-end-mode')?.closest('.select-row');
  if (!hasFramework()) {
    hide(row);
    hide(byId('pref-low-end-status'));
  } else {
    show(row);
    show(byId('pref-low-end-status'));
    drawLowEnd(await machine.lowEndReady);
  }
  await machine.perfTierReady;
  const perf = byId('pref-performance-mode');
  if (perf) perf.checked = prefValue(PERF_KEY, true);
}

export function bindDesktopApp() {
  for (const [id, key] of TOGGLES) {
    byId(id)?.addEventListener('change', (e) => local.set(key, e.target.checked ? 'true' : 'false'));
  }
  byId('pref-performance-mode')?.addEventListener('change', (e) => {
    local.set(PERF_KEY, e.target.checked ? 'true' : 'false');
    applyPerfClasses();
    drawPerfRoomOptions();
  });
  byId('perf-room-opts')?.addEventListener('change', (e) => {
    if (!e.target.matches?.('input[data-perf-room]')) return;
    const names = [...byId('perf-room-opts').querySelectorAll('input[data-perf-room]')]
      .filter((b) => b.checked).map((b) => b.dataset.perfRoom);
    local.set(PERF_ROOM_KEY, names.join(','));
    applyPerfClasses();
  });
  byId('pref-low-end-mode')?.addEventListener('change', (e) => changeLowEnd(e.target.value));
}
