// Room management and room voice: the menu's and the settings' voice actions carried out by the voice
// engine where the user is in voice, and the engine's speakers taken into the member list's store.
import { provide, seams } from '../core/seams.js';
import { voiceState, writeVoiceState } from './voice-state.js';

const engineOf = (code) => {
  try { return seams.roomVoiceEngine(code) || null; } catch { return null; }
};

// Who is in voice, who holds the mic and who shares it, as the engine knows them now. Out of voice
// nobody is known to speak, so nobody is left out of the list for it.
export function takeVoiceView(code) {
  const e = engineOf(code);
  if (!e) {
    const v = voiceState(code);
    if (v.micOwnerId === null && !v.coMicIds.length) return false;
    writeVoiceState(code, { micOwnerId: null, coMicIds: [] });
    return true;
  }
  const users = e.voiceUsers instanceof Map ? [...e.voiceUsers.values()].filter((u) => u && typeof u === 'object') : [];
  writeVoiceState(code, { users, micOwnerId: e.micOwnerId ?? null, coMicIds: typeof e.getCoMicIds === 'function' ? e.getCoMicIds() : [] });
  return true;
}

const VIDEO = new Set(['toggle-camera', 'toggle-screen', 'change-screen-source', 'change-screen-area']);

// false where there is nothing to do it with.
function roomVoiceAction(code, action) {
  const e = engineOf(code);
  if (action === 'refresh-voice') {
    if (e) seams.refreshRoomVoice(code);
    else seams.joinRoomVoice(code);
    return true;
  }
  if (VIDEO.has(action)) {
    seams.roomVideoAction(code, action, {});
    return true;
  }
  if (!e) return false;
  if (action === 'release-mic' && e.isMicOwner?.()) e.releaseMicOwnership();
  // A refused leave keeps the snatch armed; the next settings change asks again.
  else if (action === 'leave-snatch' && e.isJumpActivated?.()) Promise.resolve(e.jumpDeactivate()).catch(() => {});
  else return false;
  return true;
}

export function startVoiceBridge() {
  provide({ roomVoiceAction });
}
