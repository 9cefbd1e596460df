// Room management in this window: the server events of the header, settings, roles, restrictions,
// member list, raised hands, cameras, Room Options and invitations, and what each room window gets
// when it is wired, closed and disposed of.
import { onHook, provide } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { profileChange } from '../identity/identity.js';
import { popoutKind } from '../host/window-kind.js';
import { onCatalogLoaded } from '../net/catalogues.js';
import { channelById } from '../state/channels.js';
import { seams } from '../core/seams.js';
import { isRecord } from '../util/records.js';
import { startInvitationPopout } from './invitation-popout.js';
import { closeInvitePopup, toggleInvitePopup } from './invite-popup.js';
import { onFindKey } from './member-find.js';
import {
  applyMemberProfile, clearSignatures, dropMemberList, memberOf, scheduleMemberRender, setMembers,
} from './member-list.js';
import { fillHeart, fillRoomHeader, fillTopicBar, refreshAllHeaders, toggleFavourite } from './room-header.js';
import { wireMenubar } from './room-menubar.js';
import { fillUserList } from './room-options-lists.js';
import {
  closeRoomOptions, optionsAvatarChanged, optionsRoom, optionsSettingsChanged, showLogsData, showOptionsData,
  toggleRoomOptions,
} from './room-options.js';
import { applyRoomControls, roomToolAllowed, userRestrictions } from './room-settings.js';
import { roomPart, rooms } from './room-registry.js';
import {
  dropRoomStore, hasRoomStore, idKey, onRoomStoreChange, roomSettings, roomStore, setDisabledList, setRestriction, setRoles,
  setSettings,
} from './room-state.js';
import { applyRoomView } from './room-view.js';
import { startVoiceBridge, takeVoiceView } from './voice-bridge.js';
import { applyHands, clearRoomVoiceLists, dropVoiceState, onVoiceStateChange, setCamUser, setCamUsers } from './voice-state.js';

const openRoom = (p, key = 'channelCode') => (isRecord(p) && typeof p[key] === 'string' && rooms.windows.has(p[key]) ? p[key] : null);
const everyRoom = (fn) => { for (const code of rooms.windows.keys()) fn(code); };

function rebuildAllRows() {
  everyRoom((code) => {
    clearSignatures(code);
    scheduleMemberRender(code);
  });
}

function wired(code) {
  wireMenubar(code);
  const on = (part, fn) => roomPart(code, part)?.addEventListener('click', fn);
  on('tb-owner', () => toggleRoomOptions(code));
  on('tb-invite', (e) => toggleInvitePopup(code, e.currentTarget));
  on('favorite-btn', () => toggleFavourite(code));
  applyRoomView(code);
  applyRoomControls(code);
}

function closed(code) {
  clearRoomVoiceLists(code);
  setMembers(code, []);
  if (optionsRoom() === code) closeRoomOptions();
  closeInvitePopup();
}

function disposed(code) {
  dropRoomStore(code);
  dropVoiceState(code);
  dropMemberList(code);
}

function onMembers(p) {
  const code = openRoom(p);
  if (!code || !setMembers(code, p.users)) return;
  scheduleMemberRender(code);
  seams.refreshVoiceSection(code);
}

function onDisabled(adding) {
  return (p) => {
    const code = openRoom(p);
    if (!code || idKey(p.userId) === null) return;
    const s = roomStore(code);
    const ids = [...s.disabled].filter((id) => id !== idKey(p.userId));
    if (adding) ids.push(idKey(p.userId));
    setDisabledList(code, ids);
    if (optionsRoom() === code && Array.isArray(p.disabledList)) {
      const panel = document.querySelector('#room-options-modal .room-options-panel-disabled');
      if (panel) fillUserList(panel, 'disabled', code, p.disabledList);
    }
  };
}

