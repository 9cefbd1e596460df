// Simulated camera and microphone for testing two accounts on one computer.
let audioCtx = null;
const context = () => {
  const Ctx = globalThis.AudioContext || globalThis.webkitAudioContext;
  if (!Ctx) throw Object.assign(new Error('no audio output'), { name: 'NotSupportedError' });
  if (!audioCtx || audioCtx.state === 'closed') audioCtx = new Ctx();
  return audioCtx;
};
export const sharedAudioContext = context;

// A 640 × 360 canvas at 15 fps: a turning gradient, orbiting dots, the user's colour and initial, the name.
export function simulatedCamera({ name = '', id = '', color = '#6d5dfc' } = {}) {
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 360;
  const g = canvas.getContext('2d');
  const started = performance.now();
  const label = name || `user ${id}`;
  const draw = () => {
    const t = (performance.now() - started) / 1000;
    const hue = (t * 18) % 360;
    const grad = g.createLinearGradient(0, 0, 640, 360);
    grad.addColorStop(0, `hsl(${hue},60%,35%)`);
    grad.addColorStop(1, `hsl(${(hue + 90) % 360},60%,20%)`);
    g.fillStyle = grad;
    g.fillRect(0, 0, 640, 360);
    for (let i = 0; i < 3; i++) {
      const a = t * (0.6 + i * 0.25) + (i * Math.PI * 2) / 3;
      g.fillStyle = 'rgba(255,255,255,0.18)';
      g.beginPath();
      g.arc(320 + Math.cos(a) * 150, 170 + Math.sin(a) * 90, 22, 0, Math.PI * 2);
      g.fill();
    }
    g.fillStyle = color;
    g.beginPath();
    g.arc(320, 160, 58 + Math.sin(t * 3) * 4, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = '#fff';
    g.textAlign = 'center';
    g.font = 'bold 54px sans-serif';
    g.fillText((label.trim()[0] || '?').toUpperCase(), 320, 179);
    g.font = '20px sans-serif';
    g.fillText(label, 320, 262);
    g.font = '14px sans-serif';
    g.fillText(`Simulated camera · ${new Date().toLocaleTimeString()}`, 320, 300);
  };
  draw();
  const timer = setInterval(draw, 66);
  const track = canvas.captureStream(15).getVideoTracks()[0];
  track.addEventListener('ended', () => clearInterval(timer));
  const stop = track.stop.bind(track);
  track.stop = () => { clearInterval(timer); stop(); };
  track.simulated = true;
  return track;
}

// A voice-like sawtooth and sine through a low-pass filter, shaped into syllables and pauses.
export function simulatedMicrophone() {
  const ctx = context();
  const out = ctx.createMediaStreamDestination();
  const filter = ctx.createBiquadFilter();
  filter.type = 'lowpass';
  filter.frequency.value = 1400;
  filter.connect(out);
  let next = ctx.currentTime + 0.05;
  const syllable = (at) => {
    const len = 0.12 + Math.random() * 0.22;
    const f = 120 + Math.random() * 110;
    const gain = ctx.createGain();
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(0.22, at + 0.03);
    gain.gain.setValueAtTime(0.22, at + len - 0.04);
    gain.gain.linearRampToValueAtTime(0, at + len);
    gain.connect(filter);
    for (const [type, mult] of [['sawtooth', 1], ['sine', 2]]) {
      const o = ctx.createOscillator();
      o.type = type;
      o.frequency.setValueAtTime(f * mult, at);
      o.frequency.linearRampToValueAtTime(f * mult * (0.92 + Math.random() * 0.16), at + len);
      o.connect(gain);
      o.start(at);
      o.stop(at + len + 0.01);
    }
    return at + len + (Math.random() < 0.18 ? 0.6 + Math.random() * 0.9 : 0.05 + Math.random() * 0.12);
  };
  const timer = setInterval(() => { while (next < ctx.currentTime + 0.6) next = syllable(Math.max(next, ctx.currentTime)); }, 200);
  const track = out.stream.getAudioTracks()[0];
  const stop = track.stop.bind(track);
  track.stop = () => { clearInterval(timer); filter.disconnect(); stop(); };
  track.simulated = true;
  return track;
}
