// Operations that features built on top of the foundation provide, and the moments several of them
// listen to. Features plug in with provide({ name: fn }) and onHook(name, fn). A default only stands in
// where a window kind lacks the feature (SEAM_KINDS); anywhere else an unprovided seam is a fault the
// seam census reports.
export const seams = {
  // Start-up and the signed-in home.
  startMinimisedReporters: () => {},
  waitForSession: async () => {},
  fillRememberedAccounts: () => {},
  checkServerStatus: () => {},
  enterSignedInHome: () => {},
  signOut: async () => {},           // ({ forced }) forced: the server ended the session, no server logout
  endSession: () => {},              // ({ maintenance, ban }) the session ended: the main window signs out, a
  // pop-out asks it to (and the main window first checks its own token)
  micWelcomeAsk: () => {},
  quitCleanup: async () => {},       // leave rooms, log out, release the sign-in lock
  afterQuitFailed: async () => {},   // the process goes on after a quit cleanup: sign out for real
  hasGiftWindow: () => false,
  closeMainWindow: () => {},         // the close buttons and close request of the main window
  micWelcomeBlocks: () => false,     // sign-in and registration wait for the microphone welcome
  refreshMicNote: () => {},
  stopGreeting: () => {},
  closeRoomAndDmWindows: () => {},   // sign-out: in-page room and DM windows go, voice rooms are left
  closeRoomWindows: () => {},        // going invisible: floating room windows close and their voice is left
  startWhatsNew: () => {},           // main window, after sign-in

  // What the connection asks of rooms, direct messages and voice.
  connectionIndicator: () => {},     // (state "online" | "offline" | null, title) the home screen's connection dot
  connectionTitle: () => {},         // (title) the dot's title alone
  connectionBanner: () => {},        // (state "lost" | "reconnecting" | "restored", text?) the open room windows' banners
  loadChannelsHttp: () => {},
  redrawHome: () => {},
  redrawRoomList: () => {},
  openDmCodes: () => [],             // codes announced with "dm-window-open"
  visibleRoomWindows: () => [],      // [{ code, newestMessageId }]
  visibleDmWindows: () => [],        // [{ code, showNextHistory() }]
  openRoomCodes: () => [],           // rooms whose windows carry a connection banner
  roomsTopZ: () => 0,                // highest stacking order of the floating room windows
  roomWindowHost: () => null,        // (code) the room window's element when open, visible, not minimised
  flushPendingStatus: () => {},      // (socket) sends a status chosen while offline
  resumeVoiceEngines: () => {},      // ({ reconnection })
  dropVoiceSilently: () => {},
  silentVoiceRejoin: () => {},
  loadCustomEmoji: () => {},
  loadChatFonts: () => {},
  startE2E: () => {},
  stopE2E: () => {},                 // sign-out: the encryption instance and the partner keys go
  dmEncryption: () => null,          // (code) { instance, partnerId, partnerKey() } when encryption runs here
  loadRankings: () => {},
  refreshProfileEditor: () => {},
  openEditProfile: async () => null, // Edit Profile: its pop-out, or the form in this window
  drawHomeHeader: () => {},          // the home header, after the own record changed outside home
  drawPanelView: () => {},           // (kind, { first }) members and subscriptions draw on connect

  // What pop-outs and the direct-call bindings ask of rooms and direct messages.
  invisibleModeNotice: () => {},     // (code?) a room refused while invisible
  roomCompactView: () => false,      // (code) the room window shows its compact view
  dmWindowElement: () => null,       // (code) the DM window's element
  dmSystemNote: () => false,         // (code, text) a system note in the DM window; false without one
  startDm: () => false,              // (partner or id) opens the conversation, or asks the server for one
  attachDmCall: () => {},            // (code) the call controller takes the shown conversation window
  detachDmCall: () => {},            // (code) and lets it go when the window closes
  refreshDmCallButton: () => {},     // (code) the call button follows the friends-only lock
  reportUser: () => {},              // ({ targetUserId, targetUsername, channelCode }) the user report dialog
  openServicesInPage: () => {},      // (roomCode, tab) without the window factory
  openGiftInPage: () => {},          // (record) without the window factory

  // The gift shortcuts of the user menu and the direct-message gift menu (the gift window).
  giftColor: () => {},               // (userId, name, currentTier, code)
  giftBadge: () => {},               // (userId, name, code)
  giftCrown: () => {},               // (userId, name, code)
  giftHighlight: () => {},           // (userId, name, code)
  giftNameColor: () => {},           // (userId, name, code)
  prepareGiftWindow: () => {},       // a gift menu opened: the hidden gift window is made ahead (main window only)

  // Opening rooms, and what room windows ask of the room features drawn inside them.
  openRoom: async () => false,       // (code) opens or raises a room; resolves true when it is open or opening
  fillRoomHeader: () => {},          // (code, channel) header chips, owner accent, topic
  renderMemberList: () => {},        // (code) schedules the member list
  roomMember: () => null,            // (code, userId) the member list's record of a user, or null
  joinRoomVoice: () => {},           // (code, { silent })
  leaveRoomVoice: () => {},          // (code) when in voice there
  setRoomMusicActive: () => {},      // (code, active) the active room's music plays, the others' is muted
  roomWired: (...a) => runHook('roomWired', a),       // (code, element) controls, settings and restrictions of the other room features
  roomClosed: (...a) => runHook('roomClosed', a),     // (code) game and music panels, DJ player, cameras, queue and watch windows go
  roomDisposed: (...a) => runHook('roomDisposed', a), // (code) the other room features drop the room from their registries
  takeRoomReply: () => null,         // (code) the id of the message the room's composer replies to, then cleared
  showGameLine: () => false,         // (code, message) a game line drawn by the games; false leaves it to the list
  playSound: () => {},               // (kind, volumeKey) a notification sound: msg, sent, mention, join, leave
  streamLive: () => null,            // (kind, code, userId) false when that camera or screen is known to be over
  whisperTo: () => {},               // (code, { id, username }) the room's composer whispers to that member
  roomVoiceAction: () => false,      // (code, action) refresh-voice, toggle-camera, toggle-screen, change-screen-source,
  // change-screen-area, leave-snatch, release-mic; false where voice is not there
  refreshScreenMenu: () => {},       // (code, menuElement) the Tools menu's screen-share items, as it opens
  refreshVoiceSection: () => {},     // (code) the sidebar's voice section after member, hand or restriction changes
  shareRoomMusic: () => false,       // (code, text) "/play" in the composer: true when the room's music took it
  roomSettings: () => null,          // (code) the room's switches as known (voice_enabled, snatch_enabled, ...), or null

  // Room voice and what it asks of the video side.
  roomVoiceEngine: () => null,       // (code) the room's RoomVoice while in voice, else null
  renderRoomVoice: () => {},         // (code) redraws the room's voice area
  refreshRoomVoice: () => null,      // (code, { keepCamera }) leaves and rejoins the room's voice
  roomStream: () => {},              // (code, kind "cam" | "screen", userId, stream or null) a stream from the voice mesh, own ones too
  roomVideoAction: () => {},         // (code, action, { fromPopout }) "toggle-camera", "toggle-screen", "view-screen",
  // "change-screen-source", "change-screen-area"
  roomVideoLeft: () => {},           // (code) the room's voice ended: its camera relays, live screens and viewers go
  refreshRoomVideo: () => {},        // (code) camera and screen buttons, camera count and viewers after a voice render
  openMemberCamera: () => null,      // (code, userId, name) a member's camera window (the low-end limit applies)
  clearRoomMusicBar: () => {},       // (code)

  // What the games and the music panel tell the room music.
  nttActive: () => false,            // (code) Name That Tune runs in the room
  nttInCharge: () => false,          // (code) the user is its Game Master or a moderator
  musicPanelChanged: () => {},       // (code) the music panel's state is due
  musicPanelResults: () => false,    // (payload) true when the music panel took the search answer
  gameSearchResults: () => false,    // (payload) true when a game took the search answer
  djStops: () => false,              // (code, action "next" | "stop") true when the DJ booth took it
  openMusicPanel: () => {},          // (code) the bar's queue button
  roomToolAllowed: () => null,       // (code, tool "karaoke" | "ytmusic" | "ntt" | "trivia") the room toolbar's right:
  // true or false, or null when it is not known (the feature's own rule holds)

  // What the colour studio bridge hands on.
  refreshServicesModal: () => {},
  onPerksChanged: () => {},          // redraw every room header and room window
  onMyColorChanged: () => {},        // redraw every room window

  // The notification centre's share of the notice list.
  filterNotifications: (list) => list,
  notificationsChanged: () => {},
  initSoundsSection: () => {},       // the settings window's Sounds section, on every opening
  openMyReports: () => {},           // a notification about an own report: My Connections on its reports tab
  openSoundManager: () => {},        // the Sounds section's "Sound Manager" button

  // The user menu and its dialogs, and what they ask of features that draw people and voice.
  openUserMenu: () => null,          // (event, userId, code?) the action menu on a user
  openReportDialog: () => null,      // (type "user" | "room" | other, { targetUserId, targetUsername, channelCode })
  openBalanceEditor: () => null,     // (userId, name, balance) the members directory's coins editor
  inviteToMic: async () => ({ ok: false }),   // (code, userId) → { ok, error }
  removeFromMic: async () => ({ ok: false }), // (code, userId) → { ok, error }
  requestRemoteControl: () => {},    // (userId, code, name)
  endRemoteControl: () => {},        // sign-out: both remote-control roles end
  roomVoiceFacts: () => null,        // (code) { micOwner, coMic, inVoice, raisedHands, cameras }: user ids
  roomUserRestrictions: () => null,  // (code, userId) { disabled, voice, text, camera }
  memberRenamed: () => {},           // (userId, { username, displayName }) the members directory follows
  memberBalanceChanged: () => {},    // (userId, qvBalance) the members directory follows

  // What the settings window asks of the administration and encryption features.
  initAdminSettings: () => {},       // every opening: the admin panel's visibility, the TURN section
  adminSettingsOpened: (...a) => runHook('adminSettingsOpened', a), // (me) a staff member's opening: sections that load then
  e2eInstance: () => null,           // this window's QirnChatE2E instance while encryption runs here
};

