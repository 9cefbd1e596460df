// Access to what the server unlocks for this user: the Studio page (opened in the system browser) and
// the sound-effects access of the microphone effects with its re-checks; the room-banner host options.
import { openExternal } from '../host/open-external.js';
import { api, readJson, token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { ServerPicker } from '../net/server-picker.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { openServices } from '../windows/openers.js';

const STUDIO_OFF = 'qv-studio-off';
const SOUNDFX_EVERY_MS = 30000;
const RECHECK_AFTER_EXPIRY_MS = 1000;
const MAX_TIMER_MS = 2147483647;

const root = () => document.documentElement;
const signedIn = () => !!token() && !!clientState.me;
const enc = encodeURIComponent;

// One GET with the session token; null on any failure.
async function askServer(path) {
  if (!signedIn()) return null;
  try {
    const res = await api(path, { auth: true });
    return res.ok ? await readJson(res) : null;
  } catch {
    return null;
  }
}

const studioOff = () => root().classList.contains(STUDIO_OFF);

export async function checkStudioAccess() {
  const answer = await askServer('/api/studio/me');
  if (answer) root().classList.toggle(STUDIO_OFF, answer.access === false);
}

// The token travels in the fragment, so it never reaches a server log through the address.
export async function openStudio() {
  if (studioOff() || !signedIn()) return false;
  if (await openExternal(`${ServerPicker.base}/Studio#token=${enc(token())}`)) return true;
  notice(`Could not open the browser. Link: ${ServerPicker.base}/Studio`, 'error');
  return false;
}

const openBannerManager = () => openExternal(`${ServerPicker.base}/RoomBanners#token=${enc(token())}`);

let soundFxTimer = null;
let soundFxEvery = null;

function tellMicEffects(access, hidden) {
  const reverb = globalThis.MicReverb;
  if (typeof reverb?.setAccess !== 'function') return;
  try { reverb.setAccess(access, hidden); } catch (e) { console.error(e); }
}

// A running subscription is checked again a second after it ends, when that is within a timer's reach.
function scheduleSoundFxRecheck(answer) {
  if (answer.mode !== 'subscription' || answer.isAdmin) return;
  const left = Date.parse(answer.subscription?.expires_at) - Date.now();
  if (!(left > 0 && left < MAX_TIMER_MS)) return;
  clearTimeout(soundFxTimer);
  soundFxTimer = setTimeout(checkSoundFxAccess, left + RECHECK_AFTER_EXPIRY_MS);
}

export async function checkSoundFxAccess() {
  const answer = await askServer('/api/soundfx/me');
  if (!answer) return;
  clientState.subscriptions.soundEffects = answer.subscription && typeof answer.subscription === 'object' ? answer.subscription : null;
  const hidden = !!answer.hidden || answer.mode === 'hidden';
  tellMicEffects(!!answer.allowed && !hidden, hidden);
  scheduleSoundFxRecheck(answer);
}

export function stopAccessTimers() {
  clearTimeout(soundFxTimer);
  clearInterval(soundFxEvery);
  soundFxTimer = null;
  soundFxEvery = null;
}

function onConnect() {
  soundFxEvery ??= setInterval(() => { checkSoundFxAccess(); }, SOUNDFX_EVERY_MS);
  checkSoundFxAccess();
  checkStudioAccess();
}

// The services window on its sound-effects tab; true when it was asked to open.
export function openSoundFxServices() {
  if (!signedIn()) return false;
  openServices('', 'soundfx');
  return true;
}

export function roomBannerOptions() {
  return {
    apiBase: () => ServerPicker.base,
    getToken: () => token(),
    getSocket: () => clientState.socket,
    isAdmin: () => !!clientState.me?.isAdmin,
    openStudio: () => { openStudio(); },
    openUrl: (url) => { openExternal(url); },
    openManager: () => { if (signedIn()) openBannerManager(); },
  };
}

function onStudioClick(e) {
  if (!e.target.closest?.('#home-studio-btn, .svc-open-studio')) return;
  e.preventDefault();
  openStudio();
}

let started = false;

export function startAccess() {
  if (started) return;
  started = true;
  onServerEvent('connect', onConnect);
  onServerEvent('studio-access-changed', () => { checkStudioAccess(); });
  onServerEvent('soundfx-access-changed', (p) => {
    if (p?.mode === 'hidden') tellMicEffects(false, true);
    checkSoundFxAccess();
  });
  onServerEvent('my-soundfx-subscription', () => { checkSoundFxAccess(); });
  window.__openSoundFxServices = openSoundFxServices;
  document.addEventListener('click', onStudioClick);
  window.addEventListener('focus', () => { checkSoundFxAccess(); });
  checkStudioAccess();
  checkSoundFxAccess();
  ServerPicker.ready.then(() => window.VuskRoomBanners?.init?.(roomBannerOptions()), () => {});
}
