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

export function startSoundCard() {
  const win = window;
  const doc = document;
  const $ = (id) => doc.getElementById(id);
  const SC = win.SoundCard || win.MicReverb || null;
  const toast = (text) => pageToast($('scw-toast'), text);

  // ---- value labels ----
  const currentRoom = () => {
    const { rv } = SC.get();
    return SC.rooms.find((r) => r.id === rv && rv !== 'off') || null;
  };
  // The tail really lasts at most 8 s, so the label says what is heard.
  const decayLabel = (v) => {
    const room = currentRoom();
    return room ? `${Math.min(8, room.dur * v / 100).toFixed(2)} s` : `${v}%`;
  };
  const preLabel = (v) => {
    const room = currentRoom();
    return room ? `${Math.round(room.pre * 1000 * v / 100)} ms` : `${v}%`;
  };

  // key, label, card, step, value label.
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

  const sliders = {};   // key -> {input, value, format}
  let dragging = null;
  const sceneButtons = {};
  const roomButtons = {};
  let frame = null;
  let preview = null;

  const sceneName = (id) => SC.scenes.find((s) => s.id === id)?.name ?? null;

  function moved(key, v) {
    if (key === MONITOR_VOL) return SC.setMonitor(undefined, v);
    const change = { [key]: v };
    if (key === 'rvMix' && SC.get().rv === 'off') change.rv = 'hall';
    return SC.set(change);
  }

  function makeSlider(key, label, card, min, max, step, format) {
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
    sliders[key] = { input, value, format };
    input.addEventListener('pointerdown', () => { dragging = key; });
    input.addEventListener('input', () => {
      dragging = key;
      fill(input);
      moved(key, Number(input.value));
    });
    input.addEventListener('change', () => {
      dragging = null;
      render();
    });
    input.addEventListener('dblclick', () => {
      dragging = null;
      moved(key, key === MONITOR_VOL ? MONITOR_DEFAULT : SC.LIMITS[key].def);
    });
  }

  function choiceButton(parent, cls, name, desc, onClick) {
    const b = button(cls, undefined, { onClick });
    b.append(el('span', 'scw-choice-name', name), el('span', 'scw-choice-desc', desc));
    parent.appendChild(b);
    return b;
  }

  function buildControls() {
    for (const s of SC.scenes) {
      if (s.id === 'natural') continue;
      sceneButtons[s.id] = choiceButton($('scw-scenes'), 'scw-choice scw-scene', s.name, s.desc, () => {
        SC.scene(s.id);
        toast(`Scene: ${s.name}`);
      });
      sceneButtons[s.id].dataset.desc = s.desc;
    }
    for (const r of SC.rooms) {
      roomButtons[r.id] = choiceButton($('scw-rooms'), 'scw-choice scw-room', r.name, r.desc, () => SC.set({ rv: r.id }));
    }
    for (const [key, label, card, step, format] of SLIDERS) {
      const lim = SC.LIMITS[key];
      makeSlider(key, label, card, lim.min, lim.max, step, format);
    }
    makeSlider(MONITOR_VOL, 'Monitor volume', 'monitor', 0, 100, 1, pct);
  }

  // Every control outside the Effects card follows the lock; some also follow what they shape.
  function render() {
    if (SC.hidden()) {
      frame.close();
      return;
    }
    const s = SC.get();
    const on = SC.active();
    const lockedNow = SC.locked();
    const modified = SC.modified();
    const name = sceneName(s.scene);
    doc.body.classList.toggle('scw-off', !on);
    doc.body.classList.toggle('scw-locked', lockedNow);
    $('scw-power').checked = on;

    $('scw-badge').textContent = !on ? 'Off' : name && s.scene !== 'natural' ? name + (modified ? ' · edited' : '') : 'Custom';

    for (const [id, b] of Object.entries(sceneButtons)) {
      const mine = SC.hasSaved(id);
      setPressed(b, on && s.scene === id);
      b.classList.toggle('scw-mine', mine);
      b.querySelector('.scw-choice-desc').textContent = mine ? '★ My setting' : b.dataset.desc;
      b.disabled = lockedNow;
    }
    for (const [id, b] of Object.entries(roomButtons)) {
      setPressed(b, s.rv === id);
      b.disabled = lockedNow;
    }

    const values = { ...s, [MONITOR_VOL]: SC.monitorVol() };
    for (const [key, sl] of Object.entries(sliders)) {
      if (dragging !== key) sl.input.value = String(values[key]);
      fill(sl.input);
      sl.value.textContent = sl.format(Number(sl.input.value));
      sl.input.disabled = lockedNow ||
        (ECHO_ONLY.includes(key) && s.echo === 0) ||
        (REVERB_ONLY.includes(key) && s.rv === 'off') ||
        (key === MONITOR_VOL && !SC.monitorOn());
    }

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

    renderStatus();
  }

  function statusText() {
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

  function renderStatus() {
    const [text, bad] = statusText();
    const status = $('scw-status');
    status.textContent = text;
    status.classList.toggle('bad', bad);
    $('scw-meter').hidden = !preview.running();
  }

  // ---- actions ----
  function bindActions() {
    $('scw-power').addEventListener('change', () => {
      if (SC.locked()) {
        toast(LOCKED_TOAST);
        render();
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
      const name = sceneName(SC.get().scene);
      SC.savePreset();
      toast(`Saved to ${name} — it loads every time you pick it`);
    });
    $('scw-undo').addEventListener('click', () => SC.scene(SC.get().scene));
    $('scw-restore').addEventListener('click', () => {
      const name = sceneName(SC.get().scene);
      SC.restorePreset();
      toast(`${name} is back to its default`);
    });
    $('scw-monitor').addEventListener('change', () => {
      const on = $('scw-monitor').checked;
      SC.setMonitor(on);
      toast(on ? 'Ear monitor on — use headphones' : 'Ear monitor off');
    });
  }

  if (!SC) {
    windowFrame({ prefix: 'scw', trafficKey: TL_KEY, stop: () => {} });
    doc.body.classList.add('scw-off');
    $('scw-status').textContent = 'Effects are not available in this browser';
    $('scw-status').classList.add('bad');
    for (const c of doc.querySelectorAll('#scw-body button, #scw-body input')) c.disabled = true;
    return;
  }
  preview = micPreview(SC, $('scw-meter-fill'), renderStatus);
  frame = windowFrame({ prefix: 'scw', trafficKey: TL_KEY, stop: preview.stop });
  buildControls();
  bindActions();
  SC.onChange(() => {
    render();
    preview.check();
  });
  render();
  preview.check();
  win.setInterval(preview.check, CHECK_MS);
}
