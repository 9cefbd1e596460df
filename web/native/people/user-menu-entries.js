// Which entries the user menu offers: the viewer's rights over the target, in a room or outside one,
// as a list of entries, separators and submenus that the menu draws. Pure: the facts come in.
import { atLevel, hasPermission, isStaff, levelOf } from '../state/user-rights.js';
import { sameId } from '../util/ids.js';

const idsOf = (list) => (Array.isArray(list) ? list : []).map((v) => (v && typeof v === 'object' ? v.user_id ?? v.id : v))
  .filter((v) => v !== undefined && v !== null).map(String);
const has = (list, id) => idsOf(list).includes(String(id));

// The viewer's rights: staff, moderator, owner, enforcer ranks in the room (when there is one).
function rightsOf(me, room) {
  const senior = !!room && has(room.seniorEnforcers, me?.id);
  return {
    isAdmin: !!me?.isAdmin,
    staff: isStaff(me),
    moderator: atLevel(me, 50),
    owner: !!room && sameId(room.created_by, me?.id),
    senior,
    enforcer: !!room && (senior || has(room.enforcers, me?.id)),
  };
}

const item = (label, action, more = {}) => ({ label, action, ...more });
const SEP = Object.freeze({ separator: true });
const RESTRICTIONS = [['voice', 'Voice'], ['text', 'Text'], ['camera', 'Camera']];
const GIFTS = [['color', 'Gift Color'], ['badge', 'Gift Badge'], ['crown', 'Gift Crown'], ['highlight', 'Gift Highlight'],
  ['namecolor', 'Gift Name Color']];

function adminTools(me, r, self) {
  const list = [];
  if (r.staff) list.push(item('Set Nickname', 'nickname'));
  if (self) return list;
  if (r.staff || r.moderator) list.push(item('Change Display Name', 'displayName'));
  if (hasPermission(me, 'change_login_username')) list.push(item('Edit Username', 'editUsername'));
  if (atLevel(me, 99)) list.push(item('Add Currency', 'addCurrency'));
  if (r.isAdmin) list.push(item('Revoke Color', 'revokeColor', { danger: true }));
  if (r.staff && levelOf(me) >= 99) list.push(item('Transfer Admin', 'transferAdmin', { danger: true }));
  return list;
}

function roomModeration(f, r) {
  const { targetId, voice, restrictions } = f;
  const list = [item('Kick from Room', 'kick', { danger: true }), item('Ban from Room', 'ban', { danger: true })];
  if (has(voice.raisedHands, targetId)) list.push(item('Unraise Hand', 'unraiseHand'));
  if ((r.isAdmin || r.owner || r.senior) && has(voice.inVoice, targetId)) list.push(item('Refresh Voice', 'refreshVoice'));
  list.push(restrictions.disabled ? item('Re-enable in Room', 'reenable', { warn: true })
    : item('Disable in Room', 'disable', { danger: true }));
  for (const [type, word] of RESTRICTIONS) {
    list.push(restrictions[type]
      ? item(`Re-enable ${word}`, 'restriction', { warn: true, args: { type, disabled: false } })
      : item(`Disable ${word}`, 'restriction', { danger: true, args: { type, disabled: true } }));
  }
  return list;
}

function manageTanod(f, r) {
  const { room, targetId } = f;
  const targetSenior = has(room.seniorEnforcers, targetId);
  const targetEnforcer = has(room.enforcers, targetId);
  const set = (label, isSenior, remove, danger = false) => item(label, 'enforcer', { danger, args: { isSenior, remove } });
  if (r.isAdmin || r.owner) {
    if (targetSenior) return [set('Demote to Tanod', false, false), set('Remove Kagawad', true, true, true)];
    if (targetEnforcer) return [set('Promote to Kagawad', true, false), set('Remove Tanod', false, true, true)];
    return [set('Make Kagawad', true, false), set('Make Tanod', false, false)];
  }
  if (targetSenior) return [];
  return targetEnforcer ? [set('Remove Tanod', false, true, true)] : [set('Make Tanod', false, false)];
}

