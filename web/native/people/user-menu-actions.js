// What each user-menu entry does: social actions, gifts, cameras, invitations, the dialogs, and the
// room moderation events; features that are not on this page yet are reached through seams.
import { seams } from '../core/seams.js';
import { request } from '../net/socket.js';
import { notice } from '../state/notice.js';
import { userColour } from '../util/colour.js';
import { openProfile } from '../windows/openers.js';
import { messageFriend } from './friends-panel.js';
import { openAddCurrency } from './moderation-coins.js';
import { openRevokeColours } from './moderation-colours.js';
import {
  askBan, askDisable, askDisplayName, askKick, askNewPrivateRoom, askNickname, confirmBlock, confirmRemoveFriend, send,
} from './moderation-prompts.js';
import { openTransferAdmin } from './moderation-transfer.js';
import { openEditUsername } from './moderation-username.js';
import { openReportDialog } from './report-dialog.js';

// The gift window's five shortcuts; only the colour one takes the target's current tier.
const GIFT_SHORTCUTS = {
  color: (t) => seams.giftColor(t.userId, t.name, t.member?.subTier || '', t.code || ''),
  badge: (t) => seams.giftBadge(t.userId, t.name, t.code || ''),
  crown: (t) => seams.giftCrown(t.userId, t.name, t.code || ''),
  highlight: (t) => seams.giftHighlight(t.userId, t.name, t.code || ''),
  namecolor: (t) => seams.giftNameColor(t.userId, t.name, t.code || ''),
};

async function micAnswer(promise, { ok, failed }) {
  let r;
  try {
    r = await promise;
  } catch (e) {
    r = { ok: false, error: e?.message };
  }
  if (r && (r.ok || r.success)) {
    if (ok) notice(ok, 'success');
  } else {
    notice(String(r?.error || failed), 'error');
  }
}

// t: { userId, name, code, member }
const ACTIONS = {
  profile: (t) => openProfile({ userId: t.userId, name: t.name, color: userColour(t.member) || '',
    crown: t.member?.crownSubTier || '', subTier: t.member?.subTier || '' }),
  dm: (t) => messageFriend(t.userId),
  whisper: (t) => seams.whisperTo(t.code, { id: t.userId, username: t.name }),
  micInvite: (t) => micAnswer(seams.inviteToMic(t.code, t.userId),
    { ok: `Mic invite sent to ${t.name}`, failed: 'Could not send the invite' }),
  micRemove: (t) => micAnswer(seams.removeFromMic(t.code, t.userId), { failed: 'Could not remove from mic' }),
  micForceRemove: async (t) => {
    const ack = await request('mic-force-remove', { code: t.code, targetUserId: t.userId });
    if (ack.ok) notice(`${t.name} was removed from the mic`, 'success');
    else notice(String(ack.error || 'Could not remove from mic'), 'error');
  },
  removeFriend: confirmRemoveFriend,
  acceptFriend: (t) => send('friend-request-action', { requesterId: t.userId, action: 'accept' }),
  addFriend: (t) => send('send-friend-request', { targetUserId: t.userId }),
  block: confirmBlock,
  unblock: (t) => send('unblock-user', { targetUserId: t.userId }),
  ignore: (t) => send('ignore-user', { targetUserId: t.userId }),
  unignore: (t) => send('unignore-user', { targetUserId: t.userId }),
  report: (t) => openReportDialog('user', { targetUserId: t.userId, targetUsername: t.name, channelCode: t.code || undefined }),
  gift: (t, { kind }) => GIFT_SHORTCUTS[kind]?.(t),
  // The room's camera windows keep the low-end limit and their titles.
  viewCamera: (t) => seams.openMemberCamera(t.code, t.userId, t.name),
  remoteControl: (t) => seams.requestRemoteControl(t.userId, t.code, t.name),
  inviteToRoom: (t, { room }) => send('invite-to-channel', { targetUserId: t.userId, channelId: room.id }),
  newPrivateRoom: askNewPrivateRoom,
  nickname: askNickname,
  displayName: askDisplayName,
  editUsername: openEditUsername,
  addCurrency: openAddCurrency,
  revokeColor: openRevokeColours,
  transferAdmin: openTransferAdmin,
  kick: askKick,
  ban: askBan,
  disable: askDisable,
  reenable: (t) => send('room-disable-user', { userId: t.userId, channelCode: t.code, remove: true }),
  unraiseHand: (t) => send('unraise-hand', { userId: t.userId, code: t.code }),
  refreshVoice: async (t) => {
    const ack = await request('room-refresh-user-voice', { userId: t.userId, channelCode: t.code });
    if (ack.ok) notice(`Refreshing ${t.name || 'user'}'s voice…`, 'success');
    else notice(String(ack.error || 'Could not refresh voice'), 'error');
  },
  restriction: (t, { type, disabled }) => send('room-set-user-restriction', { userId: t.userId, channelCode: t.code, type, disabled }),
  enforcer: (t, { isSenior, remove }) => send('room-set-enforcer', { userId: t.userId, channelCode: t.code, isSenior, remove }),
  none: () => {},
};

export function runAction(action, target, args = {}) {
  const fn = ACTIONS[action];
  if (!fn) return undefined;
  try {
    const r = fn(target, args);
    if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
    return r;
  } catch (e) {
    console.error(e);
    return undefined;
  }
}
