// The registries of this page's conversation windows, by conversation code: elements, DmWindowState
// records, composers, the friends-only grace of partners, and where this page stands.
import { popoutKind, queryParam } from '../host/window-kind.js';
import { channelOf } from '../state/channels.js';
import { clientState, nickname } from '../state/client-state.js';
import { byId } from '../util/dom.js';
import { sameId } from '../util/ids.js';
import { isRecord } from '../util/records.js';

export const dms = {
  windows: new Map(),    // code -> the window element
  states: new Map(),     // code -> DmWindowState
  composers: new Map(),  // code -> { getText, clear, focus, insertText }
  grace: new Map(),      // partner id (text) -> friends-only grace
};

function newDmState(code) {
  return {
    visible: false,
    minimized: false,
    channelCode: code,
    unreadCount: 0,
    readTimers: new Map(),
    pendingFile: null,
    oldestMsgId: null,
    noMoreHistory: false,
    loadingHistory: false,
    pendingLoadBefore: null,
    pendingAutoShow: null,
    dmTarget: null,
    otherReadUpTo: 0,
    dmWinOpenSent: false,
    buzzCooldownUntil: 0,
  };
}

export function dmState(code) {
  if (!dms.states.has(code)) dms.states.set(code, newDmState(code));
  return dms.states.get(code);
}

// A part of a conversation window by its template id: dmPart(code, 'messages') is "dm-float-messages-" + code.
export const dmPart = (code, part) => byId(`dm-float-${part}-${code}`);

export { channelOf };
export const isDmCode = (code) => typeof code === 'string' && code !== '' && (clientState.dmCodes.has(code) || !!channelOf(code)?.is_dm);

export const inDmPopout = () => popoutKind() === 'dm';
export const ownDmCode = () => (inDmPopout() ? queryParam('code') || null : null);

export const partnerOf = (code) => {
  const t = dms.states.get(code)?.dmTarget || channelOf(code)?.dm_target;
  return isRecord(t) ? t : null;
};

export const isMe = (id) => sameId(id, clientState.me?.id);

// The partner as the user sees them: the local nickname, else the display or user name.
export const partnerName = (p, fallback = 'Direct Message') => (p ? nickname(p.id, p.display_name || p.username || fallback) : fallback);

// Visible, and this page has the focus and is this conversation's pop-out.
export function isFocusedHere(code) {
  const st = dms.states.get(code);
  return !!st?.visible && ownDmCode() === code && document.visibilityState !== 'hidden'
    && (typeof document.hasFocus !== 'function' || document.hasFocus());
}
