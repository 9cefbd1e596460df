// The self-view effects: mirror (how the user sees themself) and background blur, by the camera's
// own blur when it offers one, else by the segmentation pipeline whose track is sent instead.
import { startBlurPipeline } from './blur-pipeline.js';

const read = (k) => { try { return localStorage.getItem(k); } catch { return null; } };
const write = (k, v) => { try { localStorage.setItem(k, v); } catch { /* private mode */ } };

export function createEffects(eng) {
  const fx = { blur: read('zomel_dm_cam_blur') === '1', mirror: read('zomel_dm_cam_mirror') !== '0' };

  const native = (track) => {
    const caps = track.getCapabilities?.() || {};
    return Array.isArray(caps.backgroundBlur) && caps.backgroundBlur.includes(true);
  };

  async function apply(call, track) {
    stop(call);
    call.blurMode = '';
    if (!fx.blur || track.simulated) return track;
    if (native(track)) {
      try {
        await track.applyConstraints({ advanced: [{ backgroundBlur: true }] });
        call.blurMode = 'native';
        return track;
      } catch { /* a failing built-in blur leaves the raw camera */ return track; }
    }
    const p = startBlurPipeline(track, {
      segmenterConfig: eng.opt('segmenter') || {},
      trace: (t) => eng.trace(t),
      onChange: () => { if (call === eng.call) eng.ui?.renderEffects(call); },
    });
    call.blur = p;
    call.blurMode = 'ai';
    eng.trace('blur ai');
    return p.output;
  }

  function stop(call) {
    call.blur?.stop();
    call.blur = null;
  }

  return {
    fx,
    apply,
    stop,
    state(call) {
      if (!fx.blur) return 'off';
      if (call?.blurMode === 'native') return 'native';
      const p = call?.blur;
      if (!p) return 'idle';
      if (p.failed) return 'failed';
      return p.ready ? 'running' : 'loading';
    },
    async set(name, on) {
      if (name !== 'blur' && name !== 'mirror') return;
      fx[name] = !!on;
      write(name === 'blur' ? 'zomel_dm_cam_blur' : 'zomel_dm_cam_mirror', on ? '1' : '0');
      if (on) eng.ui?.pulse();
      const call = eng.call;
      if (name === 'blur' && call?.camTrack && call.camTrack.readyState === 'live' && !call.camTrack.simulated) {
        if (!on && call.blurMode === 'native') {
          try { await call.camTrack.applyConstraints({ advanced: [{ backgroundBlur: false }] }); } catch { /* stays */ }
        }
        const old = call.outVideo;
        call.outVideo = await apply(call, call.camTrack);
        call.localStream = new MediaStream([call.outVideo]);
        await eng.connection.sendVideo(call);
        if (old && old !== call.camTrack && old !== call.outVideo) old.stop();
      }
      if (call) eng.ui?.render(call);
    },
  };
}
