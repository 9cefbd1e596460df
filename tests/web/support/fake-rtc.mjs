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

  stop() { this.readyState = 'ended'; this.stopped = true; }
  end() { this.readyState = 'ended'; this.fire('ended'); }
  getSettings() { return this.settings; }
  async applyConstraints(c) { (this.constraints ||= []).push(c); }
  clone() { const t = new FakeTrack(this.kind, this.label); t.settings = { ...this.settings }; return t; }
}

export class FakeStream {
  constructor(tracks = []) {
    this.id = `stream-${nextId++}`;
    this.tracks = [...tracks];
  }

  getTracks() { return [...this.tracks]; }
  getAudioTracks() { return this.tracks.filter((t) => t.kind === 'audio'); }
  getVideoTracks() { return this.tracks.filter((t) => t.kind === 'video'); }
  addTrack(t) { if (!this.tracks.includes(t)) this.tracks.push(t); }
  removeTrack(t) { this.tracks = this.tracks.filter((x) => x !== t); }
}

// refuse: 'framerate' refuses encodings with a frame rate; failReplace makes replaceTrack reject.
export class FakeSender {
  constructor(track) {
    this.track = track;
    this.params = { encodings: [{}] };
    this.refuse = FakeSender.refuse;
    this.failReplace = false;
  }

  async replaceTrack(t) {
    if (this.failReplace) throw new Error('replace refused');
    this.track = t;
  }

  getParameters() { return JSON.parse(JSON.stringify(this.params)); }
  async setParameters(p) {
    if (this.refuse === 'framerate' && p.encodings?.[0]?.maxFramerate !== undefined) throw new Error('framerate refused');
    this.params = p;
  }
}
FakeSender.refuse = null;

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
    const transceiver = { sender: s, preferences: null, setCodecPreferences(list) { this.preferences = list; } };
    (this.transceivers ||= []).push(transceiver);
    return s;
  }

  removeTrack(sender) {
    if (!this.senders.includes(sender)) throw new Error('not a sender of this connection');
    this.senders = this.senders.filter((s) => s !== sender);
  }

  getTransceivers() { return [...(this.transceivers || [])]; }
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

function cameraTrack(constraints) {
  const t = new FakeTrack('video', 'camera');
  const id = constraints?.video?.deviceId?.exact;
  t.settings = { deviceId: id || 'default-cam', width: 640, height: 480 };
  return t;
}

// getUserMedia answers (microphone; camAnswers for cameras): a queue of 'ok' | Error | (constraints) => stream; 'ok' when empty.
export function fakeMediaLayer(document) {
  const layer = {
    captures: [],   // { constraints, stream }
    answers: [],
    RTCPeerConnection: FakePeerConnection,
    MediaStream: FakeStream,
    AudioContext: FakeAudioContext,
    getUserMedia: async (constraints) => {
      const video = !!constraints?.video;
      const queue = video ? layer.camAnswers : layer.answers;
      if (video) layer.camRequests.push(constraints);
      const next = queue.length ? queue.shift() : 'ok';
      if (next instanceof Error) throw next;
      const stream = typeof next === 'function' ? next(constraints)
        : new FakeStream([video ? cameraTrack(constraints) : new FakeTrack('audio', 'mic')]);
      layer.captures.push({ constraints, stream });
      return stream;
    },
    camAnswers: [],
    camRequests: [],  // every camera request, failed ones too
    // getDisplayMedia answers: a queue of { audio } | Error; a video track (plus audio when asked) by default.
    displayAnswers: [],
    displayCaptures: [],
    getDisplayMedia: async (constraints) => {
      const next = layer.displayAnswers.length ? layer.displayAnswers.shift() : { audio: true };
      layer.displayCaptures.push(constraints);
      if (next instanceof Error) throw next;
      const video = new FakeTrack('video', 'screen');
      video.settings = { displaySurface: 'monitor', width: 1920, height: 1080 };
      return new FakeStream(next.audio ? [video, new FakeTrack('audio', 'screen-audio')] : [video]);
    },
    hasCamera: () => true,
    videoCodecs: () => layer.codecs,
    codecs: [{ mimeType: 'video/VP9' }, { mimeType: 'video/VP8' }, { mimeType: 'video/H264', sdpFmtpLine: 'a' },
      { mimeType: 'video/rtx' }, { mimeType: 'video/H264', sdpFmtpLine: 'b' }],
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
  FakeSender.refuse = null;
  FakePeerConnection.all = [];
  FakeAudioContext.all = [];
}
