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

export function createMedia(eng) {
  const current = (call) => call === eng.call;
  const simName = () => ({ name: eng.selfName(), id: eng.selfId(), color: eng.opt('getSelfAvatar')?.color || '#6d5dfc' });

  function useMic(call, track) {
    if (!current(call)) { track.stop(); return; }
    call.micTrack?.stop();
    call.micTrack = track;
    call.micStream = new MediaStream([track]);
    call.micSim = !!track.simulated;
    track.addEventListener('ended', () => {
      if (!current(call) || call.micTrack !== track) return;
      setTimeout(() => { if (current(call) && call.micTrack === track) openMic(call, { retry: true }); }, T.camReopen);
    });
    eng.connection.sendMic(call);
    eng.ui?.meterSource(call);
  }

  async function openMic(call, { retry = false } = {}) {
    if (call.micBusy) return;
    call.micBusy = true;
    eng.render();
    try {
      if (testMode() === 'always') return useMic(call, simulatedMicrophone());
      try {
        useMic(call, await openMicTrack());
      } catch (e) {
        if (!current(call)) return;
        if (testMode() === 'fallback' && isBusyError(e)) {
          try {
            useMic(call, simulatedMicrophone());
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
      if (current(call)) { eng.sendMedia(call); eng.render(); }
    }
  }

  async function useCam(call, track) {
    if (!current(call)) { track.stop(); return; }
    const old = call.camTrack;
    const oldOut = call.outVideo;
    call.camTrack = track;
    call.testPattern = !!track.simulated;
    call.healing = false;
    track.addEventListener('ended', () => camEnded(call, track));
    call.outVideo = await eng.effects.apply(call, track);
    if (!current(call) || call.camTrack !== track) return;
    call.localStream = new MediaStream([call.outVideo]);
    await eng.connection.sendVideo(call);
    if (old && old !== track) old.stop();
    if (oldOut && oldOut !== call.outVideo && oldOut !== old) oldOut.stop();
    call.camOn = true;
    eng.sendMedia(call);
    eng.render();
  }

  function dropCam(call) {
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

  function camEnded(call, track) {
    if (!current(call) || call.camTrack !== track) return;
    call.camIssue = 'Camera was stopped by the system';
    if (track.simulated) { call.camWant = false; dropCam(call); eng.render(); return; }
    call.camTrack = null;
    call.camOn = false;
    if (!call.camWant) { dropCam(call); eng.render(); return; }
    call.healing = true;
    eng.sendMedia(call);
    const attempt = (n) => {
      call.timers.camRetry = setTimeout(async () => {
        if (!current(call) || !call.camWant || call.camTrack) return;
        const ok = await openCam(call, { auto: true });
        if (ok || !current(call)) return;
        if (n < T.camRetries) attempt(n + 1);
        else {
          call.healing = false;
          call.camWant = false;
          eng.note(call.code, `📷 Your camera stopped${call.camIssue ? ` (${call.camIssue})` : ''} — turn it back on to retry`);
          dropCam(call);
          eng.render();
        }
      }, n === 0 ? T.camReopen : T.camRetryStep * n);
    };
    attempt(0);
    eng.render();
  }

  // Resolves true when a track is in use.
  async function openCam(call, { auto = false } = {}) {
    if (call.camBusy) return false;
    call.camBusy = true;
    eng.render();
    try {
      if (testMode() === 'always') { await useCam(call, simulatedCamera(simName())); return true; }
      let err;
      try { await useCam(call, await openCamTrack()); return true; } catch (e) { err = e; }
      if (isBusyError(err) && current(call)) {
        await sleep(T.busyRetry);
        if (!current(call)) return false;
        try { await useCam(call, await openCamTrack()); return true; } catch (e) { err = e; }
      }
      if (!current(call)) return false;
      call.camIssue = camIssue(err);
      if (auto) return false;
      if (testMode() === 'fallback' && isBusyError(err)) {
        await useCam(call, simulatedCamera(simName()));
        eng.note(call.code, `📷 ${call.camIssue} — using a simulated camera (testing mode)`);
        return true;
      }
      if (eng.isAdmin() && isBusyError(err) && (await eng.opt('confirm', confirmSimText(call.camIssue)))) {
        if (!current(call)) return false;
        await useCam(call, simulatedCamera(simName()));
        return true;
      }
      eng.note(call.code, `📷 ${call.camIssue}${call.camTried ? '' : ' — joining with camera off'}`);
      return false;
    } finally {
      call.camBusy = false;
      call.camTried = true;
      if (current(call)) eng.render();
    }
  }

  // Brings the camera to the wanted state; a failed opening clears the wish.
  async function keepCam(call) {
    while (current(call) && call.camWant !== (call.camOn || !!call.camTrack) && !call.camBusy) {
      if (call.camWant) {
        if (!(await openCam(call))) { call.camWant = false; break; }
      } else {
        dropCam(call);
      }
    }
    if (current(call)) { eng.sendMedia(call); eng.render(); }
  }

  return {
    async acquire(call) {
      call.micWant = true;
      call.micOn = true;
      call.camWant = call.answerCam;
      if (!call.micTrack) await openMic(call);
      await keepCam(call);
    },
    openMic,
    keepCam,
    dropCam,
    useCam,
    release(call) {
      eng.effects.stop(call);
      for (const t of [call.micTrack, call.camTrack, call.outVideo]) t?.stop?.();
      call.micTrack = call.camTrack = call.outVideo = null;
    },
    async flip(call) {
      if (!isTouch() || !call.camOn || call.testPattern) return;
      const before = read('zomel_cam_facing');
      write('zomel_cam_facing', before === 'environment' ? 'user' : 'environment');
      try {
        await useCam(call, await openCamTrack());
      } catch {
        write('zomel_cam_facing', before);
        eng.note(call.code, '📷 Could not switch camera');
        try { await useCam(call, await openCamTrack()); } catch { /* stays as it was */ }
      }
    },
    async switchDevice(call, kind) {
      if (kind === 'output') {
        try { await eng.ui?.setSink(preferredDevice('output')); } catch { eng.note(call.code, '🔈 Could not switch to that speaker'); }
        return;
      }
      if (testMode() === 'always') return;
      if (kind === 'input') {
        try { useMic(call, await openMicTrack()); } catch { eng.note(call.code, '🎙️ Could not switch microphone'); }
      } else if (kind === 'cam' && call.camOn && !call.testPattern) {
        try { await useCam(call, await openCamTrack()); } catch { eng.note(call.code, '📷 Could not switch camera'); }
      }
    },
    // Real and simulated devices follow the test mode.
    async applyTestMode(call, mode) {
      if (mode === 'always') {
        try { useMic(call, simulatedMicrophone()); } catch { /* keeps the real one */ }
        if (call.camOn) await useCam(call, simulatedCamera(simName()));
        return;
      }
      if (call.micSim) {
        try { useMic(call, await openMicTrack()); } catch { eng.note(call.code, '🎙️ The real microphone is busy — keeping the simulated one'); }
      }
      if (call.testPattern) {
        try { await useCam(call, await openCamTrack()); } catch (e) { eng.note(call.code, `📷 ${camIssue(e)} — keeping the simulated camera`); }
      }
    },
  };
}
