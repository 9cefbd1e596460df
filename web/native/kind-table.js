// What each window kind starts and loads, as data: the features of kind-starts.js it starts and the page
// scripts it loads. The client, the page's script loader, the build and the seam census all read it.

// What each window kind starts beyond what every window starts (the main window starts every feature
// but the stand-ins below). Every window but the panels draws people (names, colours, the user menu with
// its gifts, reports and remote control request), can start a conversation and has a call engine (the
// call window's host, a relay elsewhere); the rest is started only by the kinds that show it.
const EVERY_WINDOW = ['home', 'friends', 'profilePopout', 'economy', 'callBindings', 'giftPopups',
  'micGiftEffects', 'invitationOpeners', 'emoji', 'textStyle', 'eventTable', 'notify', 'minimisedPreviews',
  'userMenu', 'remoteControl', 'dms'];
const ROOM_SIDE = ['roomList', 'gifHost', 'rooms', 'roomManagement', 'voice', 'music', 'games',
  'roomVideo', 'composers'];
const KIND_STARTS = {
  dm: ['gifHost', 'composers'],
  room: ROOM_SIDE,
  cam: ['streamPopout'],
  screen: ['streamPopout'],
  karaoke: ['music'],
  viewers: ['viewersPopout'],
  music: ['music'],
  ntt: ['games'],
  trivia: ['games'],
  // My Connections loads the channel list over HTTP before it shows, as the rooms pop-out does.
  connections: ['connections', 'rooms', 'roomList'],
  addfriend: [],
  leaderboard: [],
  services: [],
  gift: [],
  // The App section's update has the main window's quit clean-up run first.
  settings: ['settings', 'admin', 'gifHost', 'quit'],
  editprofile: [],
  roominvite: ['rooms', 'roomManagement'],
  members: ['admin'],
  subscriptions: ['admin'],
  auditlogs: ['admin'],
  dmcall: [],
  whatsnew: ['whatsNew'],
};

// The panels that show their own view and no people or conversations beside it: they start the event
// table, the pop-out's signed-in step and the features of their view alone, with the economy that draws
// in each (balances, name colours, room colours and crowns).
const PANEL_WINDOW = ['panelEntry', 'eventTable'];
const PANEL_STARTS = {
  wallet: ['economy'],
  // Its message button asks the main window to open the conversation.
  profile: ['economy', 'profilePopout', 'dmAsk'],
  // Minimised, it reports its list to the main window's strip.
  rooms: ['economy', 'roomList', 'rooms', 'minimisedPreviews'],
};

// What a panel starts in place of a feature of the main window, to serve that feature's seams: the main
// window, which starts the features themselves, never starts these.
export const STAND_INS = ['panelEntry', 'dmAsk'];

// The names of the features a kind starts: null for the main window and a kind this table does not
// know, which start every feature but the stand-ins.
export function kindStarts(kind) {
  if (Object.hasOwn(PANEL_STARTS, kind)) return [...PANEL_WINDOW, ...PANEL_STARTS[kind]];
  if (!Object.hasOwn(KIND_STARTS, kind)) return null;
  return [...new Set([...EVERY_WINDOW, ...KIND_STARTS[kind]])];
}

export const knowsKind = (kind) => kind === 'main' || Object.hasOwn(KIND_STARTS, kind) || Object.hasOwn(PANEL_STARTS, kind);

// The page's classic scripts in the order the page runs them, each with the features whose code uses
// it ("every": every window; "main": the main window's own screens) and the globals it publishes. A
// window loads a script when it starts one of its features; the main window loads them all.
const PAGE_SCRIPTS = [
  { src: 'js/e2e.js', features: ['dms', 'settings'], globals: ['QirnChatE2E'] },
  { src: 'js/theme.js', features: 'every', globals: ['initThemeSwitcher', 'applyThemeFromServer'] },
  { src: 'js/status-theme-switcher.js', features: 'every', globals: ['zomelRestoreAccent', 'zomelApplyThemeLabel'] },
  { src: 'js/dark-mode.js', features: 'every', globals: [], defer: true },
  { src: 'js/password-toggle.js', features: 'main', globals: ['togglePassword'] },
  { src: 'js/sound-fx.js', features: ['notify', 'dms', 'callBindings'], globals: ['ZomelSFX'] },
  { src: 'js/dm-call.js', features: ['callBindings'], globals: ['DmCall'] },
  { src: 'js/screen-crop.js', features: ['voice'], globals: ['ScreenCrop'] },
  { src: 'js/music-playlists.js', features: ['music'], globals: ['QVMusicPlaylists'] },
  { src: 'js/karaoke-playlists.js', features: ['music'], globals: ['QVKaraokePlaylists'] },
  { src: 'js/color-studio.js', features: ['economy'], globals: ['QVNameGradients', 'QVColorStudio'] },
  // The room banners' "What's New" action opens it where a room browser shows.
  { src: 'js/whats-new.js', features: ['whatsNew', 'roomList'], globals: ['VuskWhatsNew'] },
  { src: 'js/room-banners.js', features: ['roomList'], globals: ['VuskRoomBanners'] },
  { src: 'js/status-tip.js', features: 'every', globals: ['StatusLinks'] },
  { src: 'js/adult-rooms.js', features: ['roomList', 'roomManagement'], globals: ['AdultRooms'] },
  { src: 'js/room-region.js', features: ['roomList', 'roomManagement'], globals: ['RoomRegion'] },
  { src: 'js/room-dock-align.js', features: ['rooms'], globals: [] },
  { src: 'js/room-stage.js', features: ['rooms'], globals: [] },
  { src: 'js/cam-fx.js', features: ['voice'], globals: ['CamFx'] },
  { src: 'js/cam-hearts.js', features: ['streamPopout'], globals: ['CamHearts'] },
  { src: 'js/whisper-delete-modal.js', features: ['rooms'], globals: ['showWhisperDeleteModal'] },
  { src: 'js/mic-reverb.js', features: ['voice'], globals: ['MicReverb', 'SoundCard'] },
  { src: 'js/auth-notice.js', features: 'main', globals: ['VuskAuthNotice'] },
  { src: 'js/gif-settings.js', features: ['gifHost'], globals: ['GifSettings'] },
  { src: 'js/gif-access.js', features: ['gifHost'], globals: ['__openGifServices', '__gifAccessRefresh'] },
  { src: 'js/voice-settings.js', features: ['voice'], globals: ['__openSoundCard'] },
  { src: 'js/settings-pages.js', features: ['settings'], globals: [] },
];

// The page scripts a window kind loads, in page order.
export function pageScriptsOf(kind) {
  const starts = kindStarts(kind);
  if (!starts) return PAGE_SCRIPTS;
  return PAGE_SCRIPTS.filter(({ features }) => features === 'every' ||
    (features !== 'main' && features.some((name) => starts.includes(name))));
}
