// ScreenCrop (the page global of js/screen-crop.js): lets the user share only a rectangle of a
// captured screen or window, chosen in a full-window picker before the share starts and changeable
// while it runs.
import { clamp, FULL, isFull, pickArea, settingsOf } from './crop-picker.js';

var crops = new WeakMap();  // cropped track -> state

function even(v) { return Math.max(0, Math.round(v / 2) * 2); }
function liveVideo(stream) {
  var list = stream && typeof stream.getVideoTracks === 'function' ? stream.getVideoTracks() : [];
  for (var i = 0; i < list.length; i++) if (list[i].readyState === 'live') return list[i];
  return null;
}
function stopAll(stream) {
  (stream && stream.getTracks ? stream.getTracks() : []).forEach(function (t) { try { t.stop(); } catch (e) { /* gone */ } });
}
function abortError() {
  var e;
  try { e = new DOMException('Screen area selection cancelled', 'AbortError'); } catch (x) {
    e = new Error('Screen area selection cancelled');
    e.name = 'AbortError';
  }
  return e;
}
function lowEnd() {
  try { return localStorage.getItem('zomel_low_end_active') === 'true'; } catch (e) { return false; }
}

// The part of a frame (visible rectangle W × H at vx, vy) that a crop keeps, in even pixels.
function frameRect(W, H, vx, vy, r) {
  var w = Math.max(2, even(W * r.w));
  var h = Math.max(2, even(H * r.h));
  return { x: Math.min(even(vx + W * r.x), vx + W - w), y: Math.min(even(vy + H * r.y), vy + H - h), w: w, h: h };
}

function processorCrop(source, state) {
  var processor = new window.MediaStreamTrackProcessor({ track: source });
  var generator = new window.MediaStreamTrackGenerator({ kind: 'video' });
  var transform = new TransformStream({
    transform: function (frame, out) {
      if (state.stopped) { frame.close(); return; }
      if (isFull(state.rect)) { out.enqueue(frame); return; }
      try {
        var vr = frame.visibleRect || { x: 0, y: 0, width: frame.codedWidth, height: frame.codedHeight };
        var c = frameRect(vr.width, vr.height, vr.x, vr.y, state.rect);
        var next = new window.VideoFrame(frame, { visibleRect: { x: c.x, y: c.y, width: c.w, height: c.h },
          displayWidth: c.w, displayHeight: c.h });
        state.size = { w: c.w, h: c.h };
        frame.close();
        out.enqueue(next);
      } catch (e) {
        out.enqueue(frame);
      }
    },
  });
  state.abort = new AbortController();
  processor.readable.pipeThrough(transform).pipeTo(generator.writable, { signal: state.abort.signal }).catch(function () {});
  state.cleanup = function () { try { state.abort.abort(); } catch (e) { /* done */ } };
  state.fps = settingsOf(source).frameRate || 30;
  return generator;
}

// A timer that keeps ticking while the page is in the background.
function workerTimer(ms, fn) {
  try {
    var url = URL.createObjectURL(new Blob(['var t;onmessage=function(e){clearInterval(t);' +
      'if(e.data>0)t=setInterval(function(){postMessage(0)},e.data)}'], { type: 'text/javascript' }));
    var worker = new Worker(url);
    worker.onmessage = fn;
    worker.postMessage(ms);
    return function () { worker.postMessage(0); worker.terminate(); URL.revokeObjectURL(url); };
  } catch (e) {
    var id = setInterval(fn, ms);
    return function () { clearInterval(id); };
  }
}

