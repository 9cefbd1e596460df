// Hides the messages of blocked and ignored users on screen; the user's own are never hidden.
import { clientState } from '../state/client-state.js';
import { isBlockedOrIgnored } from '../identity/presence.js';

const MESSAGES = '.message[data-user-id], .dm-float-msg-wrap[data-user-id]';

export function hideBlockedMessages(root = document) {
  const me = clientState.me?.id;
  for (const el of root.querySelectorAll(MESSAGES)) {
    const id = el.getAttribute('data-user-id');
    const own = me !== undefined && me !== null && String(me) === id;
    el.classList.toggle('user-blocked-hidden', !own && isBlockedOrIgnored(id));
  }
}
