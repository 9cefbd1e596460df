// My Connections: the overlay and the connections pop-out, its four tabs with the remembered one (the
// home screen wires its buttons), and the lists of conversations, blocked and ignored users, favourite rooms and the user's reports.
import { provide, seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { isConnected } from '../net/socket.js';
import { popoutKind } from '../host/window-kind.js';
import { channelById } from '../state/channels.js';
import { clientState, nickname } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { el } from '../ui/elements.js';
import { byId, hide, show } from '../util/dom.js';
import { relativeTime } from '../util/relative-time.js';
import { openConnections } from '../windows/openers.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { quiet } from '../windows/window-factory.js';
import {
  avatar, categoryLabel, CONNECTION_TIMES, countText, reportTarget, resolutionText, rowButton, setBadge, statusLabel,
} from './connection-rows.js';

export const TAB_KEY = 'zomel_connections_tab';
export const TABS = ['history', 'blocked', 'favorites', 'reports'];

const inPopout = () => popoutKind() === 'connections';
const modal = () => byId('connections-modal');
const isOpen = () => modal()?.style.display !== 'none' && !!modal();
export const currentTab = () => {
  const t = local.get(TAB_KEY);
  return TABS.includes(t) ? t : 'history';
};
const showingTab = (tab) => isOpen() && currentTab() === tab;

// Hooks of the other features, given at start: opening a conversation and deleting one.
const hooks = { openConversation: () => {}, deleteConversation: async () => false };

function fillEmpty(list, empty) {
  (list && list.children.length ? hide : show)(empty);
}

// Newest conversation first.
export function drawHistory() {
  const list = byId('connections-history-list');
  if (!list) return;
  const dms = clientState.channels.filter((c) => c?.is_dm && c.dm_target && typeof c.dm_target === 'object')
    .sort((a, b) => (Number(b.latestMessageId) || 0) - (Number(a.latestMessageId) || 0));
  list.replaceChildren(...dms.map((c) => {
    const t = c.dm_target;
    const name = nickname(t.id, t.display_name || t.username || 'User');
    const row = el('div', 'connections-row connections-history-row');
    row.dataset.code = String(c.code);
    const info = el('div', 'connections-row-info');
    info.append(el('span', 'connections-row-name', name), el('span', 'connections-row-time', relativeTime(c.latestMessageAt, CONNECTION_TIMES)));
    row.append(avatar(t.avatar, name), info);
    const unread = Number(c.unreadCount) || 0;
    if (unread > 0) row.append(el('span', 'connections-unread-badge', countText(unread)));
    const del = rowButton('connections-row-btn connections-delete-btn', '🗑', 'Delete conversation');
    del.addEventListener('click', (e) => {
      e.stopPropagation();
      hooks.deleteConversation(c.code);
    });
    row.append(del);
    row.addEventListener('click', () => hooks.openConversation(c.code));
    return row;
  }));
  fillEmpty(list, byId('connections-history-empty'));
}

function recountBlocked() {
  const n = ['connections-blocked-list', 'connections-ignored-list'].reduce((sum, id) => sum + (byId(id)?.children.length || 0), 0);
  setBadge(byId('connections-blocked-count'), n);
}

function personRows(listId, emptyId, people, { label, event }) {
  const list = byId(listId);
  if (!list) return;
  list.replaceChildren(...(Array.isArray(people) ? people : []).filter((p) => p && typeof p === 'object').map((p) => {
    const name = String(p.display_name || p.username || 'User');
    const row = el('div', 'connections-row');
    const b = rowButton('connections-row-btn connections-unblock-btn', label);
    b.addEventListener('click', () => {
      // Offline the row stays: nothing was undone.
      if (!isConnected()) { notice('Not connected to the server.', 'warning'); return; }
      clientState.socket.emit(event, { targetUserId: p.user_id });
      row.remove();
      fillEmpty(list, byId(emptyId));
      recountBlocked();
    });
    row.append(avatar(p.avatar, name), el('span', 'connections-row-name', name), b);
    return row;
  }));
  fillEmpty(list, byId(emptyId));
  recountBlocked();
}

// One answer per fill, listened to on the socket itself; the returned function stops waiting.
function once(socket, event, fn) {
  const handler = (p) => {
    socket.off(event, handler);
    try { fn(p); } catch (e) { console.error(e); }
  };
  socket.on(event, handler);
  return () => socket.off(event, handler);
}

let pendingLists = [];
function fillBlocked() {
  const s = clientState.socket;
  if (!s?.connected) return;
  for (const off of pendingLists) off();
  pendingLists = [
    once(s, 'blocked-users-list', (p) => personRows('connections-blocked-list', 'connections-blocked-empty', p?.blocked,
      { label: 'Unblock', event: 'unblock-user' })),
    once(s, 'ignored-users-list', (p) => personRows('connections-ignored-list', 'connections-ignored-empty', p?.ignored,
      { label: 'Unignore', event: 'unignore-user' })),
  ];
  s.emit('get-blocked-users');
  s.emit('get-ignored-users');
}

const isPrivateRoom = (c) => !!c.is_private || c.code_visibility === 'private' || c.code_visibility === 'invite_only';

// Off in the list at once; the server hears of it.
function unfavourite(c) {
  const s = clientState.socket;
  if (!s) return;
  c.isFavorite = false;
  s.emit('unfavorite-room', { channelId: c.id });
  drawFavourites();
}

export function drawFavourites() {
  const list = byId('connections-favorites-list');
  const rooms = clientState.channels.filter((c) => c && !c.is_dm && c.isFavorite);
  setBadge(byId('connections-favorites-count'), rooms.length);
  if (!list) return;
  list.replaceChildren(...rooms.map((c) => {
    const name = String(c.name || c.code);
    const row = el('div', 'connections-row connections-favorite-row');
    row.dataset.code = String(c.code);
    const info = el('div', 'connections-row-info');
    info.append(el('span', 'connections-row-name', name));
    const online = Number(c.online_user_count) || 0;
    if (online > 0) info.append(el('span', 'connections-row-time', `${online} online`));
    const heart = rowButton('connections-row-btn connections-heart', '♥', 'Remove from Favorites');
    heart.addEventListener('click', (e) => {
      e.stopPropagation();
      unfavourite(c);
    });
    row.append(avatar(c.avatar || c.avatar_url, name), info, heart);
    row.addEventListener('click', () => {
      if (isPrivateRoom(c) && !c.is_member) return;
      seams.openRoom(c.code);
    });
    return row;
  }));
  fillEmpty(list, byId('connections-favorites-empty'));
}

function reportRow(r) {
  const row = el('div', 'connections-row connections-report-row');
  const head = el('div', 'connections-report-head');
  const status = el('span', 'connections-report-status', statusLabel(r.status));
  status.dataset.status = /^[a-z]{1,20}$/.test(String(r.status)) ? r.status : 'other';
  head.append(status, el('span', 'connections-report-category', categoryLabel(r.category)),
    el('span', 'connections-report-target', reportTarget(r)), el('span', 'connections-row-time', relativeTime(r.created_at, CONNECTION_TIMES)));
  row.append(head, el('div', 'connections-report-reason', r.reason === null || r.reason === undefined ? '' : String(r.reason)));
  const resolution = resolutionText(r);
  if (resolution) row.append(el('div', 'connections-report-resolution', resolution));
  return row;
}

let pendingReports = null;
function fillReports() {
  const s = clientState.socket;
  if (!s?.connected) return;
  pendingReports?.();
  pendingReports = once(s, 'my-reports-list', (p) => {
    const reports = (Array.isArray(p?.reports) ? p.reports : []).filter((r) => r && typeof r === 'object');
    setBadge(byId('connections-reports-count'), reports.filter((r) => r.status === 'open').length);
    const list = byId('connections-reports-list');
    if (!list) return;
    list.replaceChildren(...reports.map(reportRow));
    fillEmpty(list, byId('connections-reports-empty'));
  });
  s.emit('get-my-reports');
}

const FILL = { history: drawHistory, blocked: fillBlocked, favorites: drawFavourites, reports: fillReports };

export function selectTab(name) {
  const tab = TABS.includes(name) ? name : 'history';
  for (const b of document.querySelectorAll('#connections-modal .connections-tab')) {
    const on = b.dataset.tab === tab;
    b.classList.toggle('active', on);
    b.setAttribute('aria-selected', String(on));
  }
  for (const p of document.querySelectorAll('#connections-modal .connections-panel')) (p.dataset.panel === tab ? show : hide)(p);
  local.set(TAB_KEY, tab);
  FILL[tab]();
}

export function openConnectionsView() {
  if (inPopout()) quiet(() => currentWindow()?.setTitle('My Connections'));
  show(modal(), 'flex');
  selectTab(currentTab());
}

export function closeConnectionsView() {
  if (inPopout()) quiet(() => currentWindow()?.close());
  else hide(modal());
}

// A notification about one of the user's own reports. The window opens on the stored tab; one that is
// open already follows the stored tab (below).
export function openMyReports() {
  local.set(TAB_KEY, 'reports');
  if (isOpen()) selectTab('reports');
  else openConnections();
}

// hooks: { openConversation(code), deleteConversation(code) } of the direct messages.
export function startConnections(given = {}) {
  Object.assign(hooks, given);
  provide({ openMyReports });
  // The pop-out shows once the channel list is in: over HTTP at sign-in, else the socket's first one.
  if (inPopout()) registerPopoutView('connections', () => { if (!isOpen()) openConnectionsView(); });
  if (inPopout() && typeof window !== 'undefined') {
    window.addEventListener('storage', (e) => {
      if (e.key === TAB_KEY && isOpen() && TABS.includes(e.newValue)) selectTab(e.newValue);
    });
  }
  onServerEvent('channels-list', () => {
    if (inPopout() && !isOpen()) openConnectionsView();
    else if (showingTab('history')) drawHistory();
    else if (showingTab('favorites')) drawFavourites();
  });
  // The lists only the server has: asked again by every connection, the first one included (the view
  // may have opened on the channel list over HTTP before it).
  onServerEvent('connect', () => {
    if (showingTab('blocked')) fillBlocked();
    else if (showingTab('reports')) fillReports();
  });
  onServerEvent('channel-deleted', () => { if (showingTab('history')) drawHistory(); });
  onServerEvent('channel-avatar-changed', () => { if (showingTab('favorites')) drawFavourites(); });
  for (const e of ['room-favorited', 'room-unfavorited']) {
    onServerEvent(e, (p) => {
      const c = channelById(p?.channelId);
      if (c) c.isFavorite = e === 'room-favorited';
      if (showingTab('favorites')) drawFavourites();
    });
  }
  for (const e of ['user-blocked', 'user-unblocked', 'user-ignored', 'user-unignored']) {
    onServerEvent(e, () => { if (showingTab('blocked')) fillBlocked(); });
  }
}
