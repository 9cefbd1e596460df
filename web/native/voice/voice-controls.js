// The voice controls of a room window: lock, mute, hand, snatch, refresh and join, the volume popup
// and speaker mute, the voice tab, the stage's own buttons, and the keyboard shortcuts.
import { seams } from '../core/seams.js';
import { activeRoom, closeRoomEmojiPickers, inRoomPopout, roomPart } from '../rooms/index.js';
import { queryParam } from '../host/window-kind.js';
import { canScreenShare } from '../net/catalogues.js';
import { openMicGiftDialog } from '../ui/mic-gift.js';
import { notice } from '../state/notice.js';
import { openProfile } from '../windows/openers.js';
import { userIdOf } from './signalling.js';
import { userColour } from '../util/colour.js';
import { displayName } from './stage.js';
import {
  currentEngine, forgetHeldBack, isJoining, joinVoice, refreshVoice, renderVoice, selfId,
} from './voice-panel.js';
import { SWITCHED_OFF } from './voice-buttons.js';
import { voiceRoster } from './voice-roster.js';
import { showVolume, storeRoomVolume, toggleSpeakerMute } from './volume.js';

const RERENDER_MS = 80;
const ignore = () => {};

const later = (code) => setTimeout(() => renderVoice(code), RERENDER_MS);

function lockPressed(code) {
  const e = currentEngine(code);
  if (!e) return;
  if (e.isMicOwner()) {
    e.socket.emit('lower-hand', { code });
    e.releaseMicOwnership();
  } else if (e.canEnableMic()) {
    e.claimMicOwnership({ refresh: true });
  }
  later(code);
}

function raisePressed(code) {
  const e = currentEngine(code);
  if (!e || e.isMicOwner()) return;
  if (e.isHandRaised) {
    if (!e.isJumpActivated()) e.lowerHand();
  } else {
    e.raiseHand();
  }
  later(code);
}

function snatchPressed(code) {
  const e = currentEngine(code);
  if (!e) return;
  let step;
  if (e.isMicOwner()) {
    e.isHandRaised = false;
    e.socket.emit('lower-hand', { code });
    step = e.jumpReleaseMic();
  } else if (e.isJumpActivated()) {
    step = e.jumpDeactivate();
  } else {
    step = e.jumpActivate();
  }
  step.catch(ignore).finally(() => later(code));
  later(code);
}

function muteSpeaker(code) {
  const n = toggleSpeakerMute(code);
  currentEngine(code)?.setMasterVolume(n / 100);
  showVolume((p) => roomPart(code, p), code);
}

function slid(code, slider) {
  const n = storeRoomVolume(code, slider.value);
  currentEngine(code)?.setMasterVolume(n / 100);
  showVolume((p) => roomPart(code, p), code);
}

// One volume popup at a time: opening a room's closes any other room's.
function toggleVolumePopup(code) {
  const box = roomPart(code, 'sb-vol-container');
  if (!box) return;
  closeVolumePopups(box);
  box.style.display = '';
  box.classList.toggle('visible');
}

function closeVolumePopups(except = null) {
  let closed = false;
  for (const el of document.querySelectorAll('.room-float-sb-vol-container.visible')) {
    if (el === except) continue;
    el.classList.remove('visible');
    closed = true;
  }
  return closed;
}

const memberOf = (code, id) => voiceRoster(code)?.users.find((u) => u.id === id) || null;

// The stage's buttons and gestures, once per list.
function wireStage(code, list) {
  const item = (e) => e.target?.closest?.('[data-user-id]');
  list.addEventListener('click', (e) => {
    const row = item(e);
    if (!row) return;
    const id = userIdOf(row.dataset.userId);
    if (e.target.closest('.voice-leave-mic-btn')) currentEngine(code)?.leaveCoMic();
    else if (e.target.closest('.voice-gift-btn') && id !== null) {
      openMicGiftDialog({ code, target: { id, username: memberOf(code, id)?.username }, source: 'mic' });
    }
  });
  list.addEventListener('contextmenu', (e) => {
    const row = item(e);
    if (!row) return;
    e.preventDefault();
    seams.openUserMenu(e, userIdOf(row.dataset.userId), code);
  });
  list.addEventListener('dblclick', (e) => {
    const row = item(e);
    if (!row || e.target.closest('button')) return;
    const id = userIdOf(row.dataset.userId);
    if (id === null || id === selfId()) return;
    const u = memberOf(code, id);
    openProfile({ userId: id, name: u ? displayName(u) : '', color: u ? userColour(u) : '' });
  });
}

