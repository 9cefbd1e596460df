// Automatic away: after a while without activity an online user becomes away, and activity brings
// the status back. One timer, in the main window, fed by activity from every window of the app: a
// timer per window would let an idle pop-out set "away" while the user types in another.
import { emit, listen } from '../host/framework.js';
import { isConnected } from '../net/socket.js';
import { isPopout } from '../startup/window-kind.js';
import { clientState, updateMe } from '../state/client-state.js';
import { drawStatusDot, ownStatus } from './own-status.js';

export const AWAY = Object.freeze({ visibleMs: 300000, hiddenMs: 120000, returnMs: 300, forwardEveryMs: 1000 });
export const ACTIVITY_EVENT = 'quelvane-user-activity';
const ACTIVITY = ['keydown', 'click', 'scroll', 'touchstart', 'mousedown'];

const away = { timer: null, returning: null, lastForward: -Infinity };

const pageHidden = () => document.visibilityState === 'hidden';

function changeStatus(status) {
  updateMe({ status });
  drawStatusDot();
  if (isConnected()) clientState.socket.emit('set-status', { status, statusText: clientState.me?.statusText ?? '' });
}

function idle() {
  away.timer = null;
  if (clientState.me?.status === 'online' && !ownStatus.manual) changeStatus('away');
}

export function restartIdleTimer() {
  clearTimeout(away.timer);
  away.timer = setTimeout(idle, pageHidden() ? AWAY.hiddenMs : AWAY.visibleMs);
}

// Activity anywhere in the app. A burst while away brings one return, 300 ms after its first event.
export function noteActivity() {
  if (clientState.me?.status === 'away' && !ownStatus.manual && !away.returning) {
    away.returning = setTimeout(() => {
      away.returning = null;
      if (clientState.me?.status === 'away' && !ownStatus.manual) changeStatus('online');
    }, AWAY.returnMs);
  }
  restartIdleTimer();
}

// A pop-out hands its activity to the main window, at most once a second.
function forwardActivity() {
  const now = Date.now();
  if (now - away.lastForward < AWAY.forwardEveryMs) return;
  away.lastForward = now;
  emit(ACTIVITY_EVENT, {});
}

export function stopAutoAway() {
  clearTimeout(away.timer);
  clearTimeout(away.returning);
  Object.assign(away, { timer: null, returning: null, lastForward: -Infinity });
}

export function startAutoAway({ main = !isPopout() } = {}) {
  const onActivity = main ? noteActivity : forwardActivity;
  const options = { passive: true, capture: true };
  for (const name of ACTIVITY) document.addEventListener(name, onActivity, options);
  document.addEventListener('visibilitychange', () => {
    if (!pageHidden()) onActivity();
    else if (main) restartIdleTimer();
  });
  if (!main) return Promise.resolve();
  restartIdleTimer();
  return listen(ACTIVITY_EVENT, () => noteActivity());
}
