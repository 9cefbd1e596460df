// The web engine's media interfaces as room voice uses them, behind one door that node tests swap for
// a fake layer (peer connections, streams, audio contexts, capture, audio elements, clocks).
let override = null;

function pageMedia() {
  const g = globalThis;
  const devices = () => g.navigator?.mediaDevices || null;
  return {
    RTCPeerConnection: g.RTCPeerConnection,
    MediaStream: g.MediaStream,
    AudioContext: g.AudioContext || g.webkitAudioContext,
    getUserMedia: (constraints) => {
      const d = devices();
      if (!d?.getUserMedia) return Promise.reject(new Error('no media devices'));
      return d.getUserMedia(constraints);
    },
    getDisplayMedia: (constraints) => {
      const d = devices();
      if (!d?.getDisplayMedia) return Promise.reject(Object.assign(new Error('screen capture is not available'), { name: 'NotSupportedError' }));
      return d.getDisplayMedia(constraints);
    },
    hasCamera: () => typeof devices()?.getUserMedia === 'function',
    CaptureController: g.CaptureController,
    // What the browser can send: the only source of the codec order.
    videoCodecs: () => g.RTCRtpSender?.getCapabilities?.('video')?.codecs || [],
    createAudio: () => document.createElement('audio'),
    // The clocks a synchronization source's timestamp may be counted on.
    clocks: () => {
      const perf = g.performance;
      const mono = perf?.now ? perf.now() : null;
      return [Date.now(), mono, mono !== null && perf?.timeOrigin ? perf.timeOrigin + mono : null].filter((c) => c !== null);
    },
    idle: (fn, timeout) => (typeof g.requestIdleCallback === 'function' ? g.requestIdleCallback(fn, { timeout }) : setTimeout(fn, 3000)),
  };
}

// Tests hand in their layer (or null to return to the page's own).
export function useMedia(layer) {
  override = layer;
}

export const media = () => override || pageMedia();

export const isLiveTrack = (t) => !!t && t.readyState === 'live';
// A capture track that delivers nothing: missing, ended or muted by the system.
export const isDeadTrack = (t) => !t || t.readyState === 'ended' || !!t.muted;
