// Friends and presence plugged into the event table: the panel follows the friend events, presence
// feeds the friend toasts (from the main window only: every window with a socket gets the same
// events), and blocking or ignoring hides messages.
import { onServerEvent } from '../net/events/features.js';
import { isPopout } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { bindAddFriend, showSearchResults } from './add-friend.js';
import { queueFriendToast } from './friend-toasts.js';
import { redrawFriends, redrawFriendsSoon } from './friends-panel.js';
import { hideBlockedMessages } from './hide-blocked.js';
import { findFriend } from '../identity/presence.js';

const REDRAWN_BY = ['friends-list', 'friend-request-received', 'friend-request-sent', 'friend-request-accepted',
  'friend-removed', 'user-blocked'];
// Events that come in bursts: one redraw on the next frame.
const REDRAWN_SOON_BY = ['friend-status-changed', 'global-online-users'];
const HIDING_AFTER = ['blocked-users-list', 'ignored-users-list', 'user-blocked', 'user-ignored', 'user-unblocked',
  'user-unignored'];

// The table has already changed the online set; what is left is the toast and the redraw.
export function onPresence(p) {
  if (!isPopout()) {
    const friend = findFriend(p.userId) ||
      { friend_id: Number(p.userId), display_name: p.display_name, username: p.username, avatar: p.avatar };
    queueFriendToast(p.online ? 'online' : 'offline', friend);
  }
  redrawFriendsSoon();
}

export function startFriends() {
  for (const name of REDRAWN_BY) onServerEvent(name, () => redrawFriends());
  for (const name of REDRAWN_SOON_BY) onServerEvent(name, () => redrawFriendsSoon());
  for (const name of HIDING_AFTER) onServerEvent(name, () => hideBlockedMessages());
  onServerEvent('friend:presence', onPresence);
  onServerEvent('user-search-results', showSearchResults);
  bindAddFriend();
  // A nickname set in another window (the profile card) shows here too.
  globalThis.addEventListener?.('storage', (e) => { if (e.key === 'zomel_nicknames' && clientState.me) redrawFriends(); });
}
