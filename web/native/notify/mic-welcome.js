// MicWelcome: the microphone welcome overlay before the first sign-in, its states, live level meter
// and refusal texts, and the note on the sign-in card that stays while access was never granted.
import { provide } from '../core/seams.js';
import { invoke } from '../host/framework.js';
import { fitMainWindow } from '../host/main-window-fit.js';
import { machine } from '../host/machine.js';
import { isPopout } from '../host/window-kind.js';
import { local } from '../state/storage.js';
import { byId, hide, isShown, show } from '../util/dom.js';

const DONE_KEY = 'qv_mic_welcome_done';
const WEIGHTS = [0.55, 0.8, 0.95, 1, 0.95, 0.8, 0.55];
const BUTTONS = ['allow', 'retry', 'later', 'skip', 'done', 'settings'];
// The buttons each state offers; the rest are hidden.
const STATE_BUTTONS = {
  ask: ['later', 'allow'],
  required: ['skip', 'allow'],
  pending: ['allow'],
  granted: ['done'],
  denied: ['skip', 'settings', 'retry'],
};

const NOT_FOUND = 'No microphone was found. Plug one in, then try again.';
const BUSY = 'Your microphone is being used by another app. Close it, then try again.';
const NOT_STARTED = 'Your microphone could not be started. Check that it is plugged in and set as the default input device, then try again.';
const TURNED_OFF = 'Microphone access is turned off for Quelvane. Turn it on in System Settings ▸ Privacy & Security ▸ Microphone, then try again.';

export function refusalText(error) {
  const name = typeof error?.name === 'string' ? error.name : '';
  let text;
  if (name === 'NotFoundError' || name === 'OverconstrainedError') text = NOT_FOUND;
  else if (name === 'NotReadableError') text = BUSY;
  else if (name !== 'NotAllowedError') text = NOT_STARTED;
  else text = TURNED_OFF;
  return name ? `${text} (${name})` : text;
}

const MicWelcome = {
  state: null,
  pending: false,
  stream: null,
  audio: null,     // the meter's audio context
  frame: 0,
  boundTo: null,   // the overlay whose buttons are bound
};

const overlay = () => byId('mic-welcome-overlay');
const card = () => byId('mic-welcome');
const button = (name) => byId(`mic-welcome-${name}`);

const captureAvailable = () => typeof globalThis.navigator?.mediaDevices?.getUserMedia === 'function';
export const micRequired = () => captureAvailable() && local.get(DONE_KEY) !== '1';

// The note shows exactly while access is required; each change refits the main window to the
// sign-in card it sits on, when that card is the one shown (before the version check has passed,
// the change moves no card the window could fit).
export function refreshNote() {
  const note = byId('mic-required-note');
  if (!note) return;
  const want = micRequired();
  if (isShown(note) === want) return;
  if (want) show(note);
  else hide(note);
  if (isShown(byId('auth-screen'))) fitMainWindow();
}

function setState(state) {
  MicWelcome.state = state;
  card()?.setAttribute('data-state', state);
  const offered = STATE_BUTTONS[state] || [];
  for (const name of BUTTONS) {
    const b = button(name);
    if (!b) continue;
    if (offered.includes(name)) show(b);
    else hide(b);
    b.disabled = state === 'pending';
  }
  const denied = byId('mic-welcome-denied-msg');
  if (state !== 'denied') hide(denied);
  const meter = card()?.querySelector('.mic-welcome-meter');
  if (meter) meter.style.display = state === 'granted' ? '' : 'none';
}

function stopMeter() {
  if (MicWelcome.frame) cancelAnimationFrame(MicWelcome.frame);
  MicWelcome.frame = 0;
  const audio = MicWelcome.audio;
  MicWelcome.audio = null;
  if (audio) Promise.resolve().then(() => audio.close()).catch(() => {});
}

function stopStream() {
  const stream = MicWelcome.stream;
  MicWelcome.stream = null;
  for (const track of stream?.getTracks?.() || []) {
    try { track.stop(); } catch { /* already ended */ }
  }
}

