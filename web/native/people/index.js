// What other features may use of people: the friends panel, Add Friend, the profile view and the moderation prompts.
//
// The rest goes through seams. The user menu reads a room's voice through `roomVoiceFacts(code)` and asks
// its co-mic through `inviteToMic` and `removeFromMic` (room voice: the roster and the engine), and a
// member's restrictions through `roomUserRestrictions(code, userId)` (room management's store); its
// Whisper entry goes to the composer's `whisperTo`, Request Remote Control to
// `requestRemoteControl(userId, code, name)` (remote control). The members directory follows its dialogs
// through `memberRenamed` and `memberBalanceChanged`, and its coins editor is
// `seams.openBalanceEditor(userId, name, balance)` of the user menu's dialogs. The DM window's Report
// reaches the report dialog through `reportUser`. The whisper deletion dialog is the page script
// `/js/whisper-delete-modal.js` (`showWhisperDeleteModal`).
export { showAddFriendForm } from './add-friend.js';
export { redrawFriends, redrawFriendsSoon, setStatusText, wireFriendTabs } from './friends-panel.js';
export { askNickname } from './moderation-prompts.js';
export { openEditUsername } from './moderation-username.js';
