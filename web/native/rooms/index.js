// What other features may use of rooms: the room windows' registry, parts and stores, a room's socket view,
// and adding lines and cards to a room's message list.
//
// Opening a room: `seams.openRoom(code) → Promise<boolean>` is the one entry (room list, notifications,
// invitations, "channel-created"). In the room's own pop-out, or in a window without the window factory,
// the room joins in this page; anywhere else it opens (or brings forward) the pop-out `room-<code>`, which
// then joins by itself. It resolves true when the room is open (or its pop-out is), false when it was
// refused or given up; further arguments are ignored. A second call while that room is joining waits for
// the same answer.
export { appendBuiltLine, appendCard, messageList } from './message-list.js';
export {
  activeRoom, channelOf, hasRoomWindow, inRoomPopout, isRoomVisible, roomPart, visibleRoomCodes,
} from './room-registry.js';
export { closeRoomEmojiPickers } from './emoji-picker.js';
export { RoomSocket } from './room-socket.js';
export { hasRoomStore, roomStore } from './room-state.js';
export { bringRoomToFront } from './room-window.js';
