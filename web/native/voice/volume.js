// Room volume: the stored volume of each room (else the last one chosen, else 100), the speaker
// mute that remembers what it silenced, and the slider, label and icon that show them.
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';

const speaker = new Map();  // code -> { muted, remembered }

const selfId = () => clientState.me?.id ?? '';
const roomKey = (code) => `zomel_room_volume_${selfId()}_${code}`;
const lastKey = () => `zomel_room_volume_${selfId()}_last`;

const readInt = (text, lo, hi) => {
  if (text === null || text === undefined || !/^\d{1,3}$/.test(String(text))) return null;
  const n = Number(text);
  return n >= lo && n <= hi ? n : null;
};

export function roomVolume(code) {
  return readInt(local.get(roomKey(code)), 0, 100) ?? readInt(local.get(lastKey()), 1, 100) ?? 100;
}

const volumeIcon = (n) => (n <= 0 ? '🔇' : n <= 50 ? '🔉' : '🔊');

export function storeRoomVolume(code, n) {
  const v = Math.round(Math.min(100, Math.max(0, Number(n) || 0)));
  local.set(roomKey(code), String(v));
  if (v > 0) local.set(lastKey(), String(v));
  return v;
}

function state(code) {
  if (!speaker.has(code)) speaker.set(code, { muted: false, remembered: 100 });
  const s = speaker.get(code);
  // Showing the room again brings a silenced volume back; the mute goes with it.
  if (s.muted && local.get(roomKey(code)) !== '0') s.muted = false;
  return s;
}

const speakerMuted = (code) => state(code).muted;

// Returns the volume now in force (0..100).
export function toggleSpeakerMute(code) {
  const s = state(code);
  if (s.muted) {
    s.muted = false;
    local.set(roomKey(code), String(s.remembered));
    return s.remembered;
  }
  const now = roomVolume(code);
  s.remembered = now === 0 ? 100 : now;
  s.muted = true;
  local.set(roomKey(code), '0');
  return 0;
}

export const forgetSpeaker = (code) => speaker.delete(code);

// Slider, label, icon and mute button of a room, as stored.
export function showVolume(partOf, code) {
  const n = roomVolume(code);
  const slider = partOf('sb-vol-slider');
  if (slider && document.activeElement !== slider && slider.value !== String(n)) slider.value = String(n);
  const label = partOf('sb-vol-value');
  if (label && label.textContent !== `${n}%`) label.textContent = `${n}%`;
  const icon = partOf('sb-vol-toggle');
  if (icon && icon.textContent !== volumeIcon(n)) icon.textContent = volumeIcon(n);
  const mute = partOf('sb-mute-btn');
  if (mute) {
    const muted = speakerMuted(code);
    mute.classList.toggle('muted', muted);
    mute.title = muted ? 'Unmute current speaker' : 'Mute current speaker';
  }
  return n;
}
