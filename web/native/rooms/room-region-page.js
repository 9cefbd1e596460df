// Entry of the room region page script, bundled into js/room-region.js: publishes RoomRegion for the
// room browser, the room creation and the room options.
import { RoomRegion } from './room-region.js';

window.RoomRegion = RoomRegion;
