// RoomMusicState: one record per room code, created on first use, and who gets a room's next search answer.
import { local } from '../state/storage.js';
import { DEFAULT_VOLUME, storedVolume } from './music-rules.js';

export const VOLUME_KEY = 'zomel_music_volume';
const states = new Map();

export function musicState(code) {
  if (!states.has(code)) {
    states.set(code, {
      code, active: null, trackId: null, requestorId: null, platform: null,
      queue: [], upNext: null, playing: false, seeking: false, suppressUntil: 0,
      player: null, widget: null, timer: null, pendingSyncState: null, lastSync: null,
      volume: storedVolume(local.get(VOLUME_KEY)), volumeBeforeMute: DEFAULT_VOLUME,
      alternatives: null, resyncAfterAlternative: false, deferredPlay: false, sharer: null,
      djActive: false, panelOpen: false, altToken: 0,
    });
  }
  return states.get(code);
}

export const knownMusicState = (code) => states.get(code) || null;
export const forgetMusicState = (code) => states.delete(code);

// Which feature asked a room's last search: the room itself (its results picker), 'panel' (the music
// pop-out), or a game's claim; the answer goes to that one.
export const ROOM_SEARCH = 'picker';
const searchOwners = new Map();
export const claimSearch = (code, owner) => searchOwners.set(code, owner);
export const searchOwner = (code) => searchOwners.get(code) || ROOM_SEARCH;
export const releaseSearch = (code, owner) => { if (searchOwners.get(code) === owner) searchOwners.delete(code); };
