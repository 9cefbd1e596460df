// The background-blur pipeline of one camera track: segmentation on every other frame, the sharp
// person over a quarter-resolution blurred background; blurs everything when the segmenter fails.
import { loadSegmenter } from './segmenter.js';

const makeCanvas = (w, h) => {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
};

export function backgroundBlurPx(width, height) {
  const edge = Math.max(8, Math.round(Math.max(width, height) / 40));
  return Math.max(2, Math.round(edge / 4));
}

export function startBlurPipeline(track, { segmenterConfig, onChange = () => {}, trace = () => {} } = {}) {
  const p = { stopped: false, ready: false, failed: false, segmenter: null, person: 0, mask: null, output: null, frames: 0, stop: null };
  let canvas = null;
  let ctx = null;
  let small = null;
  let sctx = null;
  let maskCanvas = null;
  let lastTs = 0;

  loadSegmenter({ ...segmenterConfig, trace }).then((s) => {
    if (p.stopped) return;
    p.segmenter = s.segmenter;
    p.person = s.person;
    p.ready = true;
    onChange();
  }, () => { p.failed = true; onChange(); });

  const size = (w, h) => {
    if (canvas && canvas.width === w && canvas.height === h) return;
    canvas = makeCanvas(w, h);
    ctx = canvas.getContext('2d');
    small = makeCanvas(Math.max(1, Math.round(w / 4)), Math.max(1, Math.round(h / 4)));
    sctx = small.getContext('2d');
  };

  function segment(source) {
    let ts = performance.now();
    if (ts <= lastTs) ts = lastTs + 1;
    lastTs = ts;
    const result = p.segmenter.segmentForVideo(source, ts);
    try {
      const m = result.confidenceMasks?.[p.person] || result.confidenceMasks?.[0];
      if (!m) return;
      const data = m.getAsFloat32Array();
      if (!maskCanvas || maskCanvas.width !== m.width || maskCanvas.height !== m.height) maskCanvas = makeCanvas(m.width, m.height);
      const mctx = maskCanvas.getContext('2d');
      const img = mctx.createImageData(m.width, m.height);
      for (let i = 0; i < data.length; i++) img.data[i * 4 + 3] = Math.round(Math.min(1, Math.max(0, data[i])) * 255);
      mctx.putImageData(img, 0, 0);
      p.mask = maskCanvas;
    } finally {
      result.close?.();
    }
  }

  function draw(source, w, h) {
    size(w, h);
    p.frames += 1;
    if (p.ready && !p.failed && p.frames % 2 === 0) {
      try { segment(source); } catch (e) { trace(`segmentation failed ${e?.message || e}`); p.failed = true; onChange(); }
    }
    const m = backgroundBlurPx(w, h);
    sctx.filter = `blur(${m}px)`;
    sctx.drawImage(source, -m, -m, small.width + 2 * m, small.height + 2 * m);
    sctx.filter = 'none';
    ctx.globalCompositeOperation = 'source-over';
    ctx.clearRect(0, 0, w, h);
    if (p.mask && !p.failed) {
      ctx.filter = 'blur(2px)';
      ctx.drawImage(p.mask, 0, 0, w, h);
      ctx.filter = 'none';
      ctx.globalCompositeOperation = 'source-in';
      ctx.drawImage(source, 0, 0, w, h);
      ctx.globalCompositeOperation = 'destination-over';
    }
    ctx.drawImage(small, 0, 0, w, h);
    ctx.globalCompositeOperation = 'source-over';
  }

  if (typeof globalThis.MediaStreamTrackProcessor === 'function' && typeof globalThis.MediaStreamTrackGenerator === 'function') {
    const processor = new MediaStreamTrackProcessor({ track });
    const generator = new MediaStreamTrackGenerator({ kind: 'video' });
    const reader = processor.readable.getReader();
    const writer = generator.writable.getWriter();
    (async () => {
      while (!p.stopped) {
        const { value: frame, done } = await reader.read().catch(() => ({ done: true }));
        if (done || !frame) break;
        try {
          if (!p.stopped) {
            draw(frame, frame.displayWidth, frame.displayHeight);
            await writer.write(new VideoFrame(canvas, { timestamp: frame.timestamp }));
          }
        } catch (e) { trace(`blur frame failed ${e?.message || e}`); } finally { frame.close(); }
      }
    })();
    p.output = generator;
    p.stop = () => { reader.cancel().catch(() => {}); writer.close().catch(() => {}); generator.stop(); };
  } else {
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.srcObject = new MediaStream([track]);
    video.play().catch(() => {});
    const s = track.getSettings?.() || {};
    const out = document.createElement('canvas');
    out.width = s.width || 640;
    out.height = s.height || 480;
    const octx = out.getContext('2d');
    let timer = null;
    const step = () => {
      if (p.stopped) return;
      if (video.videoWidth) {
        if (out.width !== video.videoWidth) { out.width = video.videoWidth; out.height = video.videoHeight; }
        draw(video, out.width, out.height);
        octx.drawImage(canvas, 0, 0);
      }
      if (video.requestVideoFrameCallback) video.requestVideoFrameCallback(step); else timer = setTimeout(step, 33);
    };
    step();
    p.output = out.captureStream(30).getVideoTracks()[0];
    p.stop = () => { clearTimeout(timer); video.srcObject = null; p.output.stop(); };
  }
  const stop = p.stop;
  p.stop = () => { if (p.stopped) return; p.stopped = true; stop(); };
  return p;
}
