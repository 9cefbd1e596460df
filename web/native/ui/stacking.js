// The page's floors: the floating room windows', the one above them on which every overlay that must
// lie over them (dialogs, menus, the image viewer, the economy's windows) stands at its own height, and
// the pop-overs'.
import { seams } from '../core/seams.js';

// The room windows' floor: the first one shown lies just above it, each one raised above the highest.
export const ROOM_WINDOWS_MIN_Z = 10000009;

// The pop-overs' floor (a menu, picker or panel at its button, one open at a time): over the room
// windows and every dialog, under only the link check and its tooltip.
export const POPOVER_Z = 2147483000;

// A dialog that a pop-over opens lies over it.
export const OVER_POPOVERS_Z = POPOVER_Z + 50;

// extra above the highest floating room window, never below the room windows' own floor (a window
// without room windows has that floor too).
export const aboveRoomWindows = (extra = 0) => Math.max(ROOM_WINDOWS_MIN_Z, Number(seams.roomsTopZ()) || 0) + extra;
