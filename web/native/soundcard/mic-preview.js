// The Sound Card window's preview: hearing the effect on one's own microphone without being in a room.
// Wanted while the effects are on with the ear monitor and no room microphone carries them anywhere.
import { framework, invoke } from '../host/framework.js';
import { local } from '../state/storage.js';
import { stopTracks } from '../util/tracks.js';

const PREVIEW_TAG = 'sound-card-preview';
const REFUSED = 'Allow the microphone to hear the effect';

function grant() {
  if (!framework()) return Promise.resolve();
  return invoke('grant_media_permissions', { origin: window.location.origin })
    .catch(() => { /* the capture below reports what is missing */ });
}

function openMic() {
  const device = local.get('zomel_input_device') || '';
  const audio = (id) => {
    const c = { echoCancellation: false, noiseSuppression: true, autoGainControl: true };
    if (id) c.deviceId = { exact: id };
    return window.navigator.mediaDevices.getUserMedia({ audio: c });
  };
  return audio(device).catch((e) => {
    if (!device) throw e;
    return audio('');
  });
}

// The saved speaker: the context takes it where it can; this engine's contexts cannot, so the
// monitor then plays through a media element that can.
function previewOutput(ctx) {
  const win = window;
  const id = local.get('zomel_output_device') || '';
  const elementSink = typeof win.HTMLMediaElement !== 'undefined' && typeof win.HTMLMediaElement.prototype.setSinkId === 'function';
  if (!id || typeof ctx.setSinkId === 'function' || !elementSink) {
    if (id && typeof ctx.setSinkId === 'function') ctx.setSinkId(id).catch(() => { /* system output then */ });
    return { node: ctx.destination, close: () => {} };
  }
  const dest = ctx.createMediaStreamDestination();
  const audio = new win.Audio();
  audio.srcObject = dest.stream;
  Promise.resolve()
    .then(() => audio.setSinkId(id))
    .catch(() => { /* system output then */ })
    .then(() => audio.play())
    .catch(() => { /* played by the next gesture */ });
  return { node: dest, close: () => { audio.pause(); audio.srcObject = null; } };
}

// SC: the engine; meterFill: the meter's bar; onChange(): the preview started, failed or stopped.
// Answers { check, stop, running, error }.
export function micPreview(SC, meterFill, onChange) {
  const win = window;
  let preview = null;     // {ctx, stream, chain, output, analyser, buf, frame}
  let starting = false;
  let starts = 0;
  let error = '';

  const wanted = () => SC.active() && SC.monitorOn() && !SC.liveAnywhere();

  // A start that failed (a microphone busy elsewhere, say) is tried again at the next check; its
  // text stays up until one succeeds.
  function check() {
    if (wanted()) {
      if (!preview && !starting) start();
    } else {
      error = '';
      if (preview || starting) stop();
    }
    onChange();
  }

  function start() {
    const id = ++starts;
    starting = true;
    const fail = (text) => {
      if (id !== starts) return;
      starting = false;
      error = text;
      onChange();
    };
    const md = win.navigator.mediaDevices;
    if (!md || typeof md.getUserMedia !== 'function') {
      fail('Your browser cannot open the mic here');
      return;
    }
    grant().then(openMic).then((stream) => {
      if (id !== starts) { stopTracks(stream); return; }
      let ctx;
      let output = null;
      try {
        const Ctx = win.AudioContext || win.webkitAudioContext;
        ctx = new Ctx({ latencyHint: 'interactive' });
        output = previewOutput(ctx);
        const source = ctx.createMediaStreamSource(stream);
        const analyser = ctx.createAnalyser();
        analyser.fftSize = 1024;
        source.connect(analyser);
        // The chain's own output goes nowhere: only the ear monitor plays.
        const sink = ctx.createGain();
        const chain = SC.attach(ctx, source, sink, PREVIEW_TAG, output.node);
        if (ctx.state === 'suspended') ctx.resume().catch(() => { /* resumed by the next gesture */ });
        starting = false;
        error = '';
        preview = { ctx, stream, chain, output, analyser, buf: new Float32Array(analyser.fftSize), frame: 0 };
        meter();
        onChange();
      } catch {
        stopTracks(stream);
        if (output) output.close();
        if (ctx) ctx.close().catch(() => {});
        fail(REFUSED);
      }
    }, () => fail(REFUSED));
  }

  function meter() {
    if (!preview) return;
    const p = preview;
    p.analyser.getFloatTimeDomainData(p.buf);
    let peak = 0;
    for (let i = 0; i < p.buf.length; i++) peak = Math.max(peak, Math.abs(p.buf[i]));
    const db = peak > 0 ? 20 * Math.log10(peak) : -100;
    const width = Math.min(100, Math.max(0, (db + 60) / 60 * 100));
    meterFill.style.width = `${width.toFixed(1)}%`;
    p.frame = win.requestAnimationFrame(meter);
  }

  function stop() {
    starts++;
    starting = false;
    const p = preview;
    preview = null;
    meterFill.style.width = '0%';
    if (!p) return;
    win.cancelAnimationFrame(p.frame);
    if (p.chain) SC.detach(p.chain);
    p.output.close();
    stopTracks(p.stream);
    p.ctx.close().catch(() => { /* already closed */ });
  }

  return { check, stop, running: () => !!preview, error: () => error };
}
