// The call engine's page script: publishes DmCall (the bundle's own global) for the main client script.
import { DmCall } from './dm-call.js';

window.DmCall = DmCall;
