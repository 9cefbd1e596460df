// The signed-in home: the step right after sign-in in every window, the home screen's redraws, and
// the own-user events of the event table that change what the home shows.
import { provide, seams } from '../core/seams.js';
import { fitMainWindow } from '../host/main-window-fit.js';
import { onServerEvent } from '../net/events/features.js';
import { connect } from '../net/socket.js';
import { isPopout } from '../host/window-kind.js';
import { clientState, setMe } from '../state/client-state.js';
import { setIndicator } from '../ui/connection-signs.js';
import { UpdateGate } from '../update/update-gate.js';
import { byId, hide, show } from '../util/dom.js';
import { safe } from '../util/safe.js';
import { precreateGiftWindow } from '../windows/openers.js';
import { redrawFriends, redrawFriendsSoon, showAddFriendForm, wireFriendTabs } from '../people/index.js';
import { startAutoAway } from './auto-away.js';
import {
  applyNameRules, bindEditProfile, editorOpen, onOwnProfile, onRenamed, openEditProfile, showEditor,
} from './edit-profile.js';
import {
  bindHeader, drawGreeting, drawHeader, setReportsCount, startGreeting, stopGreeting,
} from './header.js';
import { bindHomeActions } from './home-actions.js';
import { adoptServerStatus, bindStatusPicker, drawStatusDot, flushPendingStatus } from './own-status.js';
import { openOwnView, registerPopoutView } from '../windows/popout-views.js';
import { applyProfileChange } from './profile-changes.js';

const GIFT_WINDOW_DELAY_MS = 3000;

// The status last drawn, to tell when the user leaves "invisible".
let lastStatus = null;

export function redrawHome() {
  drawHeader();
  drawGreeting();
  redrawFriends();
}

export function enterSignedInHome(user) {
  setMe(user);
  lastStatus = clientState.me?.status ?? null;
  hide(byId('auth-screen'));
  if (!isPopout()) show(byId('home-screen'));
  wireFriendTabs();
  drawHeader();
  startGreeting();
  safe(seams.redrawRoomList);
  redrawFriends();
  setIndicator('connecting', 'Connecting…');
  if (!isPopout()) fitMainWindow();
  const version = byId('home-server-url');
  if (version) version.textContent = `v${UpdateGate.appVersion}`;
  if (isPopout()) openOwnView();
  else if (!globalThis.__liteMode) setTimeout(() => precreateGiftWindow(), GIFT_WINDOW_DELAY_MS);
  const connecting = connect();
  if (!isPopout()) safe(seams.startWhatsNew);
  return connecting;
}

function onStatusUpdated() {
  const now = clientState.me?.status;
  if (now === 'invisible' && !clientState.me?.isAdmin) safe(seams.closeRoomWindows);
  drawStatusDot();
  redrawFriends();
  if (lastStatus === 'invisible' && now !== 'invisible') safe(seams.redrawRoomList);
  lastStatus = now;
}

function onSessionInfo(p) {
  adoptServerStatus(p?.status);
  lastStatus = clientState.me?.status ?? lastStatus;
  drawHeader();
  drawGreeting();
  safe(seams.redrawRoomList);
  redrawFriends();
}

export function startHome() {
  provide({
    enterSignedInHome,
    redrawHome,
    stopGreeting,
    flushPendingStatus,
    refreshProfileEditor: () => { if (editorOpen()) applyNameRules(); },
    openEditProfile,
    drawHomeHeader: drawHeader,
  });
  registerPopoutView('editprofile', showEditor);
  registerPopoutView('addfriend', showAddFriendForm);

  onServerEvent('session-info', onSessionInfo);
  onServerEvent('status-updated', onStatusUpdated);
  onServerEvent('renamed', () => { drawHeader(); redrawFriends(); onRenamed(); });
  onServerEvent('user-profile-changed', applyProfileChange);
  onServerEvent('user-profile', onOwnProfile);
  onServerEvent('reports-count', (p) => { setReportsCount(p.allowed === false ? 0 : p.count); drawHeader(); });
  onServerEvent('roles-updated', () => drawHeader());
  onServerEvent('my-subscription', () => { if (editorOpen()) applyNameRules(); });
  // Unread counts of direct messages show on the friend rows.
  for (const name of ['channels-list', 'dm-opened']) onServerEvent(name, () => redrawFriendsSoon());

  bindHeader();
  bindStatusPicker();
  bindEditProfile();
  bindHomeActions();
  startAutoAway();
}
