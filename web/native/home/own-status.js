// The user's own status: the picker under the status dot, the custom text, the invisible
// confirmation, the status chosen while offline, and whether the status was chosen by hand.
import { seams } from '../core/seams.js';
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { allWindows } from '../windows/window-factory.js';

const STATUSES = ['online', 'away', 'dnd', 'invisible'];
const STATUS_TEXT_MAX = 128;
const PICKER_GAP_PX = 4;
const ROOM_BELOW_PX = 220;

// manual: chosen by the user (automatic away leaves it alone); pending: chosen while offline.
export const ownStatus = { manual: false, pending: null };

const statusText = (value) => String(value ?? '').trim().slice(0, STATUS_TEXT_MAX);

export function drawStatusDot() {
  const dot = byId('home-status-dot');
  if (!dot) return;
  const status = clientState.me?.status;
  dot.classList.remove('away', 'dnd', 'invisible');
  if (['away', 'dnd', 'invisible'].includes(status)) dot.classList.add(status);
}

// "session-info": anything but online and away counts as chosen by hand.
export function adoptServerStatus(status) {
  if (typeof status === 'string') ownStatus.manual = status !== 'online' && status !== 'away';
}

function setStatus(status, text) {
  if (!STATUSES.includes(status)) return;
  const value = { status, statusText: statusText(text) };
  ownStatus.manual = status !== 'online';
  if (isConnected()) {
    clientState.socket.emit('set-status', value);
    return;
  }
  ownStatus.pending = value;
  notice('Status will be applied once reconnected.', 'info');
}

// The connection sends a status that waited for it, once.
export function flushPendingStatus(socket = clientState.socket) {
  const value = ownStatus.pending;
  if (!value || !socket) return;
  ownStatus.pending = null;
  socket.emit('set-status', value);
}

// Open rooms: the room windows of this page plus room pop-outs. (The resync's list of visible rooms
// is not asked: asking it marks those rooms for a catch-up.)
async function openRoomCount() {
  const inPage = (seams.openRoomCodes() || []).length;
  const popouts = (await allWindows()).filter((w) => String(w.label).startsWith('room-')).length;
  return inPage + popouts;
}

// Invisible closes every room, so a non-administrator with rooms open is asked first.
export async function chooseStatus(status, text) {
  if (status === 'invisible' && !clientState.me?.isAdmin && (await openRoomCount()) > 0) {
    const ok = await dialog({ title: 'Go invisible?', okLabel: 'Go Invisible',
      text: "While your status is Invisible you can't be in any rooms. Any rooms you have open will be closed." });
    if (ok !== true) return false;
  }
  setStatus(status, text);
  return true;
}

const picker = () => byId('status-picker');
const textField = () => byId('status-text-input');

function closePicker() {
  hide(picker());
}

function placePicker() {
  const p = picker();
  const rect = byId('home-status-dot')?.getBoundingClientRect();
  if (!p || !rect) return;
  p.style.position = 'fixed';
  p.style.left = `${Math.max(0, rect.left)}px`;
  const below = (globalThis.innerHeight || 0) - rect.bottom;
  if (below > ROOM_BELOW_PX) {
    p.style.top = `${rect.bottom + PICKER_GAP_PX}px`;
  } else {
    p.style.top = `${Math.max(0, rect.top - PICKER_GAP_PX - p.offsetHeight)}px`;
  }
}

function togglePicker() {
  const p = picker();
  if (!p) return;
  if (isShown(p)) { closePicker(); return; }
  const field = textField();
  if (field) field.value = String(clientState.me?.statusText ?? '');
  show(p);
  placePicker();
}

let bound = false;

export function bindStatusPicker() {
  if (bound) return;
  bound = true;
  byId('home-status-dot')?.addEventListener('click', (e) => {
    e.stopPropagation();
    togglePicker();
  });
  for (const option of picker()?.querySelectorAll('.status-option[data-status]') || []) {
    option.addEventListener('click', () => {
      closePicker();
      chooseStatus(option.dataset.status, textField()?.value);
    });
  }
  textField()?.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    closePicker();
    chooseStatus(clientState.me?.status || 'online', textField().value);
  });
  document.addEventListener('click', (e) => {
    const p = picker();
    if (isShown(p) && !p.contains(e.target) && e.target !== byId('home-status-dot')) closePicker();
  });
}
