// Automatic away: after a while without activity an online user becomes away, and activity brings
// the status back. One timer, in the main window, fed by activity from every window of the app: a
// timer per window would let an idle pop-out set "away" while the user types in another.
import { currentWindow, emit, emitTo, listen } from '../host/framework.js';
import { isConnected } from '../net/socket.js';
import { isPopout } from '../host/window-kind.js';
import { clientState, updateMe } from '../state/client-state.js';
import { drawStatusDot, ownStatus } from './own-status.js';

export const AWAY = Object.freeze({ visibleMs: 300000, hiddenMs: 120000, returnMs: 300, forwardEveryMs: 1000 });
export const ACTIVITY_EVENT = 'quelvane-user-activity';
// A pop-out tells the main window whether its page shows: { label, hidden } or { label, gone }.
export const VISIBILITY_EVENT = 'quelvane-window-visibility';
const ACTIVITY = ['keydown', 'click', 'scroll', 'touchstart', 'mousedown'];

// shown: labels of the pop-outs whose page is visible.
const away = { timer: null, returning: null, lastForward: -Infinity, shown: new Set() };

const pageHidden = () => document.visibilityState === 'hidden';
// Hidden only when no window of the app shows: reading in a pop-out with the main window minimised
// is not the user gone.
const appHidden = () => pageHidden() && away.shown.size === 0;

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
  away.timer = setTimeout(idle, appHidden() ? AWAY.hiddenMs : AWAY.visibleMs);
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

// The app turning hidden or shown again restarts the timer with the other timeout.
function popoutVisibility(p) {
  if (!p || typeof p.label !== 'string' || !p.label) return;
  const before = appHidden();
  if (p.gone || p.hidden) away.shown.delete(p.label);
  else away.shown.add(p.label);
  if (appHidden() !== before) restartIdleTimer();
}

// A pop-out hands its activity to the main window, at most once a second.
function forwardActivity() {
  const now = Date.now();
  if (now - away.lastForward < AWAY.forwardEveryMs) return;
  away.lastForward = now;
  emit(ACTIVITY_EVENT, {});
}

function reportVisibility(extra = {}) {
  const label = currentWindow()?.label;
  if (label) emitTo('main', VISIBILITY_EVENT, { label, hidden: pageHidden(), ...extra });
}

export function stopAutoAway() {
  clearTimeout(away.timer);
  clearTimeout(away.returning);
  Object.assign(away, { timer: null, returning: null, lastForward: -Infinity });
  away.shown.clear();
}

export function startAutoAway({ main = !isPopout() } = {}) {
  const onActivity = main ? noteActivity : forwardActivity;
  const options = { passive: true, capture: true };
  for (const name of ACTIVITY) document.addEventListener(name, onActivity, options);
  document.addEventListener('visibilitychange', () => {
    if (!main) reportVisibility();
    if (!pageHidden()) onActivity();
    else if (main && appHidden()) restartIdleTimer();
  });
  if (!main) {
    reportVisibility();
    window.addEventListener('pagehide', () => reportVisibility({ gone: true }));
    return Promise.resolve();
  }
  restartIdleTimer();
  return Promise.all([listen(ACTIVITY_EVENT, () => noteActivity()), listen(VISIBILITY_EVENT, (e) => popoutVisibility(e?.payload))]);
}
