// Starts the notify features of this window: the notification centre and its sounds settings and the
// microphone welcome (the minimised previews start on their own, kind-starts.js).
import { provide } from '../core/seams.js';
import { startMicWelcome } from './mic-welcome.js';
import { startNotificationCenter } from './notification-events.js';
import { bindSoundsSection, initSoundsSection } from './sound-settings.js';

export function startNotify() {
  startNotificationCenter();
  startMicWelcome();
  provide({ initSoundsSection });
  bindSoundsSection();
}
