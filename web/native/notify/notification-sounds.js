// Notification sounds by kind: the chosen sound and volume from the Sounds settings, played through the
// sound-effects engine, else the built-in synthesiser.
import { local } from '../state/storage.js';
import { playFallback } from './fallback-synth.js';

const SOUND_DEFAULTS = Object.freeze({ msg: 'ping', sent: 'swoosh', mention: 'bell', join: 'chime', leave: 'drop' });
export const VOLUME_KEY = 'zomel_notif_volume';
export const MENTION_VOLUME_KEY = 'zomel_notif_mention_volume';
export const ENABLED_KEY = 'zomel_notif_enabled';

export const soundsEnabled = () => local.get(ENABLED_KEY) !== 'false';
export const soundKey = (kind) => `zomel_notif_${kind}_sound`;
export const soundName = (kind) => local.get(soundKey(kind)) || SOUND_DEFAULTS[kind] || 'ping';

export function storedVolume(key = VOLUME_KEY) {
  const v = parseFloat(local.get(key));
  return Number.isFinite(v) ? v : 0.5;
}

// Plays one sound by name: the engine first; when it cannot (or is missing), the fallback table.
export function playNamed(name, volume) {
  let handled = false;
  try {
    handled = globalThis.ZomelSFX?.play?.(name, volume) === true;
  } catch {
    handled = false;
  }
  if (!handled) playFallback(name, volume);
}

export function playNotificationSound(kind, volumeKey = VOLUME_KEY) {
  if (!soundsEnabled()) return;
  const name = soundName(kind);
  if (name === 'none') return;
  playNamed(name, storedVolume(volumeKey || VOLUME_KEY));
}
