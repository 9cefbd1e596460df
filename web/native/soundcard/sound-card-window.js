// The Sound Card window: effects power, scenes, reverb rooms, every effect parameter, saved scene
// settings and the ear monitor, with a microphone preview while no room microphone carries the effect.
import { button, el } from '../ui/elements.js';
import { pageToast } from '../ui/page-toast.js';
import { windowFrame } from '../ui/window-frame.js';
import { micPreview } from './mic-preview.js';

const CHECK_MS = 1000;
const TL_KEY = 'qv-mac-tl-y:soundcard';
const LOCKED_TOAST = 'Sound FX needs a plan — Services ▸ 🎚️ Sound FX';
const REVERB_ONLY = ['rvDecay', 'rvPre', 'rvDamp', 'rvEarly'];
const ECHO_ONLY = ['echoMs', 'echoRep'];
const MONITOR_VOL = 'monitorVol';
const MONITOR_DEFAULT = 30;

const pct = (v) => `${v}%`;
const msLabel = (v) => `${v} ms`;
const dbLabel = (v) => `${v > 0 ? '+' : ''}${v} dB`;

function fill(input) {
  const min = Number(input.min);
  const max = Number(input.max);
  input.style.setProperty('--fill', `${((Number(input.value) - min) / (max - min) * 100).toFixed(1)}%`);
}

function setPressed(b, on) {
  b.setAttribute('aria-pressed', on ? 'true' : 'false');
  b.classList.toggle('active', on);
}

const $ = (id) => document.getElementById(id);
const toast = (text) => pageToast($('scw-toast'), text);

// ---- value labels ----
function currentRoom(SC) {
  const { rv } = SC.get();
  return SC.rooms.find((r) => r.id === rv && rv !== 'off') || null;
}
// The tail really lasts at most 8 s, so the label says what is heard.
const decayLabel = (v, SC) => {
  const room = currentRoom(SC);
  return room ? `${Math.min(8, room.dur * v / 100).toFixed(2)} s` : `${v}%`;
};
const preLabel = (v, SC) => {
  const room = currentRoom(SC);
  return room ? `${Math.round(room.pre * 1000 * v / 100)} ms` : `${v}%`;
};

// key, label, card, step, value label (of the value and the engine).
const SLIDERS = [
  ['rvMix', 'Amount', 'reverb', 1, pct],
  ['rvDecay', 'Decay time', 'reverb', 5, decayLabel],
  ['rvPre', 'Pre-delay', 'reverb', 5, preLabel],
  ['rvDamp', 'HF damping', 'reverb', 1, pct],
  ['rvEarly', 'Reflections', 'reverb', 5, pct],
  ['echo', 'Amount', 'echo', 1, pct],
  ['echoMs', 'Delay', 'echo', 10, msLabel],
  ['echoRep', 'Repeats', 'echo', 1, pct],
  ['bass', 'Bass', 'tone', 1, dbLabel],
  ['mid', 'Mid', 'tone', 1, dbLabel],
  ['treble', 'Treble', 'tone', 1, dbLabel],
  ['polish', 'Vocal polish', 'tone', 1, pct],
];

const sceneName = (SC, id) => SC.scenes.find((s) => s.id === id)?.name ?? null;

function moved(SC, key, v) {
  if (key === MONITOR_VOL) return SC.setMonitor(undefined, v);
  const change = { [key]: v };
  if (key === 'rvMix' && SC.get().rv === 'off') change.rv = 'hall';
  return SC.set(change);
}

