// Starts the notify features of this window: the notification centre and its sounds settings, the
// microphone welcome and the minimised previews.
import { provide } from '../core/seams.js';
import { startMicWelcome } from './mic-welcome.js';
import { startMinimisedPreviews } from './minimised-previews.js';
import { startNotificationCenter } from './notification-events.js';
import { bindSoundsSection, initSoundsSection } from './sound-settings.js';

export function startNotify() {
  startNotificationCenter();
  startMicWelcome();
  startMinimisedPreviews();
  provide({ initSoundsSection });
  bindSoundsSection();
}
