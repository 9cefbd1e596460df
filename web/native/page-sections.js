// The page's hidden sections and the feature that shows each: a window drops, before anything starts,
// every section whose feature its kind does not start, so that a pop-out holds no DOM or style for
// views it never shows.
import { featuresOf } from './kind-starts.js';

// Section id -> the feature that shows it ("main": the main window's own screens and overlays).
// Sections not named here stay in every window.
const SECTION_FEATURES = {
  'update-gate-screen': 'main',
  'auth-screen': 'main',
  'tou-modal': 'main',
  'home-screen': 'main',
  // The update offer opens from the main window's checks and from the App section of the settings.
  'update-available-modal': 'settings',
  'admin-gate-overlay': 'main',
  'mic-welcome-overlay': 'main',
  'rooms-popout-view': 'roomList',
  'home-room-ctx': 'roomList',
  'create-room-modal': 'roomList',
  'room-float-modal': 'rooms',
  'voice-settings-panel': 'voice',
  'room-invite-popout-view': 'roomManagement',
  'stream-popout-view': 'streamPopout',
  'viewers-popout-view': 'viewersPopout',
  'karaoke-popout-view': 'music',
  'music-popout-view': 'music',
  'game-popout-view': 'games',
  'connections-modal': 'connections',
  'native-settings-modal': 'settings',
  ...Object.fromEntries(['all-members-modal', 'audit-logs-modal', 'subscriptions-modal', 'bans-modal',
    'deleted-users-modal', 'create-account-modal', 'role-modal', 'webhook-modal', 'emoji-modal', 'font-modal',
    'gift-modal', 'emoji-crop-modal', 'sound-manager-modal', 'elite-bots-modal', 'discord-import-modal',
    'change-pass-modal', 'admin-action-modal', 'role-assign-center-modal'].map((id) => [id, 'admin'])),
};

// The ids of the sections a kind never shows.
export function sectionsDropped(kind) {
  const started = new Set(featuresOf(kind).map(([name]) => name));
  return Object.entries(SECTION_FEATURES)
    .filter(([, feature]) => (feature === 'main' ? kind !== 'main' : !started.has(feature)))
    .map(([id]) => id);
}

export function dropUnshownSections(kind, doc = globalThis.document) {
  if (!doc) return;
  for (const id of sectionsDropped(kind)) doc.getElementById(id)?.remove();
}