// The slider being dragged keeps the value under the pointer while the engine's changes come back.
function makeSlider(w, key, label, card, min, max, step, format) {
  const { SC } = w;
  const row = el('label', 'pw-slider');
  const input = el('input');
  input.type = 'range';
  input.min = String(min);
  input.max = String(max);
  input.step = String(step);
  input.dataset.key = key;
  const value = el('span', 'pw-slider-value');
  row.append(el('span', 'pw-slider-name', label), input, value);
  $(`scw-sliders-${card}`).appendChild(row);
  w.sliders[key] = { input, value, format };
  input.addEventListener('pointerdown', () => { w.dragging = key; });
  input.addEventListener('input', () => {
    w.dragging = key;
    fill(input);
    moved(SC, key, Number(input.value));
  });
  input.addEventListener('change', () => {
    w.dragging = null;
    render(w);
  });
  input.addEventListener('dblclick', () => {
    w.dragging = null;
    moved(SC, key, key === MONITOR_VOL ? MONITOR_DEFAULT : SC.LIMITS[key].def);
  });
}

function choiceButton(parent, cls, name, desc, onClick) {
  const b = button(cls, undefined, { onClick });
  b.append(el('span', 'scw-choice-name', name), el('span', 'scw-choice-desc', desc));
  parent.appendChild(b);
  return b;
}

function buildControls(w) {
  const { SC } = w;
  for (const s of SC.scenes) {
    if (s.id === 'natural') continue;
    w.sceneButtons[s.id] = choiceButton($('scw-scenes'), 'scw-choice scw-scene', s.name, s.desc, () => {
      SC.scene(s.id);
      toast(`Scene: ${s.name}`);
    });
    w.sceneButtons[s.id].dataset.desc = s.desc;
  }
  for (const r of SC.rooms) {
    w.roomButtons[r.id] = choiceButton($('scw-rooms'), 'scw-choice scw-room', r.name, r.desc, () => SC.set({ rv: r.id }));
  }
  for (const [key, label, card, step, format] of SLIDERS) {
    const lim = SC.LIMITS[key];
    makeSlider(w, key, label, card, lim.min, lim.max, step, format);
  }
  makeSlider(w, MONITOR_VOL, 'Monitor volume', 'monitor', 0, 100, 1, pct);
}

function renderChoices(w, s, on, lockedNow) {
  const { SC } = w;
  for (const [id, b] of Object.entries(w.sceneButtons)) {
    const mine = SC.hasSaved(id);
    setPressed(b, on && s.scene === id);
    b.classList.toggle('scw-mine', mine);
    b.querySelector('.scw-choice-desc').textContent = mine ? '★ My setting' : b.dataset.desc;
    b.disabled = lockedNow;
  }
  for (const [id, b] of Object.entries(w.roomButtons)) {
    setPressed(b, s.rv === id);
    b.disabled = lockedNow;
  }
}

function renderSliders(w, s, lockedNow) {
  const { SC } = w;
  const values = { ...s, [MONITOR_VOL]: SC.monitorVol() };
  for (const [key, sl] of Object.entries(w.sliders)) {
    if (w.dragging !== key) sl.input.value = String(values[key]);
    fill(sl.input);
    sl.value.textContent = sl.format(Number(sl.input.value), SC);
    sl.input.disabled = lockedNow ||
      (ECHO_ONLY.includes(key) && s.echo === 0) ||
      (REVERB_ONLY.includes(key) && s.rv === 'off') ||
      (key === MONITOR_VOL && !SC.monitorOn());
  }
}

// Every control outside the Effects card follows the lock; some also follow what they shape.
function render(w) {
  const { SC } = w;
  if (SC.hidden()) {
    w.frame.close();
    return;
  }
  const s = SC.get();
  const on = SC.active();
  const lockedNow = SC.locked();
  const modified = SC.modified();
  const name = sceneName(SC, s.scene);
  document.body.classList.toggle('scw-off', !on);
  document.body.classList.toggle('scw-locked', lockedNow);
  $('scw-power').checked = on;

  $('scw-badge').textContent = !on ? 'Off' : name && s.scene !== 'natural' ? name + (modified ? ' · edited' : '') : 'Custom';

  renderChoices(w, s, on, lockedNow);
  renderSliders(w, s, lockedNow);

  const saved = s.scene !== 'natural' && SC.hasSaved(s.scene);
  $('scw-savebar').hidden = !modified;
  $('scw-savedbar').hidden = modified || !saved;
  if (name) {
    $('scw-save-text').textContent = `You changed ${name}`;
    $('scw-save').textContent = `Save to ${name}`;
    $('scw-saved-text').textContent = `★ ${name} uses your saved settings`;
  }
  for (const id of ['scw-reset', 'scw-undo', 'scw-save', 'scw-restore', 'scw-monitor']) $(id).disabled = lockedNow;
  $('scw-monitor').checked = SC.monitorOn();

  renderStatus(w);
}

