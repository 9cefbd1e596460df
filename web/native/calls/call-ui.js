// The call window's view: head, stage with the remote video and the self-view, controls, devices
// panel, keys, the idle and ended screens.
import { button, el } from '../ui/elements.js';
import { T, duration, qualityTitle, withoutFirstWord } from './call-texts.js';
import { isTouch } from './call-media.js';
import { buildDevicesPanel } from './devices-panel.js';
import { sharedAudioContext } from './sim-devices.js';
import { Hearing } from './hearing.js';

const safeImage = (url) => (typeof url === 'string' && /^https?:\/\//i.test(url) ? url : '');

function paintAvatar(node, avatar, name) {
  node.replaceChildren();
  const url = safeImage(avatar?.url);
  const initial = () => { node.replaceChildren(el('span', 'dm-call-initial', (String(name || '?').trim()[0] || '?').toUpperCase())); };
  if (avatar?.color) node.style.background = avatar.color;
  if (url) {
    const img = el('img');
    img.alt = '';
    img.src = url;
    img.addEventListener('error', initial, { once: true });
    node.append(img);
  } else initial();
}

// The hearing equaliser (three bars that follow --dmc-lvl) and the remote side's muted mark: both are
// drawn by the style sheet from the classes the engine puts on the window.
function equaliser(cls) {
  const e = el('span', `dm-call-eq ${cls}`);
  e.setAttribute('aria-hidden', 'true');
  e.append(el('i'), el('i'), el('i'));
  return e;
}
function mutedMark() {
  const m = el('span', 'dm-call-muted-mark', '🔇');
  m.setAttribute('aria-hidden', 'true');
  return m;
}

export class CallUi {
  constructor(eng) {
    this.eng = eng;
    this.root = null;
    this.endTimer = null;
    this.blockedNoted = null;
    this.keys = (e) => this.onKey(e);
    this.hearing = new Hearing(this);
  }

  ensure() {
    if (this.root) return this.root;
    const r = el('div', 'dm-call-win dm-call-win-standalone');
    r.setAttribute('role', 'group');
    r.setAttribute('aria-label', 'Video call');
    const head = el('div', 'dm-call-head');
    head.setAttribute('data-framework-drag-region', '');
    this.headAvatar = el('div', 'dm-call-head-avatar');
    this.headPic = el('span', 'dm-call-avatar-pic');
    this.headAvatar.append(this.headPic, equaliser('dm-call-head-eq'), mutedMark());
    this.name = el('div', 'dm-call-name');
    const sub = el('div', 'dm-call-sub');
    this.q = el('span', 'dm-call-q');
    this.q.append(el('i'), el('i'), el('i'));
    this.timer = el('span', 'dm-call-timer');
    sub.append(this.q, this.timer);
    const titles = el('div', 'dm-call-titles');
    titles.append(this.name, sub);
    this.micSmall = button('dm-call-mic-small', '🎙', { label: 'Mute microphone' });
    this.endSmall = button('dm-call-end-small', '✕', { label: 'End call' });
    this.pin = button('dm-call-pin', '📌', { label: 'Keep on top' });
    this.min = button('dm-call-min', '–', { label: 'Minimize' });
    this.close = button('dm-call-close', '×', { label: 'End call and close' });
    head.append(this.headAvatar, titles, this.micSmall, this.endSmall, this.pin, this.min, this.close);

    const stage = el('div', 'dm-call-stage');
    this.stage = stage;
    this.remoteVideo = el('video', 'dm-call-remote-video');
    Object.assign(this.remoteVideo, { autoplay: true, playsInline: true, muted: true });
    this.remoteAudio = el('audio', 'dm-call-remote-audio');
    this.remoteAudio.autoplay = true;
    const ph = el('div', 'dm-call-placeholder');
    this.phAvatar = el('div', 'dm-call-ph-avatar');
    this.phPic = el('span', 'dm-call-avatar-pic');
    const waves = el('span', 'dm-call-waves');
    waves.setAttribute('aria-hidden', 'true');
    waves.append(el('i'), el('i'));
    this.phAvatar.append(waves, this.phPic, equaliser('dm-call-ph-eq'));
    this.phName = el('div', 'dm-call-ph-name');
    this.status = el('div', 'dm-call-status');
    ph.append(this.phAvatar, this.phName, this.status);
    this.tag = el('div', 'dm-call-tag');
    this.tagName = el('span', 'dm-call-tag-name');
    this.tag.append(mutedMark(), equaliser('dm-call-tag-eq'), this.tagName);
    this.hearChip = el('button', 'dm-call-hear-chip');
    this.hearChip.type = 'button';
    this.self = el('div', 'dm-call-self');
    this.self.title = 'Drag to move';
    this.selfVideo = el('video', 'dm-call-self-video');
    Object.assign(this.selfVideo, { autoplay: true, playsInline: true, muted: true });
    this.selfAvatar = el('div', 'dm-call-self-avatar');
    this.issue = el('div', 'dm-call-issue');
    this.sim = el('div', 'dm-call-sim-label');
    this.fxBlur = button('dm-call-fx-blur-btn', '◍', { label: 'Blur background' });
    this.fxMirror = button('dm-call-fx-mirror-btn', '⇋', { label: 'Mirror my video' });
    this.self.append(this.selfVideo, this.selfAvatar, el('span', 'dm-call-self-muted-mark', '🔇'), this.issue, this.sim, this.fxBlur, this.fxMirror);
    stage.append(this.remoteVideo, this.remoteAudio, ph, this.tag, this.hearChip, this.self);

    this.panel = buildDevicesPanel(this);
    const controls = el('div', 'dm-call-controls');
    this.decline = button('dm-call-decline', 'Decline', { label: 'Decline' });
    this.accept = button('dm-call-accept', 'Accept', { label: 'Accept' });
    this.mic = button('dm-call-mic', '🎙', { label: 'Mute microphone (M)' });
    this.cam = button('dm-call-cam', '📷', { label: 'Turn off camera (V)' });
    this.flip = button('dm-call-flip', '🔄', { label: 'Switch camera' });
    this.settings = button('dm-call-settings', '⚙', { label: 'Audio & video settings' });
    this.full = button('dm-call-full', '⛶', { label: 'Full screen' });
    this.end = button('dm-call-end', '✆', { label: 'End call' });
    controls.append(this.decline, this.accept, this.mic, this.cam, this.flip, this.settings, this.full, this.end);
    this.controls = controls;
    r.append(head, stage, this.panel.root, controls);
    this.root = r;
    this.wire();
    const host = this.eng.opt('hostEl');
    (host || document.body).append(r);
    if (host) host.style.display = '';
    document.addEventListener('keydown', this.keys);
    return r;
  }

  wire() {
    const e = this.eng;
    const on = (b, fn) => b.addEventListener('click', (ev) => { ev.stopPropagation(); fn(); });
    on(this.decline, () => e.decline());
    on(this.accept, () => e.accept());
    on(this.mic, () => e.toggleMic());
    on(this.micSmall, () => e.toggleMic());
    on(this.cam, () => e.toggleCam());
    on(this.flip, () => e.flipCam());
    on(this.settings, () => this.panel.toggle());
    on(this.full, () => e.opt('toggleFullscreen'));
    on(this.end, () => e.hangup());
    on(this.endSmall, () => e.hangup());
    on(this.pin, () => { this.pinned = !this.pinned; e.opt('setPinned', this.pinned); this.renderPin(); });
    on(this.min, () => e.opt('minimizeWindow'));
    on(this.close, () => (e.call ? e.hangup() : e.opt('closeWindow')));
    on(this.fxBlur, () => e.setEffect('blur', !e.effects.fx.blur));
    on(this.fxMirror, () => e.setEffect('mirror', !e.effects.fx.mirror));
    on(this.hearChip, () => { try { sharedAudioContext().resume(); } catch { /* none */ } this.remoteAudio.play().catch(() => {}); });
    this.remoteVideo.addEventListener('dblclick', () => e.opt('toggleFullscreen'));
    for (const ev of ['loadedmetadata', 'resize', 'playing']) this.remoteVideo.addEventListener(ev, () => e.call && this.render(e.call));
    this.remoteAudio.addEventListener('playing', () => e.call && this.render(e.call));
    this.dragSelf();
    let idle = null;
    const wake = () => {
      this.root.classList.remove('dm-call-idle');
      clearTimeout(idle);
      idle = setTimeout(() => {
        const c = e.call;
        if (c?.state === 'active' && this.root.classList.contains('dm-call-show-remote') && !this.panel.open && !this.controls.matches(':hover')) {
          this.root.classList.add('dm-call-idle');
        }
      }, 3200);
    };
    for (const ev of ['pointermove', 'pointerdown', 'focusin']) this.stage.addEventListener(ev, wake);
  }

  dragSelf() {
    let start = null;
    this.self.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0 || ev.target.closest('button')) return;
      const r = this.self.getBoundingClientRect();
      start = { x: ev.clientX, y: ev.clientY, left: r.left, top: r.top, moved: 0 };
      this.self.setPointerCapture?.(ev.pointerId);
    });
    this.self.addEventListener('pointermove', (ev) => {
      if (!start) return;
      const s = this.stage.getBoundingClientRect();
      start.moved = Math.max(start.moved, Math.hypot(ev.clientX - start.x, ev.clientY - start.y));
      Object.assign(this.self.style, { left: `${start.left - s.left + ev.clientX - start.x}px`, top: `${start.top - s.top + ev.clientY - start.y}px`,
        right: 'auto', bottom: 'auto' });
    });
    this.self.addEventListener('pointerup', () => {
      if (!start) return;
      const moved = start.moved;
      start = null;
      if (moved <= 4) return;
      const s = this.stage.getBoundingClientRect();
      const r = this.self.getBoundingClientRect();
      const corner = `${r.top + r.height / 2 - s.top < s.height / 2 ? 't' : 'b'}${r.left + r.width / 2 - s.left < s.width / 2 ? 'l' : 'r'}`;
      try { localStorage.setItem('zomel_dm_call_pip', corner); } catch { /* private mode */ }
      this.placeSelf();
    });
  }

  placeSelf() {
    const c = ['tl', 'tr', 'bl', 'br'].includes(localStorage.getItem('zomel_dm_call_pip')) ? localStorage.getItem('zomel_dm_call_pip') : 'br';
    this.self.style.left = this.self.style.top = this.self.style.right = this.self.style.bottom = '';
    this.self.dataset.corner = c;
  }

  onKey(ev) {
    const call = this.eng.call;
    if (!call || ev.ctrlKey || ev.metaKey || ev.altKey) return;
    if (ev.target?.closest?.('select, input, textarea, [contenteditable="true"]')) return;
    const k = ev.key.toLowerCase();
    if (call.state === 'incoming') { if (k === 'v') { ev.preventDefault(); this.eng.toggleCam(); } return; }
    if (k === 'm') this.eng.toggleMic();
    else if (k === 'v') this.eng.toggleCam();
    else if (k === 'f' && call.state === 'active') this.eng.opt('toggleFullscreen');
    else if (ev.key === 'Escape') this.panel.close();
    else return;
    ev.preventDefault();
  }

  paintPeer(name, avatar) {
    this.name.textContent = name;
    this.phName.textContent = name;
    this.tagName.textContent = name;
    paintAvatar(this.headPic, avatar, name);
    paintAvatar(this.phPic, avatar, name);
    if (avatar?.color) this.root.style.setProperty('--dmc-tint', avatar.color);
  }

  showIdle(code) {
    this.ensure();
    clearTimeout(this.endTimer);
    this.root.dataset.state = 'idle';
    this.status.textContent = 'Connecting…';
    this.timer.textContent = 'Video call';
    this.paintPeer(this.eng.opt('getPartnerName', code) || 'Your contact', this.eng.opt('getPartnerAvatar', code));
    this.placeSelf();
  }

  attachRemote(call) {
    if (this.remoteVideo.srcObject !== call.remoteVideo) this.remoteVideo.srcObject = call.remoteVideo;
    if (this.remoteAudio.srcObject !== call.remoteAudio) this.remoteAudio.srcObject = call.remoteAudio;
    this.remoteVideo.play().catch(() => {});
    this.remoteAudio.play().catch(() => {
      if (this.blockedNoted !== call.id) { this.blockedNoted = call.id; this.eng.note(call.code, `🔈 Click the call window to hear ${call.peerName}`); }
    });
  }

  async setSink(id) { if (typeof this.remoteAudio.setSinkId === 'function') await this.remoteAudio.setSinkId(id || ''); }

  render(call) {
    this.ensure();
    clearTimeout(this.endTimer);
    const r = this.root;
    const incoming = call.state === 'incoming';
    const active = call.state === 'active';
    const shaky = !!(call.reconnecting || call.signalLost || call.peerGone);
    r.dataset.state = call.state;
    this.paintPeer(call.peerName, call.peerAvatar);
    let status = shaky ? 'Reconnecting…' : incoming ? 'is calling you…' : call.state === 'outgoing' ? 'Calling…' : 'Connecting…';
    if (active && !shaky) status = [call.remoteCam ? '' : 'Camera is off', call.remoteMic ? '' : 'Muted'].filter(Boolean).join(' · ');
    this.status.textContent = status;
    this.renderTimer(call);
    const vt = call.remoteVideo?.getVideoTracks()[0];
    const fresh = vt && (!vt.muted || (call.remoteMutedAt && Date.now() - call.remoteMutedAt < T.remoteStall) || shaky);
    r.classList.toggle('dm-call-show-remote', !!(active && call.remoteCam && fresh && this.remoteVideo.videoWidth > 0));
    r.classList.toggle('dm-call-remote-muted', active && !call.remoteMic);
    r.classList.toggle('dm-call-show-local', !incoming);
    const camShown = !!(call.camOn || (call.healing && call.camWant));
    r.classList.toggle('dm-call-self-cam', camShown);
    const stream = call.localStream || null;
    if (this.selfVideo.srcObject !== stream) this.selfVideo.srcObject = stream;
    if (!camShown) paintAvatar(this.selfAvatar, this.eng.opt('getSelfAvatar'), this.eng.selfName());
    const issue = !incoming && !call.camOn && !call.camWant && call.camIssue ? call.camIssue : '';
    this.issue.textContent = issue;
    r.classList.toggle('dm-call-cam-issue', !!issue);
    const sim = call.testPattern && call.micSim ? 'SIM cam + mic' : call.testPattern ? 'SIM cam' : call.micSim ? 'SIM mic' : '';
    this.sim.textContent = sim;
    r.classList.toggle('dm-call-sim', !!sim);
    const muted = !call.micOn;
    this.mic.title = muted ? 'Unmute microphone (M)' : 'Mute microphone (M)';
    this.micSmall.title = muted ? 'Unmute microphone' : 'Mute microphone';
    for (const b of [this.mic, this.micSmall]) {
      b.setAttribute('aria-pressed', String(muted));
      b.classList.toggle('off', muted);
      b.classList.toggle('busy', !!call.micBusy);
    }
    this.cam.title = incoming
      ? (call.answerCam ? 'Camera on when you answer — click to answer with it off (V)' : 'Camera off when you answer — click to turn it on (V)')
      : (camShown ? 'Turn off camera (V)' : 'Turn on camera (V)');
    this.cam.classList.toggle('off', incoming ? !call.answerCam : !camShown);
    this.cam.classList.toggle('busy', !!call.camBusy);
    this.flip.style.display = isTouch() && !incoming && (call.camOn || call.camBusy) && !call.testPattern ? '' : 'none';
    this.decline.style.display = this.accept.style.display = incoming ? '' : 'none';
    r.classList.toggle('dm-call-reconnecting', shaky);
    r.classList.toggle('dm-call-self-muted', muted && !incoming);
    r.classList.toggle('dm-call-admin', this.eng.isAdmin());
    if (active && typeof requestAnimationFrame === 'function') this.hearing.start(call);
    this.renderQuality(call);
    this.renderEffects(call);
    this.renderPin();
  }

  renderTimer(call) {
    if (!this.root || call !== this.eng.call) return;
    const shaky = call.reconnecting || call.signalLost || call.peerGone;
    this.timer.textContent = call.state === 'incoming' ? 'Incoming video call' : call.state === 'outgoing' ? 'Ringing…'
      : call.state === 'connecting' ? 'Connecting…' : shaky ? 'Reconnecting…' : duration(Date.now() - call.startedAt);
  }

  renderQuality(call) {
    if (!this.q) return;
    const shaky = call.reconnecting || call.signalLost || call.peerGone;
    const level = call.state !== 'active' ? 0 : shaky ? 1 : call.quality;
    this.q.dataset.level = String(level);
    this.q.title = qualityTitle(level, call.stats);
  }

  renderPin() { if (this.pin) this.pin.title = this.pinned ? 'Stop keeping on top' : 'Keep on top'; }

  renderEffects(call) {
    if (!this.root) return;
    const { fx } = this.eng.effects;
    const state = this.eng.effects.state(call);
    this.root.classList.toggle('dm-call-fx-blur', fx.blur);
    this.root.classList.toggle('dm-call-fx-loading', state === 'loading');
    const back = isTouch() && localStorage.getItem('zomel_cam_facing') === 'environment';
    this.root.classList.toggle('dm-call-mirror-off', !fx.mirror || back);
    this.panel.renderEffects(state);
  }

  pulse() {
    if (!this.self) return;
    this.self.classList.remove('dm-call-fx-pop');
    void this.self.offsetWidth;
    this.self.classList.add('dm-call-fx-pop');
  }

  meterSource(call) { this.panel.meterSource(call); }
  meterTick(call) {
    const level = this.panel.meterLevel();
    this.root?.classList.toggle('dm-call-self-speaking', level > 0.08);
    this.panel.showMeter(level);
    if (this.remoteAudio.paused && call.remoteAudio?.getAudioTracks().length) this.remoteAudio.play().catch(() => {});
  }

  showEnded(call, text) {
    this.ensure();
    const r = this.root;
    this.hearing.stop();
    this.hearChip.textContent = '';
    this.remoteVideo.srcObject = null;
    this.remoteAudio.srcObject = null;
    this.selfVideo.srcObject = null;
    r.dataset.state = 'ended';
    for (const c of [...r.classList]) if (c.startsWith('dm-call-') && !['dm-call-win', 'dm-call-win-standalone', 'dm-call-admin'].includes(c)) r.classList.remove(c);
    if (document.fullscreenElement) document.exitFullscreen?.().catch(() => {});
    this.status.textContent = withoutFirstWord(text);
    this.timer.textContent = 'Call ended';
    this.panel.close();
    clearTimeout(this.endTimer);
    this.endTimer = setTimeout(() => { if (!this.eng.call) this.eng.opt('closeWindow'); }, T.endedKept);
  }
}
