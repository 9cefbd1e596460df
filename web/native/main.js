// Entry of the main client script, js/native.js: starts this window's kind, then runs its entry
// sequence.
import { startClient } from './client.js';
import { runEntry } from './startup/entry.js';

startClient().then(runEntry).catch((e) => console.error(e));
