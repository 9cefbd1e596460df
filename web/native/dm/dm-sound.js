// The short sound of direct messages: the sound-effects player's "dm", else a synthesised tone.
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';

let context = null;

export function dmSoundAllowed() {
  return clientState.serverSettings.dm_sound_alerts !== 'false' && local.get('zomel_dm_sound_enabled') !== 'false'
    && local.get('zomel_notif_enabled') !== 'false';
}

export function dmVolume() {
  const v = parseFloat(local.get('zomel_notif_volume'));
  return Math.max(0.35, Number.isFinite(v) ? v : 0.6);
}

// A sine from 1047 Hz down to 880 Hz, fading over a quarter second.
function tone() {
  const Ctx = globalThis.AudioContext || globalThis.webkitAudioContext;
  if (!Ctx) return;
  context ||= new Ctx();
  if (context.state === 'suspended') context.resume().catch(() => {});
  const t = context.currentTime;
  const osc = context.createOscillator();
  const gain = context.createGain();
  osc.type = 'sine';
  osc.frequency.setValueAtTime(1047, t);
  osc.frequency.exponentialRampToValueAtTime(880, t + 0.08);
  gain.gain.setValueAtTime(0.25, t);
  gain.gain.exponentialRampToValueAtTime(0.001, t + 0.25);
  osc.connect(gain).connect(context.destination);
  osc.start(t);
  osc.stop(t + 0.25);
}

export function playDmSound() {
  if (!dmSoundAllowed()) return false;
  try {
    const player = globalThis.ZomelSFX;
    if (typeof player?.play === 'function' && player.play('dm', dmVolume()) === true) return true;
    tone();
  } catch {
    // a sound that cannot play is no error
  }
  return true;
}
