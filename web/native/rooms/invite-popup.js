// The toolbar's friend invitation pop-up: the accepted friends who are online, each with an
// "Invite" that nudges them to join this room. One at a time; a press elsewhere or Escape closes it.
import { isConnected, OFFLINE } from '../net/socket.js';
import { fillAvatar, shapeClass, shownName } from '../identity/identity.js';
import { acceptedFriends, isFriendOnline, shownFriendStatus } from '../identity/presence.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { openPopup, PRESSES } from '../ui/popup.js';
import { popoverZ } from '../ui/stacking.js';
import { userColour } from '../util/colour.js';

const INVITE_POPUP_ID = 'room-invite-popup';
const WIDTH = 308;
const ROW_H = 44;
const CHROME_H = 36;
const MAX_H = 320;
const MARGIN = 8;

let open = null;  // the open pop-up's popup

export const closeInvitePopup = () => open?.close();

// Where the pop-up opens: above the button, kept inside the window.
export function invitePopupPlace(buttonRect, friends, windowWidth) {
  return {
    top: Math.max(MARGIN, buttonRect.top - Math.min(MAX_H, ROW_H * friends + CHROME_H) - MARGIN),
    left: Math.min(buttonRect.left, windowWidth - WIDTH),
  };
}

function friendRow(code, f, status) {
  const row = el('div', 'room-invite-row');
  const name = nickname(f.friend_id, shownName(f, 'User'));
  const avatar = el('span', `room-invite-avatar ${shapeClass(f.avatarShape)}`);
  const dot = el('span', `room-invite-status ${shownFriendStatus(f)}`);
  dot.setAttribute('data-keep', '');
  avatar.append(dot);
  fillAvatar(avatar, { picture: f.avatar, name, colour: userColour(f) });
  const invite = el('button', 'btn btn-small room-invite-btn', 'Invite');
  invite.type = 'button';
  invite.addEventListener('click', () => {
    if (!isConnected()) {
      status.textContent = OFFLINE.error;
      return;
    }
    clientState.socket.emit('room-invite-friend', { targetUserId: f.friend_id, channelCode: code });
    invite.disabled = true;
    invite.textContent = 'Sent ✓';
    invite.classList.add('is-sent');
  });
  row.append(avatar, el('span', 'room-invite-name', name), invite);
  return row;
}

export function toggleInvitePopup(code, anchor) {
  if (open) {
    open.close();
    return null;
  }
  const friends = acceptedFriends().filter((f) => isFriendOnline(f));
  const pop = el('div', 'room-invite-popup');
  pop.id = INVITE_POPUP_ID;
  pop.append(el('div', 'room-invite-head', friends.length ? 'Invite Friends to Room' : 'Invite Friends'));
  const status = el('div', 'room-invite-note');
  const list = el('div', 'room-invite-list');
  if (!friends.length) list.append(el('div', 'room-invite-empty', 'No online friends to invite'));
  for (const f of friends) list.append(friendRow(code, f, status));
  pop.append(list, status);
  const popup = openPopup(pop, {
    place: () => {
      const r = anchor?.getBoundingClientRect?.() || { top: window.innerHeight, left: 0 };
      const at = invitePopupPlace(r, friends.length, window.innerWidth);
      Object.assign(pop.style, { top: `${at.top}px`, left: `${Math.max(MARGIN, at.left)}px` });
    },
    zIndex: popoverZ(), closeOn: PRESSES, inside: (e) => !!anchor?.contains(e.target),
    onClose: () => { if (open === popup) open = null; },
  });
  open = popup;
  return pop;
}
