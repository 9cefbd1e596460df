// A room's view options: message times (for every room), join and leave lines and trivia lines (per
// room), and the ticks of their menu items.
import { DEFAULT_KEY, parseRoomDefault } from '../chat/room-defaults.js';
import { local } from '../state/storage.js';
import { roomPart, rooms, roomState } from './room-registry.js';

const TIMESTAMPS_KEY = 'zomel_show_timestamps';
const joinLeaveKey = (code) => `zomel_joinleave_${code}`;
const triviaKey = (code) => `zomel_trivia_${code}`;

const joinLeaveShown = (code) => local.get(joinLeaveKey(code)) !== '0';

// A room never set follows the saved default room settings, else shows them.
export function triviaShown(code) {
  const v = local.get(triviaKey(code));
  if (v !== null && v !== undefined) return v !== '0';
  return parseRoomDefault(local.get(DEFAULT_KEY))?.showTrivia !== false;
}

function tick(code, action, on) {
  const item = rooms.windows.get(code)?.querySelector(`[data-action="${action}"]`);
  if (!item) return;
  item.setAttribute('aria-checked', String(on));
  const check = item.querySelector('.room-menu-check');
  if (check) check.textContent = on ? '✓' : '';
}

export function showTimes(code, on) {
  roomState(code).showTimestamps = on;
  for (const t of roomPart(code, 'messages')?.querySelectorAll('.message-time') || []) t.style.display = on ? '' : 'none';
  tick(code, 'toggle-timestamps', on);
}

// The three options as stored, on the window and in its menu.
export function applyRoomView(code) {
  const win = rooms.windows.get(code);
  if (!win) return;
  showTimes(code, roomState(code).showTimestamps);
  const joins = joinLeaveShown(code);
  win.classList.toggle('hide-join-leave', !joins);
  tick(code, 'toggle-join-leave', joins);
  const trivia = triviaShown(code);
  win.classList.toggle('hide-trivia', !trivia);
  tick(code, 'toggle-trivia', trivia);
}

export function toggleTimestamps(code) {
  const on = !roomState(code).showTimestamps;
  local.set(TIMESTAMPS_KEY, on ? '1' : '0');
  showTimes(code, on);
}

export function toggleJoinLeave(code) {
  local.set(joinLeaveKey(code), joinLeaveShown(code) ? '0' : '1');
  applyRoomView(code);
}

export function toggleTrivia(code) {
  local.set(triviaKey(code), triviaShown(code) ? '0' : '1');
  applyRoomView(code);
}
