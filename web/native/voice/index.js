// What other features may use of voice: the media layer, ids, the stage's names, the roster,
// the rooms with a voice engine, and the ICE servers.
export { cleanIceServers, fallbackIceServers } from './ice-servers.js';
export { media } from './media.js';
export { userIdOf } from './signalling.js';
export { displayName } from './stage.js';
export { voiceRoomCodes } from './engines.js';
export { setCamUser, voiceRoster } from './voice-roster.js';
