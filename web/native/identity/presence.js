// Who of the friends is online and with which status, the friendship state of a user id, and the
// blocked and ignored states that user menus and the message lists ask for.
import { clientState } from '../state/client-state.js';
import { sameId } from '../util/ids.js';

export const findFriend = (id) => clientState.friends.find((f) => sameId(f?.friend_id, id)) || null;

// Either spelling of the server's fields.
export const friendStatus = (f) => f?.userStatus || f?.userstatus || 'online';
export function friendStatusText(f) {
  const t = f?.statusText ?? f?.statustext;
  return typeof t === 'string' ? t : '';
}

// While the global online set is empty the friend's own flag decides; once it has entries, only the
// set does. Invisible is offline either way.
export function isFriendOnline(f, state = clientState) {
  if (friendStatus(f) === 'invisible') return false;
  if (state.onlineUsers.size > 0) return state.onlineUsers.has(Number(f?.friend_id));
  return !!f?.isOnline;
}

// The status a friend row shows: offline rows say so, invisible never shows.
export const shownFriendStatus = (f) => (isFriendOnline(f) ? friendStatus(f) : 'offline');

export const acceptedFriends = () => clientState.friends.filter((f) => f?.status === 'accepted');

// "accepted", "pending_sent", "pending_received", or null.
export function friendshipState(id) {
  const f = findFriend(id);
  if (!f) return null;
  if (f.status === 'accepted') return 'accepted';
  if (f.status === 'pending') return f.direction === 'received' ? 'pending_received' : 'pending_sent';
  return null;
}

const inSet = (set, id) => [...set].some((v) => sameId(v, id));
export const blockedState = (id) => (inSet(clientState.blockedUsers, id) ? 'blocked' : 'none');
export const ignoredState = (id) => (inSet(clientState.ignoredUsers, id) ? 'ignored' : 'none');
export const isBlockedOrIgnored = (id) => blockedState(id) === 'blocked' || ignoredState(id) === 'ignored';
