// A fake media layer for room voice tests (behind useMedia): peer connections with a signalling
// state machine, tracks, streams, an audio context whose gains record what they were set to, and
// scriptable capture.
let nextId = 1;

class Events {
  constructor() { this.listeners = new Map(); }
  addEventListener(name, fn) {
    if (!this.listeners.has(name)) this.listeners.set(name, []);
    this.listeners.get(name).push(fn);
  }
  removeEventListener(name, fn) {
    this.listeners.set(name, (this.listeners.get(name) || []).filter((f) => f !== fn));
  }
  fire(name, event = {}) {
    for (const fn of [...(this.listeners.get(name) || [])]) fn(event);
    this[`on${name}`]?.(event);
  }
}

export class FakeTrack extends Events {
  constructor(kind = 'audio', label = '') {
    super();
    this.kind = kind;
    this.id = `track-${nextId++}`;
    this.label = label;
    this.readyState = 'live';
    this.muted = false;
    this.enabled = true;
    this.settings = {};
  }
  stop() { this.readyState = 'ended'; }
  end() { this.readyState = 'ended'; this.fire('ended'); }
  getSettings() { return this.settings; }
}

export class FakeStream {
  constructor(tracks = []) {
    this.id = `stream-${nextId++}`;
    this.tracks = [...tracks];
  }
  getTracks() { return [...this.tracks]; }
  getAudioTracks() { return this.tracks.filter((t) => t.kind === 'audio'); }
  getVideoTracks() { return this.tracks.filter((t) => t.kind === 'video'); }
}

class FakeSender {
  constructor(track) {
    this.track = track;
    this.params = { encodings: [{}] };
  }
  async replaceTrack(t) { this.track = t; }
  getParameters() { return JSON.parse(JSON.stringify(this.params)); }
  async setParameters(p) { this.params = p; }
}

export class FakeReceiver {
  constructor(track) {
    this.track = track;
    this.sources = [];
  }
  getSynchronizationSources() { return this.sources; }
}

// An SDP with a session id and version on its o= line.
export const sdp = (sessionId, version = 1) => `v=0\r\no=- ${sessionId} ${version} IN IP4 127.0.0.1\r\ns=-\r\n`;

export class FakePeerConnection {
  constructor(config) {
    this.config = { ...config };
    this.sessionId = String(1000 + nextId++);
    this.version = 1;
    this.signalingState = 'stable';
    this.connectionState = 'new';
    this.localDescription = null;
    this.remoteDescription = null;
    this.senders = [];
    this.receivers = [];
    this.candidates = [];
    this.stats = [];
    this.log = [];
    FakePeerConnection.all.push(this);
  }
  async createOffer(options = {}) {
    this.log.push(['createOffer', options]);
    return { type: 'offer', sdp: sdp(this.sessionId, this.version++) };
  }
  async createAnswer() {
    if (this.signalingState !== 'have-remote-offer') throw new Error('no remote offer');
    return { type: 'answer', sdp: sdp(this.sessionId, this.version++) };
  }
  async setLocalDescription(d) {
    this.log.push(['setLocal', d.type]);
    if (d.type === 'rollback') {
      if (this.signalingState === 'stable') throw new Error('nothing to roll back');
      this.signalingState = 'stable';
      this.localDescription = null;
      return;
    }
    this.localDescription = { type: d.type, sdp: d.sdp, toJSON() { return { type: this.type, sdp: this.sdp }; } };
    this.signalingState = d.type === 'offer' ? 'have-local-offer' : 'stable';
  }
  async setRemoteDescription(d) {
    this.log.push(['setRemote', d.type]);
    if (!/^o=/m.test(d.sdp || '')) throw new Error('malformed SDP');
    if (d.type === 'answer' && this.signalingState !== 'have-local-offer') throw new Error('answer out of turn');
    if (d.type === 'offer' && this.signalingState === 'have-local-offer') throw new Error('glare');
    this.remoteDescription = { type: d.type, sdp: d.sdp };
    this.signalingState = d.type === 'offer' ? 'have-remote-offer' : 'stable';
  }
  async addIceCandidate(c) {
    if (c?.bad) throw new Error('bad candidate');
    this.candidates.push(c);
  }
  addTrack(track) {
    const s = new FakeSender(track);
    this.senders.push(s);
    return s;
  }
  getSenders() { return [...this.senders]; }
  getReceivers() { return [...this.receivers]; }
  getConfiguration() { return { ...this.config }; }
  setConfiguration(c) { this.config = { ...c }; }
  async getStats() {
    const m = new Map(this.stats.map((s) => [s.id, s]));
    return m;
  }
  close() {
    this.signalingState = 'closed';
    this.connectionState = 'closed';
    this.closed = true;
  }
  // The network's side.
  setState(state) {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }
  deliverTrack(kind, stream = new FakeStream()) {
    const track = new FakeTrack(kind);
    stream.tracks.push(track);
    const receiver = new FakeReceiver(track);
    this.receivers.push(receiver);
    this.ontrack?.({ track, streams: [stream], receiver });
    return { track, stream, receiver };
  }
}
FakePeerConnection.all = [];

