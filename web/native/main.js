// Entry of the main client script, bundled into js/native.js: settles the server and machine facts
// first, then runs the entry sequence of this window.
import { startClient } from './client.js';
import { runEntry } from './startup/entry.js';

startClient();
runEntry().catch((e) => console.error(e));