export function wireVoiceControls(code) {
  const on = (part, fn) => roomPart(code, part)?.addEventListener('click', fn);
  on('sb-lock', () => lockPressed(code));
  on('sb-selfmute', () => {
    const e = currentEngine(code);
    if (!e) return;
    e.toggleMute();
    renderVoice(code);
  });
  on('sb-raise', () => raisePressed(code));
  on('sb-jump', () => snatchPressed(code));
  on('sb-leave', () => { refreshVoice(code); });
  on('voice-join', () => {
    forgetHeldBack(code);
    joinVoice(code);
  });
  on('tb-cam', () => seams.roomVideoAction(code, 'toggle-camera', {}));
  on('tb-screen', () => { if (canScreenShare()) seams.roomVideoAction(code, 'toggle-screen', {}); });
  on('tb-view-screen', () => seams.roomVideoAction(code, 'view-screen', {}));
  // The voice settings script takes this click over when it is on the page.
  on('sb-settings', (e) => { if (!e.defaultPrevented) globalThis.window?.__openAvSettingsWindow?.(); });
  on('sb-vol-toggle', (e) => {
    e.stopPropagation();
    toggleVolumePopup(code);
  });
  roomPart(code, 'sb-vol-container')?.addEventListener('click', (e) => e.stopPropagation());
  roomPart(code, 'sb-vol-slider')?.addEventListener('input', (e) => slid(code, e.target));
  on('sb-mute-btn', () => muteSpeaker(code));
  on('voice-tab', () => {
    const sidebar = roomPart(code, 'sidebar');
    if (sidebar) sidebar.style.display = sidebar.style.display === 'none' ? '' : 'none';
  });
  const list = roomPart(code, 'voice-users');
  if (list) wireStage(code, list);
  renderVoice(code);
}

const focusedRoom = () => (inRoomPopout() ? queryParam('code') : activeRoom());

function onKey(e) {
  if (e.key === 'Enter') {
    const a = closeVolumePopups();
    // The picker's own close: hidden behind its back, its button would take the next press for a close.
    const b = closeRoomEmojiPickers();
    if (a || b) {
      e.preventDefault();
      e.stopPropagation();
    }
    return;
  }
  const code = focusedRoom();
  if (!code) return;
  const key = String(e.key || '').toLowerCase();
  if ((e.ctrlKey || e.metaKey) && !e.altKey && (key === 'l' || key === 'h')) {
    e.preventDefault();
    // The keys take the buttons' own steps, the lock's release of a held mic among them (its button
    // is disabled then, "Release Mic" being the button for it); an armed snatch holds both, and so
    // does the room switching the control off.
    const b = roomPart(code, key === 'l' ? 'sb-lock' : 'sb-raise');
    if (!b || b.classList.contains(SWITCHED_OFF) || currentEngine(code)?.isJumpActivated()) return;
    if (key === 'l') lockPressed(code);
    else raisePressed(code);
  } else if (e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey && !e.repeat && (key === 'r' || e.code === 'KeyR')) {
    if (!currentEngine(code) || isJoining(code)) return;
    e.preventDefault();
    notice('Refreshing voice…', 'info');
    refreshVoice(code);
  }
}

let boundTo = null;
export function bindVoiceKeys() {
  if (typeof document === 'undefined' || boundTo === document) return;
  boundTo = document;
  document.addEventListener('keydown', onKey, true);
  document.addEventListener('click', () => closeVolumePopups());
}
