// A panel pop-out's way to start a conversation without the conversations feature: the main window,
// which opens every conversation, is asked to (start-dm.js).
import { provide } from '../core/seams.js';
import { startDm } from './start-dm.js';

export function startDmAsk() {
  provide({ startDm });
}
