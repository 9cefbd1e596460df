// The call's own media: the microphone and camera with their preferred devices, the fallbacks to
// simulated devices, the notes of failures, keeping the camera in its wanted state, and effects.
import { camIssue, confirmSimText, isBusyError, isPermissionError, micIssue, T } from './call-texts.js';
import { simulatedCamera, simulatedMicrophone } from './sim-devices.js';
import { sleep } from '../util/dom.js';

const store = () => globalThis.localStorage;
const read = (key) => { try { return store()?.getItem(key) ?? null; } catch { return null; } };
const write = (key, v) => { try { if (v == null) store()?.removeItem(key); else store()?.setItem(key, v); } catch { /* private mode */ } };
const KIND_KEYS = { input: 'input_device', output: 'output_device', cam: 'cam_device' };

// The DM preference, else the room one; "default" counts as none.
export function preferredDevice(kind) {
  for (const key of [`zomel_dm_${KIND_KEYS[kind]}`, `zomel_${KIND_KEYS[kind]}`]) {
    const v = read(key);
    if (v && v !== 'default') return v;
  }
  return '';
}
export const storeDevice = (kind, id) => write(`zomel_dm_${KIND_KEYS[kind]}`, id || null);
export const testMode = () => { const v = read('zomel_dm_call_testdev'); return v === 'fallback' || v === 'always' ? v : ''; };
export const isTouch = () => (globalThis.navigator?.maxTouchPoints || 0) > 1 && /Mobi|Android|iPad|iPhone|Macintosh/.test(navigator.userAgent || '');
const lowEnd = () => !!globalThis.__liteModeLowEnd || read('zomel_low_end_active') === 'true';

function cameraConstraints() {
  if (lowEnd()) return { width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 15, max: 20 } };
  const hd = read('zomel_cam_res') === '720';
  return { width: { ideal: hd ? 1280 : 640 }, height: { ideal: hd ? 720 : 480 }, frameRate: { ideal: 24, max: 30 } };
}
const gum = (c) => navigator.mediaDevices.getUserMedia(c);

async function openMicTrack() {
  const base = { echoCancellation: true, noiseSuppression: true, autoGainControl: true };
  const id = preferredDevice('input');
  if (id) {
    try { return (await gum({ audio: { ...base, deviceId: { exact: id } } })).getAudioTracks()[0]; } catch (e) { if (isPermissionError(e)) throw e; }
  }
  return (await gum({ audio: base })).getAudioTracks()[0];
}

async function openCamTrack() {
  const c = cameraConstraints();
  const tries = [];
  const facing = read('zomel_cam_facing');
  if (isTouch() && facing) tries.push({ ...c, facingMode: { ideal: facing } });
  const id = preferredDevice('cam');
  if (id) tries.push({ ...c, deviceId: { exact: id } });
  tries.push(c);
  let last;
  for (const video of tries) {
    try { return (await gum({ video })).getVideoTracks()[0]; } catch (e) { last = e; if (isPermissionError(e)) throw e; }
  }
  throw last;
}

// Every part takes the call engine, whose current call is the only one that may take a device.
const current = (eng, call) => call === eng.call;
const simName = (eng) => ({ name: eng.selfName(), id: eng.selfId(), color: eng.opt('getSelfAvatar')?.color || '#6d5dfc' });

function useMic(eng, call, track) {
  if (!current(eng, call)) { track.stop(); return; }
  call.micTrack?.stop();
  call.micTrack = track;
  call.micStream = new MediaStream([track]);
  call.micSim = !!track.simulated;
  track.addEventListener('ended', () => {
    if (!current(eng, call) || call.micTrack !== track) return;
    setTimeout(() => { if (current(eng, call) && call.micTrack === track) openMic(eng, call, { retry: true }); }, T.camReopen);
  });
  eng.connection.sendMic(call);
  eng.ui?.meterSource(call);
}

