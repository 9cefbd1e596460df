// What other features may use of the signed-in home: Edit Profile and the reports view.
export { openEditProfile } from './edit-profile.js';
export { openReports } from './header.js';
