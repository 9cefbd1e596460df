// The settings window's Sounds section: toggles, volume sliders and sound selects kept in local
// storage, each select previewing its choice.
import { seams } from '../core/seams.js';
import { local } from '../state/storage.js';
import { byId } from '../util/dom.js';
import {
  ENABLED_KEY, MENTION_VOLUME_KEY, playNamed, soundKey, soundName, storedVolume, VOLUME_KEY,
} from './notification-sounds.js';

const TOGGLES = [
  ['notif-enabled', ENABLED_KEY, true], ['dm-sound-enabled', 'zomel_dm_sound_enabled', true],
  ['auto-accept-streams', 'zomel_auto_accept_streams', true], ['hide-voice-panel', 'zomel_hide_voice_panel', false],
  ['sidebar-voice-controls', 'zomel_sidebar_voice_controls', false],
];
const SLIDERS = [['notif-volume', VOLUME_KEY, 0.5], ['notif-mention-volume', MENTION_VOLUME_KEY, 0.8]];
const SELECTS = ['msg', 'sent', 'mention', 'join', 'leave'].map((kind) => [`notif-${kind}-sound`, kind]);

const toggleOn = (key, byDefault) => (byDefault ? local.get(key) !== 'false' : local.get(key) === 'true');

function sliderValue(key, fallback) {
  const v = parseFloat(local.get(key));
  return Math.round((Number.isFinite(v) ? v : fallback) * 100);
}

function fillSelect(select) {
  if (select.options.length) return;
  const choices = [...(globalThis.ZomelSFX?.pickable || []), { value: 'none', label: 'None' }];
  for (const { value, label } of choices) {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = label;
    select.append(o);
  }
}

// Every control re-read from storage; used on each opening of the settings window.
export function initSoundsSection() {
  for (const [id, key, byDefault] of TOGGLES) {
    const input = byId(id);
    if (input) input.checked = toggleOn(key, byDefault);
  }
  for (const [id, key, fallback] of SLIDERS) {
    const input = byId(id);
    if (input) input.value = String(sliderValue(key, fallback));
  }
  for (const [id, kind] of SELECTS) {
    const select = byId(id);
    if (!select) continue;
    fillSelect(select);
    select.value = soundName(kind);
  }
}

function storeToggle(id, key) {
  const input = byId(id);
  if (input) local.set(key, input.checked ? 'true' : 'false');
}

function storeSlider(id, key) {
  const input = byId(id);
  const v = Number(input?.value);
  if (input && Number.isFinite(v)) local.set(key, String(Math.min(100, Math.max(0, v)) / 100));
}

function storeSelect(id, kind) {
  const select = byId(id);
  if (select && select.value) local.set(soundKey(kind), select.value);
}

function storeSoundsSection() {
  for (const [id, key] of TOGGLES) storeToggle(id, key);
  for (const [id, key] of SLIDERS) storeSlider(id, key);
  for (const [id, kind] of SELECTS) storeSelect(id, kind);
}

let bound = false;

export function bindSoundsSection() {
  if (bound || !byId('section-sounds')) return;
  bound = true;
  for (const [id, key] of TOGGLES) byId(id)?.addEventListener('change', () => storeToggle(id, key));
  for (const [id, key] of SLIDERS) byId(id)?.addEventListener('change', () => storeSlider(id, key));
  for (const [id, kind] of SELECTS) {
    byId(id)?.addEventListener('change', () => {
      storeSelect(id, kind);
      const name = byId(id).value;
      if (name !== 'none') playNamed(name, storedVolume(kind === 'mention' ? MENTION_VOLUME_KEY : VOLUME_KEY));
    });
  }
  byId('open-sound-manager-user-btn')?.addEventListener('click', () => seams.openSoundManager());
  window.addEventListener('settings:save', storeSoundsSection);
  initSoundsSection();
}
