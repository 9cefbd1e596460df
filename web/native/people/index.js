// What other features may use of people: the friends panel, Add Friend, the profile view and the moderation prompts.
export { showAddFriendForm } from './add-friend.js';
export { redrawFriends, redrawFriendsSoon, setStatusText, wireFriendTabs } from './friends-panel.js';
export { askNickname } from './moderation-prompts.js';
export { openEditUsername } from './moderation-username.js';
export { openProfileView } from './profile-popout.js';
