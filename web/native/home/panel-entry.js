// The signed-in step of a panel pop-out that shows nothing of the home: it takes the session's own record,
// opens its view and connects, without the home screen's header, friends and status picker; and its way
// to the profile editor, which is a window of its own.
import { provide, seams } from '../core/seams.js';
import { connect } from '../net/socket.js';
import { setMe } from '../state/client-state.js';
import { safe } from '../util/safe.js';
import { openEditProfile } from '../windows/openers.js';
import { openOwnView } from '../windows/popout-views.js';

function enterPanel(user) {
  setMe(user);
  safe(seams.redrawRoomList);
  openOwnView();
  return connect();
}

export function startPanelEntry() {
  provide({ enterSignedInHome: enterPanel, openEditProfile });
}