function statusText({ SC, preview }) {
  if (SC.locked()) return ['🔒 Sound FX needs a plan — get it in Services ▸ 🎚️ Sound FX', true];
  if (SC.active() && SC.liveAnywhere()) {
    return [SC.monitorOn() ? '🎙️ Live on your mic — sing to hear it' : '🎙️ Live on your mic — the room hears the effect', false];
  }
  if (SC.active() && SC.monitorOn()) {
    if (preview.error()) return [preview.error(), true];
    return [preview.running() ? '🎧 Mic preview — sing to hear it (use headphones)' : 'Opening your mic…', false];
  }
  if (SC.active()) return ['Ear monitor is off — turn it on to hear the effect', false];
  return ['Off — turn it on and pick a scene', false];
}

function renderStatus(w) {
  const [text, bad] = statusText(w);
  const status = $('scw-status');
  status.textContent = text;
  status.classList.toggle('bad', bad);
  $('scw-meter').hidden = !w.preview.running();
}

// ---- actions ----
function bindActions(w) {
  const { SC } = w;
  $('scw-power').addEventListener('change', () => {
    if (SC.locked()) {
      toast(LOCKED_TOAST);
      render(w);
    } else if (SC.active()) {
      SC.off();
      toast('Effects off');
    } else {
      SC.on();
      toast('Effects on — applied to your mic');
    }
  });
  $('scw-reset').addEventListener('click', () => {
    SC.reset();
    toast('Effects off');
  });
  $('scw-save').addEventListener('click', () => {
    const name = sceneName(SC, SC.get().scene);
    SC.savePreset();
    toast(`Saved to ${name} — it loads every time you pick it`);
  });
  $('scw-undo').addEventListener('click', () => SC.scene(SC.get().scene));
  $('scw-restore').addEventListener('click', () => {
    const name = sceneName(SC, SC.get().scene);
    SC.restorePreset();
    toast(`${name} is back to its default`);
  });
  $('scw-monitor').addEventListener('change', () => {
    const on = $('scw-monitor').checked;
    SC.setMonitor(on);
    toast(on ? 'Ear monitor on — use headphones' : 'Ear monitor off');
  });
}

function unavailable() {
  windowFrame({ prefix: 'scw', trafficKey: TL_KEY, stop: () => {} });
  document.body.classList.add('scw-off');
  $('scw-status').textContent = 'Effects are not available in this browser';
  $('scw-status').classList.add('bad');
  for (const c of document.querySelectorAll('#scw-body button, #scw-body input')) c.disabled = true;
}

export function startSoundCard() {
  const SC = window.SoundCard || window.MicReverb || null;
  if (!SC) {
    unavailable();
    return;
  }
  // The window's one record: the engine, the controls it built, the slider being dragged, the frame and the preview.
  const w = { SC, sliders: {}, dragging: null, sceneButtons: {}, roomButtons: {}, frame: null, preview: null };
  w.preview = micPreview(SC, $('scw-meter-fill'), () => renderStatus(w));
  w.frame = windowFrame({ prefix: 'scw', trafficKey: TL_KEY, stop: w.preview.stop });
  buildControls(w);
  bindActions(w);
  SC.onChange(() => {
    render(w);
    w.preview.check();
  });
  render(w);
  w.preview.check();
  window.setInterval(w.preview.check, CHECK_MS);
}