async function openMic(eng, call, { retry = false } = {}) {
  if (call.micBusy) return;
  call.micBusy = true;
  eng.render();
  try {
    if (testMode() === 'always') return useMic(eng, call, simulatedMicrophone());
    try {
      useMic(eng, call, await openMicTrack());
    } catch (e) {
      if (!current(eng, call)) return;
      if (testMode() === 'fallback' && isBusyError(e)) {
        try {
          useMic(eng, call, simulatedMicrophone());
          eng.note(call.code, '🎙️ Microphone busy — using a simulated mic (testing mode)');
          return;
        } catch { /* falls to the note below */ }
      }
      if (!retry) {
        eng.note(call.code, `🎙️ ${micIssue(e)}${call.micTried ? '' : ' — you are muted'}`);
      }
      call.micTried = true;
      call.micOn = false;
    }
  } finally {
    call.micBusy = false;
    call.micTried = true;
    if (current(eng, call)) { eng.sendMedia(call); eng.render(); }
  }
}

async function useCam(eng, call, track) {
  if (!current(eng, call)) { track.stop(); return; }
  const old = call.camTrack;
  const oldOut = call.outVideo;
  call.camTrack = track;
  call.testPattern = !!track.simulated;
  call.healing = false;
  track.addEventListener('ended', () => camEnded(eng, call, track));
  call.outVideo = await eng.effects.apply(call, track);
  if (!current(eng, call) || call.camTrack !== track) return;
  call.localStream = new MediaStream([call.outVideo]);
  await eng.connection.sendVideo(call);
  if (old && old !== track) old.stop();
  if (oldOut && oldOut !== call.outVideo && oldOut !== old) oldOut.stop();
  call.camOn = true;
  eng.sendMedia(call);
  eng.render();
}

function dropCam(eng, call) {
  eng.effects.stop(call);
  call.camTrack?.stop();
  if (call.outVideo && call.outVideo !== call.camTrack) call.outVideo.stop();
  call.camTrack = null;
  call.outVideo = null;
  call.localStream = null;
  call.camOn = false;
  call.testPattern = false;
  eng.connection.sendVideo(call);
  eng.sendMedia(call);
}

function camEnded(eng, call, track) {
  if (!current(eng, call) || call.camTrack !== track) return;
  call.camIssue = 'Camera was stopped by the system';
  if (track.simulated) { call.camWant = false; dropCam(eng, call); eng.render(); return; }
  call.camTrack = null;
  call.camOn = false;
  if (!call.camWant) { dropCam(eng, call); eng.render(); return; }
  call.healing = true;
  eng.sendMedia(call);
  reopenCam(eng, call, 0);
  eng.render();
}

// A camera the system stopped is opened again, a step later each time; the last failure gives it up.
function reopenCam(eng, call, n) {
  call.timers.camRetry = setTimeout(async () => {
    if (!current(eng, call) || !call.camWant || call.camTrack) return;
    const ok = await openCam(eng, call, { auto: true });
    if (ok || !current(eng, call)) return;
    if (n < T.camRetries) reopenCam(eng, call, n + 1);
    else {
      call.healing = false;
      call.camWant = false;
      eng.note(call.code, `📷 Your camera stopped${call.camIssue ? ` (${call.camIssue})` : ''} — turn it back on to retry`);
      dropCam(eng, call);
      eng.render();
    }
  }, n === 0 ? T.camReopen : T.camRetryStep * n);
}

// Resolves true when a track is in use.
async function openCam(eng, call, { auto = false } = {}) {
  if (call.camBusy) return false;
  call.camBusy = true;
  eng.render();
  try {
    if (testMode() === 'always') { await useCam(eng, call, simulatedCamera(simName(eng))); return true; }
    let err;
    try { await useCam(eng, call, await openCamTrack()); return true; } catch (e) { err = e; }
    if (isBusyError(err) && current(eng, call)) {
      await sleep(T.busyRetry);
      if (!current(eng, call)) return false;
      try { await useCam(eng, call, await openCamTrack()); return true; } catch (e) { err = e; }
    }
    if (!current(eng, call)) return false;
    call.camIssue = camIssue(err);
    if (auto) return false;
    if (testMode() === 'fallback' && isBusyError(err)) {
      await useCam(eng, call, simulatedCamera(simName(eng)));
      eng.note(call.code, `📷 ${call.camIssue} — using a simulated camera (testing mode)`);
      return true;
    }
    if (eng.isAdmin() && isBusyError(err) && (await eng.opt('confirm', confirmSimText(call.camIssue)))) {
      if (!current(eng, call)) return false;
      await useCam(eng, call, simulatedCamera(simName(eng)));
      return true;
    }
    eng.note(call.code, `📷 ${call.camIssue}${call.camTried ? '' : ' — joining with camera off'}`);
    return false;
  } finally {
    call.camBusy = false;
    call.camTried = true;
    if (current(eng, call)) eng.render();
  }
}

