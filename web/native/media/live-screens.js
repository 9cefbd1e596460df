// The live-screens button of a room window and its picker: other members' screen shares, one opened
// at a click, several listed with a Watch button each.
import { seams } from '../core/seams.js';
import { roomPart } from '../rooms/index.js';
import { clientState } from '../state/client-state.js';
import { button } from '../ui/elements.js';
import { openPopup } from '../ui/popup.js';
import { safe } from '../util/safe.js';
import { openStream } from '../windows/openers.js';
import { userColour } from '../util/colour.js';
import { userIdOf, voiceRoster } from '../voice/index.js';

const pickers = new Map();  // code -> the open picker's popup

// Sharers other than the user: { id, name, color }.
function liveSharers(code) {
  const e = safe(seams.roomVoiceEngine, code);
  if (!e) return [];
  const self = userIdOf(clientState.me?.id);
  const roster = voiceRoster(code)?.users || [];
  return [...e.screenSharers].filter(([id]) => id !== self).map(([id, name]) => {
    const member = roster.find((u) => u.id === id);
    const shown = name || (member ? member.display_name || member.username : '') || 'Someone';
    return { id, name: shown, color: member ? userColour(member) : '' };
  });
}

function nameSpan(s) {
  const span = document.createElement('span');
  span.className = 'room-view-screen-name';
  span.textContent = s.name;
  if (s.color) span.style.color = s.color;
  return span;
}

const openScreen = (code, s) => openStream({ kind: 'screen', code, userId: s.id, title: `${s.name}'s screen`, name: s.name,
  color: s.color });

export function refreshLiveScreens(code) {
  const sharers = liveSharers(code);
  const button = roomPart(code, 'tb-view-screen');
  if (button) {
    button.style.display = sharers.length ? '' : 'none';
    let label = button.querySelector('.room-view-screen-label');
    if (!label) {
      label = document.createElement('span');
      label.className = 'room-view-screen-label';
      button.append(' ', label);
    }
    if (sharers.length === 1) label.replaceChildren('View ', nameSpan(sharers[0]), "'s screen");
    else label.textContent = sharers.length ? `Live Screens (${sharers.length})` : '';
    button.title = label.textContent;
    button.dataset.screenCount = String(sharers.length);
  }
  if (pickers.has(code)) {
    if (sharers.length) buildPicker(code, sharers);
    else closeScreenPicker(code);
  }
}

export function closeScreenPicker(code) {
  pickers.get(code)?.close();
}

// Above the room window it belongs to, by that window's own stacking order.
function place(el, button, code) {
  const r = button.getBoundingClientRect();
  const host = roomPart(code, 'modal') || document.getElementById(`room-float-modal-${code}`);
  const z = Number(host ? getComputedStyle(host).zIndex : 0) || 0;
  el.style.zIndex = String(z + 10);
  const box = el.getBoundingClientRect();
  const bounds = host ? host.getBoundingClientRect() : { right: window.innerWidth };
  let left = r.left;
  if (left + box.width > bounds.right - 8) left = Math.max(0, bounds.right - 8 - box.width);
  let top = r.top - 6 - box.height;
  if (top < 0) top = r.bottom + 6;
  el.style.left = `${Math.round(left)}px`;
  el.style.top = `${Math.round(top)}px`;
}

function buildPicker(code, sharers) {
  const anchor = roomPart(code, 'tb-view-screen');
  const open = pickers.get(code);
  const el = open?.el || document.createElement('div');
  el.className = 'room-screen-picker-popup';
  el.setAttribute('role', 'menu');
  const head = document.createElement('div');
  head.className = 'room-screen-picker-head';
  const icon = document.createElement('span');
  icon.textContent = '🖥️';
  const title = document.createElement('span');
  title.className = 'room-screen-picker-title';
  title.textContent = 'Live Screens';
  const close = button('room-screen-picker-close', '✕', { title: 'Close', onClick: () => closeScreenPicker(code) });
  head.append(icon, title, close);
  const rows = sharers.map((s) => {
    const row = document.createElement('div');
    row.className = 'room-screen-picker-row';
    row.dataset.userId = String(s.id);
    const live = document.createElement('span');
    live.className = 'room-screen-picker-live';
    live.textContent = 'LIVE';
    const watch = button('room-screen-picker-watch', 'Watch', { onClick: () => {
      openScreen(code, s);
      closeScreenPicker(code);
    } });
    row.append(nameSpan(s), live, watch);
    return row;
  });
  el.replaceChildren(head, ...rows);
  if (open) {
    if (anchor) place(el, anchor, code);
    return;
  }
  const popup = openPopup(el, { place: () => { if (anchor) place(el, anchor, code); }, closeOn: ['pointerdown'],
    inside: (ev) => !!anchor?.contains(ev.target),
    onClose: () => { if (pickers.get(code) === popup) pickers.delete(code); } });
  pickers.set(code, popup);
}

export function viewScreenPressed(code) {
  if (pickers.has(code)) {
    closeScreenPicker(code);
    return;
  }
  const sharers = liveSharers(code);
  if (sharers.length === 1) openScreen(code, sharers[0]);
  else if (sharers.length > 1) buildPicker(code, sharers);
}
