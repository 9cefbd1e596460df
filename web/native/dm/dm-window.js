// DmWindow: the conversation view copied from the page template, its header (name, colour, avatar,
// online dot, add-friend button), status line, friends-only lock, showing it and closing it.
import { seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { clientState } from '../state/client-state.js';
import { hex6Colour, hexColour } from '../util/colour.js';
import { byId } from '../util/dom.js';
import { sameId } from '../util/ids.js';
import { quiet } from '../windows/window-factory.js';
import { fillAvatar } from '../identity/identity.js';
import { friendshipState as friendState } from '../identity/presence.js';
import { dmList, renderFullHistory, scrollToBottom } from './dm-list.js';
import { dmPart, dms, dmState, inDmPopout, isMe, ownDmCode, partnerName, partnerOf } from './dm-registry.js';

const FOCUS_DELAY_MS = 80;
const ICONS = { accepted: '', sent: '🕒', received: '✔️', none: '➕' };

// The deep copy of the template: every "dm-float-…" id gets "-" and the code.
function buildDmWindow(code) {
  const template = byId('dm-float-modal');
  if (!template) return null;
  const el = template.cloneNode(true);
  el.id = `dm-float-modal-${code}`;
  el.style.display = 'none';
  el.dataset.code = code;
  if (inDmPopout()) el.classList.add('standalone');
  for (const d of el.querySelectorAll('[id^="dm-float-"]')) d.id = `${d.id}-${code}`;
  document.body.appendChild(el);
  dms.windows.set(code, el);
  return el;
}

const friendRecord = (id) => clientState.friends.find((f) => f && sameId(f.friend_id, id)) || null;

// "accepted", "sent", "received" or "none".
function friendshipState(id) {
  const state = friendState(id);
  return state === 'pending_sent' ? 'sent' : state === 'pending_received' ? 'received' : state || 'none';
}

export function isLocked(code) {
  const p = partnerOf(code);
  if (!p || !p.dmFriendsOnly || isMe(p.id) || clientState.me?.isAdmin) return false;
  if (dms.grace.get(String(p.id)) === true) return false;
  return friendshipState(p.id) !== 'accepted';
}

export function applyLock(code) {
  const el = dms.windows.get(code);
  if (!el) return;
  const locked = isLocked(code);
  el.classList.toggle('dm-friends-locked', locked);
  const notice = dmPart(code, 'friends-only');
  if (notice) {
    notice.textContent = locked
      ? `${partnerName(partnerOf(code), 'This member')} only accepts messages from friends. Send them a friend request to start the conversation.`
      : '';
    notice.style.display = locked ? '' : 'none';
  }
  seams.refreshDmCallButton(code);
}

const FRIEND_BUTTON = {
  sent: ['Cancel Friend Request', 'state-pending'],
  received: ['Accept Friend Request', 'state-accept'],
  none: ['Add Friend', 'state-add'],
};

function drawFriendButton(code) {
  const b = dmPart(code, 'addfriend-btn');
  if (!b) return;
  const p = partnerOf(code);
  const state = p && !isMe(p.id) ? friendshipState(p.id) : 'accepted';
  b.classList.remove('state-pending', 'state-accept', 'state-add');
  if (state === 'accepted') {
    b.style.display = 'none';
    return;
  }
  const [title, cls] = FRIEND_BUTTON[state];
  b.style.display = '';
  b.title = title;
  b.setAttribute('aria-label', title);
  b.classList.add(cls);
  b.textContent = ICONS[state];
  b.dataset.state = state;
}

// The click sends the matching friend event and switches the button at once.
export function friendButtonClick(code) {
  const p = partnerOf(code);
  const s = clientState.socket;
  if (!p || !s?.connected) return;
  const state = friendshipState(p.id);
  const others = clientState.friends.filter((f) => !sameId(f?.friend_id, p.id));
  const rec = (status, direction) => ({ friend_id: p.id, username: p.username, display_name: p.display_name, avatar: p.avatar,
    status, direction });
  if (state === 'received') {
    s.emit('friend-request-action', { requesterId: p.id, action: 'accept' });
    clientState.friends = [...others, rec('accepted', 'received')];
  } else if (state === 'sent') {
    s.emit('cancel-friend-request', { targetUserId: p.id });
    clientState.friends = others;
  } else if (state === 'none') {
    s.emit('send-friend-request', { targetUserId: p.id });
    clientState.friends = [...others, rec('pending', 'sent')];
  }
  drawFriendButton(code);
  applyLock(code);
}

// The partner's colour: a valid subscription colour, else a valid role colour.
export function headerColour(p) {
  if (!p) return '';
  return hexColour(p.subColor) || hexColour(p.role && typeof p.role === 'object' ? p.role.color : '');
}

function drawHeader(code) {
  const p = partnerOf(code);
  const name = dmPart(code, 'name');
  const colour = headerColour(p);
  if (name) {
    name.textContent = p ? partnerName(p) : 'Direct Message';
    name.style.color = colour;
  }
  const header = dmPart(code, 'header');
  if (header) {
    const six = hex6Colour(colour);
    if (six) {
      const rgb = [1, 3, 5].map((i) => parseInt(six.slice(i, i + 2), 16)).join(', ');
      header.style.background = `linear-gradient(160deg, rgba(${rgb}, 0.08) 0%, rgba(${rgb}, 0.02) 60%, transparent 100%)`;
      header.style.borderBottom = `1px solid rgba(${rgb}, 0.08)`;
    } else {
      header.style.background = '';
      header.style.borderBottom = '';
    }
  }
  const box = dms.windows.get(code)?.querySelector('.dm-float-avatar');
  if (box) {
    box.querySelector('.dm-float-online-dot')?.setAttribute('data-keep', '');
    fillAvatar(box, p ? { picture: p.avatar, name: p.display_name || p.username || '?', colour } : { name: '💬' });
  }
}

const friendOf = (p) => (p ? friendRecord(p.id) : null);

// Status line and online dot from the partner record (else the friend record).
export function drawPresence(code) {
  const el = dms.windows.get(code);
  const p = partnerOf(code);
  if (!el) return;
  const status = p?.status || friendOf(p)?.userStatus || '';
  const line = el.querySelector('.dm-float-status');
  if (line) {
    const raw = p?.statusText || friendOf(p)?.statusText || '';
    const textEl = line.querySelector('.dm-float-status-text');
    const shown = status !== 'invisible' && typeof raw === 'string' && raw.trim() !== '';
    if (textEl) {
      textEl.replaceChildren();
      if (shown) {
        const links = globalThis.StatusLinks;
        if (typeof links?.html === 'function') {
          const t = document.createElement('template');
          t.innerHTML = String(links.html(raw));
          textEl.append(t.content);
        } else {
          textEl.textContent = raw;
        }
      }
    }
    line.dataset.statusTipLabel = p ? partnerName(p, '') : '';
    line.style.display = shown ? '' : 'none';
  }
  const dot = el.querySelector('.dm-float-online-dot');
  if (dot) {
    const online = !!p && clientState.onlineUsers.has(Number(p.id)) && status !== 'invisible';
    dot.style.display = online ? '' : 'none';
    dot.classList.toggle('away', status === 'away');
    dot.classList.toggle('dnd', status === 'dnd');
  }
}

export function hideUnreadDot(code) {
  const dot = dmPart(code, 'unread-dot');
  if (dot) {
    dot.style.display = 'none';
    dot.textContent = '';
  }
}

export function showUnreadDot(code) {
  const dot = dmPart(code, 'unread-dot');
  if (!dot) return;
  dot.textContent = String(dmState(code).unreadCount);
  dot.style.display = '';
}

let focusWaiter = null;

// Shows the window with the given messages; null leaves the list empty while the history loads.
export function showDmWindow(channel, messages = []) {
  const code = channel?.code;
  if (!code) return null;
  const el = dms.windows.get(code) || buildDmWindow(code);
  if (!el) return null;
  const st = dmState(code);
  st.dmTarget = channel.dm_target && typeof channel.dm_target === 'object' ? channel.dm_target : null;
  st.unreadCount = 0;
  st.minimized = false;
  st.visible = true;
  drawHeader(code);
  drawFriendButton(code);
  applyLock(code);
  if (messages) renderFullHistory(code, messages);
  else dmList(code)?.replaceChildren();
  el.style.display = 'flex';
  const s = clientState.socket;
  if (!st.dmWinOpenSent && s?.connected) {
    s.emit('dm-window-open', { code });
    st.dmWinOpenSent = true;
  }
  seams.attachDmCall(code);
  hideUnreadDot(code);
  scrollToBottom(code);
  const focusInput = () => { if (st.visible) dms.composers.get(code)?.focus(); };
  if (typeof document.hasFocus !== 'function' || document.hasFocus()) setTimeout(focusInput, FOCUS_DELAY_MS);
  else if (!focusWaiter) {
    focusWaiter = () => { window.removeEventListener('focus', focusWaiter); focusWaiter = null; focusInput(); };
    window.addEventListener('focus', focusWaiter);
  }
  drawPresence(code);
  return el;
}

// Every window again after a friend-list or presence change.
export function refreshAllWindows() {
  for (const code of dms.windows.keys()) {
    drawFriendButton(code);
    applyLock(code);
    drawPresence(code);
  }
}

// A profile change of a partner: the window's partner record takes it (the channel list's copy may be
// another object by now), and a new name or picture shows wherever the window names the partner.
export function applyPartnerProfile({ userId, fields, has }) {
  for (const code of dms.states.keys()) {
    const p = partnerOf(code);
    if (!p || !sameId(p.id, userId)) continue;
    if (has('displayName')) { p.display_name = fields.displayName; p.username = fields.displayName; }
    if (has('avatar')) p.avatar = fields.avatar;
    if (has('avatarShape')) p.avatar_shape = fields.avatarShape;
    if (!has('displayName') && !has('avatar')) continue;
    drawHeader(code);
    drawPresence(code);
    applyLock(code);
    if (ownDmCode() === code) quiet(() => currentWindow()?.setTitle(partnerName(p)));
  }
}

// Escape or a deleted conversation: the server hears of it, the call controller lets go, the window goes.
export function closeDmWindow(code) {
  const st = dms.states.get(code);
  const s = clientState.socket;
  if (st?.dmWinOpenSent && s?.connected) s.emit('dm-window-close', { code });
  if (st) {
    st.dmWinOpenSent = false;
    st.visible = false;
  }
  seams.detachDmCall(code);
  const el = dms.windows.get(code);
  if (el) el.style.display = 'none';
  if (inDmPopout()) quiet(() => currentWindow()?.close());
}