// facts: { me, targetId, code, room, friendship ("accepted", "pending_sent", "pending_received" or null),
// blocked, ignored, settings, voice: { micOwner, coMic, inVoice, raisedHands, cameras },
// restrictions: { disabled, voice, text, camera }, ownRooms }
export function menuEntries(f) {
  const { me, targetId, code } = f;
  const room = code ? f.room || {} : null;
  const voice = { micOwner: null, coMic: [], inVoice: [], raisedHands: [], cameras: [], ...(f.voice || {}) };
  const restrictions = { disabled: false, voice: false, text: false, camera: false, ...(f.restrictions || {}) };
  const settings = f.settings || {};
  const r = rightsOf(me, room);
  const self = sameId(targetId, me?.id);
  const entries = [{ header: 'Action Menu' }, item('View Profile', 'profile'), item('Direct Message', 'dm')];
  if (self) {
    const tools = adminTools(me, r, true);
    if (tools.length) entries.push({ submenu: 'Admin Tools', entries: tools });
    return entries;
  }
  const facts = { ...f, room, voice, restrictions };
  if (code) {
    entries.push(item('Whisper', 'whisper'));
    const targetCoMic = has(voice.coMic, targetId);
    const coMicShown = sameId(voice.micOwner, me?.id) && settings.co_mic_enabled === 'true' &&
      Number(room.podcast_enabled) !== 0 && has(voice.inVoice, targetId);
    if (coMicShown) {
      entries.push(targetCoMic ? item('🎤 Remove from mic', 'micRemove', { watchesMic: true })
        : item('🎤 Invite to mic', 'micInvite', { watchesMic: true }));
    }
    if (!coMicShown && (r.isAdmin || r.owner || r.senior) && (sameId(voice.micOwner, targetId) || targetCoMic)) {
      entries.push(item('🚫 Remove from mic', 'micForceRemove', { danger: true }));
    }
  }
  const { friendship } = f;
  if (friendship === 'accepted') entries.push(item('Remove Friend', 'removeFriend'));
  else if (friendship === 'pending_sent') entries.push(item('Request Sent', 'none', { disabled: true }));
  else if (friendship === 'pending_received') entries.push(item('Accept Friend Request', 'acceptFriend'));
  else entries.push(item('Add Friend', 'addFriend'));
  entries.push(SEP);
  entries.push(f.blocked ? item('Unblock User', 'unblock') : item('Block User', 'block', { danger: true }));
  entries.push(f.ignored ? item('Unignore User', 'unignore') : item('Ignore User', 'ignore'));
  entries.push(item('🚩 Report User', 'report', { danger: true }));
  if (settings.services_enabled === 'true') {
    entries.push(SEP, { submenu: 'Send a Gift', gifts: true,
      entries: GIFTS.map(([kind, label]) => item(label, 'gift', { args: { kind } })) });
  }
  if (code && has(voice.cameras, targetId)) entries.push(SEP, item('View Camera', 'viewCamera'));
  if (settings.remote_control_enabled === 'true') entries.push(item('Request Remote Control', 'remoteControl'));
  const ownRooms = (Array.isArray(f.ownRooms) ? f.ownRooms : []).map((room) =>
    item(String(room.name ?? ''), 'inviteToRoom', { title: String(room.topic || room.name || ''), args: { room } }));
  entries.push(SEP, { submenu: 'Invite to Private Room',
    entries: [...ownRooms, ...(ownRooms.length ? [SEP] : []), item('+ New Private Room', 'newPrivateRoom')] });
  const tools = adminTools(me, r, false);
  if (tools.length) entries.push({ submenu: 'Admin Tools', entries: tools });
  if (code && (r.isAdmin || r.moderator || r.owner || r.enforcer)) {
    entries.push({ submenu: 'Room Moderation', entries: roomModeration(facts, r) });
  }
  if (code && (r.isAdmin || r.owner || r.senior)) entries.push({ submenu: 'Manage Tanod', entries: manageTanod(facts, r) });
  return entries;
}

// The rooms the viewer made that are invite-only and not conversations.
export const ownPrivateRooms = (channels, me) => (Array.isArray(channels) ? channels : [])
  .filter((c) => c && !c.is_dm && sameId(c.created_by, me?.id) && c.code_visibility === 'invite_only');
