// The openers of every pop-out kind: titles, sizes and query parameters, and the windows that are
// retargeted rather than opened twice (services, gift, direct call).
import { seams } from '../core/seams.js';
import { emitTo } from '../host/framework.js';
import { assetUrl } from '../net/api.js';
import { displayCoins } from '../net/catalogues.js';
import { onServerEvent } from '../net/events/features.js';
import { channelOf } from '../state/channels.js';
import { clientState, nickname } from '../state/client-state.js';
import { isPopout } from '../host/window-kind.js';
import { local } from '../state/storage.js';
import { isStaff } from '../state/user-rights.js';
import { notice } from '../state/notice.js';
import { userColour } from '../util/colour.js';
import { giftTitle, labelPart, PANEL_TITLES, popoutSize, roomWindowSize } from './popout-options.js';
import { flashWindow, openPopout } from './popout-windows.js';
import { allWindows, bringForward, hasWindowFactory, windowByLabel } from './window-factory.js';

export const ROOM_SIZE_KEY = 'zomel_room_window_size';

const enc = encodeURIComponent;
const roomName = (code) => channelOf(code)?.name || '';
const withRoom = (base, code) => (roomName(code) ? `${base} — ${roomName(code)}` : base);
const isAdmin = () => !!clientState.me?.isAdmin;

export function savedRoomSize() {
  try {
    const v = JSON.parse(local.get(ROOM_SIZE_KEY) || 'null');
    return v && typeof v === 'object' ? v : null;
  } catch {
    return null;
  }
}

export function openDm(record, { focus = true, buzz = null } = {}) {
  if (!record?.code) return Promise.resolve(null);
  const partner = record.dm_target || {};
  const title = partner.display_name || partner.username || record.name || 'Direct Message';
  return openPopout('dm', record.code, { title, size: popoutSize('dm'), focus, buzz });
}

export function openRoom(code) {
  if (!code) return Promise.resolve(null);
  if (clientState.me?.status === 'invisible' && !isAdmin()) {
    seams.invisibleModeNotice(code);
    return Promise.resolve(null);
  }
  return openPopout('room', code, { title: roomName(code) || 'Room', size: roomWindowSize(savedRoomSize()) });
}

const panel = (kind) => () => openPopout(kind, 'self', { title: PANEL_TITLES[kind], size: popoutSize(kind) });
export const openRoomsList = panel('rooms');
export const openConnections = panel('connections');
export const openAddFriend = panel('addfriend');
export const openLeaderboard = panel('leaderboard');
export const openWallet = panel('wallet');
export const openSettings = panel('settings');
export const openEditProfile = panel('editprofile');
export const openMembers = panel('members');
// Developers administer these too, as the home links that open them do.
const staffPanel = (kind) => () => (isStaff(clientState.me) ? panel(kind)() : Promise.resolve(null));
export const openSubscriptions = staffPanel('subscriptions');
export const openAuditLogs = staffPanel('auditlogs');

export function openProfile({ userId, name = '', color = '', crown = '', subTier = '' }) {
  if (userId === undefined || userId === null || userId === '') return Promise.resolve(null);
  const extra = [['name', name], ['color', color], ['crown', crown], ['subTier', subTier]]
    .filter(([, v]) => v).map(([k, v]) => `&${k}=${enc(v)}`).join('');
  return openPopout('profile', String(userId), { title: name ? `${name}’s Profile` : 'Profile', size: popoutSize('profile'),
    extraQuery: extra });
}

// kind: "cam" or "screen".
export function openStream({ kind, code, userId, title = '', name = '', color = '' }) {
  if (!code || userId === undefined || userId === null || userId === '') return Promise.resolve(null);
  const shown = title || (kind === 'screen' ? 'Screen share' : 'Camera');
  let extra = `&targetUserId=${enc(userId)}&title=${enc(shown)}`;
  if (name && color) extra += `&name=${enc(name)}&color=${enc(color)}`;
  return openPopout(kind, code, { label: `${kind}-${labelPart(code)}-${labelPart(userId)}`, title: shown,
    size: popoutSize(kind), extraQuery: extra, failText: 'stream window failed to open' });
}

const ROOM_PANEL_TITLES = { karaoke: 'Karaoke', music: 'Music', ntt: 'Name That Tune', trivia: 'Trivia Bot' };

// kind: karaoke, music, ntt, trivia or viewers.
export function openRoomPanel(kind, code) {
  if (!code) return Promise.resolve(null);
  const title = kind === 'viewers' ? (roomName(code) || 'Viewers') : withRoom(ROOM_PANEL_TITLES[kind], code);
  return openPopout(kind, code, { title, size: popoutSize(kind) });
}

