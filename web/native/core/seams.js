// Operations that features built on top of the foundation provide; each default keeps start-up and
// the connection working without them. Features plug in with provide({ name: fn }).
export const seams = {
  // Start-up and the signed-in home.
  startMinimisedReporters: () => {},
  waitForSession: async () => {},
  fillRememberedAccounts: () => {},
  checkServerStatus: () => {},
  enterSignedInHome: () => {},
  signOut: async () => {},           // ({ forced }) forced: the server ended the session, no server logout
  markMaintenance: () => {},
  rememberNetworkBan: () => {},
  micWelcomeAsk: () => {},
  quitCleanup: async () => {},       // leave rooms, log out, release the sign-in lock
  hasGiftWindow: () => false,
  closeMainWindow: () => {},         // the close buttons and close request of the main window
  micWelcomeBlocks: () => false,     // sign-in and registration wait for the microphone welcome
  refreshMicNote: () => {},
  stopGreeting: () => {},
  closeRoomAndDmWindows: () => {},   // sign-out: in-page room and DM windows go, voice rooms are left
  closeRoomWindows: () => {},        // going invisible: floating room windows close and their voice is left
  startWhatsNew: () => {},           // main window, after sign-in

  // What the connection asks of rooms, direct messages and voice.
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
  loadRankings: () => {},
  connectionsBlockedTabOpen: () => false,
  refreshProfileEditor: () => {},
  drawPanelView: () => {},           // (kind, { first }) members and subscriptions draw on connect

  // What pop-outs and the direct-call bindings ask of rooms and direct messages.
  invisibleModeNotice: () => {},     // (roomName?) a room refused while invisible
  roomCompactView: () => false,      // (code) the room window shows its compact view
  dmWindowElement: () => null,       // (code) the DM window's element
  dmSystemNote: () => false,         // (code, text) a system note in the DM window; false without one
  openServicesInPage: () => {},      // (roomCode, tab) without the window factory
  openGiftInPage: () => {},          // (record) without the window factory

  // What the colour studio bridge hands on.
  userColor: () => null,             // (user) the user colour of the chat text style
  refreshServicesModal: () => {},
  onPerksChanged: () => {},          // redraw every room header and room window
  onMyColorChanged: () => {},        // redraw every room window

  // The notification centre's share of the notice list.
  filterNotifications: (list) => list,
  notificationsChanged: () => {},
};

export function provide(parts) {
  for (const [name, fn] of Object.entries(parts)) {
    if (!(name in seams)) throw new Error(`unknown seam ${name}`);
    seams[name] = fn;
  }
}
