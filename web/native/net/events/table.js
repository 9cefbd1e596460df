// The global socket event table: every server event the client listens to, registered once on each
// new socket, in every window. Each listener does the table's own share (state, notices) and then
// hands the event to the feature that draws it, when that feature is there.
import { popoutKind } from '../../host/window-kind.js';
import { onSocketCreated } from '../socket.js';
import { accountHandlers } from './account.js';
import { runFeatures } from './features.js';
import { peopleHandlers } from './people.js';
import { roomHandlers } from './rooms.js';
import { serviceHandlers } from './services.js';

// Events handled by features alone, by the feature that owns them.
const FEATURE_EVENTS = [
  // a ban the server tells
  'banned',
  // profiles and rights on screen
  'user-profile-changed', 'user-profile',
  // friends
  'user-search-results', 'dm-friends-grace',
  // rooms and channels
  'room-favorited', 'room-unfavorited', 'room-options-data', 'room-logs-data',
  'room:enforcer-updated', 'room:user_banned', 'room:user_kicked', 'room:invisible-blocked', 'room:user_disabled',
  'room:user_enabled', 'room:user-restriction-updated', 'global-announcement', 'global-announcement-rescinded',
  // messages
  'whisper-message', 'whisper-deleted', 'message-history', 'dm-message-read', 'message-edited', 'message-deleted',
  'reactions-updated', 'message-pinned', 'message-unpinned', 'message-archived', 'message-unarchived', 'user-typing',
  'online-users', 'room-modal-online-users', 'dm-buzz', 'link-preview-ready',
  // voice, cameras, music and remote control
  'voice-users-update', 'mic-owner-update', 'mic-locked', 'mic-unlocked', 'raised-hands-update', 'pod-speaking-update',
  'voice-refresh-requested', 'active-webcam-users', 'webcam-started', 'webcam-stopped', 'webcam-viewers-update',
  'stream-viewers-update', 'music-shared', 'music-queue-update', 'music-stopped', 'music-control', 'music-seek',
  'music-search-results', 'karaoke-search-results', 'remote-control-request', 'remote-control-response',
  'remote-offer', 'remote-answer', 'remote-ice-candidate', 'remote-control-end',
  // wallet, services access, catalogues
  'wallet-balance', 'wallet-credited', 'wallet-coins-credited', 'wallet-coins-updated', 'wallet-purchase-success',
  'wallet-insufficient', 'wallet-history', 'gcash-payment-rejected', 'soundfx-access-changed', 'studio-access-changed',
  'my-namecolor', 'namecolor-gradients', 'rankings-updated', 'gift-room-color-sent', 'gift-room-crown-sent',
  'gift-room-color-insufficient', 'gift-room-crown-insufficient', 'emoji-categories-updated', 'emoji-picks-updated',
  'emoji-updated', 'fonts-updated',
  // notifications
  'notification:new', 'notification:read', 'notification:clear', 'notification:count', 'notification:bulk',
  // administration
  'admin-subscriptions', 'admin-gcash-payments', 'admin-wallet-richlist', 'gatekeeper-list',
  'gatekeeper-user-search-results', 'account-created', 'admin-username-availability', 'admin-error', 'admin-success',
  'ban-list', 'deleted-users-list',
];

// The two game families go through the game relay: a game pop-out has no socket listener of its own for them.
export const GAME_EVENTS = ['ntt-state', 'ntt-active', 'ntt-round-win', 'trivia-loading', 'trivia-load-error',
  'trivia-state', 'trivia-active', 'room-trivia-batches-updated'];

const OWN = { ...accountHandlers, ...peopleHandlers, ...roomHandlers, ...serviceHandlers };

export const EVENT_TABLE = Object.freeze([...new Set([...Object.keys(OWN), ...FEATURE_EVENTS, ...GAME_EVENTS])]);

// The table's share first; false from it means the payload was not for this listener.
export function dispatch(name, payload, socket) {
  let own;
  try {
    own = OWN[name] ? OWN[name](payload, socket) : undefined;
  } catch (e) {
    console.error(e);
  }
  if (own && typeof own.then === 'function') {
    own.then((r) => { if (r !== false) runFeatures(name, payload, socket); }, (e) => console.error(e));
    return;
  }
  if (own !== false) runFeatures(name, payload, socket);
}

export const isGamePopout = () => ['ntt', 'trivia'].includes(popoutKind());

export function registerEventTable(socket) {
  const skipGames = isGamePopout();
  for (const name of EVENT_TABLE) {
    if (skipGames && GAME_EVENTS.includes(name)) continue;
    socket.on(name, (payload) => dispatch(name, payload, socket));
  }
  // The features that refresh on every connection (sound-effects and studio access) listen here.
  socket.on('connect', () => runFeatures('connect', undefined, socket));
}

export function startEventTable() {
  onSocketCreated(registerEventTable);
}
