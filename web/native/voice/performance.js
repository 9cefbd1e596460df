// The statistics room voice reports every 2 s: ping, jitter and packet loss towards the speaker,
// and a one-time CPU figure measured while the page is idle.
import { media } from './media.js';

const IDLE_TIMEOUT_MS = 10000;
const BENCH_LOOP = 100000;

export const cpu = { ms: 0, scheduled: false };

function cpuBenchmarkMs(now = () => (globalThis.performance?.now ? performance.now() : Date.now())) {
  let best = Infinity;
  for (let run = 0; run < 2; run++) {
    const start = now();
    let sum = 0;
    for (let i = 0; i < BENCH_LOOP; i++) sum += Math.sqrt(i) * Math.sin(i);
    if (sum === Infinity) best = 0;  // keeps the loop from being optimised away
    best = Math.min(best, now() - start);
  }
  return Math.max(0.01, Math.round(best * 100) / 100);
}

export function scheduleCpuBenchmark() {
  if (cpu.scheduled) return;
  cpu.scheduled = true;
  media().idle(() => { cpu.ms = cpuBenchmarkMs(); }, IDLE_TIMEOUT_MS);
}

// The connection whose inbound audio matters: the speaker's, or the first peer's for the speaker.
function statsPeer(v) {
  const owner = v.micOwnerId;
  if (owner === null) return null;
  if (owner === v.localUserId) return v.peers.values().next().value || null;
  return v.peers.get(owner) || null;
}

export async function readVoiceStats(v) {
  const peer = statsPeer(v);
  const out = { jitter: 0, packetLoss: 0 };
  if (!peer) return out;
  let report;
  try { report = await peer.connection.getStats(); } catch { return out; }
  let remote = null;
  report.forEach((s) => {
    if (s.kind !== 'audio' && s.mediaType !== 'audio') return;
    if (s.type === 'inbound-rtp') {
      out.jitter = Math.round((Number(s.jitter) || 0) * 1000);
      const lost = Number(s.packetsLost) || 0;
      const received = Number(s.packetsReceived) || 0;
      const prev = peer.lastRtp;
      if (prev) {
        const dl = lost - prev.lost;
        const dr = received - prev.received;
        out.packetLoss = dl + dr > 0 ? Math.round((dl / (dl + dr)) * 100) : 0;
      }
      peer.lastRtp = { lost, received };
    } else if (s.type === 'remote-inbound-rtp') {
      remote = s;
    }
  });
  if (remote) {
    out.jitter = Math.round((Number(remote.jitter) || 0) * 1000);
    out.packetLoss = Math.round((Number(remote.fractionLost) || 0) * 100);
  }
  return out;
}
