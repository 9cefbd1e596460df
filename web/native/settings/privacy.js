// The Privacy section: who may message me and whether my profile is private, kept on the server;
// the toggles follow the server's answer in every window.
import { clientState } from '../state/client-state.js';
import { byId } from '../util/dom.js';

const TOGGLES = [['dm-friends-only-toggle', 'dm_friends_only', 'dmFriendsOnly'],
  ['profile-private-toggle', 'profile_private', 'profilePrivate']];

export function drawPrivacy() {
  const me = clientState.me || {};
  for (const [id, , field] of TOGGLES) {
    const box = byId(id);
    if (box) box.checked = me[field] === true;
  }
}

export function bindPrivacy() {
  for (const [id, key] of TOGGLES) {
    byId(id)?.addEventListener('change', (e) => {
      // Nothing is sent without a socket; the toggle shows what the server knows again.
      const s = clientState.socket;
      if (!s) { drawPrivacy(); return; }
      s.emit('update-user-privacy-setting', { key, value: !!e.target.checked });
    });
  }
}
