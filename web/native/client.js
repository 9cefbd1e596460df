// Every feature's start in the order a window needs it: the entry script runs it before the entry
// sequence, and the seam census runs it to see what each window kind leaves unprovided.
import { startSessionEnded } from './auth/session-ended.js';
import { startAuth } from './auth/start-auth.js';
import { startTextStyle } from './chat/text-style-events.js';
import { startConnections } from './connections/connections.js';
import { provide } from './core/seams.js';
import { deleteConversation, openConversation, startDms } from './dm/dm-start.js';
import { startEconomy } from './economy/economy.js';
import { startHome } from './home/home.js';
import { startEmoji } from './messages/emoji-events.js';
import { startEventTable } from './net/events/table.js';
import { startConnectionWatch } from './net/socket.js';
import { startNotify } from './notify/start-notify.js';
import { startFriends } from './people/friends.js';
import { startGifHost } from './gif/host.js';
import { startProfilePopout } from './people/profile-popout.js';
import { startUserMenu } from './people/user-menu.js';
import { startRoomList } from './rooms/room-list.js';
import { startBroadcasts } from './session/broadcasts.js';
import { startSessionSync, waitForSession } from './session/session-sync.js';
import { startComposers } from './rooms/composer-events.js';
import { startRooms } from './rooms/room-events.js';
import { startRoomManagement } from './rooms/room-manage-events.js';
import { startQuitFlow } from './quit/quit-flow.js';
import { startRemoteControl } from './remote/remote-control.js';
import { startSettings } from './settings/settings-window.js';
import { startWhatsNewFeature } from './whatsnew/whats-new.js';
import { startAdmin } from './admin/start-admin.js';
import { startMachineFacts } from './host/machine.js';
import { ServerPicker, startServerChoice } from './net/server-picker.js';
import { byId } from './util/dom.js';
import { startVoice } from './voice/voice-events.js';
import { startMusic } from './music/music.js';
import { startGames } from './games/games.js';
import { startRoomVideo } from './media/room-video.js';
import { startStreamPopout } from './media/stream-popout.js';
import { startViewersPopout } from './media/viewers-popout.js';
import { startDmCallBindings } from './windows/dm-call-bindings.js';
import { startFrame } from './windows/frame.js';
import { followPageTheme } from './windows/popout-windows.js';
import { trackZoomFactor } from './windows/window-factory.js';
import { startConnectionSigns } from './ui/connection-signs.js';
import { startGiftPopups } from './ui/gift-popup.js';
import { startMicGiftEffects } from './ui/mic-gift.js';
import { startInvitationOpeners } from './windows/openers.js';

export function startClient() {
  startConnectionSigns();
  startServerChoice();
  startMachineFacts();

  const serverInput = byId('server-url-input');
  if (serverInput) serverInput.placeholder = ServerPicker.allowedOrigins[0] || '';

  provide({ waitForSession });

  trackZoomFactor();
  followPageTheme();
  startFrame();
  startSessionSync();
  startBroadcasts();
  startAuth();
  startSessionEnded();
  startRoomList();
  startHome();
  startFriends();
  startProfilePopout();
  startEconomy();
  startSettings();
  startGifHost();
  startWhatsNewFeature();
  startQuitFlow();
  // The call engine takes each new socket before the event table registers on it.
  startDmCallBindings();
  startGiftPopups();
  startMicGiftEffects();
  startInvitationOpeners();
  startEmoji();
  startTextStyle();
  startEventTable();
  startNotify();
  startUserMenu();
  startAdmin();
  startRemoteControl();
  startRooms();
  startRoomManagement();
  startVoice();
  startMusic();
  startGames();
  startRoomVideo();
  startStreamPopout();
  startViewersPopout();
  startComposers();
  startDms();
  startConnections({ openConversation, deleteConversation });
  startConnectionWatch();
}
