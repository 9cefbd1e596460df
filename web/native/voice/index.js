// What other features may use of voice: the media layer, ids, the stage's names, the roster,
// the rooms with a voice engine, the ICE servers, descriptions as they are sent, and the header's count chips.
//
// Room voice: a room window joins its voice through `seams.joinRoomVoice(code, { silent })` and leaves it
// through `seams.leaveRoomVoice(code)`; `seams.roomVoiceEngine(code)` is the engine while in voice. The
// Sound Card, when `window.MicReverb.attach` exists, is attached with the engine as its tag; it calls
// `engine.onSoundCardChange()` when its effects change and reads `engine.isMicGateOpen()`. Video tracks
// reach `seams.roomStream(code, kind, userId, stream)`; the camera and screen buttons call
// `seams.roomVideoAction(code, action, options)`.
export { drawCountChip } from './count-chip.js';
export { cleanIceServers, fallbackIceServers } from './ice-servers.js';
export { media } from './media.js';
export { sendable } from './peers.js';
export { userIdOf } from './signalling.js';
export { displayName } from './stage.js';
export { voiceRoomCodes } from './engines.js';
export { setCamUser, voiceRoster } from './voice-roster.js';
