// What other features may use of rooms: the room windows' registry, parts and stores, a room's socket view,
// and adding lines and cards to a room's message list.
export { appendBuiltLine, appendCard, messageList } from './message-list.js';
export {
  activeRoom, channelOf, hasRoomWindow, inRoomPopout, isRoomVisible, roomPart, visibleRoomCodes,
} from './room-registry.js';
export { closeRoomEmojiPickers } from './emoji-picker.js';
export { RoomSocket } from './room-socket.js';
export { hasRoomStore, roomStore } from './room-state.js';
export { bringRoomToFront } from './room-window.js';
