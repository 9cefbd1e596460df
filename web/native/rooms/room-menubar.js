// A room window's menu bar (File, View, Rooms, Tools, Help): one menu open at a time, a click
// elsewhere or Escape closes it, and each item runs its action by its data-action name.
import { GAME_PAGES } from '../config.js';
import { seams } from '../core/seams.js';
import { openExternal } from '../host/open-external.js';
import { channelOf, addRoomCleanup, roomPart, rooms } from './room-registry.js';
import { saveDefaultRoomSettings } from './default-settings.js';
import { toggleGreeterDialog } from './greeter-dialog.js';
import { scrollToBottom } from './message-list.js';
import { closeRoom, toggleRoomMinimized } from './room-window.js';
import { toggleJoinLeave, toggleTimestamps, toggleTrivia } from './room-view.js';
import { toggleShortcutsSheet } from './shortcuts-sheet.js';
import { toggleTopicDialog } from './topic-dialog.js';
import { openServices } from '../windows/openers.js';
import { quiet } from '../windows/window-factory.js';
import { currentWindow } from '../host/framework.js';
import { openPopup } from '../ui/popup.js';

const shownToggle = (el) => { if (el) el.style.display = el.style.display === 'none' ? '' : 'none'; };
const voice = (action) => (code) => seams.roomVoiceAction(code, action);

const MENU_ACTIONS = {
  minimize: (code) => {
    if (rooms.windows.get(code)?.classList.contains('standalone')) quiet(() => currentWindow()?.minimize());
    else toggleRoomMinimized(code);
  },
  close: (code) => closeRoom(code),
  'toggle-sidebar': (code) => shownToggle(roomPart(code, 'sidebar')),
  'toggle-voice-panel': (code) => shownToggle(roomPart(code, 'voice-section')),
  'toggle-timestamps': toggleTimestamps,
  'toggle-join-leave': toggleJoinLeave,
  'toggle-trivia': toggleTrivia,
  'scroll-bottom': (code) => scrollToBottom(code),
  'leave-voice': voice('refresh-voice'),
  'join-voice': voice('refresh-voice'),
  'set-topic': toggleTopicDialog,
  'set-default-settings': (code) => saveDefaultRoomSettings(code),
  'toggle-camera': voice('toggle-camera'),
  'toggle-screen': voice('toggle-screen'),
  'change-screen-source': voice('change-screen-source'),
  'change-screen-area': voice('change-screen-area'),
  'open-greeter': toggleGreeterDialog,
  'open-raffle-hat': () => openExternal(GAME_PAGES.raffleHat),
  'open-bingo-caller': () => openExternal(GAME_PAGES.bingoCaller),
  shortcuts: () => toggleShortcutsSheet(),
  'report-room': (code) => {
    const name = channelOf(code)?.name;
    seams.openReportDialog('room', { channelCode: code, targetUsername: typeof name === 'string' && name ? name : code });
  },
  'report-issue': (code) => seams.openReportDialog('issue', { channelCode: code }),
  'open-services': (code) => openServices(code),
};

function runMenubarAction(code, action) {
  const fn = MENU_ACTIONS[action];
  if (!fn) return false;
  try {
    const r = fn(code);
    if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
  } catch (e) {
    console.error(e);
  }
  return true;
}

let open = null;  // { code, popup } of the open menu

function setOpen(menu, on) {
  const label = menu.querySelector('.room-menu-label');
  const list = menu.querySelector('.room-menu-list');
  if (label) label.setAttribute('aria-expanded', String(on));
  if (list) list.style.display = on ? '' : 'none';
  menu.classList.toggle('open', on);
}

function closeRoomMenus(code) {
  if (open?.code === code) open.popup.close();
}

// The menu drops down from its label in the bar, where the room's style sheet puts it; a click on the
// bar is the bar's own (another label, an item).
function openMenu(code, bar, menu) {
  setOpen(menu, true);
  const popup = openPopup(menu, { inPlace: true, keep: true, inside: (e) => bar.contains(e.target),
    onClose: () => {
      setOpen(menu, false);
      if (open?.popup === popup) open = null;
    } });
  open = { code, popup };
}

export function wireMenubar(code) {
  const bar = roomPart(code, 'menubar');
  if (!bar) return;
  bar.addEventListener('click', (e) => {
    const item = e.target.closest?.('.room-menu-item[data-action]');
    if (item && bar.contains(item)) {
      closeRoomMenus(code);
      if (!item.disabled) runMenubarAction(code, item.dataset.action);
      return;
    }
    const label = e.target.closest?.('.room-menu-label');
    if (!label) return;
    const menu = label.closest('.room-menu');
    const opening = !menu.classList.contains('open');
    closeRoomMenus(code);
    if (!opening) return;
    openMenu(code, bar, menu);
    if (menu.dataset.menu === 'tools') seams.refreshScreenMenu(code, menu);
  });
  addRoomCleanup(code, () => closeRoomMenus(code));
}
