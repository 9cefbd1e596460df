// Entry of the room stage page script, bundled into js/room-stage.js: rearranges room windows into
// the stage layout from the time the page is parsed. It publishes nothing.
import { startRoomStage } from './room-stage.js';

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startRoomStage);
else startRoomStage();
