// The small built-in synthesiser that plays a notification sound when the sound-effects engine cannot.
const TABLE = {
  ping: [{ freq: 1200, dur: 0.12, gain: 0.2 }],
  chime: [{ freq: 880, dur: 0.18, gain: 0.18 }, { freq: 1318, dur: 0.22, gain: 0.16, delay: 0.08 }],
  blip: [{ freq: 700, freq2: 500, dur: 0.08, gain: 0.2 }],
  bell: [{ freq: 1568, dur: 0.35, gain: 0.18, type: 'triangle' }],
  drop: [{ freq: 500, freq2: 200, dur: 0.18, gain: 0.2 }],
  alert: [{ freq: 1000, dur: 0.1, gain: 0.22 }, { freq: 1000, dur: 0.1, gain: 0.22, delay: 0.16 }],
  chord: [523, 659, 784].map((freq) => ({ freq, dur: 0.3, gain: 0.14 })),
  swoosh: [{ freq: 300, freq2: 900, dur: 0.2, gain: 0.16 }],
  none: [],
};

let ctx = null;

function context() {
  if (ctx && ctx.state === 'closed') ctx = null;
  if (!ctx) {
    const Ctor = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Ctor) return null;
    ctx = new Ctor();
  }
  if (ctx.state === 'suspended') Promise.resolve(ctx.resume()).catch(() => {});
  return ctx;
}

// Plays the entry of that name, if there is one; audio failures are swallowed.
export function playFallback(name, volume) {
  const tones = TABLE[name];
  if (!tones) return false;
  try {
    const c = context();
    if (!c) return false;
    const now = c.currentTime;
    for (const t of tones) {
      const start = now + (t.delay || 0);
      const osc = c.createOscillator();
      osc.type = t.type || 'sine';
      osc.frequency.setValueAtTime(t.freq, start);
      if (t.freq2) osc.frequency.exponentialRampToValueAtTime(t.freq2, start + t.dur);
      const env = c.createGain();
      env.gain.setValueAtTime((t.gain ?? 0.22) * volume, start);
      env.gain.exponentialRampToValueAtTime(0.001, start + t.dur);
      osc.connect(env);
      env.connect(c.destination);
      osc.start(start);
      osc.stop(start + t.dur + 0.02);
    }
    return true;
  } catch {
    return false;
  }
}
