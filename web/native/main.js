// Entry of the main client script, bundled into js/native.js: settles the server and machine facts
// first, then runs the entry sequence of this window.
import { startAuth } from './auth/start-auth.js';
import { provide } from './core/seams.js';
import { fitMainWindow } from './host/main-window-fit.js';
import { startEmoji } from './messages/emoji-events.js';
import { startEventTable } from './net/events/table.js';
import { connect, startConnectionWatch } from './net/socket.js';
import { startBroadcasts } from './session/broadcasts.js';
import { startSessionSync, waitForSession } from './session/session-sync.js';
import { startRooms } from './rooms/room-events.js';
import { startMachineFacts } from './startup/machine.js';
import { ServerPicker, startServerChoice } from './startup/server-picker.js';
import { runEntry } from './startup/entry.js';
import { isPopout } from './startup/window-kind.js';
import { setMe } from './state/client-state.js';
import { byId, hide, show } from './util/dom.js';
import { startVoice } from './voice/voice-events.js';
import { startDmCallBindings } from './windows/dm-call-bindings.js';
import { startFrame } from './windows/frame.js';
import { followPageTheme } from './windows/popout-windows.js';
import { trackZoomFactor } from './windows/window-factory.js';

startServerChoice();
startMachineFacts();

const serverInput = byId('server-url-input');
if (serverInput) serverInput.placeholder = ServerPicker.allowedOrigins[0] || '';

// Until the signed-in home is built on top, entering it means: adopt the user, show the home card
// (main window) and connect.
provide({
  enterSignedInHome: (user) => {
    setMe(user);
    if (!isPopout()) {
      hide(byId('auth-screen'));
      show(byId('home-screen'));
      fitMainWindow();
    }
    return connect();
  },
  waitForSession,
});

trackZoomFactor();
followPageTheme();
startFrame();
startSessionSync();
startBroadcasts();
startAuth();
// The call engine takes each new socket before the event table registers on it.
startDmCallBindings();
startEmoji();
startEventTable();
startRooms();
startVoice();
startConnectionWatch();
runEntry().catch((e) => console.error(e));
