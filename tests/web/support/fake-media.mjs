// Stand-ins for the page's media devices: scripted captures, a device list, and tracks that
// remember being stopped. install(win, options) puts them behind navigator.mediaDevices.
export function fakeTrack(kind, settings = {}) {
  const listeners = {};
  return {
    kind,
    stopped: false,
    stop() { this.stopped = true; },
    getSettings: () => settings,
    addEventListener: (name, fn) => { (listeners[name] ||= []).push(fn); },
    fire: (name) => (listeners[name] || []).forEach((fn) => fn()),
  };
}

export function fakeStream(tracks) {
  return {
    tracks,
    getTracks: () => tracks,
    getAudioTracks: () => tracks.filter((t) => t.kind === 'audio'),
    getVideoTracks: () => tracks.filter((t) => t.kind === 'video'),
  };
}

const failure = (name) => Object.assign(new Error(name), { name });

// capture(constraints, n): the answer to the n-th getUserMedia call (a stream, an error name to
// reject with, or a promise); by default a stream of one track of the asked kind.
export function installMedia(win, { devices = [], capture } = {}) {
  const calls = [];
  const streams = [];
  const listeners = {};
  const media = {
    calls,
    streams,
    devices,
    getUserMedia(constraints) {
      calls.push(constraints);
      const answer = capture ? capture(constraints, calls.length) : undefined;
      if (typeof answer === 'string') return Promise.reject(failure(answer));
      if (answer && typeof answer.then === 'function') return answer;
      const stream = answer || fakeStream([fakeTrack(constraints.video ? 'video' : 'audio',
        constraints.video ? { width: 640, height: 480, frameRate: 30 } : { channelCount: 2, noiseSuppression: false, echoCancellation: false })]);
      streams.push(stream);
      return Promise.resolve(stream);
    },
    enumerateDevices: () => Promise.resolve(media.devices.slice()),
    addEventListener: (name, fn) => { (listeners[name] ||= []).push(fn); },
    fire: (name) => (listeners[name] || []).forEach((fn) => fn()),
  };
  Object.defineProperty(win.navigator, 'mediaDevices', { value: media, configurable: true });
  return media;
}

export const device = (kind, deviceId, label = '', groupId = '') => ({ kind, deviceId, label, groupId });
