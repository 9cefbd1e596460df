// Where the minimised previews run: the strip in the main window, a reporter in DM, room and rooms
// pop-outs; on macOS always, elsewhere only when "qv_minprev_force" is "1".
import { provide } from '../core/seams.js';
import { hasFramework } from '../host/framework.js';
import { machine } from '../host/machine.js';
import { isPopout, popoutKind, queryParam } from '../host/window-kind.js';
import { local } from '../state/storage.js';
import { MinimisedReporter } from './minimised-reporter.js';
import { startMinimisedStrip } from './minimised-strip.js';

export const minimisedPreviewsOn = () => hasFramework() &&
  (machine.platform === 'macos' || local.get('qv_minprev_force') === '1');

function startMinimisedReporters() {
  if (!minimisedPreviewsOn()) return null;
  if (!isPopout()) return startMinimisedStrip();
  const kind = popoutKind();
  if (kind === 'rooms' || ((kind === 'dm' || kind === 'room') && queryParam('code'))) return new MinimisedReporter().start();
  return null;
}

export function startMinimisedPreviews() {
  provide({ startMinimisedReporters });
}
