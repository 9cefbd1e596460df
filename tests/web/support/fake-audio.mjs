// A recording stand-in for the Web Audio graph: nodes remember their connections and each parameter
// the last value it was set or ramped to, so tests read what the page asked of the audio engine.
class Param {
  constructor(value) { this.value = value; this.tc = null; }
  setTargetAtTime(v, _t, tc) { this.value = v; this.tc = tc; }
  setValueAtTime(v) { this.value = v; }
  linearRampToValueAtTime(v) { this.value = v; }
  exponentialRampToValueAtTime(v) { this.value = v; }
  cancelScheduledValues() {}
}

class Node {
  constructor(ctx, kind, params = {}) {
    this.context = ctx;
    this.kind = kind;
    this.outputs = new Set();
    for (const [k, v] of Object.entries(params)) this[k] = typeof v === 'number' ? new Param(v) : v;
    ctx.nodes.push(this);
  }

  connect(to) { this.outputs.add(to); return to; }
  disconnect(to) {
    if (to === undefined) { this.outputs.clear(); return; }
    if (!this.outputs.delete(to)) throw new Error('not connected');
  }

  start() { this.started = true; }
  stop() { this.stopped = true; }
}

export class FakeAudioContext {
  constructor(options = {}) {
    this.options = options;
    this.sampleRate = options.sampleRate ?? 48000;
    this.currentTime = 0;
    this.state = 'running';
    this.nodes = [];
    this.buffers = [];
    this.destination = new Node(this, 'destination');
    this.fail = options.fail || {};
    FakeAudioContext.made.push(this);
  }

  make(kind, params) {
    if (this.fail[kind]) throw new Error(`no ${kind}`);
    return new Node(this, kind, params);
  }

  createGain() { return this.make('gain', { gain: 1 }); }
  createBiquadFilter() { return this.make('biquad', { type: 'lowpass', frequency: 350, Q: 1, gain: 0 }); }
  createDynamicsCompressor() {
    return this.make('compressor', { threshold: -24, knee: 30, ratio: 12, attack: 0.003, release: 0.25 });
  }

  createDelay(max) { return this.make('delay', { delayTime: 0, maxDelayTime: max }); }
  createConvolver() { return this.make('convolver', { buffer: null, normalize: true }); }
  createAnalyser() {
    const n = this.make('analyser', { fftSize: 2048, smoothingTimeConstant: 0.8 });
    n.samples = null;
    n.getFloatTimeDomainData = (arr) => { arr.fill(0); if (n.samples) arr.set(n.samples.slice(0, arr.length)); };
    return n;
  }

  createMediaStreamSource(stream) { return this.make('source', { mediaStream: stream }); }
  createMediaStreamDestination() { return this.make('stream-destination', { stream: { getTracks: () => [] } }); }
  createOscillator() { return this.make('oscillator', { type: 'sine', frequency: 440 }); }
  createStereoPanner() { return this.make('panner', { pan: 0 }); }
  createBuffer(channels, length, sampleRate) {
    if (this.fail.buffer) throw new Error('no buffer');
    const data = Array.from({ length: channels }, () => new Float32Array(length));
    const b = { numberOfChannels: channels, length, sampleRate, getChannelData: (c) => data[c] };
    this.buffers.push(b);
    return b;
  }

  resume() { this.state = 'running'; return Promise.resolve(); }
  suspend() { this.state = 'suspended'; return Promise.resolve(); }
  close() { this.state = 'closed'; return Promise.resolve(); }
  of(kind) { return this.nodes.filter((n) => n.kind === kind); }
}
FakeAudioContext.made = [];

// Installs the fake as the window's AudioContext; returns the class (its `made` list starts empty).
export function installFakeAudio(win) {
  FakeAudioContext.made = [];
  win.AudioContext = FakeAudioContext;
  return FakeAudioContext;
}
