// The managers opened from the Admin pages: emoji, fonts, mic gifts and sounds, elite bots and the
// message import; each opens in the window whose settings page opened it.
import { onHook, provide } from '../core/seams.js';
import { byId } from '../util/dom.js';
import { afterServerEvent, onServerEvent } from '../net/events/features.js';
import { startDiscordImport } from './discord-import.js';
import { fillRoomSelect, startEliteBots } from './elite-bots.js';
import { startEmojiManager } from './emoji-manager.js';
import { fontManagerShown, renderFontManager, startFontManager } from './font-manager.js';
import { giftManagerShown, renderGiftManager, startGiftManager } from './gift-manager.js';
import { openSoundManager, startSoundManager } from './sound-manager.js';

export function startManagers({ rooms }) {
  startEmojiManager();
  startFontManager();
  startGiftManager();
  startSoundManager();
  startEliteBots({ rooms });
  startDiscordImport();
  provide({ openSoundManager });
  onHook('adminSettingsOpened', () => fillRoomSelect(byId('elite-bot-room-select'), rooms()));
  // The text style reloads the fonts; the manager redraws once they are in.
  afterServerEvent('fonts-updated', () => {
    document.addEventListener('chat-fonts-changed', () => { if (fontManagerShown()) renderFontManager(); }, { once: true });
  });
  // The table reloads the catalogue first; the manager redraws from the server's own list.
  onServerEvent('gifts-updated', () => { if (giftManagerShown()) renderGiftManager(); });
}
