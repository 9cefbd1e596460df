// The friends panel of the home screen: online and offline friends with the user's own row, the
// requests in both directions, the tabs, the home statistics and the actions on a row.
import { seams } from '../core/seams.js';
import { isConnected } from '../net/socket.js';
import { clientState, nickname } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { userColour } from '../util/colour.js';
import { atNextFrame, byId, hide, show } from '../util/dom.js';
import { avatarElement, nameElement, shapeClass, shownName } from '../identity/identity.js';
import {
  findFriend, friendStatus, friendStatusText, isFriendOnline, shownFriendStatus,
} from '../identity/presence.js';
import { sameId } from '../util/ids.js';

const TAB_KEY = 'zomel_friends_active_tab';
const OFFLINE = 'Not connected to the server.';

const badgeText = (n) => (n > 99 ? '99+' : String(n));

// The panel's content as data: the online, offline, incoming and outgoing lists.
function panelModel(friends = clientState.friends) {
  const accepted = friends.filter((f) => f?.status === 'accepted');
  const pending = friends.filter((f) => f?.status === 'pending');
  return {
    accepted,
    online: accepted.filter((f) => isFriendOnline(f)),
    offline: accepted.filter((f) => !isFriendOnline(f)),
    incoming: pending.filter((f) => f.direction === 'received'),
    outgoing: pending.filter((f) => f.direction !== 'received'),
  };
}

// Status links from the status-link script when it is there (it escapes first), else plain text.
export function setStatusText(el, value) {
  const links = globalThis.StatusLinks;
  if (links && typeof links.html === 'function') el.innerHTML = links.html(value);
  else el.textContent = value;
}

function dmChannelWith(id) {
  return clientState.channels.find((c) => c?.is_dm && sameId(c.dm_target?.id, id)) || null;
}

function unreadOf(id) {
  const c = dmChannelWith(id);
  const n = Number(c?.unreadCount ?? c?.unread_count) || 0;
  return n > 0 ? n : 0;
}

function actionButton(action, label, title) {
  const b = el('button', `friend-action friend-action-${action}`, label);
  b.type = 'button';
  b.dataset.action = action;
  b.title = title;
  b.setAttribute('aria-label', title);
  return b;
}

function rowAvatar(record, name, status) {
  const box = avatarElement(`friend-avatar ${shapeClass(record?.avatarShape || record?.avatar_shape)}`,
    { picture: record?.avatar, name, colour: userColour(record) });
  const dot = el('span', `friend-status-dot ${status}`);
  dot.setAttribute('data-keep', '');
  box.appendChild(dot);
  return box;
}

function friendRow(f, { section }) {
  const name = nickname(f.friend_id, shownName(f));
  const status = section === 'friends' ? shownFriendStatus(f) : 'offline';
  const row = el('div', `friend-row friend-row-${status}`);
  row.dataset.friendId = String(f.friend_id);
  row.dataset.section = section;
  row.appendChild(rowAvatar(f, name, status));
  const info = el('div', 'friend-info');
  info.appendChild(nameElement('span', 'friend-name', f, name));
  const statusValue = friendStatusText(f);
  if (section === 'friends' && statusValue && friendStatus(f) !== 'invisible') {
    const line = el('span', 'friend-status-text');
    setStatusText(line, statusValue);
    info.appendChild(line);
  }
  row.appendChild(info);
  const actions = el('div', 'friend-actions');
  if (section === 'friends') {
    const unread = unreadOf(f.friend_id);
    if (unread) row.appendChild(el('span', 'friend-unread', badgeText(unread)));
    actions.append(actionButton('message', '💬', 'Message'), actionButton('remove', '✕', 'Remove friend'));
  } else if (section === 'incoming') {
    actions.append(actionButton('accept', '✓', 'Accept'), actionButton('decline', '✕', 'Decline'));
  } else {
    actions.append(el('span', 'friend-tag', 'Sent'), actionButton('cancel', '✕', 'Cancel request'));
  }
  row.appendChild(actions);
  return row;
}

function ownRow() {
  const me = clientState.me || {};
  const name = me.displayName || me.username || '?';
  const status = ['away', 'dnd', 'invisible'].includes(me.status) ? me.status : 'online';
  const row = el('div', `friend-row friend-row-self friend-row-${status}`);
  row.dataset.self = '';
  row.appendChild(rowAvatar({ ...me, avatar_shape: me.avatarShape }, name, status));
  const info = el('div', 'friend-info');
  const head = el('span', 'friend-name-line');
  head.append(nameElement('span', 'friend-name', me, name), el('span', 'friend-tag friend-tag-self', 'You'));
  info.appendChild(head);
  if (me.statusText) {
    const line = el('span', 'friend-status-text');
    setStatusText(line, String(me.statusText));
    info.appendChild(line);
  }
  row.appendChild(info);
  return row;
}

const heading = (textValue, dim) => el('div', `friends-heading${dim ? ' friends-heading-dim' : ''}`, textValue);

function fill(container, nodes) {
  if (!container) return;
  container.replaceChildren(...nodes);
}

