// What other features may use of the signed-in home: Edit Profile and the reports view.
//
// Profile changes ("user-profile-changed") reach messages on screen by these marks:
// `.message[data-user-id]` (webhook and imported ones carry `webhook-message` or `imported-message`) and
// `.dm-float-msg-wrap[data-user-id]`, with the author in `.message-author` or `.dm-float-msg-author` and the
// avatar in `.message-avatar` or `.dm-float-msg-avatar`; member lists and direct-message windows follow
// "user-profile-changed" with handlers of their own.
export { openEditProfile } from './edit-profile.js';
export { openReports } from './header.js';
