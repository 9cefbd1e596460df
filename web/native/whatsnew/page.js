// Entry of the What's New page script, bundled into js/whats-new.js: publishes VuskWhatsNew, which the
// main client script starts after sign-in and mounts in the What's New pop-out.
import { createWhatsNew } from './vusk-whats-new.js';

window.VuskWhatsNew = createWhatsNew();
