// Hooks for room window tests in jsdom: fake timers and no framework for each test, and the rooms
// disposed of while that test's timers are still on (clearing a timer of an earlier fake clock upsets the next).
import { afterEach, beforeEach, mock } from 'node:test';
import { useFramework } from '../../../web/native/host/framework.js';
import { closeAllRoomWindows, popoutClose } from '../../../web/native/rooms/room-window.js';

export function roomTestHooks() {
  beforeEach(() => {
    mock.timers.enable({ apis: ['setTimeout'] });
    popoutClose.started = false;
    popoutClose.letThrough = false;
    useFramework(null);
  });
  afterEach(() => {
    closeAllRoomWindows();
    mock.timers.reset();
  });
}
