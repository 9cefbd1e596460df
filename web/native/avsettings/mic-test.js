// The microphone test of the audio and video settings page: the stored microphone with the sound
// mode's processing, its level meter and readout, and hearing oneself through the Sound Card.
import { local } from '../state/storage.js';
import { el } from '../ui/elements.js';
import { stopTracks } from '../util/tracks.js';
import { choice, soundCard } from './av-page.js';

const READOUT_MS = 120;
const PEAK_HOLD_MS = 1400;

function constraints(device) {
  const voice = choice('zomel_audio_processing') === 'voice';
  const c = { echoCancellation: voice, noiseSuppression: voice, autoGainControl: voice, channelCount: voice ? 1 : 2 };
  if (device) c.deviceId = { exact: device };
  return { audio: c };
}

export function micTest(page, devices) {
  const win = window;
  const { $ } = page;
  let mic = null;     // {id, ctx, stream, analyser, monitor, chain, output, buf, level, peak, peakAt, frame, readout}
  let starts = 0;

  function start() {
    stop();
    if (!devices.media || !devices.AudioContext) {
      page.badge('avs-mic-badge', 'Not supported', 'bad');
      return;
    }
    const id = ++starts;
    page.badge('avs-mic-badge', 'Starting…');
    devices.openStored('zomel_input_device', constraints).then((stream) => {
      if (id !== starts) { stopTracks(stream); return; }
      build(id, stream);
    }, (e) => {
      if (id !== starts) return;
      page.badge('avs-mic-badge', e && e.name === 'NotAllowedError' ? 'Access blocked' : 'Unavailable', 'bad');
    });
  }

  function build(id, stream) {
    const ctx = new devices.AudioContext();
    const source = ctx.createMediaStreamSource(stream);
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0;
    source.connect(analyser);
    const monitor = ctx.createGain();
    monitor.gain.value = 0;
    const sc = soundCard();
    const chain = sc && typeof sc.attach === 'function' ? sc.attach(ctx, source, monitor, 'avs-preview') : null;
    if (!sc) source.connect(monitor);
    mic = { id, ctx, stream, analyser, monitor, chain, output: devices.routeOutput(ctx, monitor),
      buf: new Float32Array(analyser.fftSize), level: -60, peak: -60, peakAt: 0, frame: 0, readout: 0 };
    applyHear();
    renderChips(stream, ctx);
    page.badge('avs-mic-badge', 'Listening', 'good');
    if (ctx.state === 'suspended') ctx.resume().catch(() => { /* resumed by the next gesture */ });
    mic.frame = win.requestAnimationFrame(meterFrame);
    mic.readout = win.setInterval(renderReadout, READOUT_MS);
  }

  function renderChips(stream, ctx) {
    const track = stream.getAudioTracks ? stream.getAudioTracks()[0] : null;
    const s = track && typeof track.getSettings === 'function' ? track.getSettings() : {};
    const khz = ctx.sampleRate / 1000;
    const chips = [`${khz % 1 === 0 ? String(khz) : khz.toFixed(1)} kHz`, s.channelCount >= 2 ? 'Stereo' : 'Mono',
      s.noiseSuppression ? 'Noise cut on' : 'Noise cut off', s.echoCancellation ? 'Echo cancel on' : 'Echo cancel off'];
    $('avs-chips').replaceChildren(...chips.map((text) => el('span', 'avs-chip', text)));
  }

  function applyHear() {
    if (!mic) return;
    const on = $('avs-hear').checked;
    try {
      mic.monitor.gain.setTargetAtTime(on ? 1 : 0, mic.ctx.currentTime, 0.03);
    } catch {
      mic.monitor.gain.value = on ? 1 : 0;
    }
    // Hearing oneself plays the whole processed voice: the Sound Card's effect-only monitor would double it.
    const sc = soundCard();
    if (mic.chain && sc && typeof sc.muteMonitor === 'function') sc.muteMonitor(mic.chain, on);
  }

  function meterFrame() {
    if (!mic) return;
    mic.analyser.getFloatTimeDomainData(mic.buf);
    let sum = 0;
    for (let i = 0; i < mic.buf.length; i++) sum += mic.buf[i] * mic.buf[i];
    const rms = Math.sqrt(sum / mic.buf.length);
    const level = rms > 0 ? Math.max(-60, Math.min(0, 20 * Math.log10(rms))) : -60;
    mic.level = level > mic.level ? level : Math.max(level, mic.level - 1.2);
    const now = Date.now();
    if (mic.level > mic.peak || now - mic.peakAt > PEAK_HOLD_MS) {
      mic.peak = mic.level;
      mic.peakAt = now;
    }
    $('avs-meter-fill').style.width = `${((mic.level + 60) / 60 * 100).toFixed(1)}%`;
    const peakEl = $('avs-meter-peak');
    peakEl.style.left = `calc(${((mic.peak + 60) / 60 * 100).toFixed(1)}% - 2px)`;
    peakEl.classList.toggle('show', mic.peak > -58);
    mic.frame = win.requestAnimationFrame(meterFrame);
  }

  function renderReadout() {
    if (!mic) return;
    $('avs-db').textContent = mic.level <= -59.5 ? '–∞' : String(Math.round(mic.level));
    page.badge('avs-mic-badge', mic.level > -42 ? 'Picking up sound' : 'Listening', 'good');
  }

  function stop() {
    starts++;
    const m = mic;
    mic = null;
    if (m) {
      win.cancelAnimationFrame(m.frame);
      win.clearInterval(m.readout);
      const sc = soundCard();
      if (m.chain && sc) sc.detach(m.chain);
      m.output.close();
      stopTracks(m.stream);
      m.ctx.close().catch(() => { /* already closed */ });
    }
    $('avs-meter-fill').style.width = '0%';
    $('avs-meter-peak').classList.remove('show');
    $('avs-db').textContent = '–∞';
    if (devices.media && devices.AudioContext) page.badge('avs-mic-badge', 'Idle');
  }

  // A speaker chosen meanwhile takes over the monitor at once.
  function followOutput() {
    if (mic && mic.output) mic.output.set(local.get('zomel_output_device') || '');
  }

  return {
    start,
    stop,
    running: () => !!mic,
    applyHear,
    followOutput,
    bind: () => $('avs-hear').addEventListener('change', applyHear),
  };
}
