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

// Only the newest start listens: an older one that opens late stops its tracks.
function start(t) {
  const { page, devices } = t;
  stop(t);
  if (!devices.media || !devices.AudioContext) {
    page.badge('avs-mic-badge', 'Not supported', 'bad');
    return;
  }
  const id = ++t.starts;
  page.badge('avs-mic-badge', 'Starting…');
  devices.openStored('zomel_input_device', constraints).then((stream) => {
    if (id !== t.starts) { stopTracks(stream); return; }
    build(t, id, stream);
  }, (e) => {
    if (id !== t.starts) return;
    page.badge('avs-mic-badge', e && e.name === 'NotAllowedError' ? 'Access blocked' : 'Unavailable', 'bad');
  });
}

function build(t, id, stream) {
  const { page, devices } = t;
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
  const mic = { id, ctx, stream, analyser, monitor, chain, output: devices.routeOutput(ctx, monitor),
    buf: new Float32Array(analyser.fftSize), level: -60, peak: -60, peakAt: 0, frame: 0, readout: 0 };
  t.mic = mic;
  applyHear(t);
  renderChips(t, stream, ctx);
  page.badge('avs-mic-badge', 'Listening', 'good');
  if (ctx.state === 'suspended') ctx.resume().catch(() => { /* resumed by the next gesture */ });
  mic.frame = window.requestAnimationFrame(() => meterFrame(t));
  mic.readout = window.setInterval(() => renderReadout(t), READOUT_MS);
}

function renderChips({ page }, stream, ctx) {
  const track = stream.getAudioTracks ? stream.getAudioTracks()[0] : null;
  const s = track && typeof track.getSettings === 'function' ? track.getSettings() : {};
  const khz = ctx.sampleRate / 1000;
  const chips = [`${khz % 1 === 0 ? String(khz) : khz.toFixed(1)} kHz`, s.channelCount >= 2 ? 'Stereo' : 'Mono',
    s.noiseSuppression ? 'Noise cut on' : 'Noise cut off', s.echoCancellation ? 'Echo cancel on' : 'Echo cancel off'];
  page.$('avs-chips').replaceChildren(...chips.map((text) => el('span', 'avs-chip', text)));
}

function applyHear({ page, mic }) {
  if (!mic) return;
  const on = page.$('avs-hear').checked;
  try {
    mic.monitor.gain.setTargetAtTime(on ? 1 : 0, mic.ctx.currentTime, 0.03);
  } catch {
    mic.monitor.gain.value = on ? 1 : 0;
  }
  // Hearing oneself plays the whole processed voice: the Sound Card's effect-only monitor would double it.
  const sc = soundCard();
  if (mic.chain && sc && typeof sc.muteMonitor === 'function') sc.muteMonitor(mic.chain, on);
}

function meterFrame(t) {
  const { page: { $ }, mic } = t;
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
  mic.frame = window.requestAnimationFrame(() => meterFrame(t));
}

function renderReadout({ page, mic }) {
  if (!mic) return;
  page.$('avs-db').textContent = mic.level <= -59.5 ? '–∞' : String(Math.round(mic.level));
  page.badge('avs-mic-badge', mic.level > -42 ? 'Picking up sound' : 'Listening', 'good');
}

function stop(t) {
  const { page, devices } = t;
  const { $ } = page;
  t.starts++;
  const m = t.mic;
  t.mic = null;
  if (m) {
    window.cancelAnimationFrame(m.frame);
    window.clearInterval(m.readout);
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
function followOutput({ mic }) {
  if (mic && mic.output) mic.output.set(local.get('zomel_output_device') || '');
}

export function micTest(page, devices) {
  // mic: {id, ctx, stream, analyser, monitor, chain, output, buf, level, peak, peakAt, frame, readout} while it listens.
  const t = { page, devices, mic: null, starts: 0 };
  return {
    start: () => start(t),
    stop: () => stop(t),
    running: () => !!t.mic,
    applyHear: () => applyHear(t),
    followOutput: () => followOutput(t),
    bind: () => page.$('avs-hear').addEventListener('change', () => applyHear(t)),
  };
}