// Presence and status changes come in bursts: they redraw the panel once, on the next frame.
let pendingFrame = null;

export function redrawFriendsSoon() {
  if (pendingFrame !== null) return;
  const run = () => { pendingFrame = null; redrawFriends(); };
  pendingFrame = atNextFrame(run);
}

export function redrawFriends() {
  pendingFrame = null;
  if (!byId('friends-list-online')) return;
  const m = panelModel();
  fill(byId('friends-list-online'), [heading(`Online — ${m.online.length + 1}`), ownRow(),
    ...m.online.map((f) => friendRow(f, { section: 'friends' }))]);
  fill(byId('friends-list-offline'), m.offline.length
    ? [heading(`Offline — ${m.offline.length}`, true), ...m.offline.map((f) => friendRow(f, { section: 'friends' }))] : []);
  (m.accepted.length ? hide : show)(byId('friends-empty'));

  const requests = [];
  if (m.incoming.length) requests.push(heading(`Incoming — ${m.incoming.length}`), ...m.incoming.map((f) => friendRow(f, { section: 'incoming' })));
  if (m.outgoing.length) requests.push(heading(`Outgoing — ${m.outgoing.length}`, true), ...m.outgoing.map((f) => friendRow(f, { section: 'outgoing' })));
  fill(byId('friends-requests-list'), requests);
  (requests.length ? hide : show)(byId('friends-requests-empty'));
  const badge = byId('friends-pending-badge');
  if (badge) {
    badge.textContent = String(m.incoming.length);
    (m.incoming.length ? show : hide)(badge);
  }
  drawHomeStats(m);
}

function drawHomeStats(m) {
  const set = (id, v) => { const e = byId(id); if (e) e.textContent = v; };
  set('home-stat-online', String(m.online.length));
  set('home-friend-count', `· ${m.accepted.length} ${m.accepted.length === 1 ? 'friend' : 'friends'}`);
  set('home-stat-requests', String(m.incoming.length));
  (m.incoming.length ? show : hide)(byId('home-stat-requests-chip'));
}

// Message: the conversation opens, or the server is asked for one.
export const messageFriend = (id) => { seams.startDm(id); };

const dropFriend = (id) => { clientState.friends = clientState.friends.filter((f) => !sameId(f?.friend_id, id)); };

async function removeFriend(id) {
  const f = findFriend(id);
  const name = f?.display_name || f?.username || 'this person';
  const ok = await dialog({ title: 'Remove Friend', text: `Remove ${name} from your friends list?`, okLabel: 'Remove', danger: true });
  if (ok === true && isConnected()) clientState.socket.emit('remove-friend', { friendId: f?.friend_id ?? id });
}

// The actions of a row; every one but Message asks for the connection first.
function runFriendAction(action, id) {
  if (action === 'message') { messageFriend(id); return; }
  if (!isConnected()) { notice(OFFLINE, 'warning'); return; }
  const socket = clientState.socket;
  const friendId = findFriend(id)?.friend_id ?? id;
  if (action === 'accept') socket.emit('friend-request-action', { requesterId: friendId, action: 'accept' });
  else if (action === 'decline') {
    socket.emit('friend-request-action', { requesterId: friendId, action: 'decline' });
    dropFriend(id);
    redrawFriends();
  } else if (action === 'cancel') {
    socket.emit('cancel-friend-request', { targetUserId: friendId });
    dropFriend(id);
    redrawFriends();
  } else if (action === 'remove') removeFriend(id);
}

let actionsBound = false;

// A click anywhere in the document on a row's button; a double click on a friend row messages.
function bindFriendActions() {
  if (actionsBound) return;
  actionsBound = true;
  document.addEventListener('click', (e) => {
    const button = e.target.closest?.('.friend-row [data-action]');
    const row = button?.closest('.friend-row');
    if (!button || !row?.dataset.friendId) return;
    runFriendAction(button.dataset.action, row.dataset.friendId);
  });
  document.addEventListener('dblclick', (e) => {
    if (e.target.closest?.('button')) return;
    const row = e.target.closest?.('.friend-row');
    if (row?.dataset.section === 'friends' && row.dataset.friendId) messageFriend(row.dataset.friendId);
  });
}

function chooseFriendsTab(tab) {
  const which = tab === 'requests' ? 'requests' : 'friends';
  byId('friends-tab-friends')?.classList.toggle('active', which === 'friends');
  byId('friends-tab-requests')?.classList.toggle('active', which === 'requests');
  (which === 'friends' ? show : hide)(byId('friends-list-section'));
  (which === 'requests' ? show : hide)(byId('friends-requests-section'));
  local.set(TAB_KEY, which);
}

let tabsWired = false;

// Once, at the first sign-in of the page.
export function wireFriendTabs() {
  if (tabsWired) return;
  tabsWired = true;
  byId('friends-tab-friends')?.addEventListener('click', () => chooseFriendsTab('friends'));
  byId('friends-tab-requests')?.addEventListener('click', () => chooseFriendsTab('requests'));
  chooseFriendsTab(local.get(TAB_KEY));
  bindFriendActions();
}
