// The start of a window: the infrastructure every window runs, then the features of its kind
// (kind-starts.js). The entry script runs it before the entry sequence, and the seam census runs it
// to see what each window kind leaves unprovided.
import { startSessionEnded } from './auth/session-ended.js';
import { startAuth } from './auth/start-auth.js';
import { provide } from './core/seams.js';
import { loadFeatures } from './kind-starts.js';
import { startConnectionWatch } from './net/socket.js';
import { dropUnshownSections } from './page-sections.js';
import { startBroadcasts } from './session/broadcasts.js';
import { startSessionSync, waitForSession } from './session/session-sync.js';
import { startMachineFacts } from './host/machine.js';
import { loadFlagFace } from './host/main-window-fit.js';
import { popoutKind } from './host/window-kind.js';
import { ServerPicker, startServerChoice } from './net/server-picker.js';
import { byId } from './util/dom.js';
import { startFrame } from './windows/frame.js';
import { followPageTheme } from './windows/popout-windows.js';
import { trackZoomFactor } from './windows/window-factory.js';
import { startConnectionSigns } from './ui/connection-signs.js';

export async function startClient(kind = popoutKind() ?? 'main') {
  dropUnshownSections(kind);
  if (kind === 'main') loadFlagFace();
  startConnectionSigns();
  startServerChoice();
  startMachineFacts();
  // Every module is in before anything starts, so that no event reaches a feature not yet started;
  // and the server choice has its first answer with its probe out, whose answer then comes while the
  // features start instead of after.
  const [startFeatures] = await Promise.all([loadFeatures(kind), ServerPicker.underway]);

  const serverInput = byId('server-url-input');
  if (serverInput) serverInput.placeholder = ServerPicker.allowedOrigins[0] || '';

  provide({ waitForSession });

  trackZoomFactor();
  followPageTheme();
  startFrame();
  startSessionSync();
  startBroadcasts();
  startAuth();
  startSessionEnded();
  startFeatures();
  startConnectionWatch();
}