class FakeNode {
  constructor(kind) { this.kind = kind; this.connections = []; }
  connect(n) { this.connections.push(n); return n; }
  disconnect() { this.connections = []; }
}

export class FakeAudioContext extends Events {
  constructor() {
    super();
    this.state = 'running';
    this.currentTime = 0;
    this.gains = [];
    this.analysers = [];
    this.destination = new FakeNode('destination');
    FakeAudioContext.all.push(this);
  }
  createGain() {
    const g = new FakeNode('gain');
    // history: every value the gain was given, so a test can tell whether it was ever open.
    g.gain = {
      v: 1,
      history: [],
      get value() { return this.v; },
      set value(x) { this.v = x; this.history.push(x); },
      setValueAtTime(x) { this.value = x; },
      cancelScheduledValues() {},
    };
    this.gains.push(g);
    return g;
  }
  createMediaStreamSource(stream) { const n = new FakeNode('source'); n.stream = stream; return n; }
  createMediaStreamDestination() { const n = new FakeNode('dest'); n.stream = new FakeStream([new FakeTrack('audio', 'processed')]); return n; }
  createAnalyser() {
    const a = new FakeNode('analyser');
    a.frequencyBinCount = 256;
    a.level = 0;
    a.getByteFrequencyData = (buf) => buf.fill(a.level);
    this.analysers.push(a);
    return a;
  }
  createOscillator() { const o = new FakeNode('osc'); o.frequency = { value: 0 }; o.start = () => {}; o.stop = () => {}; return o; }
  async resume() { if (this.state !== 'closed') this.state = 'running'; }
  async suspend() { this.state = 'suspended'; }
  async close() { this.state = 'closed'; }
}
FakeAudioContext.all = [];

// getUserMedia answers: a queue of 'ok' | Error | (constraints) => stream; 'ok' when empty.
export function fakeMediaLayer(document) {
  const layer = {
    captures: [],   // { constraints, stream }
    answers: [],
    RTCPeerConnection: FakePeerConnection,
    MediaStream: FakeStream,
    AudioContext: FakeAudioContext,
    getUserMedia: async (constraints) => {
      const next = layer.answers.length ? layer.answers.shift() : 'ok';
      if (next instanceof Error) throw next;
      const stream = typeof next === 'function' ? next(constraints) : new FakeStream([new FakeTrack('audio', 'mic')]);
      layer.captures.push({ constraints, stream });
      return stream;
    },
    createAudio: () => {
      const el = document.createElement('audio');
      let src = null;
      Object.defineProperty(el, 'srcObject', { get: () => src, set: (v) => { src = v; }, configurable: true });
      el.fakePaused = true;
      Object.defineProperty(el, 'paused', { get: () => el.fakePaused, configurable: true });
      el.fakeTime = 0;
      Object.defineProperty(el, 'currentTime', { get: () => el.fakeTime, configurable: true });
      el.play = () => { el.fakePaused = false; return Promise.resolve(); };
      return el;
    },
    clocks: () => [Date.now()],
    idle: () => {},
  };
  return layer;
}

export function resetFakes() {
  FakePeerConnection.all = [];
  FakeAudioContext.all = [];
}
