// What other features may use of voice: the media layer, ids, the stage's names and colours, the roster,
// the rooms with a voice engine, and the ICE servers.
export { cleanIceServers, fallbackIceServers } from './ice-servers.js';
export { media } from './media.js';
export { userIdOf } from './signalling.js';
export { colourOf, displayName } from './stage.js';
export { voiceRoomCodes } from './engines.js';
export { setCamUser, voiceRoster } from './voice-roster.js';