function canvasCrop(source, state) {
  var video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.srcObject = new MediaStream([source]);
  var played = video.play();
  if (played && played.catch) played.catch(function () {});
  var canvas = document.createElement('canvas');
  var ctx = canvas.getContext('2d', { alpha: false });
  var fps = settingsOf(source).frameRate || 30;
  if (lowEnd()) fps = Math.min(fps, 15);
  fps = Math.round(clamp(fps, 5, 60));
  state.fps = fps;
  var track = canvas.captureStream(fps).getVideoTracks()[0];
  var draw = function () {
    if (state.stopped) return;
    var W = video.videoWidth;
    var H = video.videoHeight;
    if (!W || !H) return;
    var r = state.rect;
    var sw = Math.max(2, even(W * r.w));
    var sh = Math.max(2, even(H * r.h));
    if (canvas.width !== sw) canvas.width = sw;
    if (canvas.height !== sh) canvas.height = sh;
    ctx.drawImage(video, Math.round(W * r.x), Math.round(H * r.y), sw, sh, 0, 0, sw, sh);
    state.size = { w: sw, h: sh };
  };
  var stopTimer = workerTimer(Math.max(16, Math.round(1000 / fps)), draw);
  state.cleanup = function () { stopTimer(); video.srcObject = null; };
  return track;
}

function makeCrop(source, rect) {
  var state = { source: source, rect: rect, stopped: false, cleanup: null, size: null, fps: 30 };
  var useProcessor = typeof window.MediaStreamTrackProcessor === 'function' &&
    typeof window.MediaStreamTrackGenerator === 'function' && typeof window.VideoFrame === 'function';
  var track = useProcessor ? processorCrop(source, state) : canvasCrop(source, state);
  state.path = useProcessor ? 'processor' : 'canvas';
  try { track.contentHint = source.contentHint || 'detail'; } catch (e) { /* read-only */ }
  var ownStop = track.stop.bind(track);
  var stop = function () {
    if (state.stopped) return;
    state.stopped = true;
    try { if (state.cleanup) state.cleanup(); } catch (e) { /* done */ }
    try { source.stop(); } catch (e) { /* gone */ }
    ownStop();
  };
  track.stop = stop;
  track.applyConstraints = function (c) { return source.applyConstraints(c); };
  track.getSettings = function () {
    var s = Object.assign({}, settingsOf(source));
    var r = state.rect;
    var size = state.size || (s.width && s.height
      ? { w: Math.max(2, even(s.width * r.w)), h: Math.max(2, even(s.height * r.h)) } : null);
    if (size) { s.width = size.w; s.height = size.h; }
    s.frameRate = state.fps;
    return s;
  };
  source.addEventListener('ended', function () {
    if (state.stopped) return;
    stop();
    try { track.dispatchEvent(new Event('ended')); } catch (e) { /* no events */ }
  });
  crops.set(track, state);
  return track;
}

export const ScreenCrop = {
  choose: function (stream, options) {
    var track = liveVideo(stream);
    if (!track) return Promise.resolve(stream);
    options = options || {};
    return pickArea(track, { title: options.title || 'Select the area to share', confirmLabel: options.confirmLabel })
      .then(function (r) {
        if (!r) {
          stopAll(stream);
          throw abortError();
        }
        if (isFull(r)) return stream;
        return new MediaStream([makeCrop(track, r)].concat(stream.getAudioTracks()));
      });
  },
  reselect: function (stream, options) {
    var track = liveVideo(stream);
    if (!track) return Promise.resolve(null);
    options = options || {};
    var opts = { title: options.title || 'Change the shared area', confirmLabel: options.confirmLabel || 'Use This Area' };
    var state = crops.get(track);
    if (state) {
      if (state.source.readyState !== 'live') return Promise.resolve(null);
      opts.rect = state.rect;
      return pickArea(state.source, opts).then(function (r) {
        if (!r) return null;
        state.rect = isFull(r) ? FULL : r;
        return true;
      });
    }
    return pickArea(track, opts).then(function (r) {
      if (!r || isFull(r) || track.readyState !== 'live') return null;
      var audio = stream.getAudioTracks().filter(function (t) { return t.readyState === 'live'; })
        .map(function (t) { return t.clone(); });
      return new MediaStream([makeCrop(track.clone(), r)].concat(audio));
    });
  },
  isCropped: function (stream) {
    var track = stream && stream.getVideoTracks ? stream.getVideoTracks()[0] : null;
    return !!track && crops.has(track);
  },
};
