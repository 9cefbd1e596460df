// The room list: categories (the region tree when its script is there, plain tabs otherwise), search,
// the room count, sorted rows and empty states in the rooms pop-out, opening rooms, the pop-out's
// view and buttons, and the HTTP load of the channel list.
import { provide, seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { openExternal } from '../host/open-external.js';
import { onServerEvent } from '../net/events/features.js';
import { ServerPicker } from '../net/server-picker.js';
import { isPopout, popoutKind } from '../host/window-kind.js';
import { crownOrderKey, onCatalogLoaded } from '../net/catalogues.js';
import { channelOf } from '../state/channels.js';
import { clientState } from '../state/client-state.js';
import { button } from '../ui/elements.js';
import { byId, show } from '../util/dom.js';
import { openRoomsList } from '../windows/openers.js';
import { fetchChannels, noteSocketChannelList } from './channels-http.js';
import { refreshCreateRoomButton, startCreateRoom } from './create-room.js';
import { startRoomMenu } from './room-menu.js';
import { emptyState, fromOwnMarkup, roomRow } from './room-rows.js';
import { CATEGORIES, countText, inCategory, isListCandidate, matchesSearch, mayOpenRoom } from './room-rules.js';

export const SEARCH_FIELD = 'home-room-search';
const SEARCH_MAX = 40;
const TAB_LABELS = { general: 'General', private: 'Private', adult: '18+', active: 'Active' };

const list = { category: 'general', loadFailed: false };

const pageScript = (name) => (typeof window !== 'undefined' && window[name] && typeof window[name] === 'object' ? window[name] : null);
const roomRegion = () => pageScript('RoomRegion');

// Rows are drawn where the list is on screen: the rooms pop-out. Every window keeps the count.
const rowsShown = () => popoutKind() === 'rooms';

// Open-if-allowed: the room exists and is not a private room of which the user is no member.
export function openRoomIfAllowed(code) {
  const room = channelOf(code);
  if (!mayOpenRoom(room)) return false;
  seams.openRoom(room.code);
  return true;
}

function searchText() {
  const field = byId(SEARCH_FIELD);
  return (field ? field.value : '').slice(0, SEARCH_MAX).trim().toLowerCase();
}

function drawTabs() {
  const box = byId('home-room-tabs');
  if (!box) return;
  if (!box.querySelector('[data-category]')) {
    for (const c of CATEGORIES) {
      const tab = button('home-room-tab', TAB_LABELS[c]);
      tab.dataset.category = c;
      box.appendChild(tab);
    }
  }
  for (const tab of box.querySelectorAll('[data-category]')) tab.classList.toggle('active', tab.dataset.category === list.category);
}

function sorted(rooms, region) {
  const keyed = rooms.map((room, i) => ({ room, i, order: region ? Number(region.order(room)) || 0 : 0,
    rank: crownOrderKey(room.owner_crown_tier) }));
  keyed.sort((a, b) => a.order - b.order || a.rank - b.rank || a.i - b.i);
  return keyed.map((k) => k.room);
}

function emptyFor(category, text, region) {
  if (list.loadFailed && !clientState.channels.length) return emptyState('📡', 'Could not load rooms.');
  if (category === 'adult' && !text) {
    return emptyState('🔞', 'No 18+ rooms yet', 'Create a room and pick 18+ as its category. Nudity and sexual content are not allowed.');
  }
  if ((category === 'general' || category === 'private') && region) return fromOwnMarkup(region.emptyHtml(SEARCH_FIELD));
  if (category === 'active' && !text) {
    return emptyState('🌙', 'No active rooms right now', 'Rooms show up here while someone is on mic or chatting. Browse General to start one.');
  }
  return emptyState('🔍', 'No rooms found');
}

function showCount(n) {
  const count = byId('home-room-count');
  if (count) count.textContent = countText(n);
  const stat = byId('home-stat-rooms');
  if (stat) stat.textContent = String(n);
}

// A long list is drawn in steps, so that thousands of rooms never hold the page up; a newer redraw
// drops the steps of the one before.
const FIRST_ROWS = 200;
const ROWS_PER_STEP = 400;
let drawing = 0;

function drawRows(items, rooms, context) {
  const run = ++drawing;
  const add = (from, to) => {
    const rows = document.createDocumentFragment();
    for (let i = from; i < to; i++) rows.appendChild(roomRow(rooms[i], context));
    return rows;
  };
  let at = Math.min(FIRST_ROWS, rooms.length);
  items.replaceChildren(add(0, at));
  const step = () => {
    if (run !== drawing) return;
    const to = Math.min(at + ROWS_PER_STEP, rooms.length);
    items.appendChild(add(at, to));
    at = to;
    if (at < rooms.length) setTimeout(step, 0);
  };
  if (at < rooms.length) setTimeout(step, 0);
}

export function redrawRoomList() {
  const text = searchText();
  const { me, activeRooms: active } = clientState;
  const region = roomRegion();
  const tabs = byId('home-room-tabs');
  if (region) {
    tabs?.classList.add('room-tree');
    byId('rooms-popout-view')?.classList.add('has-room-tree');
    list.category = region.sync(SEARCH_FIELD, tabs, { channels: clientState.channels, user: me, active, query: text });
  } else {
    drawTabs();
    pageScript('AdultRooms')?.syncRules?.(SEARCH_FIELD, list.category === 'adult');
  }
  const candidates = clientState.channels.filter(isListCandidate);
  const inView = region ? candidates.filter((r) => region.inView(SEARCH_FIELD, r))
    : candidates.filter((r) => inCategory(r, list.category, me, active));
  showCount(inView.length);
  refreshCreateRoomButton();

  const items = byId('home-room-items');
  if (!items || !rowsShown()) return;
  const rooms = sorted(inView.filter((r) => matchesSearch(r, text)), region);
  if (!rooms.length) {
    drawing += 1;
    items.replaceChildren(emptyFor(list.category, text, region));
    return;
  }
  const context = { counts: clientState.channelUserCounts, active, category: list.category, region,
    showFlag: !!region && !!region.showFlag(SEARCH_FIELD) };
  drawRows(items, rooms, context);
}

// The rooms pop-out shows its view once its first channel list is in.
function showRoomsView() {
  if (popoutKind() === 'rooms') show(byId('rooms-popout-view'));
}

// The HTTP load; resolves what fetchChannels resolved.
export async function loadChannelsHttp() {
  const result = await fetchChannels();
  if (result === 'signed-out' || result === 'stale') return result;
  list.loadFailed = result === 'failed' && !clientState.channels.length;
  redrawRoomList();
  showRoomsView();
  return result;
}

async function chooseTab(category) {
  if (!CATEGORIES.includes(category) || category === list.category) return;
  if (category === 'adult') {
    const adult = pageScript('AdultRooms');
    if (adult && typeof adult.confirm === 'function' && (await adult.confirm('browse')) !== true) return;
  }
  list.category = category;
  redrawRoomList();
}

const quiet = async (fn) => { try { await fn(); } catch { /* window calls ignore their failures */ } };

function bindPage() {
  const field = byId(SEARCH_FIELD);
  if (field) {
    field.maxLength = SEARCH_MAX;
    // The region tree also asks for a redraw through this event.
    field.addEventListener('input', () => redrawRoomList());
  }
  byId('home-room-tabs')?.addEventListener('click', (e) => {
    const tab = e.target.closest('[data-category]');
    if (tab) chooseTab(tab.dataset.category);
  });
  const items = byId('home-room-items');
  items?.addEventListener('dblclick', (e) => {
    const row = e.target.closest('.room-list-item');
    if (row) openRoomIfAllowed(row.dataset.code);
  });
  startRoomMenu(items, { open: openRoomIfAllowed });
  startCreateRoom();
  byId('home-open-rooms-btn')?.addEventListener('click', () => openRoomsList());
  byId('home-vusk-link')?.addEventListener('click', (e) => {
    e.preventDefault();
    openExternal(`${ServerPicker.base}/`);
  });
  if (popoutKind() === 'rooms') {
    byId('rooms-popout-min')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
    byId('rooms-popout-close')?.addEventListener('click', () => quiet(() => currentWindow()?.close()));
  }
}

const REDRAWN_BY = ['channel-user-counts', 'active-rooms', 'channel-renamed', 'channel-deleted', 'channel-avatar-changed', 'room:sub_updated',
  'room:settings_updated', 'session-info', 'status-updated', 'roles-updated'];

// Returns the function that unplugs the server events again.
export function startRoomList() {
  provide({ redrawRoomList, loadChannelsHttp });
  const unplug = REDRAWN_BY.map((name) => onServerEvent(name, () => redrawRoomList()));
  unplug.push(onServerEvent('channels-list', () => {
    noteSocketChannelList();
    list.loadFailed = false;
    redrawRoomList();
    showRoomsView();
  }));
  unplug.push(onServerEvent('channel-created', (p) => {
    redrawRoomList();
    if (!isPopout()) seams.openRoom(p.code);
  }));
  onCatalogLoaded(() => redrawRoomList());
  if (typeof document !== 'undefined') bindPage();
  return () => { for (const fn of unplug) fn(); };
}
