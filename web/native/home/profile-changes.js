// A profile change of any user ("user-profile-changed") carried into what is on screen: the own
// record and header, the friends panel, direct-message partners and the messages of that user.
import { seams } from '../core/seams.js';
import { clientState, nickname, updateMe } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { redrawFriendsSoon } from '../people/friends-panel.js';
import { initialOf, pictureUrl, shapeClass } from '../people/identity.js';
import { findFriend } from '../people/presence.js';
import { refreshEditorPreview } from './edit-profile.js';
import { drawHeader } from './header.js';

const OWN_KEYS = ['displayName', 'username', 'avatar', 'avatarShape', 'bio', 'badgeDisplay'];
const DRAWN_KEYS = ['displayName', 'username', 'avatar', 'avatarShape'];
// Messages of a user on screen; webhook and imported messages only look like that user's.
const MESSAGES = '.message[data-user-id]:not(.webhook-message):not(.imported-message), .dm-float-msg-wrap[data-user-id]';
const AVATARS = '.message-avatar, .dm-float-msg-avatar';

const same = (a, b) => a !== undefined && a !== null && String(a) === String(b);

function applyToOwnRecord(p, has) {
  const me = clientState.me;
  if (!me || !same(me.id, p.userId)) return false;
  const patch = Object.fromEntries(OWN_KEYS.filter(has).map((k) => [k, p[k]]));
  updateMe(patch);
  if (has('avatarShape') && typeof p.avatarShape === 'string') local.set('zomel_avatar_shape', p.avatarShape);
  if (DRAWN_KEYS.some(has)) {
    drawHeader();
    refreshEditorPreview();
  }
  return true;
}

function applyToFriend(p, has) {
  const f = findFriend(p.userId);
  if (!f) return false;
  if (has('displayName')) f.display_name = p.displayName;
  if (has('username')) f.username = p.username;
  if (has('avatar')) f.avatar = p.avatar;
  return true;
}

function applyToDmPartners(p, has) {
  let drawn = false;
  for (const c of clientState.channels) {
    const partner = c?.is_dm ? c.dm_target : null;
    if (!partner || !same(partner.id, p.userId)) continue;
    if (has('displayName')) { partner.display_name = p.displayName; partner.username = p.displayName; }
    if (has('avatar')) partner.avatar = p.avatar;
    if (has('avatarShape')) partner.avatar_shape = p.avatarShape;
    drawn = drawn || has('displayName') || has('avatar');
  }
  return drawn;
}

const SHAPE_CLASS = /^avatar-[a-z-]{1,20}$/;
const currentShape = (img) => [...(img?.classList || [])].find((c) => SHAPE_CLASS.test(c)) || '';

// A message avatar as the message list builds it: the picture in its shape, else the initial on
// the name colour.
function rebuildMessageAvatar(box, { picture, shape, name, colour }) {
  const url = pictureUrl(picture);
  const showInitial = () => {
    const initial = document.createElement('span');
    initial.className = 'message-avatar-initial';
    initial.textContent = initialOf(name);
    initial.style.background = colour;
    box.replaceChildren(initial);
  };
  if (!url) { showInitial(); return; }
  const img = document.createElement('img');
  img.className = `message-avatar-img ${shape}`;
  img.alt = '';
  img.addEventListener('error', showInitial, { once: true });
  img.src = url;
  box.replaceChildren(img);
}

// Author names take the nickname or the new display name; avatars are rebuilt in their shape.
export function applyProfileToMessages(p, has, root = document) {
  const id = String(p.userId);
  for (const msg of root.querySelectorAll(MESSAGES)) {
    if (msg.getAttribute('data-user-id') !== id) continue;
    const authors = msg.querySelectorAll('.message-author, .dm-float-msg-author');
    if (has('displayName')) for (const a of authors) a.textContent = nickname(p.userId, p.displayName || a.textContent);
    if (!['avatar', 'avatarShape', 'displayName'].some(has)) continue;
    for (const box of msg.querySelectorAll(AVATARS)) {
      const img = box.querySelector('img');
      const initial = box.querySelector('.message-avatar-initial, .avatar-initial');
      rebuildMessageAvatar(box, {
        picture: has('avatar') ? p.avatar : img?.getAttribute('src'),
        shape: has('avatarShape') ? shapeClass(p.avatarShape) : (currentShape(img) || 'avatar-circle'),
        name: has('displayName') ? p.displayName : (authors[0]?.textContent || initial?.textContent || '?'),
        colour: initial?.style.background || authors[0]?.style.color || '',
      });
    }
  }
}

export function applyProfileChange(p) {
  if (!p || typeof p !== 'object' || p.userId === undefined || p.userId === null || p.userId === '') return false;
  const has = (k) => Object.prototype.hasOwnProperty.call(p, k) && p[k] !== undefined;
  const own = applyToOwnRecord(p, has);
  const friend = applyToFriend(p, has);
  if (own || friend) redrawFriendsSoon();
  if (applyToDmPartners(p, has)) seams.redrawRoomList();
  applyProfileToMessages(p, has);
  return true;
}
