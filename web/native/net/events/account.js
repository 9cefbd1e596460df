// The table's own work for session and account events: the own user record, new tokens, rights
// and privacy choices. A handler answering false leaves the features out.
import { clientState, updateMe } from '../../state/client-state.js';
import { local, session } from '../../state/storage.js';
import { byId } from '../../util/dom.js';
import { isRecord } from '../../util/records.js';
import { setHandshakeToken } from '../socket.js';

function adoptToken(t) {
  if (typeof t !== 'string' || !t) return false;
  session.set('zomel_token', t);
  setHandshakeToken(t);
  return true;
}

const PRIVACY_KEYS = { dm_friends_only: 'dmFriendsOnly', profile_private: 'profilePrivate', dm_calls_off: 'dmCallsOff' };

export const accountHandlers = {
  // Only these reasons end the session here (the sign-out itself is the sign-in screen's).
  'force-logout': (p) => (p?.reason === 'gatekeeper' || p?.reason === 'account_deleted' ? undefined : false),
  'session-info': (p) => {
    if (!isRecord(p) || !clientState.me) return false;
    updateMe(p);
    return undefined;
  },
  'status-updated': (p) => {
    if (!isRecord(p) || !clientState.me) return false;
    const patch = {};
    if (p.status !== undefined) patch.status = p.status;
    if (p.statusText !== undefined) patch.statusText = p.statusText;
    updateMe(patch);
    return undefined;
  },
  renamed: (p) => {
    if (!isRecord(p)) return false;
    adoptToken(p.token);
    const me = clientState.me;
    if (me) updateMe({ displayName: p.user?.displayName || me.username });
    return undefined;
  },
  'admin-renamed-you': (p) => (adoptToken(p?.token) ? undefined : false),
  'admin-username-changed-you': (p) => (adoptToken(p?.token) ? undefined : false),
  'roles-updated': (p, socket) => {
    if (!isRecord(p) || !clientState.me) return false;
    const patch = {};
    for (const k of ['roles', 'effectiveLevel', 'permissions']) if (p[k] !== undefined) patch[k] = p[k];
    updateMe(patch);
    socket.emit('get-reports-count');
    return undefined;
  },
  'reports-count': (p) => {
    if (!isRecord(p)) return false;
    if (typeof p.allowed === 'boolean') updateMe({ canViewReports: p.allowed });
    const count = p.allowed === false ? 0 : Number(p.count) || 0;
    const badge = byId('home-reports-badge');
    if (badge) {
      badge.textContent = String(count);
      badge.style.display = count > 0 ? '' : 'none';
    }
    return undefined;
  },
  'badge-display-updated': (p) => {
    if (!isRecord(p) || p.badges === undefined) return false;
    updateMe({ badgeDisplay: p.badges });
    return undefined;
  },
  'user-privacy-setting-updated': (p) => {
    const field = PRIVACY_KEYS[p?.key];
    if (!field) return false;
    updateMe({ [field]: p.value });
    return undefined;
  },
  preferences: (p) => {
    if (!isRecord(p) || typeof p.default_room_settings !== 'string') return false;
    local.set('zomel_rt_default', p.default_room_settings);
    return undefined;
  },
};
