// Audio levels of room voice: the RTP level of a receiver, the analyser mean, and the talking
// decision with its release time.
import { media } from './media.js';

const RTP_FRESH_MS = 1500;
const TALK_RELEASE_MS = 300;

// A timestamp is fresh when it is near any of the clocks it may be counted on.
export function isFresh(timestamp, clocks = media().clocks()) {
  if (typeof timestamp !== 'number' || !Number.isFinite(timestamp)) return false;
  return Math.min(...clocks.map((c) => Math.abs(c - timestamp))) <= RTP_FRESH_MS;
}

// 0..100 from the receiver's first synchronization source; 0 when it is missing, silent or stale.
export function rtpLevel(receiver, clocks) {
  let sources;
  try {
    sources = receiver?.getSynchronizationSources?.() || [];
  } catch {
    return 0;
  }
  const s = sources[0];
  const a = Number(s?.audioLevel);
  if (!s || !(a > 0) || !isFresh(s.timestamp, clocks)) return 0;
  return Math.max(0, Math.min(100, ((20 * Math.log10(a) + 50) / 50) * 100));
}

// The byte frequency data of an analyser: its sum and mean (0..255).
export function analyserReading(entry) {
  if (!entry?.analyser || !entry.buffer) return { sum: 0, mean: 0 };
  entry.analyser.getByteFrequencyData(entry.buffer);
  let sum = 0;
  for (const v of entry.buffer) sum += v;
  return { sum, mean: entry.buffer.length ? sum / entry.buffer.length : 0 };
}

// Talking while the level is above the threshold; it ends once it has stayed below for the release time.
export function talkStep(state, level, threshold, now) {
  if (level > threshold) {
    state.belowSince = null;
    if (!state.talking) { state.talking = true; return true; }
    return null;
  }
  if (!state.talking) return null;
  if (state.belowSince === null || state.belowSince === undefined) state.belowSince = now;
  if (now - state.belowSince >= TALK_RELEASE_MS) {
    state.talking = false;
    state.belowSince = null;
    return false;
  }
  return null;
}
