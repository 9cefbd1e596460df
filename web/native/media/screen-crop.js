// ScreenCrop (the page global of js/screen-crop.js): lets the user share only a rectangle of a
// captured screen or window, chosen in a full-window picker before the share starts and changeable
// while it runs.
import { clamp, FULL, isFull, pickArea, settingsOf } from './crop-picker.js';

const crops = new WeakMap();  // cropped track -> state

function even(v) { return Math.max(0, Math.round(v / 2) * 2); }
function liveVideo(stream) {
  const list = stream && typeof stream.getVideoTracks === 'function' ? stream.getVideoTracks() : [];
  for (let i = 0; i < list.length; i++) if (list[i].readyState === 'live') return list[i];
  return null;
}
function stopAll(stream) {
  (stream && stream.getTracks ? stream.getTracks() : []).forEach((t) => { try { t.stop(); } catch { /* gone */ } });
}
function abortError() {
  let e;
  try { e = new DOMException('Screen area selection cancelled', 'AbortError'); } catch {
    e = new Error('Screen area selection cancelled');
    e.name = 'AbortError';
  }
  return e;
}
function lowEnd() {
  try { return localStorage.getItem('zomel_low_end_active') === 'true'; } catch { return false; }
}

// The part of a frame (visible rectangle W × H at vx, vy) that a crop keeps, in even pixels.
function frameRect(W, H, vx, vy, r) {
  const w = Math.max(2, even(W * r.w));
  const h = Math.max(2, even(H * r.h));
  return { x: Math.min(even(vx + W * r.x), vx + W - w), y: Math.min(even(vy + H * r.y), vy + H - h), w, h };
}

function processorCrop(source, state) {
  const processor = new window.MediaStreamTrackProcessor({ track: source });
  const generator = new window.MediaStreamTrackGenerator({ kind: 'video' });
  const transform = new TransformStream({
    transform(frame, out) {
      if (state.stopped) { frame.close(); return; }
      if (isFull(state.rect)) { out.enqueue(frame); return; }
      try {
        const vr = frame.visibleRect || { x: 0, y: 0, width: frame.codedWidth, height: frame.codedHeight };
        const c = frameRect(vr.width, vr.height, vr.x, vr.y, state.rect);
        const next = new window.VideoFrame(frame, { visibleRect: { x: c.x, y: c.y, width: c.w, height: c.h },
          displayWidth: c.w, displayHeight: c.h });
        state.size = { w: c.w, h: c.h };
        frame.close();
        out.enqueue(next);
      } catch {
        out.enqueue(frame);
      }
    },
  });
  state.abort = new AbortController();
  processor.readable.pipeThrough(transform).pipeTo(generator.writable, { signal: state.abort.signal }).catch(() => {});
  state.cleanup = () => { try { state.abort.abort(); } catch { /* done */ } };
  state.fps = settingsOf(source).frameRate || 30;
  return generator;
}

// A timer that keeps ticking while the page is in the background.
function workerTimer(ms, fn) {
  try {
    const url = URL.createObjectURL(new Blob(['let t;onmessage=(e)=>{clearInterval(t);' +
      'if(e.data>0)t=setInterval(()=>postMessage(0),e.data)}'], { type: 'text/javascript' }));
    const worker = new Worker(url);
    worker.onmessage = fn;
    worker.postMessage(ms);
    return () => { worker.postMessage(0); worker.terminate(); URL.revokeObjectURL(url); };
  } catch {
    const id = setInterval(fn, ms);
    return () => { clearInterval(id); };
  }
}

