// The camera preview of the audio and video settings page: the stored camera at the chosen quality
// with its name, kind and live stats, its errors, pause, and the mirrored self view.
import { local } from '../state/storage.js';
import { choice } from './av-page.js';
import { stopTracks } from '../util/tracks.js';
import { DEFAULT_PREFIX, cleanLabel, isVirtual, listed } from './devices.js';

const STATS_MS = 1000;
export const MIRROR_KEY = 'zomel_cam_mirror';
const LEGACY_MIRROR_KEY = 'qv_avs_mirror';
const ERRORS = {
  NotAllowedError: 'Camera access is blocked. Allow it in your browser / system privacy settings.',
  NotReadableError: 'This camera is busy in another app (close it there, or start its virtual camera).',
  NotFoundError: 'No camera found. Plug one in or start a virtual camera, then press Rescan.',
};
const KNOWN_ASPECTS = [[16 / 9, '16:9'], [4 / 3, '4:3'], [1, '1:1']];

function aspectText(w, h) {
  const r = w / h;
  const known = KNOWN_ASPECTS.find(([ratio]) => Math.abs(r - ratio) <= 0.03);
  return known ? known[1] : `${r.toFixed(2)}:1`;
}

const mirrorOn = () => local.get(MIRROR_KEY) !== '0';

// The mirror choice once had a key of this page's own.
export function migrateMirror() {
  const legacy = local.get(LEGACY_MIRROR_KEY);
  if (legacy === null) return;
  if (local.get(MIRROR_KEY) === null) local.set(MIRROR_KEY, legacy === '0' ? '0' : '1');
  local.remove(LEGACY_MIRROR_KEY);
}

const camFx = () => window.CamFx;

function message({ page }, text, error) {
  const box = page.$('avs-cam-msg');
  box.textContent = text || '';
  box.hidden = !text;
  box.classList.toggle('error', !!error);
}

function camName({ page, devices }) {
  const select = page.$('avs-cam');
  const opt = select.options[select.selectedIndex];
  if (opt && opt.value) return opt.textContent;
  const first = listed(devices.all(), 'videoinput')[0];
  if (opt && opt.textContent.indexOf(DEFAULT_PREFIX) === 0) return opt.textContent.slice(DEFAULT_PREFIX.length);
  return first ? cleanLabel(first.label) || 'Camera 1' : '';
}

function clearStats({ page: { $ } }) {
  for (const id of ['avs-cam-res', 'avs-cam-fps', 'avs-cam-aspect']) $(id).textContent = '—';
  $('avs-cam-stats').textContent = '';
}

// Only the newest start shows its camera: an older one that opens late stops its tracks.
function start(t) {
  const { page: { $ }, devices } = t;
  stop(t);
  const name = camName(t);
  $('avs-cam-name').textContent = name;
  $('avs-cam-type').textContent = name ? (isVirtual(name) ? 'Virtual' : 'Physical') : '—';
  if (!devices.media) {
    message(t, 'This browser cannot access cameras here.', true);
    return;
  }
  if (t.paused) {
    message(t, 'Preview paused');
    return;
  }
  const id = ++t.starts;
  message(t, 'Starting camera…');
  const hd = choice('zomel_cam_res') === '720';
  const constraints = (device) => {
    const v = { width: { ideal: hd ? 1280 : 640 }, height: { ideal: hd ? 720 : 480 }, frameRate: { ideal: 30 } };
    if (device) v.deviceId = { exact: device };
    return { video: v };
  };
  devices.openStored('zomel_cam_device', constraints).then((stream) => {
    if (id !== t.starts) { stopTracks(stream); return; }
    show(t, id, stream);
  }, (e) => {
    if (id !== t.starts) return;
    const known = e && Object.prototype.hasOwnProperty.call(ERRORS, e.name);
    message(t, known ? ERRORS[e.name] : 'Could not start this camera.', true);
  });
}