// Where a seam's default legitimately stays: the window kinds ("main" or a pop-out kind) that have the
// feature behind it, either `only` those kinds, every kind `except` those, or the kinds that start the
// feature `with` that name (kind-starts.js): a seam about that feature's own state, or asked only from
// views that feature draws, has nothing to act on in a kind that does not start it. Every other seam is
// provided by product code in every window kind whose code can call it; the seam census starts each kind
// and holds it to this.
const withFeature = (feature, names) => Object.fromEntries(names.map((n) => [n, { with: feature }]));
export const SEAM_KINDS = {
  // The main window's close buttons and quitting are the main window's alone; an update also starts from
  // the settings window, which has the main window clean up.
  closeMainWindow: { only: ['main'] },
  quitCleanup: { only: ['main', 'settings'] },
  afterQuitFailed: { only: ['main', 'settings'] },
  // Both sides of remote control run in the main window; pop-outs only ask it to start one.
  endRemoteControl: { only: ['main'] },
  // What's New starts after sign-in in the main window; its pop-out only shows the list.
  startWhatsNew: { only: ['main'] },
  // The room side of the games runs where a room is shown: game lines, the room music's questions.
  showGameLine: { only: ['main', 'room'] },
  nttActive: { only: ['main', 'room'] },
  nttInCharge: { only: ['main', 'room'] },
  gameSearchResults: { only: ['main', 'room'] },
  // The in-page room windows, and opening one (only the room list, My Connections and an invitation do).
  ...withFeature('rooms', ['closeRoomAndDmWindows', 'closeRoomWindows', 'visibleRoomWindows', 'openRoomCodes',
    'roomsTopZ', 'roomWindowHost', 'invisibleModeNotice', 'roomCompactView', 'openRoom']),
  ...withFeature('roomList', ['loadChannelsHttp', 'redrawRoomList']),
  // A room window's header, member list, rights and the moments it is wired, closed and disposed of.
  ...withFeature('roomManagement', ['fillRoomHeader', 'renderMemberList', 'roomMember', 'onPerksChanged',
    'roomUserRestrictions', 'roomToolAllowed', 'roomWired', 'roomClosed', 'roomDisposed']),
  // A room window's composer: whispers, the reply a GIF takes, the sender's name colour.
  ...withFeature('composers', ['whisperTo', 'takeRoomReply', 'onMyColorChanged']),
  // The voice engines of this window's rooms.
  ...withFeature('voice', ['resumeVoiceEngines', 'dropVoiceSilently', 'silentVoiceRejoin', 'joinRoomVoice',
    'leaveRoomVoice', 'refreshRoomVoice', 'roomVoiceEngine', 'refreshVoiceSection', 'roomVoiceFacts', 'inviteToMic',
    'removeFromMic']),
  ...withFeature('roomVideo', ['streamLive', 'openMemberCamera', 'refreshScreenMenu', 'roomVideoAction']),
  ...withFeature('music', ['setRoomMusicActive', 'shareRoomMusic', 'musicPanelChanged', 'musicPanelResults',
    'djStops', 'openMusicPanel']),
  // My Connections' tabs, drawn only where it is shown.
  ...withFeature('connections', ['openMyReports']),
  // The home screen's header, greeting, friends and own-status picker, and the profile editor it opens in
  // place: a panel pop-out enters its own view instead and shows none of them.
  ...withFeature('home', ['redrawHome', 'drawHomeHeader', 'stopGreeting', 'flushPendingStatus', 'refreshProfileEditor']),
  // Conversation windows and their encryption, the custom emoji and chat fonts of chat text.
  ...withFeature('dms', ['openDmCodes', 'visibleDmWindows', 'startE2E', 'stopE2E', 'dmEncryption']),
  ...withFeature('emoji', ['loadCustomEmoji']),
  ...withFeature('textStyle', ['loadChatFonts']),
  // The strip of minimised windows in the main window and the reports of the pop-outs it shows.
  ...withFeature('minimisedPreviews', ['startMinimisedReporters']),
  // The notice list behind the bell, its sounds and the microphone welcome of the main window.
  ...withFeature('notify', ['filterNotifications', 'notificationsChanged', 'playSound', 'micWelcomeAsk', 'micWelcomeBlocks',
    'refreshMicNote']),
  // The administration views: the panel views a reconnection redraws, the members directory, the managers.
  ...withFeature('admin', ['drawPanelView', 'memberRenamed', 'memberBalanceChanged', 'openSoundManager']),
};

