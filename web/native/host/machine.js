// Machine facts that shape the page: performance classes, low-end mode, MAC list, device identifier,
// platform and the app-store flag.
import { hasFramework, invoke } from './framework.js';
import { local, prefOn } from '../state/storage.js';
import { randomUuid } from '../util/uuid.js';

const KEY_TIER = 'zomel_os_perf_tier';
const KEY_PERF_MODE = 'zomel_perf_mode';
const KEY_PERF_ROOM = 'zomel-perf-room';
const KEY_DEVICE = 'zomel_device_id';
const KEY_LOW_END = 'zomel_low_end_active';

export const machine = {
  platform: 'other',
  appStore: false,
  macAddresses: [],
  lowEnd: false,
  perfTier: 'modern',
  // Retained for the settings window.
  perfTierReady: Promise.resolve('modern'),
  lowEndReady: Promise.resolve(null),
  appStoreReady: Promise.resolve(false),
};

const root = () => (typeof document === 'undefined' ? null : document.documentElement);

export function detectPlatform(nav = globalThis.navigator || {}) {
  const text = nav.platform || nav.userAgent || '';
  if (/mac/i.test(text)) return 'macos';
  if (/win/i.test(text)) return 'windows';
  return 'other';
}

export function applyPerfClasses() {
  const el = root();
  if (!el) return;
  el.classList.toggle('perf-mode', prefOn(KEY_PERF_MODE));
  const off = (local.get(KEY_PERF_ROOM) || '').split(',').map((s) => s.trim());
  el.classList.toggle('pm-no-avatars', off.includes('avatars'));
}

function setLowEnd(active) {
  machine.lowEnd = !!active;
  local.set(KEY_LOW_END, machine.lowEnd ? 'true' : 'false');
  root()?.classList.toggle('low-end', machine.lowEnd);
}

// Asks the shell, adopts its "active" field and hands back the whole record (null on failure).
export async function queryLowEnd() {
  if (!hasFramework()) return null;
  try {
    const info = await invoke('low_end_info');
    if (!info || typeof info !== 'object') return null;
    setLowEnd(!!info.active);
    return info;
  } catch {
    return null;
  }
}

const DEVICE_ID = /^[0-9a-f-]{36}$/i;

export function deviceId() {
  const stored = local.get(KEY_DEVICE);
  if (stored && DEVICE_ID.test(stored)) return stored;
  const id = randomUuid();
  return local.set(KEY_DEVICE, id) ? id : '';
}

async function askPerfTier() {
  try {
    const tier = (await invoke('os_perf_tier')) || 'modern';
    local.set(KEY_TIER, tier);
    machine.perfTier = tier;
  } catch {
    machine.perfTier = local.get(KEY_TIER) || 'modern';
  }
  applyPerfClasses();
  return machine.perfTier;
}

async function askMacAddresses() {
  try {
    const list = await invoke('get_mac_addresses');
    if (Array.isArray(list)) machine.macAddresses = list.slice(0, 8);
  } catch { /* the list stays empty */ }
}

async function askAppStore() {
  try {
    machine.appStore = (await invoke('is_app_store')) === true;
  } catch { /* stays false */ }
  return machine.appStore;
}

// Runs at the top of the client in every window.
export function startMachineFacts() {
  machine.platform = detectPlatform();
  const el = root();
  // This client offers no top-ups on any platform.
  el?.classList.add('qv-no-topup');
  machine.perfTier = local.get(KEY_TIER) || 'modern';
  applyPerfClasses();
  machine.lowEnd = local.get(KEY_LOW_END) === 'true';
  el?.classList.toggle('low-end', machine.lowEnd);

  if (typeof window !== 'undefined') {
    window.addEventListener('storage', (e) => {
      if (e.key === KEY_PERF_MODE || e.key === KEY_PERF_ROOM) applyPerfClasses();
      if (e.key === KEY_LOW_END) {
        machine.lowEnd = e.newValue === 'true';
        root()?.classList.toggle('low-end', machine.lowEnd);
      }
    });
  }

  if (!hasFramework()) return;
  machine.perfTierReady = askPerfTier();
  machine.lowEndReady = queryLowEnd();
  machine.appStoreReady = askAppStore();
  askMacAddresses();
}
