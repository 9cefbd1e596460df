// Entry of the sign-in notice page script, bundled into js/auth-notice.js: publishes VuskAuthNotice,
// which the main client script shows its notices through and auth-notice.html mounts its window with.
import { VuskAuthNotice } from './auth-notice.js';

window.VuskAuthNotice = VuskAuthNotice;
