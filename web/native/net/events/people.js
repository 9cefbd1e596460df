// The table's own work for presence, friends and blocking: the shared lists and sets of the client
// state; drawing them is the friends feature's.
import { fitMainWindow } from '../../host/main-window-fit.js';
import { isPopout } from '../../host/window-kind.js';
import { clientState } from '../../state/client-state.js';
import { notice } from '../../state/notice.js';
import { isRecord } from '../../util/records.js';

const idOf = (v) => (v === undefined || v === null || v === '' ? null : Number.isNaN(Number(v)) ? v : Number(v));
const findFriend = (id) => clientState.friends.find((f) => String(f.friend_id) === String(id));
const dropFriend = (id) => { clientState.friends = clientState.friends.filter((f) => String(f.friend_id) !== String(id)); };

function record(id, p, status, direction) {
  return { friend_id: idOf(id), username: p.username, display_name: p.display_name, avatar: p.avatar, role: p.role,
    status, direction };
}

// An acceptance refreshes only what it carries: a payload without a name keeps the one the request had.
const REFRESHED_ON_ACCEPT = ['display_name', 'avatar', 'role'];

// Replaces a set from records that carry user_id.
const idSet = (list) => new Set((Array.isArray(list) ? list : []).map((r) => idOf(r?.user_id)).filter((v) => v !== null));

// Once per window: the main window's first friend list fits it to its card.
let firstFriendList = true;

export const peopleHandlers = {
  'global-online-users': (p) => {
    if (!isRecord(p) || !Array.isArray(p.userIds)) return false;
    clientState.onlineUsers = new Set(p.userIds.map(Number).filter((n) => !Number.isNaN(n)));
    clientState.onlineUsersValid = true;
    return undefined;
  },
  'friend:presence': (p) => {
    if (!clientState.onlineUsersValid || !isRecord(p) || idOf(p.userId) === null) return false;
    const id = Number(p.userId);
    if (p.online) clientState.onlineUsers.add(id);
    else clientState.onlineUsers.delete(id);
    return undefined;
  },
  'friends-list': (p) => {
    if (!isRecord(p) || !Array.isArray(p.friends)) return false;
    clientState.friends = p.friends.filter(isRecord);
    if (firstFriendList && !isPopout()) fitMainWindow();
    firstFriendList = false;
    return undefined;
  },
  'friend-request-received': (p) => {
    if (!isRecord(p) || idOf(p.requesterId) === null) return false;
    if (!findFriend(p.requesterId)) {
      clientState.friends.push({ ...record(p.requesterId, p, 'pending', 'received'), display_name: p.display_name || p.username });
    }
    notice(`Friend request from ${p.username || p.display_name || 'Someone'}`, 'info');
    return undefined;
  },
  'friend-request-sent': (p) => {
    if (!isRecord(p) || idOf(p.friendId) === null) return false;
    if (!findFriend(p.friendId)) clientState.friends.push(record(p.friendId, p, 'pending', 'sent'));
    return undefined;
  },
  'friend-request-accepted': (p) => {
    if (!isRecord(p) || idOf(p.friendId) === null) return false;
    const f = findFriend(p.friendId);
    if (f) {
      f.status = 'accepted';
      for (const k of REFRESHED_ON_ACCEPT) if (p[k] !== undefined) f[k] = p[k];
    } else {
      clientState.friends.push(record(p.friendId, p, 'accepted', 'sent'));
    }
    return undefined;
  },
  'friend-removed': (p) => {
    if (!isRecord(p) || idOf(p.friendId) === null) return false;
    dropFriend(p.friendId);
    return undefined;
  },
  'friend-status-changed': (p) => {
    if (!isRecord(p) || idOf(p.userId) === null) return false;
    const f = findFriend(p.userId);
    if (f) Object.assign(f, { userStatus: p.status, statusText: p.statusText });
    for (const c of clientState.channels) {
      if (c?.dm_target && String(c.dm_target.id) === String(p.userId)) {
        Object.assign(c.dm_target, { status: p.status, statusText: p.statusText });
      }
    }
    return undefined;
  },
  'blocked-users-list': (p) => {
    if (!isRecord(p)) return false;
    clientState.blockedUsers = idSet(p.blocked);
    return undefined;
  },
  'ignored-users-list': (p) => {
    if (!isRecord(p)) return false;
    clientState.ignoredUsers = idSet(p.ignored);
    return undefined;
  },
  'user-blocked': (p) => {
    if (!isRecord(p) || idOf(p.targetUserId) === null) return false;
    clientState.blockedUsers.add(idOf(p.targetUserId));
    dropFriend(p.targetUserId);
    return undefined;
  },
  'user-unblocked': (p) => {
    if (!isRecord(p) || idOf(p.targetUserId) === null) return false;
    clientState.blockedUsers.delete(idOf(p.targetUserId));
    return undefined;
  },
  'user-ignored': (p) => {
    if (!isRecord(p) || idOf(p.targetUserId) === null) return false;
    clientState.ignoredUsers.add(idOf(p.targetUserId));
    return undefined;
  },
  'user-unignored': (p) => {
    if (!isRecord(p) || idOf(p.targetUserId) === null) return false;
    clientState.ignoredUsers.delete(idOf(p.targetUserId));
    return undefined;
  },
};
