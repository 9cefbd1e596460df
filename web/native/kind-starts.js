// Which features each window kind starts, and every feature's start in the order a window runs them.
// A feature's module is loaded only in the kinds that start it (kind-table.js), so a pop-out parses only
// its share.
import { kindStarts, knowsKind, STAND_INS } from './kind-table.js';

// Every feature in start order: [name, load its module, start it].
const FEATURES = [
  ['roomList', () => import('./rooms/room-list.js'), (m) => m.startRoomList()],
  ['home', () => import('./home/home.js'), (m) => m.startHome()],
  ['panelEntry', () => import('./home/panel-entry.js'), (m) => m.startPanelEntry()],
  ['friends', () => import('./people/friends.js'), (m) => m.startFriends()],
  ['profilePopout', () => import('./people/profile-popout.js'), (m) => m.startProfilePopout()],
  ['economy', () => import('./economy/economy.js'), (m) => m.startEconomy()],
  ['settings', () => import('./settings/settings-window.js'), (m) => m.startSettings()],
  ['gifHost', () => import('./gif/host.js'), (m) => m.startGifHost()],
  ['whatsNew', () => import('./whatsnew/whats-new.js'), (m) => m.startWhatsNewFeature()],
  ['quit', () => import('./quit/quit-flow.js'), (m) => m.startQuitFlow()],
  // The call engine takes each new socket before the event table registers on it.
  ['callBindings', () => import('./windows/dm-call-bindings.js'), (m) => m.startDmCallBindings()],
  // The overlays every window shows for server events register before the rooms' and conversations'.
  ['giftPopups', () => import('./ui/gift-popup.js'), (m) => m.startGiftPopups()],
  ['micGiftEffects', () => import('./ui/mic-gift.js'), (m) => m.startMicGiftEffects()],
  ['invitationOpeners', () => import('./windows/openers.js'), (m) => m.startInvitationOpeners()],
  ['emoji', () => import('./messages/emoji-events.js'), (m) => m.startEmoji()],
  ['textStyle', () => import('./chat/text-style-events.js'), (m) => m.startTextStyle()],
  ['eventTable', () => import('./net/events/table.js'), (m) => m.startEventTable()],
  ['notify', () => import('./notify/start-notify.js'), (m) => m.startNotify()],
  ['minimisedPreviews', () => import('./notify/minimised-previews.js'), (m) => m.startMinimisedPreviews()],
  ['userMenu', () => import('./people/user-menu.js'), (m) => m.startUserMenu()],
  ['admin', () => import('./admin/start-admin.js'), (m) => m.startAdmin()],
  ['remoteControl', () => import('./remote/remote-control.js'), (m) => m.startRemoteControl()],
  ['rooms', () => import('./rooms/room-events.js'), (m) => m.startRooms()],
  ['roomManagement', () => import('./rooms/room-manage-events.js'), (m) => m.startRoomManagement()],
  ['voice', () => import('./voice/voice-events.js'), (m) => m.startVoice()],
  ['music', () => import('./music/music.js'), (m) => m.startMusic()],
  ['games', () => import('./games/games.js'), (m) => m.startGames()],
  ['roomVideo', () => import('./media/room-video.js'), (m) => m.startRoomVideo()],
  ['streamPopout', () => import('./media/stream-popout.js'), (m) => m.startStreamPopout()],
  ['viewersPopout', () => import('./media/viewers-popout.js'), (m) => m.startViewersPopout()],
  ['composers', () => import('./rooms/composer-events.js'), (m) => m.startComposers()],
  ['dms', () => import('./dm/dm-start.js'), (m) => m.startDms()],
  ['dmAsk', () => import('./dm/ask-main.js'), (m) => m.startDmAsk()],
  ['connections', () => Promise.all([import('./connections/connections.js'), import('./dm/dm-start.js')]),
    ([m, dm]) => m.startConnections({ openConversation: dm.openConversation, deleteConversation: dm.deleteConversation })],
];

export const FEATURE_NAMES = FEATURES.map(([name]) => name);

// The features a kind starts, in start order; a kind this table does not know starts what the main
// window starts (strict: nothing for it).
export function featuresOf(kind, { strict = false } = {}) {
  if (strict && !knowsKind(kind)) return null;
  const wanted = kindStarts(kind);
  return FEATURES.filter(([name]) => (wanted ? wanted.includes(name) : !STAND_INS.includes(name)));
}

// Loads the kind's features together; the result starts them one after another in the order above.
export async function loadFeatures(kind) {
  const features = featuresOf(kind);
  const modules = await Promise.all(features.map(([, load]) => load()));
  return () => features.forEach(([, , start], i) => start(modules[i]));
}