function serverEvents() {
  onServerEvent('online-users', onMembers);
  onServerEvent('room-modal-online-users', onMembers);
  onServerEvent('active-webcam-users', (p) => {
    const code = openRoom(p);
    if (code && Array.isArray(p.users)) setCamUsers(code, p.users.map((u) => (isRecord(u) ? u.id : u)));
  });
  onServerEvent('webcam-started', (p) => { const code = openRoom(p); if (code) setCamUser(code, p.userId, true); });
  onServerEvent('webcam-stopped', (p) => { const code = openRoom(p); if (code) setCamUser(code, p.userId, false); });
  onServerEvent('raised-hands-update', (p) => {
    const code = openRoom(p);
    if (!code || !rooms.states.get(code)?.visible) return;
    if (applyHands(code, p.queue, p.timestamp)) seams.refreshVoiceSection(code);
  });

  onServerEvent('room:enforcer-updated', (p) => {
    const code = openRoom(p);
    if (code) setRoles(code, p.enforcers, p.seniorEnforcers);
  });
  onServerEvent('room:settings_updated', (p) => {
    const code = openRoom(p);
    if (!code) return;
    setSettings(code, p.settings);
    fillRoomHeader(code);
    optionsSettingsChanged(code);
  });
  onServerEvent('room:user-restriction-updated', (p) => {
    const code = openRoom(p);
    if (code && setRestriction(code, p.userId, p.type, p.disabled)) seams.refreshVoiceSection(code);
  });
  onServerEvent('room:user_disabled', onDisabled(true));
  onServerEvent('room:user_enabled', onDisabled(false));
  onServerEvent('room-options-data', (p) => {
    if (!isRecord(p) || typeof p.channelCode !== 'string') return;
    if (rooms.windows.has(p.channelCode)) {
      if (isRecord(p.settings)) setSettings(p.channelCode, p.settings);
      if (Array.isArray(p.disabled)) setDisabledList(p.channelCode, p.disabled);
    }
    showOptionsData(p);
  });
  onServerEvent('room-logs-data', (p) => { if (isRecord(p)) showLogsData(p); });

  onServerEvent('channel-topic-changed', (p) => { const code = openRoom(p, 'code'); if (code) fillTopicBar(code); });
  onServerEvent('channel-renamed', (p) => { const code = openRoom(p, 'code'); if (code) fillRoomHeader(code); });
  // The table has stored the picture on the record; the room list shows it itself.
  onServerEvent('channel-avatar-changed', (p) => {
    if (rooms.windows.has(p.code)) fillRoomHeader(p.code);
    optionsAvatarChanged(p.code);
  });
  onServerEvent('room:sub_updated', (p) => { const code = openRoom(p); if (code) fillRoomHeader(code); });
  for (const [event, on] of [['room-favorited', true], ['room-unfavorited', false]]) {
    onServerEvent(event, (p) => {
      const ch = isRecord(p) ? channelById(p.channelId) : null;
      if (!ch) return;
      ch.isFavorite = on;
      if (rooms.windows.has(ch.code)) fillHeart(ch.code, ch);
    });
  }
  // The records are new; what depends on the creator, the roles and the user's rights follows.
  for (const event of ['channels-list', 'session-info', 'roles-updated', 'my-room-subscription']) {
    onServerEvent(event, () => everyRoom((code) => {
      fillRoomHeader(code);
      applyRoomControls(code);
    }));
  }
  onServerEvent('server-settings', rebuildAllRows);
  onServerEvent('server-setting-changed', (p) => { if (p?.key === 'services_enabled') rebuildAllRows(); });
  onServerEvent('user-profile-changed', (p) => {
    const change = profileChange(p);
    if (change) applyMemberProfile(change);
  });
  // A nickname set in another window (the profile card) names the member here too.
  if (typeof window !== 'undefined') {
    window.addEventListener('storage', (e) => {
      if (e.key === 'zomel_nicknames') everyRoom((code) => scheduleMemberRender(code));
    });
  }
}

function watchTheme() {
  if (typeof MutationObserver !== 'function' || typeof document === 'undefined') return;
  new MutationObserver(rebuildAllRows).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
}

export function startRoomManagement() {
  provide({
    fillRoomHeader: (code) => fillRoomHeader(code),
    // Room voice asks for this on every change of its speakers; the list reads them from its store.
    renderMemberList: (code) => {
      if (!takeVoiceView(code)) scheduleMemberRender(code);
    },
    roomMember: memberOf,
    roomSettings: (code) => (hasRoomStore(code) ? roomSettings(code) : null),
    roomUserRestrictions: userRestrictions,
    roomToolAllowed,
    onPerksChanged: () => {
      refreshAllHeaders();
      rebuildAllRows();
    },
  });
  onHook('roomWired', wired);
  onHook('roomClosed', closed);
  onHook('roomDisposed', disposed);
  onRoomStoreChange((code) => {
    if (!rooms.windows.has(code)) return;
    applyRoomControls(code);
    scheduleMemberRender(code);
  });
  onVoiceStateChange((code) => { if (rooms.windows.has(code)) scheduleMemberRender(code); });
  // The toolbar's game and music rights come from the catalogue's tiers, which may arrive after the room
  // was wired: a button left disabled then would swallow the user's click.
  onCatalogLoaded(() => {
    refreshAllHeaders();
    rebuildAllRows();
    everyRoom((code) => applyRoomControls(code));
  });
  serverEvents();
  startVoiceBridge();
  watchTheme();
  if (typeof document !== 'undefined') document.addEventListener('keydown', onFindKey);
  if (popoutKind() === 'roominvite') startInvitationPopout();
}
