// A profile change of any user ("user-profile-changed") carried into what is on screen: the own
// record and header, the friends panel, direct-message partners and the messages of that user (the
// member lists, conversation windows and the profile card follow the event themselves).
import { seams } from '../core/seams.js';
import { clientState, nickname, updateMe } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { redrawFriendsSoon } from '../people/index.js';
import { fillAvatar, initialOf, pictureUrl, profileChange, shapeClass } from '../identity/identity.js';
import { findFriend } from '../identity/presence.js';
import { refreshEditorPreview } from './edit-profile.js';
import { drawHeader } from './header.js';
import { sameId } from '../util/ids.js';

const OWN_KEYS = ['displayName', 'username', 'avatar', 'avatarShape', 'bio', 'badgeDisplay'];
const DRAWN_KEYS = ['displayName', 'username', 'avatar', 'avatarShape'];
const AVATAR_KEYS = ['avatar', 'avatarShape', 'displayName'];
// Messages of a user on screen; webhook and imported messages only look like that user's.
const MESSAGES = '.message[data-user-id]:not(.webhook-message):not(.imported-message), .dm-float-msg-wrap[data-user-id]';
const AUTHORS = '.message-author, .dm-float-msg-name';
// A grouped conversation line keeps an empty avatar column: there is nothing to rebuild.
const DM_AVATARS = '.dm-float-msg-avatar:not(.dm-float-msg-avatar-spacer)';

function applyToOwnRecord({ userId, fields, has }) {
  const me = clientState.me;
  if (!me || !sameId(me.id, userId)) return false;
  updateMe(Object.fromEntries(OWN_KEYS.filter(has).map((k) => [k, fields[k]])));
  if (has('avatarShape') && typeof fields.avatarShape === 'string') local.set('zomel_avatar_shape', fields.avatarShape);
  if (DRAWN_KEYS.some(has)) {
    drawHeader();
    refreshEditorPreview();
  }
  return true;
}

function applyToFriend({ userId, fields, has }) {
  const f = findFriend(userId);
  if (!f) return false;
  if (has('displayName')) f.display_name = fields.displayName;
  if (has('username')) f.username = fields.username;
  if (has('avatar')) f.avatar = fields.avatar;
  return true;
}

function applyToDmPartners({ userId, fields, has }) {
  let drawn = false;
  for (const c of clientState.channels) {
    const partner = c?.is_dm ? c.dm_target : null;
    if (!partner || !sameId(partner.id, userId)) continue;
    if (has('displayName')) { partner.display_name = fields.displayName; partner.username = fields.displayName; }
    if (has('avatar')) partner.avatar = fields.avatar;
    if (has('avatarShape')) partner.avatar_shape = fields.avatarShape;
    drawn = drawn || has('displayName') || has('avatar');
  }
  return drawn;
}

const SHAPE_CLASS = /^avatar-[a-z-]{1,20}$/;
const currentShape = (el) => [...(el?.classList || [])].find((c) => SHAPE_CLASS.test(c)) || '';

// A room message's avatar as the message list builds it: the picture in its shape, else the initial
// on the name colour.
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

// A conversation line's avatar is the shared avatar box; the shape goes on the box itself.
function rebuildDmAvatar(box, { picture, shape, name, colour }) {
  for (const c of [...box.classList]) if (SHAPE_CLASS.test(c)) box.classList.remove(c);
  box.classList.add(shape);
  fillAvatar(box, { picture, name, colour });
}

// The two avatars a message line can have: where their picture, initial, shape and colour are read.
const AVATARS = [
  { boxes: '.message-avatar', picture: 'img', initial: '.message-avatar-initial', rebuild: rebuildMessageAvatar,
    shape: (box, img) => currentShape(img), colour: (box, initial) => initial?.style.background },
  { boxes: DM_AVATARS, picture: ':scope > .avatar-pic', initial: ':scope > .avatar-initial', rebuild: rebuildDmAvatar,
    shape: (box) => currentShape(box), colour: (box, initial) => (initial ? box.style.background : '') },
];

// Author names take the nickname or the new display name; avatars are rebuilt in their shape.
function applyProfileToMessages({ userId, fields, has }, root = document) {
  const id = String(userId);
  const name = has('displayName') ? fields.displayName : null;
  for (const msg of root.querySelectorAll(MESSAGES)) {
    if (msg.getAttribute('data-user-id') !== id) continue;
    const authors = msg.querySelectorAll(AUTHORS);
    if (name !== null) for (const a of authors) a.textContent = nickname(userId, name || a.textContent);
    if (!AVATAR_KEYS.some(has)) continue;
    const author = authors[0];
    for (const kind of AVATARS) {
      for (const box of msg.querySelectorAll(kind.boxes)) {
        const img = box.querySelector(kind.picture);
        const initial = box.querySelector(kind.initial);
        kind.rebuild(box, {
          picture: has('avatar') ? fields.avatar : img?.getAttribute('src'),
          shape: has('avatarShape') ? shapeClass(fields.avatarShape) : (kind.shape(box, img) || 'avatar-circle'),
          name: name ?? (author?.textContent || initial?.textContent || '?'),
          colour: kind.colour(box, initial) || author?.style.color || '',
        });
      }
    }
  }
}

export function applyProfileChange(p) {
  const change = profileChange(p);
  if (!change) return false;
  const own = applyToOwnRecord(change);
  const friend = applyToFriend(change);
  if (own || friend) redrawFriendsSoon();
  if (applyToDmPartners(change)) seams.redrawRoomList();
  applyProfileToMessages(change);
  return true;
}