function show(t, id, stream) {
  let shownStream = stream;
  if (camFx() && typeof camFx().wrap === 'function') {
    try { shownStream = camFx().wrap(stream) || stream; } catch { shownStream = stream; }
  }
  const track = stream.getVideoTracks()[0] || null;
  t.cam = { id, stream, shown: shownStream, track, timer: 0, frames: [] };
  const video = t.page.$('avs-video');
  video.srcObject = shownStream;
  Promise.resolve().then(() => video.play()).catch(() => { /* muted video plays by itself */ });
  message(t, '');
  if (track) {
    track.addEventListener('ended', () => {
      if (t.cam && t.cam.id === id) message(t, 'The camera stopped (unplugged or taken by another app).', true);
    });
  }
  countFrames(t, id);
  t.cam.timer = window.setInterval(() => renderStats(t), STATS_MS);
}

function countFrames(t, id) {
  const video = t.page.$('avs-video');
  if (typeof video.requestVideoFrameCallback !== 'function') return;
  const onFrame = () => {
    const { cam } = t;
    if (!cam || cam.id !== id) return;
    const now = Date.now();
    cam.frames.push(now);
    while (cam.frames.length && now - cam.frames[0] > 1000) cam.frames.shift();
    video.requestVideoFrameCallback(onFrame);
  };
  video.requestVideoFrameCallback(onFrame);
}

function renderStats({ page: { $ }, cam }) {
  if (!cam) return;
  const video = $('avs-video');
  const s = cam.track && typeof cam.track.getSettings === 'function' ? cam.track.getSettings() : {};
  const w = video.videoWidth || s.width || 0;
  const h = video.videoHeight || s.height || 0;
  const fps = cam.frames.length > 1 ? cam.frames.length : s.frameRate ? Math.round(s.frameRate) : 0;
  $('avs-cam-res').textContent = w && h ? `${w} × ${h}` : '—';
  $('avs-cam-fps').textContent = fps ? `${fps} fps` : '—';
  $('avs-cam-aspect').textContent = w && h ? aspectText(w, h) : '—';
  const parts = [];
  if (h) parts.push(`${h}p`);
  if (fps) parts.push(`${fps} fps`);
  $('avs-cam-stats').textContent = parts.join(' · ');
}

function stop(t) {
  t.starts++;
  const c = t.cam;
  t.cam = null;
  if (c) {
    window.clearInterval(c.timer);
    stopTracks(c.stream);
    if (c.shown !== c.stream) stopTracks(c.shown);
  }
  const video = t.page.$('avs-video');
  if (video.srcObject) video.srcObject = null;
  clearStats(t);
}

// ---- mirror and pause ----
function renderMirror({ page: { $ } }) {
  const on = mirrorOn();
  $('avs-video').classList.toggle('mirrored', on);
  $('avs-mirror-tool').setAttribute('aria-pressed', on ? 'true' : 'false');
  $('avs-mirror').checked = on;
}
function setMirror(t, on) {
  const fx = camFx();
  if (fx && typeof fx.set === 'function') {
    try { fx.set('mirror', on); } catch { local.set(MIRROR_KEY, on ? '1' : '0'); }
  } else {
    local.set(MIRROR_KEY, on ? '1' : '0');
  }
  t.page.toast(on ? 'Mirrored self view' : 'Self view not mirrored');
  renderMirror(t);
}
function renderPause({ page: { $ }, paused }) {
  const b = $('avs-pause');
  b.setAttribute('aria-pressed', paused ? 'true' : 'false');
  b.title = paused ? 'Resume preview' : 'Pause preview';
  b.classList.toggle('paused', paused);
}

// restart(): the page starts the preview again where it is shown.
function bind(t, restart) {
  const { $ } = t.page;
  $('avs-mirror').addEventListener('change', () => setMirror(t, $('avs-mirror').checked));
  $('avs-mirror-tool').addEventListener('click', () => setMirror(t, !mirrorOn()));
  $('avs-pause').addEventListener('click', () => {
    t.paused = !t.paused;
    renderPause(t);
    restart();
  });
  if (camFx() && typeof camFx().onChange === 'function') camFx().onChange(() => renderMirror(t));
}

export function cameraTest(page, devices) {
  // cam: {id, stream, shown, track, timer, frames} while a camera shows; starts: the count a late opening is checked against.
  const t = { page, devices, cam: null, starts: 0, paused: false };
  return {
    start: () => start(t),
    stop: () => stop(t),
    running: () => !!t.cam,
    message: (text, error) => message(t, text, error),
    bind: (restart) => bind(t, restart),
    renderMirror: () => renderMirror(t),
    renderPause: () => renderPause(t),
  };
}
