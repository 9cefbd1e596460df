// Entry of the encryption page script, bundled into js/e2e.js: publishes the key store's class
// QirnChatE2E, of which the main client script makes one per window.
import { QirnChatE2E } from './qirn-chat-e2e.js';

window.QirnChatE2E = QirnChatE2E;
