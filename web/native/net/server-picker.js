// ServerPicker: which chat server origin this window talks to, settled before anything else runs.
import { ALLOWED_ORIGINS } from '../config.js';
import { hasFramework, invoke } from '../host/framework.js';
import { local } from '../state/storage.js';
import { isPopout } from '../host/window-kind.js';

export const KEY_SERVER_URL = 'quelvane_server_url';
export const KEY_SERVER_ACTIVE = 'quelvane_server_active';
const PROBE_TIMEOUT_MS = 4000;

const trimOrigin = (url) => String(url ?? '').replace(/\/+$/, '');

let base = '';
let ready = Promise.resolve('');
let underway = Promise.resolve();

export const ServerPicker = {
  allowedOrigins: ALLOWED_ORIGINS,
  nativeDefault: '',
  get base() { return base; },
  // The server change of the sign-in screen sets it too.
  set base(url) { base = trimOrigin(url); },
  // Settles when the server base is final.
  get ready() { return ready; },
  // Settles once the shell's default is in and the first probe, if there is one, is on its way.
  get underway() { return underway; },
};

// A stored address counts only when it is one of the allowed origins: whatever can write the shared
// local store could otherwise point every later start, and the passwords typed into it, at a server
// of its choosing.
function storedOrigin(storage, key, allowed) {
  const origin = trimOrigin(storage.get(key) || '');
  return allowed.includes(origin) ? origin : '';
}

function initialServerBase(storage, allowed) {
  return storedOrigin(storage, KEY_SERVER_URL, allowed) || storedOrigin(storage, KEY_SERVER_ACTIVE, allowed) ||
    trimOrigin(allowed[0] || '');
}

async function probe(fetchFn, origin, timeoutMs) {
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), timeoutMs);
  try {
    const res = await fetchFn(`${origin}/api/version`, { cache: 'no-store', signal: ctrl.signal });
    if (!res.ok) return null;
    try { return (await res.json()) || {}; } catch { return {}; }
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// The server choice as a function of its inputs. Returns { base, nativeDefault }. probing: told as
// each probe goes out.
export async function chooseServer({ allowed, storage, invoke: call, fetch: fetchFn, popout,
  probeTimeoutMs = PROBE_TIMEOUT_MS, probing = () => {} }) {
  const start = initialServerBase(storage, allowed);
  if (!call) return { base: start, nativeDefault: '' };
  let answer;
  try {
    answer = await call('default_server_url');
  } catch {
    return { base: start, nativeDefault: '' };
  }
  const isAllowed = (o) => allowed.includes(o);
  const explicit = storedOrigin(storage, KEY_SERVER_URL, allowed);

  // The shell's default is build configuration: it may name a server outside the list.
  const nativeDefault = trimOrigin(typeof answer === 'string' ? answer : '') || allowed[0];
  if (!isAllowed(nativeDefault) && !explicit) return { base: nativeDefault, nativeDefault };

  const active = storedOrigin(storage, KEY_SERVER_ACTIVE, allowed);
  if (popout) return { base: active || explicit || nativeDefault, nativeDefault };

  const first = explicit || active || nativeDefault;
  let winner = first;
  for (const candidate of [first, ...allowed.filter((o) => o !== first)]) {
    const asked = probe(fetchFn, candidate, probeTimeoutMs);
    probing();
    const info = await asked;
    if (!info) continue;
    winner = candidate;
    const preferred = typeof info.preferredServer === 'string' ? trimOrigin(info.preferredServer) : '';
    if (preferred && preferred !== candidate && isAllowed(preferred) &&
        await probe(fetchFn, preferred, probeTimeoutMs)) {
      winner = preferred;
    }
    break;
  }
  storage.set(KEY_SERVER_ACTIVE, winner);
  return { base: winner, nativeDefault };
}

// Runs at the top of the client; the entry sequence waits for ServerPicker.ready.
export function startServerChoice() {
  base = initialServerBase(local, ALLOWED_ORIGINS);
  let goneOut;
  underway = new Promise((resolve) => { goneOut = resolve; });
  ready = chooseServer({
    allowed: ALLOWED_ORIGINS,
    storage: local,
    invoke: hasFramework() ? invoke : null,
    fetch: (...a) => globalThis.fetch(...a),
    popout: isPopout(),
    probing: goneOut,
  }).then((r) => {
    base = r.base;
    ServerPicker.nativeDefault = r.nativeDefault;
    return base;
  }, () => base);
  ready.then(goneOut);
  return ready;
}
