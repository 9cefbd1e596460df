// The floor above the floating room windows: every overlay that must lie over them (dialogs, menus,
// the image viewer, the economy's windows) stands on it at its own height.
import { seams } from '../core/seams.js';

// The room windows' floor: the first one shown lies just above it, each one raised above the highest.
export const ROOM_WINDOWS_MIN_Z = 10000009;

// extra above the highest floating room window, never below the room windows' own floor (a window
// without room windows has that floor too).
export const aboveRoomWindows = (extra = 0) => Math.max(ROOM_WINDOWS_MIN_Z, Number(seams.roomsTopZ()) || 0) + extra;
