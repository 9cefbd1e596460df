// Type-to-find in the active room's member list: letters and digits typed outside any field select
// the next member whose shown name starts with them.
import { queryParam } from '../host/window-kind.js';
import { inRoomPopout, roomPart, rooms } from './room-registry.js';

const BUFFER_MS = 900;
const find = { buffer: '', at: -Infinity };

// Pure: names in list order, the selected index (-1 for none), the typed buffer so far and the new
// character. The same character again cycles; otherwise the buffer grows and the search starts at
// the selection; a longer buffer that matches nothing starts again from its last character.
export function findStep(names, selected, buffer, ch) {
  const lower = names.map((n) => String(n).toLowerCase());
  const c = ch.toLowerCase();
  const scan = (from, prefix) => {
    for (let k = 0; k < lower.length; k++) {
      const i = (((from + k) % lower.length) + lower.length) % lower.length;
      if (lower[i].startsWith(prefix)) return i;
    }
    return -1;
  };
  if (buffer && [...buffer].every((x) => x === c)) return { index: scan(selected + 1, c), buffer: buffer + c };
  const next = buffer + c;
  const start = Math.max(selected, 0);
  const index = scan(start, next);
  if (index < 0 && next.length > 1) return { index: scan(start, c), buffer: c };
  return { index, buffer: next };
}

const rowsOf = (list) => [...list.querySelectorAll('.user-item')];
const nameOf = (row) => row.querySelector('.user-item-name')?.textContent || '';

function choose(row) {
  const list = row.closest('.room-float-sidebar-users');
  for (const r of list?.querySelectorAll('.kbd-nav-selected') || []) if (r !== row) r.classList.remove('kbd-nav-selected');
  row.classList.add('kbd-nav-selected');
  row.scrollIntoView?.({ block: 'nearest' });
}

// A click on a name: that row is selected and the buffer starts from its first letter.
export function selectMemberRow(row) {
  if (!row) return;
  choose(row);
  find.buffer = (nameOf(row)[0] || '').toLowerCase();
  find.at = Date.now();
}

const EDITABLE = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
const inField = (el) => !!el && (EDITABLE.has(el.tagName) || el.isContentEditable || el.closest?.('[contenteditable="true"]'));

function isDisplayed(el, stop) {
  for (let e = el; e && e !== stop.parentElement; e = e.parentElement) {
    if (e.style?.display === 'none') return false;
    if (typeof getComputedStyle === 'function' && e.isConnected && getComputedStyle(e).display === 'none') return false;
  }
  return true;
}

// The room typing goes to: a pop-out's own room, else the active one; visible, not minimised,
// its list displayed, and the focus inside its window or on the page itself.
function targetRoom() {
  const code = inRoomPopout() ? queryParam('code') : rooms.active;
  const st = code ? rooms.states.get(code) : null;
  const win = code ? rooms.windows.get(code) : null;
  const list = code ? roomPart(code, 'sidebar-users') : null;
  if (!st?.visible || st.minimized || !win || !list || !isDisplayed(list, win)) return null;
  const focus = document.activeElement;
  if (focus && focus !== document.body && focus !== document.documentElement && !win.contains(focus)) return null;
  return list;
}

export function onFindKey(e) {
  if (e.ctrlKey || e.metaKey || e.altKey || typeof e.key !== 'string' || !/^[\p{L}\p{N}]$/u.test(e.key)) return;
  if (inField(document.activeElement)) return;
  const list = targetRoom();
  if (!list) return;
  const rows = rowsOf(list);
  if (!rows.length) return;
  const now = Date.now();
  if (now - find.at > BUFFER_MS) find.buffer = '';
  find.at = now;
  const selected = rows.findIndex((r) => r.classList.contains('kbd-nav-selected'));
  const step = findStep(rows.map(nameOf), selected, find.buffer, e.key);
  find.buffer = step.buffer;
  if (step.index >= 0) choose(rows[step.index]);
}

export function resetFind() {
  find.buffer = '';
  find.at = -Infinity;
}