// Moments that several features listen to. Each listener runs in the order it was added, and one
// that throws does not keep the others from theirs, so no start order can drop a feature's share.
const hooks = { roomWired: [], roomClosed: [], roomDisposed: [], adminSettingsOpened: [] };

function runHook(name, args) {
  for (const fn of hooks[name]) {
    try { fn(...args); } catch (e) { console.error(e); }
  }
}

const defaults = { ...seams };
const fanOut = Object.fromEntries(Object.keys(hooks).map((name) => [name, seams[name]]));

// The seams this window still leaves at their defaults, and the hooks nobody listens to.
export function unprovidedSeams() {
  return Object.keys(seams).filter((name) => (name in hooks ? !hooks[name].length : seams[name] === defaults[name]));
}

export function onHook(name, fn) {
  if (!(name in hooks)) throw new Error(`unknown hook ${name}`);
  hooks[name].push(fn);
  return () => { const i = hooks[name].indexOf(fn); if (i >= 0) hooks[name].splice(i, 1); };
}

export function provide(parts) {
  for (const [name, fn] of Object.entries(parts)) {
    if (!(name in seams)) throw new Error(`unknown seam ${name}`);
    if (name in hooks) {
      // Tests restore a copy of the defaults, which carries the hooks' own fan-outs.
      if (fn === fanOut[name]) continue;
      throw new Error(`${name} is a hook: listen to it with onHook`);
    }
    seams[name] = fn;
  }
}
