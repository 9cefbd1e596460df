// The call engine's fixed numbers, the durations and end texts, and the media error texts.
export const VERSION = '2.3.3';
export const T = {
  outgoingRing: 45000, incomingRing: 50000, inviteAck: 8000, drop: 25000, restartDelay: 2500, maxRestarts: 4,
  grace: 20000, camReopen: 300, camRetries: 3, camRetryStep: 1200, busyRetry: 700, endedKept: 1800, idleClose: 25000,
  iceCache: 600000, remoteStall: 4000, tick: 1000, meter: 150,
};

// h:mm:ss from an hour on, else m:ss, seconds rounded.
export function duration(ms) {
  const total = Math.max(0, Math.round(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

export const endedText = (call, now = Date.now()) =>
  (call?.startedAt ? `📹 Call ended · ${duration(now - call.startedAt)}` : '📹 Call ended');
export const droppedText = (call, now = Date.now()) =>
  (call?.startedAt ? `📹 Call dropped · ${duration(now - call.startedAt)}` : '📹 Call could not connect');
export const withoutFirstWord = (text) => String(text ?? '').replace(/^\s*\S+\s*/, '');

const BUSY_ERRORS = ['NotReadableError', 'AbortError', 'NotFoundError', 'OverconstrainedError'];
export const isBusyError = (e) => BUSY_ERRORS.includes(e?.name);
const isPermissionError = (e) => e?.name === 'NotAllowedError' || e?.name === 'SecurityError';
export { isPermissionError };

export const micIssue = (e) => (isPermissionError(e) ? 'Microphone permission was denied' : 'Microphone unavailable');
export function camIssue(e) {
  if (isPermissionError(e)) return 'Camera permission was denied';
  if (e?.name === 'NotFoundError' || e?.name === 'OverconstrainedError') return 'No camera found';
  if (e?.name === 'NotReadableError' || e?.name === 'AbortError') return 'Camera is in use by another app';
  return 'Could not start camera';
}

export const confirmSimText = (issue) =>
  `${issue}. Send a simulated camera instead? (for testing — to always do this, pick "Testing on one PC" in the call’s ⚙ settings)`;

// Quality from the round-trip time (s) and loss (%).
export function quality(rtt, loss) {
  if (typeof rtt !== 'number' || !Number.isFinite(rtt)) return 0;
  if (rtt < 0.3 && loss < 3) return 3;
  if (rtt < 0.6 && loss < 10) return 2;
  return 1;
}

export function qualityTitle(level, stats) {
  const name = level >= 3 ? 'Good connection' : level === 2 ? 'Fair connection' : 'Poor connection';
  const parts = [name];
  if (stats && typeof stats.rtt === 'number') parts.push(`${Math.round(stats.rtt * 1000)} ms`);
  if (stats && typeof stats.loss === 'number') parts.push(`${stats.loss.toFixed(1)}% loss`);
  return parts.join(' · ');
}

// A random base-36 text followed by the time in base 36.
export const newCallId = () => Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
