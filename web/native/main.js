// Entry of the main client script, bundled into js/native.js: settles the server and machine facts
// first, then runs the entry sequence of this window.
import { provide } from './core/seams.js';
import { setMe } from './state/client-state.js';
import { connect, startConnectionWatch } from './net/socket.js';
import { startMachineFacts } from './startup/machine.js';
import { ServerPicker, startServerChoice } from './startup/server-picker.js';
import { runEntry } from './startup/entry.js';
import { byId } from './util/dom.js';

startServerChoice();
startMachineFacts();

const serverInput = byId('server-url-input');
if (serverInput) serverInput.placeholder = ServerPicker.allowedOrigins[0] || '';

// Until the signed-in home is built on top, entering it means: adopt the user and connect.
provide({
  enterSignedInHome: (user) => {
    setMe(user);
    return connect();
  },
});

startConnectionWatch();
runEntry().catch((e) => console.error(e));
