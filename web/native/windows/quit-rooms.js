// The room pop-outs' share of a quit: the event they leave their room on, how long a leave may take,
// and the report back to the main window, which waits for every room pop-out's.
import { currentWindow, emitTo } from '../host/framework.js';
import { quiet } from './window-factory.js';

export const QUIT_CLEANUP = 'app-quit-cleanup';
// A room pop-out's leave has settled: { label }.
export const ROOM_LEFT = 'app-quit-room-left';
export const ROOM_LEAVE_MS = 1200;

// A room pop-out, once its quit leave has settled: tells the main window, then goes.
export async function reportRoomLeft() {
  const win = currentWindow();
  if (win?.label) await emitTo('main', ROOM_LEFT, { label: win.label });
  if (win) await quiet(() => win.destroy());
}
