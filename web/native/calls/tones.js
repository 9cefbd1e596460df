// The ring (incoming) and ringback (outgoing) tones: the page's sound effects, else generated beeps.
import { sharedAudioContext } from './sim-devices.js';

function beep(ctx, freqs, start, end, gain) {
  const g = ctx.createGain();
  g.gain.setValueAtTime(0, ctx.currentTime + start);
  g.gain.linearRampToValueAtTime(gain, ctx.currentTime + start + 0.02);
  g.gain.setValueAtTime(gain, ctx.currentTime + end - 0.02);
  g.gain.linearRampToValueAtTime(0, ctx.currentTime + end);
  g.connect(ctx.destination);
  for (const f of freqs) {
    const o = ctx.createOscillator();
    o.frequency.value = f;
    o.connect(g);
    o.start(ctx.currentTime + start);
    o.stop(ctx.currentTime + end + 0.01);
  }
}

const PATTERNS = {
  ring: { sfx: 'ring', volume: 0.6, every: 2000,
    fallback: (ctx) => { beep(ctx, [880], 0, 0.18, 0.12); beep(ctx, [660], 0.25, 0.43, 0.12); beep(ctx, [880], 0.5, 0.68, 0.12); } },
  ringback: { sfx: 'ringback', volume: 0.5, every: 3000, fallback: (ctx) => beep(ctx, [440, 480], 0, 1, 0.05) },
};

export function createTones() {
  let timer = null;
  const once = async (p) => {
    try {
      const played = globalThis.ZomelSFX?.play?.(p.sfx, { volume: p.volume });
      if (played && (await Promise.resolve(played)) !== false) return;
    } catch { /* the generated tone follows */ }
    try { p.fallback(sharedAudioContext()); } catch { /* no audio output */ }
  };
  return {
    play(kind) {
      this.stop();
      const p = PATTERNS[kind];
      if (!p) return;
      once(p);
      timer = setInterval(() => once(p), p.every);
    },
    stop() { clearInterval(timer); timer = null; },
  };
}
