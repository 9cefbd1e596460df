// The composers' page-wide share: copying out of message lists, the default room settings from the
// server, whispers and the reply asked for by other room features, and the own name colour in every composer.
import { onListCopy } from '../chat/copy-text.js';
import { provide } from '../core/seams.js';
import { ServerPicker } from '../net/server-picker.js';
import { startWhisper, takeReply } from './composer-bars.js';
import { startDefaultSettings } from './default-settings.js';
import { rooms } from './room-registry.js';
import { showSenderName } from './room-window.js';

export function startComposers() {
  startDefaultSettings();
  document.addEventListener('copy', (e) => onListCopy(e, { serverBase: ServerPicker.base }));
  provide({
    whisperTo: (code, member) => { if (rooms.windows.has(code)) startWhisper(code, member || {}); },
    takeRoomReply: (code) => (rooms.windows.has(code) ? takeReply(code) : null),
    onMyColorChanged: () => { for (const code of rooms.windows.keys()) showSenderName(code); },
  });
}
