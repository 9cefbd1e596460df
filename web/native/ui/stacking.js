// The page's floors: the floating room windows', and the one above them on which every overlay that
// must lie over them (dialogs, menus, pop-overs, the image viewer, the economy's windows) stands at its
// own height.
import { seams } from '../core/seams.js';

// The room windows' floor: the first one shown lies just above it, each one raised above the highest.
export const ROOM_WINDOWS_MIN_Z = 10000009;

// The pop-overs' floor (a menu, picker or panel at its button, one open at a time), over the image
// viewer, the menus of a picture or a member and the room's dialogs.
export const popoverZ = () => aboveRoomWindows(600);

// A dialog that a pop-over opens stands over it, and under the page's confirmation, which stands 1000
// over the top.
export const overPopoversZ = () => aboveRoomWindows(900);

// extra above the highest floating room window, never below the room windows' own floor (a window
// without room windows has that floor too).
export const aboveRoomWindows = (extra = 0) => Math.max(ROOM_WINDOWS_MIN_Z, Number(seams.roomsTopZ()) || 0) + extra;
