// The stacking of overlays that must lie above every floating room window (the economy's and the gift dialog).
import { seams } from '../core/seams.js';

export const aboveRooms = (extra = 10) => String((Number(seams.roomsTopZ()) || 0) + extra);
