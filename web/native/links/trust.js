// Hosts the user trusted for this run of the application. The run is named by the main window once
// per window session, so a reload keeps it and a new start of the application begins a new one.
import { local, session } from '../state/storage.js';

const TRUST_KEY = 'qv-ext-link-trust';
const BOOT_KEY = 'qv-app-boot-id';
const BOOT_SET = 'qv-boot-set';

export function startRun(label) {
  if (label !== 'main' || session.get(BOOT_SET)) return;
  local.set(BOOT_KEY, Date.now().toString(36) + Math.random().toString(36).slice(2));
  session.set(BOOT_SET, '1');
}

function trustedHosts() {
  try {
    const v = JSON.parse(local.get(TRUST_KEY) || 'null');
    const boot = local.get(BOOT_KEY);
    if (!v || typeof v !== 'object' || !boot || v.boot !== boot || !Array.isArray(v.hosts)) return [];
    return v.hosts.filter((h) => typeof h === 'string');
  } catch {
    return [];
  }
}

export const isTrustedForRun = (host) => trustedHosts().includes(String(host ?? '').toLowerCase());

export function trustForRun(host) {
  const h = String(host ?? '').toLowerCase();
  if (!h) return;
  const hosts = trustedHosts();
  if (!hosts.includes(h)) hosts.push(h);
  local.set(TRUST_KEY, JSON.stringify({ boot: local.get(BOOT_KEY), hosts }));
}
