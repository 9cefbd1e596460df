// Applying what a room's settings, the user's own restrictions and rights switch on and off: the
// controls of the window, the "disabled in this room" overlay, and giving up a mic the user may no
// longer hold.
import { seams } from '../core/seams.js';
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { PLACEHOLDER } from './composer-bars.js';
import { roomControls } from './room-controls.js';
import { roomRights } from './rights.js';
import { roomPart, rooms, roomState } from './room-registry.js';
import { hasRoomStore, idKey, isDisabledIn, restrictionOf, roomSettings } from './room-state.js';
import { voiceState } from './voice-state.js';

const DISABLED_CLASS = 'room-setting-disabled';

function applyTo(node, s) {
  if (!node || !s) return;
  if (s.hidden !== undefined) node.style.display = s.hidden ? 'none' : '';
  if (s.disabled !== undefined) {
    node.disabled = s.disabled;
    node.classList.toggle(DISABLED_CLASS, s.disabled);
  }
}

// The composer: not editable while text is off or restricted; otherwise its own placeholder (a
// whisper keeps "Whisper to …").
function applyComposer(code, s) {
  const input = roomPart(code, 'input');
  if (!input) return;
  input.setAttribute('contenteditable', s.disabled ? 'false' : 'true');
  input.classList.toggle('rt-editor-disabled', s.disabled);
  const whisper = roomState(code).whisperTarget;
  input.dataset.placeholder = s.placeholder || (whisper ? `Whisper to ${whisper.username}…` : PLACEHOLDER);
}

function controlsInput(code) {
  const me = clientState.me;
  return {
    settings: roomSettings(code),
    restriction: restrictionOf(code, me?.id),
    rights: roomRights(code, me),
    micHeld: me?.id !== undefined && voiceState(code).micOwnerId !== null && voiceState(code).micOwnerId === idKey(me.id),
  };
}

function showOverlay(code, on) {
  const win = rooms.windows.get(code);
  if (!win) return;
  let overlay = win.querySelector('.room-disabled-overlay');
  if (!on) {
    overlay?.remove();
    return;
  }
  if (overlay) return;
  overlay = el('div', 'room-disabled-overlay');
  overlay.append(el('div', 'room-disabled-icon', '🚫'), el('div', 'room-disabled-title', 'You have been disabled in this room'),
    el('div', 'room-disabled-text', 'A moderator has restricted your ability to interact in this room.'));
  win.append(overlay);
}

// Runs on wiring and on every change of the room's settings, roles, restrictions or channel.
export function applyRoomControls(code) {
  const win = rooms.windows.get(code);
  if (!win) return null;
  const out = roomControls(controlsInput(code));
  for (const [part, s] of Object.entries(out.parts)) {
    if (part === 'input') applyComposer(code, s);
    else applyTo(roomPart(code, part), s);
  }
  for (const [action, s] of Object.entries(out.actions)) {
    for (const item of win.querySelectorAll(`[data-action="${action}"]`)) applyTo(item, s);
  }
  if (out.leaveSnatch) seams.roomVoiceAction(code, 'leave-snatch');
  if (out.lowerHand) {
    if (isConnected()) clientState.socket.emit('lower-hand', { code });
    seams.roomVoiceAction(code, 'release-mic');
  }
  seams.refreshVoiceSection(code);
  showOverlay(code, isDisabledIn(code, clientState.me?.id));
  return out;
}

const TOOL_PARTS = { karaoke: 'tb-karaoke', ytmusic: 'tb-ytmusic', ntt: 'tb-ntt', trivia: 'tb-trivia' };

// The panels the toolbar opens are opened from elsewhere too (the music bar's queue): they follow the
// same switches and rights as the button. null where the room is not open here.
export function roomToolAllowed(code, tool) {
  const part = TOOL_PARTS[tool];
  if (!part || !rooms.windows.has(code)) return null;
  const s = roomControls(controlsInput(code)).parts[part];
  return !s.hidden && !s.disabled;
}

// What the user menu reads of a member in this room.
export function userRestrictions(code, userId) {
  if (!hasRoomStore(code)) return null;
  return { disabled: isDisabledIn(code, userId), ...restrictionOf(code, userId) };
}