function canvasCrop(source, state) {
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.srcObject = new MediaStream([source]);
  const played = video.play();
  if (played && played.catch) played.catch(() => {});
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d', { alpha: false });
  let fps = settingsOf(source).frameRate || 30;
  if (lowEnd()) fps = Math.min(fps, 15);
  fps = Math.round(clamp(fps, 5, 60));
  state.fps = fps;
  const track = canvas.captureStream(fps).getVideoTracks()[0];
  const draw = () => {
    if (state.stopped) return;
    const W = video.videoWidth;
    const H = video.videoHeight;
    if (!W || !H) return;
    const r = state.rect;
    const sw = Math.max(2, even(W * r.w));
    const sh = Math.max(2, even(H * r.h));
    if (canvas.width !== sw) canvas.width = sw;
    if (canvas.height !== sh) canvas.height = sh;
    ctx.drawImage(video, Math.round(W * r.x), Math.round(H * r.y), sw, sh, 0, 0, sw, sh);
    state.size = { w: sw, h: sh };
  };
  const stopTimer = workerTimer(Math.max(16, Math.round(1000 / fps)), draw);
  state.cleanup = () => { stopTimer(); video.srcObject = null; };
  return track;
}

function makeCrop(source, rect) {
  const state = { source, rect, stopped: false, cleanup: null, size: null, fps: 30 };
  const useProcessor = typeof window.MediaStreamTrackProcessor === 'function' &&
    typeof window.MediaStreamTrackGenerator === 'function' && typeof window.VideoFrame === 'function';
  const track = useProcessor ? processorCrop(source, state) : canvasCrop(source, state);
  state.path = useProcessor ? 'processor' : 'canvas';
  try { track.contentHint = source.contentHint || 'detail'; } catch { /* read-only */ }
  const ownStop = track.stop.bind(track);
  const stop = () => {
    if (state.stopped) return;
    state.stopped = true;
    try { if (state.cleanup) state.cleanup(); } catch { /* done */ }
    try { source.stop(); } catch { /* gone */ }
    ownStop();
  };
  track.stop = stop;
  track.applyConstraints = (c) => source.applyConstraints(c);
  track.getSettings = () => {
    const s = { ...settingsOf(source) };
    const r = state.rect;
    const size = state.size || (s.width && s.height
      ? { w: Math.max(2, even(s.width * r.w)), h: Math.max(2, even(s.height * r.h)) } : null);
    if (size) { s.width = size.w; s.height = size.h; }
    s.frameRate = state.fps;
    return s;
  };
  source.addEventListener('ended', () => {
    if (state.stopped) return;
    stop();
    try { track.dispatchEvent(new Event('ended')); } catch { /* no events */ }
  });
  crops.set(track, state);
  return track;
}

export const ScreenCrop = {
  choose(stream, options) {
    const track = liveVideo(stream);
    if (!track) return Promise.resolve(stream);
    options = options || {};
    return pickArea(track, { title: options.title || 'Select the area to share', confirmLabel: options.confirmLabel })
      .then((r) => {
        if (!r) {
          stopAll(stream);
          throw abortError();
        }
        if (isFull(r)) return stream;
        return new MediaStream([makeCrop(track, r)].concat(stream.getAudioTracks()));
      });
  },
  reselect(stream, options) {
    const track = liveVideo(stream);
    if (!track) return Promise.resolve(null);
    options = options || {};
    const opts = { title: options.title || 'Change the shared area', confirmLabel: options.confirmLabel || 'Use This Area' };
    const state = crops.get(track);
    if (state) {
      if (state.source.readyState !== 'live') return Promise.resolve(null);
      opts.rect = state.rect;
      return pickArea(state.source, opts).then((r) => {
        if (!r) return null;
        state.rect = isFull(r) ? FULL : r;
        return true;
      });
    }
    return pickArea(track, opts).then((r) => {
      if (!r || isFull(r) || track.readyState !== 'live') return null;
      const audio = stream.getAudioTracks().filter((t) => t.readyState === 'live')
        .map((t) => t.clone());
      return new MediaStream([makeCrop(track.clone(), r)].concat(audio));
    });
  },
  isCropped(stream) {
    const track = stream && stream.getVideoTracks ? stream.getVideoTracks()[0] : null;
    return !!track && crops.has(track);
  },
};
