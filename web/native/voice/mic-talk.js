// Local talk detection on the room microphone: the own level for the meters, the talking flag for
// the stage, and "pod-speaking" to the room while the user may talk.
import { analyserReading, talkStep } from './levels.js';

const SAMPLE_MS = 60;
const TALK_MEAN = 15;
const RESEND_MS = 2000;

function sendPodSpeaking(v, speaking, now) {
  const code = v.currentChannel;
  if (!code) return;
  if (speaking) {
    if (!(v.inVoice && (v.isMicOwner() || v.isCoMic()))) return;
    v.podLastTrueAt = now;
    v.podOn = true;
  } else {
    if (!v.podOn) return;
    v.podOn = false;
  }
  v.socket.emit('pod-speaking', { code, speaking });
}

function talkTick(v, now = Date.now()) {
  const t = v.talk;
  if (!t) return;
  let change = null;
  if (v.isMuted || !v.micOpen) {
    v.currentMicLevel = 0;
    if (t.state.talking) {
      Object.assign(t.state, { talking: false, belowSince: null });
      change = false;
    }
  } else {
    const { mean } = analyserReading(t);
    v.currentMicLevel = Math.min(100, (mean / 128) * 100);
    change = talkStep(t.state, mean, TALK_MEAN, now);
  }
  if (change !== null) {
    v.onTalkingChange?.('self', change);
    sendPodSpeaking(v, change, now);
  } else if (t.state.talking && now - v.podLastTrueAt >= RESEND_MS) {
    sendPodSpeaking(v, true, now);
  }
}

export function startTalkDetection(v) {
  if (v.talk || !v.rawStream || !v.audioCtx) return;
  let source;
  let analyser;
  try {
    source = v.audioCtx.createMediaStreamSource(v.rawStream);
    analyser = v.audioCtx.createAnalyser();
    analyser.fftSize = 512;
    analyser.smoothingTimeConstant = 0.5;
    source.connect(analyser);
  } catch {
    return;
  }
  v.talk = { source, analyser, buffer: new Uint8Array(analyser.frequencyBinCount), state: { talking: false, belowSince: null }, timer: null };
  v.talk.timer = setInterval(() => talkTick(v), SAMPLE_MS);
}

export function stopTalkDetection(v) {
  const t = v.talk;
  v.talk = null;
  v.currentMicLevel = 0;
  if (!t) return;
  clearInterval(t.timer);
  try { t.source.disconnect(); } catch { /* gone */ }
  if (t.state.talking) {
    v.onTalkingChange?.('self', false);
    sendPodSpeaking(v, false, Date.now());
  }
}
