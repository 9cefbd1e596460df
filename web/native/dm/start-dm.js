// Starting a conversation from the friends list, a profile or the user menu: an existing one opens,
// else the server is asked for one and its window opens focused when "dm-opened" answers.
import { emitTo } from '../host/framework.js';
import { refreshChannelsSoon } from '../net/events/rooms.js';
import { isConnected } from '../net/socket.js';
import { isPopout } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { openDm } from '../windows/openers.js';
import { sameId } from '../util/ids.js';

// A pop-out's request, for the main window to carry out.
export const START_DM_EVENT = 'quelvane-start-dm';

const partnerIdOf = (partner) => (partner && typeof partner === 'object' ? partner.id ?? partner.user_id ?? partner.friend_id : partner);

export function startDm(partner) {
  const id = partnerIdOf(partner);
  if (id === undefined || id === null || id === '') return false;
  if (!isConnected()) {
    notice('Not connected to the server.', 'warning');
    return false;
  }
  // The main window opens conversations, and only a request it sent itself tells it that the
  // server's "dm-opened" is the user's own: from a pop-out the window would open in the background.
  if (isPopout()) {
    emitTo('main', START_DM_EVENT, { targetUserId: id });
    return true;
  }
  const existing = clientState.channels.find((c) => c?.is_dm && c.dm_target && sameId(c.dm_target.id, id));
  if (existing) {
    openDm(existing, { focus: true });
    return true;
  }
  clientState.pendingDmTarget = Number.isNaN(Number(id)) ? id : Number(id);
  clientState.socket.emit('start-dm', { targetUserId: clientState.pendingDmTarget });
  refreshChannelsSoon();
  return true;
}