// record: { mode: "invite" | "ping", id or code, channelName, inviterUsername, channelId }.
export async function openRoomInvitation(record) {
  const mode = record?.mode;
  if (mode !== 'invite' && mode !== 'ping') return null;
  const ident = mode === 'invite' ? record.id : record.code;
  if (ident === undefined || ident === null || ident === '') return null;
  let url = `index.html?popout=roominvite&mode=${mode}&channelName=${enc(record.channelName ?? '')}` +
    `&inviterUsername=${enc(record.inviterUsername ?? '')}`;
  url += mode === 'invite' ? `&invitationId=${enc(ident)}&channelId=${enc(record.channelId ?? '')}` : `&code=${enc(ident)}`;
  return openPopout('roominvite', ident, { label: `roominvite-${mode}-${labelPart(ident)}`, url, title: 'Room Invitation',
    size: popoutSize('roominvite'), failText: 'room invitation window failed to open' });
}

// Only the main window opens invitations.
export function startInvitationOpeners() {
  onServerEvent('room-invitation', (p) => {
    if (isPopout()) return;
    openRoomInvitation({ mode: 'invite', id: p.id, channelId: p.channelId, channelName: p.channelName,
      inviterUsername: p.inviterUsername });
  });
  onServerEvent('room-invite-received', (p) => {
    if (isPopout()) return;
    openRoomInvitation({ mode: 'ping', code: p.channelCode, channelName: p.channelName,
      inviterUsername: p.inviterUsername });
  });
}

export async function openServices(code = '', tab = '') {
  if (!hasWindowFactory()) {
    seams.openServicesInPage(code, tab);
    return null;
  }
  const existing = await windowByLabel('services-self');
  if (existing) {
    await bringForward(existing);
    emitTo('services-self', 'quelvane-services-retarget', { code: code || '', tab: tab || '' });
    return existing;
  }
  return openPopout('services', 'self', { title: PANEL_TITLES.services, size: popoutSize('services'),
    extraQuery: `&room=${enc(code || '')}${tab ? `&tab=${enc(tab)}` : ''}`, failText: 'services window failed to open' });
}

const RETARGET_AT_MS = [0, 200, 500, 1000];
const GIFT_FORWARD_MS = 40;

export function giftRecord({ kind = 'color', userId = '', name = '', tier = '', code = '' } = {}) {
  return { kind, uid: String(userId ?? ''), name, tier, code, bal: displayCoins() };
}

const giftQuery = (r) => `&giftKind=${enc(r.kind)}&targetUserId=${enc(r.uid)}&name=${enc(r.name)}&tier=${enc(r.tier)}` +
  `&room=${enc(r.code)}&bal=${enc(r.bal)}`;

const giftOptions = (r, visible) => ({ title: giftTitle(r.kind), size: { ...popoutSize('gift'), options: { visible } },
  focus: visible, extraQuery: giftQuery(r), failText: 'gift window failed to open' });

// Opens the one gift window for this target, retargeting it when it is already there.
export async function openGiftWindow(target) {
  const record = giftRecord(target);
  if (!hasWindowFactory()) {
    seams.openGiftInPage(record);
    return null;
  }
  const existing = await windowByLabel('gift-self');
  if (!existing) return openPopout('gift', 'self', giftOptions(record, true));
  // A page still loading catches one of the later ones.
  for (const ms of RETARGET_AT_MS) setTimeout(() => emitTo('gift-self', 'quelvane-gift-retarget', record), ms);
  setTimeout(() => bringForward(existing), GIFT_FORWARD_MS);
  return existing;
}

// A hidden gift window of kind colour, made ahead so that the first gift opens at once; only the
// main window makes it.
export async function precreateGiftWindow() {
  if (isPopout() || !hasWindowFactory() || await windowByLabel('gift-self')) return null;
  return openPopout('gift', 'self', giftOptions(giftRecord(), false));
}

const dmPartner = (code) => channelOf(code)?.dm_target || null;

// The direct-call window: one per conversation, and only one call at a time.
export async function openCallWindow(code, { incoming = false, start = false, name = '', avatar = '', color = '' } = {}) {
  if (!code) return null;
  const label = `dmcall-${labelPart(code)}`;
  const existing = await windowByLabel(label);
  if (existing) {
    await bringForward(existing);
    return existing;
  }
  if ((await allWindows()).some((w) => w.label.startsWith('dmcall-'))) {
    if (!incoming) notice('You are already in a call', 'info');
    return null;
  }
  const partner = dmPartner(code);
  const shownName = partner ? nickname(partner.id, partner.display_name || partner.username || name) : name;
  const shownAvatar = partner?.avatar ? assetUrl(partner.avatar) : avatar;
  // Only a real colour travels in the window's address; the muted fallback is the page's own.
  const shownColour = (partner && userColour(partner)) || color || '';
  const extra = `&name=${enc(shownName || '')}&avatar=${enc(shownAvatar || '')}&color=${enc(shownColour)}${start ? '&start=1' : ''}`;
  const size = { ...popoutSize('dmcall'), options: { alwaysOnTop: !!incoming } };
  const win = await openPopout('dmcall', code, { label, title: shownName ? `Video call — ${shownName}` : 'Video call', size,
    extraQuery: extra, failText: 'call window failed to open' });
  if (win && incoming) flashWindow(win);
  return win;
}

export const focusCallWindow = async (code) => bringForward(await windowByLabel(`dmcall-${labelPart(code)}`));