export function meterLevel(samples) {
  if (!samples.length) return 0;
  let sum = 0;
  for (const v of samples) {
    const x = (v - 128) / 128;
    sum += x * x;
  }
  return Math.min(1, Math.sqrt(sum / samples.length) * 5);
}

export const barScale = (level, i) => Math.max(0.12, level * WEIGHTS[i % WEIGHTS.length]).toFixed(3);

function startMeter() {
  const Ctor = globalThis.AudioContext || globalThis.webkitAudioContext;
  const bars = [...(card()?.querySelectorAll('.mic-welcome-meter i') || [])];
  if (!Ctor || !MicWelcome.stream || !bars.length) return;
  try {
    const audio = new Ctor();
    const analyser = audio.createAnalyser();
    analyser.fftSize = 256;
    audio.createMediaStreamSource(MicWelcome.stream).connect(analyser);
    MicWelcome.audio = audio;
    const samples = new Uint8Array(analyser.fftSize);
    const tick = () => {
      if (MicWelcome.audio !== audio) return;
      analyser.getByteTimeDomainData(samples);
      const level = meterLevel(samples);
      bars.forEach((bar, i) => { bar.style.transform = `scaleY(${barScale(level, i)})`; });
      MicWelcome.frame = requestAnimationFrame(tick);
    };
    MicWelcome.frame = requestAnimationFrame(tick);
  } catch (e) {
    console.warn('microphone meter unavailable', e);
  }
}

// One request at a time: the system asks once however often Allow, Retry or the note is pressed.
export async function requestAccess() {
  if (MicWelcome.pending) return;
  MicWelcome.pending = true;
  setState('pending');
  stopMeter();
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false });
    stopStream();
    MicWelcome.stream = stream;
    local.set(DONE_KEY, '1');
    MicWelcome.pending = false;
    setState('granted');
    refreshNote();
    startMeter();
    button('done')?.focus();
  } catch (e) {
    console.warn('microphone refused:', e?.name, e?.message);
    MicWelcome.pending = false;
    const msg = byId('mic-welcome-denied-msg');
    if (msg) {
      msg.textContent = refusalText(e);
      show(msg);
    }
    setState('denied');
  }
}

export function closeOverlay() {
  stopMeter();
  stopStream();
  hide(overlay());
  refreshNote();
}

function bind() {
  if (MicWelcome.boundTo === overlay()) return;
  MicWelcome.boundTo = overlay();
  button('allow')?.addEventListener('click', requestAccess);
  button('retry')?.addEventListener('click', requestAccess);
  button('later')?.addEventListener('click', () => {
    setState('required');
    button('allow')?.focus();
  });
  button('skip')?.addEventListener('click', closeOverlay);
  button('done')?.addEventListener('click', closeOverlay);
  button('settings')?.addEventListener('click', () => { invoke('open_microphone_settings').catch(() => {}); });
}

function openOverlay(state) {
  if (!overlay() || !card()) return;
  bind();
  card().setAttribute('data-os', machine.platform);
  if (!MicWelcome.pending) setState(state);
  show(overlay());
  button('allow')?.focus();
}

// Sign-in and registration stop here until access was granted once.
export function micWelcomeBlocks() {
  if (!micRequired()) return false;
  refreshNote();
  const note = byId('mic-required-note');
  if (note) {
    note.classList.remove('mw-attn');
    void note.offsetWidth;
    note.classList.add('mw-attn');
  }
  openOverlay('required');
  return true;
}

export function micWelcomeAsk() {
  if (!micRequired() || !isShown(byId('auth-screen'))) return;
  refreshNote();
  openOverlay('ask');
}

export function startMicWelcome() {
  provide({ micWelcomeAsk, micWelcomeBlocks, refreshMicNote: refreshNote });
  if (isPopout()) return;
  byId('mic-required-note')?.addEventListener('click', () => {
    openOverlay('required');
    requestAccess();
  });
  refreshNote();
}