// Brings the camera to the wanted state; a failed opening clears the wish.
async function keepCam(eng, call) {
  while (current(eng, call) && call.camWant !== (call.camOn || !!call.camTrack) && !call.camBusy) {
    if (call.camWant) {
      if (!(await openCam(eng, call))) { call.camWant = false; break; }
    } else {
      dropCam(eng, call);
    }
  }
  if (current(eng, call)) { eng.sendMedia(call); eng.render(); }
}

async function acquire(eng, call) {
  call.micWant = true;
  call.micOn = true;
  call.camWant = call.answerCam;
  if (!call.micTrack) await openMic(eng, call);
  await keepCam(eng, call);
}

function release(eng, call) {
  eng.effects.stop(call);
  for (const t of [call.micTrack, call.camTrack, call.outVideo]) t?.stop?.();
  call.micTrack = call.camTrack = call.outVideo = null;
}

async function flip(eng, call) {
  if (!isTouch() || !call.camOn || call.testPattern) return;
  const before = read('zomel_cam_facing');
  write('zomel_cam_facing', before === 'environment' ? 'user' : 'environment');
  try {
    await useCam(eng, call, await openCamTrack());
  } catch {
    write('zomel_cam_facing', before);
    eng.note(call.code, '📷 Could not switch camera');
    try { await useCam(eng, call, await openCamTrack()); } catch { /* stays as it was */ }
  }
}

async function switchDevice(eng, call, kind) {
  if (kind === 'output') {
    try { await eng.ui?.setSink(preferredDevice('output')); } catch { eng.note(call.code, '🔈 Could not switch to that speaker'); }
    return;
  }
  if (testMode() === 'always') return;
  if (kind === 'input') {
    try { useMic(eng, call, await openMicTrack()); } catch { eng.note(call.code, '🎙️ Could not switch microphone'); }
  } else if (kind === 'cam' && call.camOn && !call.testPattern) {
    try { await useCam(eng, call, await openCamTrack()); } catch { eng.note(call.code, '📷 Could not switch camera'); }
  }
}

// Real and simulated devices follow the test mode.
async function applyTestMode(eng, call, mode) {
  if (mode === 'always') {
    try { useMic(eng, call, simulatedMicrophone()); } catch { /* keeps the real one */ }
    if (call.camOn) await useCam(eng, call, simulatedCamera(simName(eng)));
    return;
  }
  if (call.micSim) {
    try { useMic(eng, call, await openMicTrack()); } catch { eng.note(call.code, '🎙️ The real microphone is busy — keeping the simulated one'); }
  }
  if (call.testPattern) {
    try { await useCam(eng, call, await openCamTrack()); } catch (e) { eng.note(call.code, `📷 ${camIssue(e)} — keeping the simulated camera`); }
  }
}

export function createMedia(eng) {
  return {
    acquire: (call) => acquire(eng, call),
    openMic: (call, options) => openMic(eng, call, options),
    keepCam: (call) => keepCam(eng, call),
    dropCam: (call) => dropCam(eng, call),
    useCam: (call, track) => useCam(eng, call, track),
    release: (call) => release(eng, call),
    flip: (call) => flip(eng, call),
    switchDevice: (call, kind) => switchDevice(eng, call, kind),
    applyTestMode: (call, mode) => applyTestMode(eng, call, mode),
  };
}
