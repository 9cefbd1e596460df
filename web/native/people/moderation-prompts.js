// The user menu's questions in the shared dialog: kick, ban and disable reasons, the display name an
// administrator sets, the local nickname, a new private room, and the friend and block confirmations.
import { seams } from '../core/seams.js';
import { visibleRoomCodes } from '../rooms/index.js';
import { clientState, nicknames } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { redrawFriends } from './friends-panel.js';
import { displayNameAccepted } from './moderation-rules.js';
import { redrawProfile, setNickname } from './profile-card.js';

// Events that need the socket do nothing without it.
export function send(event, payload) {
  const s = clientState.socket;
  if (s?.connected) s.emit(event, payload);
}

const REASON = { value: '', placeholder: 'Enter reason…', danger: true };

export async function askKick(t) {
  const reason = await dialog({ ...REASON, title: '🚪 Kick from Room', text: `User: ${t.name} — reason is optional.`, okLabel: 'Kick' });
  if (reason !== null) send('room-kick-user', { userId: t.userId, channelCode: t.code, reason });
}

export async function askBan(t) {
  const reason = await dialog({ ...REASON, title: '🔨 Ban from Room', text: `User: ${t.name} — reason is optional.`, okLabel: 'Ban' });
  if (reason !== null) send('room-ban-user', { userId: t.userId, channelCode: t.code, reason });
}

export async function askDisable(t) {
  const reason = await dialog({ ...REASON, title: '🚫 Disable User in Room', okLabel: 'Disable User',
    text: `${t.name} will be unable to type, join games, use voice, camera, or interact with anything in this room.` });
  if (reason !== null) send('room-disable-user', { userId: t.userId, channelCode: t.code, reason });
}

export async function askDisplayName(t) {
  const name = await dialog({ title: 'Change Display Name', text: `New display name for ${t.name} (minimum 5 characters).`,
    value: t.name, okLabel: 'Rename' });
  if (name === null || !displayNameAccepted(name)) return;
  send('admin-rename-user', { userId: t.userId, displayName: name });
}

export async function askNickname(t) {
  const current = nicknames()[t.userId];
  const answer = await dialog({ title: 'Set Nickname', okLabel: 'Save',
    text: `Local nickname for ${t.name} — only visible to you, stored on this device.`,
    value: typeof current === 'string' ? current : '', placeholder: t.name });
  if (answer === null) return;
  setNickname(t.userId, answer);
  redrawFriends();
  for (const code of visibleRoomCodes()) seams.renderMemberList(code);
  redrawProfile();
}

export async function askNewPrivateRoom(t) {
  const name = await dialog({ title: 'New Private Room', value: '', placeholder: 'Room name', okLabel: 'Create & Invite',
    text: `Invite ${t.name} to a new private, invite-only room. It won’t be visible to anyone else in the room list.` });
  if (name) send('create-private-room', { name, targetUserId: t.userId });
}

export async function confirmRemoveFriend(t) {
  const ok = await dialog({ title: 'Remove Friend', text: `Remove ${t.name} from your friends list?`, okLabel: 'Remove', danger: true });
  if (ok === true) send('remove-friend', { friendId: t.userId });
}

export async function confirmBlock(t) {
  const ok = await dialog({ title: 'Block User', okLabel: 'Block', danger: true,
    text: `Block ${t.name}? They won’t be able to DM, whisper, or friend-request you, and their messages will be hidden from you.` });
  if (ok === true) send('block-user', { targetUserId: t.userId });
}
