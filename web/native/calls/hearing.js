// What the user hears of the partner: the level from RTP and the waveform, the speaking sway of the
// avatars, and the chip when the audio is blocked or nothing arrives.
import { sharedAudioContext } from './sim-devices.js';

export const rtpLevel = (a) => (a > 0 ? Math.min(1, Math.max(0, (20 * Math.log10(a) + 45) / 35)) : 0);
export function nextHear(prev, level, remoteMic) {
  if (!remoteMic) return 0;
  const h = Math.max(level > 0.06 ? level : 0, prev * 0.82);
  return h < 0.01 ? 0 : h;
}

export class Hearing {
  constructor(ui) {
    this.ui = ui;
    this.call = null;
    this.hear = 0;
    this.last = 0;
    this.reason = '';
    this.styles = '';
    this.analyser = null;
    this.since = 0;
    this.heardPackets = false;
  }

  start(call) {
    if (this.call === call) return;
    this.stop();
    this.call = call;
    this.since = Date.now();
    const loop = (t) => {
      if (this.call !== call) return;
      if (t - this.last >= 33) { this.last = t; this.tick(t); }
      this.frame = requestAnimationFrame(loop);
    };
    this.frame = requestAnimationFrame(loop);
  }

  stop() {
    if (this.frame) (globalThis.cancelAnimationFrame || globalThis.window?.cancelAnimationFrame)?.(this.frame);
    this.frame = 0;
    this.call = null;
    this.hear = 0;
    this.analyser = null;
    this.heardPackets = false;
  }

  wave() {
    const call = this.call;
    const track = call.remoteAudio?.getAudioTracks()[0];
    if (!track) return 0;
    if (!this.analyser || this.analyser.track !== track) {
      try {
        const ctx = sharedAudioContext();
        const a = ctx.createAnalyser();
        a.fftSize = 512;
        ctx.createMediaStreamSource(new MediaStream([track])).connect(a);
        this.analyser = { a, track, buf: new Float32Array(512) };
      } catch { return 0; }
    }
    this.analyser.a.getFloatTimeDomainData(this.analyser.buf);
    let peak = 0;
    for (const v of this.analyser.buf) peak = Math.max(peak, Math.abs(v));
    return Math.min(1, peak * 1.6);
  }

  tick(t) {
    const call = this.call;
    const ui = this.ui;
    const receiver = call.audioTr?.receiver;
    let sources = [];
    try { sources = receiver?.getSynchronizationSources?.() || []; } catch { sources = []; }
    const rtp = Math.max(0, ...sources.map((s) => rtpLevel(s.audioLevel || 0)));
    const wave = this.wave();
    this.hear = nextHear(this.hear, Math.max(rtp, wave), call.remoteMic);
    const active = call.state === 'active';
    const playing = !ui.remoteAudio.paused;
    const newest = Math.max(0, ...sources.map((s) => s.timestamp || 0));
    if (sources.length) this.heardPackets = true;
    const stale = !sources.length || (newest && performance.timeOrigin + performance.now() - newest > 4000 && Date.now() - newest > 4000);
    const blocked = active && call.remoteMic && !playing;
    const noAudio = active && call.remoteMic && !blocked && stale && wave <= 0.01 && (this.heardPackets || Date.now() - this.since > 4000);
    const hearing = playing && this.hear > 0.05;
    const r = ui.root;
    r.classList.toggle('dm-call-hearing', hearing);
    r.classList.toggle('dm-call-hear-blocked', blocked);
    r.classList.toggle('dm-call-no-audio', noAudio);
    const peer = call.peerName;
    const chip = blocked ? `Click to hear ${peer}` : noAudio ? `No audio arriving from ${peer}` : '';
    if (ui.hearChip.textContent !== chip) ui.hearChip.textContent = chip;
    const title = blocked ? `${peer}’s audio is blocked — click to hear` : `You can hear ${peer}`;
    if (ui.headAvatar.title !== title) ui.headAvatar.title = title;
    const reason = blocked ? 'blocked' : noAudio ? 'no-audio' : hearing ? 'hearing' : 'quiet';
    if (reason !== this.reason) { this.reason = reason; ui.eng.trace(`hearing ${reason}`); }
    const lvl = this.hear.toFixed(3);
    const tilt = (Math.sin(t / 95) * this.hear * 9).toFixed(2);
    const key = `${lvl}|${tilt}`;
    if (key !== this.styles) {
      this.styles = key;
      for (const n of [ui.phAvatar, ui.headAvatar, ui.tag]) {
        n.style.setProperty('--dmc-lvl', lvl);
        n.style.setProperty('--dmc-tilt', tilt);
      }
      ui.panel.showIncoming(this.hear);
    }
  }
}
