// Entry of the 18+ rooms page script, bundled into js/adult-rooms.js: publishes AdultRooms, which the
// room browser, the room creation and the room options use.
import { AdultRooms } from './adult-rooms.js';

window.AdultRooms = AdultRooms;
