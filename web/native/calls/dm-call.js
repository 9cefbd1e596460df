// DmCall: the direct video call engine of one window (host: the call window; relay: every other
// window), its signalling over the chat socket, timers and the window events to the other windows.
import { emitAck } from '../net/ack.js';
import { sameId } from '../util/ids.js';
import { T, VERSION, droppedText, endedText, newCallId } from './call-texts.js';
import { createConnection } from './call-connection.js';
import { createMedia, storeDevice } from './call-media.js';
import { createEffects } from './call-effects.js';
import { createTones } from './tones.js';
import { createTrace } from './trace.js';
import { CallUi } from './call-ui.js';
import { RelayUi } from './relay-ui.js';

const KINDS = ['ring', 'query', 'rebind', 'accept', 'decline', 'busy', 'cancel', 'hangup', 'offer', 'answer', 'restart', 'ice', 'media'];

export class DmCall {
  constructor(options = {}) {
    this.options = options;
    this.mode = options.mode === 'relay' ? 'relay' : 'host';
    this.version = VERSION;
    this.sessions = new Map();
    this.remote = new Map();
    this.lastSnap = new Map();
    this.call = null;
    this.socket = null;
    this.log = createTrace();
    this.tones = createTones();
    this.connection = createConnection(this);
    this.media = createMedia(this);
    this.effects = createEffects(this);
    this.relayUi = new RelayUi(this);
    this.ui = this.mode === 'host' ? new CallUi(this) : null;
    if (this.mode !== 'relay') {
      globalThis.dmCallTrace = () => [`dm-call v${VERSION} (${this.mode})`, ...this.log.lines()].join('\n');
      // Minimising hides nothing of the page; only leaving it hangs up.
      (globalThis.window || globalThis).addEventListener?.('pagehide', () => { if (this.call) this.hangup(); });
    }
  }

  // ---- small helpers ----
  opt(name, ...args) {
    const v = this.options[name];
    try { return typeof v === 'function' ? v(...args) : v; } catch (e) { console.error(`[DmCall] ${name} failed`, e); return undefined; }
  }

  trace(text) { this.log.add(text); }
  selfId() { return this.opt('getSelfId'); }
  selfName() { return this.opt('getSelfName') || ''; }
  isAdmin() { return !!this.opt('isAdmin'); }
  canCall() { return this.options.canCall === undefined ? true : !!this.opt('canCall'); }
  note(code, text) { this.trace(`note ${text}`); this.opt('note', code, text); }
  session(code) {
    if (!this.sessions.has(code)) this.sessions.set(code, { attached: false, dock: null, pendingStart: false });
    return this.sessions.get(code);
  }

  connected() { return !!this.socket?.connected; }
  hasWebRtc() { return typeof globalThis.RTCPeerConnection === 'function' && !!globalThis.navigator?.mediaDevices?.getUserMedia; }

  signal(call, kind, extra = {}) {
    if (!this.socket) return;
    this.socket.emit('dm-call-signal', { code: call.code, kind, callId: call.id, toSocketId: call.peerSocket ?? null, ...extra });
  }

  sendMedia(call) {
    if (call !== this.call || !['connecting', 'active'].includes(call.state)) return;
    const cam = !!(call.camOn || (call.healing && call.camWant));
    const key = `${call.micOn}|${cam}`;
    if (call.sentMedia === key) return;
    call.sentMedia = key;
    this.signal(call, 'media', { mic: !!call.micOn, cam });
  }

  chain(call, step) {
    call.chain = call.chain.then(() => (call === this.call ? step() : undefined)).catch((e) => {
      console.error('[DmCall] signaling step failed', e);
      this.trace(`signaling step failed ${e?.message || e}`);
      if (call === this.call && call.state !== 'active') this.fail(call);
    });
    return call.chain;
  }

  newCall(code, role, state, id) {
    const call = {
      code, role, id, state, peerSocket: null, peerUserId: null, peerName: this.opt('getPartnerName', code) || 'Your contact',
      peerAvatar: this.opt('getPartnerAvatar', code) || null, pc: null, pendingIce: [], audioTr: null, videoTr: null,
      chain: Promise.resolve(), micTrack: null, camTrack: null, outVideo: null, localStream: null, micStream: null,
      micOn: false, camOn: false, micWant: false, camWant: false, healing: false, camIssue: '', testPattern: false, answerCam: true,
      remoteAudio: null, remoteVideo: null, remoteMic: true, remoteCam: true, remoteMutedAt: 0, reconnecting: false,
      signalLost: false, peerGone: false, restarts: 0, startedAt: 0, quality: 0, stats: {}, timers: {}, sentMedia: '',
    };
    this.call = call;
    this.trace(`call ${role} ${state} ${id}`);
    return call;
  }

  // ---- operations ----
  bindSocket(socket) {
    if (!socket || socket === this.socket) return;
    this.socket = socket;
    const mine = (fn) => (...a) => { if (socket === this.socket) fn(...a); };
    socket.on('dm-call-signal', mine((p) => this.onSignal(p)));
    socket.on('dm-call-gone', mine((p) => this.onGone(p)));
    socket.on('dm-call-auto-declined', mine((p) => this.onAutoDeclined(p)));
    socket.on('connect', mine(() => this.onSocketUp()));
    socket.on('disconnect', mine(() => this.onSocketDown()));
    if (socket.connected) this.onSocketUp();
  }

  attach(code, { start = false } = {}) {
    if (!code) return;
    const s = this.session(code);
    const fresh = !s.attached;
    s.attached = true;
    if (start) s.pendingStart = true;
    if (this.mode !== 'relay') {
      this.connection.prefetch();
      if (this.connected() && !this.call) {
        if (s.pendingStart) { s.pendingStart = false; this.start(code); } else if (fresh) this.signal({ code, id: null }, 'query', { callId: null, toSocketId: null });
      }
      if (this.mode === 'host' && fresh && !this.call) {
        this.ui.showIdle(code);
        clearTimeout(this.idleTimer);
        this.idleTimer = setTimeout(() => { if (!this.call) this.opt('closeWindow'); }, T.idleClose);
      }
    }
    this.refreshButton(code);
  }

  detach(code) {
    const s = this.session(code);
    s.attached = false;
    this.refreshButton(code);
  }

  inCall(code) {
    if (this.mode === 'relay') return code ? this.remote.has(code) : this.remote.size > 0;
    return code ? this.call?.code === code : !!this.call;
  }

  toggle(code) {
    const lock = this.inCall(code) ? '' : this.opt('callLockReason', code);
    if (lock) return this.note(code, `🔒 ${lock}`);
    if (this.mode === 'relay') {
      if (this.remote.has(code)) return this.opt('focusCallWindow', code);
      if (this.remote.size) return this.note(code, '📹 You are already in a call');
      if (!this.canCall()) return this.note(code, '📹 Video calls are disabled by an administrator');
      return this.opt('openCallWindow', code, { start: true });
    }
    if (this.call?.code === code) return this.opt('focusWindow');
    if (this.call) return this.note(code, '📹 You are already in a call');
    return this.start(code);
  }

  refuseStart(code, text) {
    this.note(code, text);
    if (this.mode === 'host') this.ui.showEnded(null, text);
  }

  async start(code) {
    if (this.call) return;
    if (!this.canCall()) return this.refuseStart(code, '📹 Video calls are disabled by an administrator');
    if (!this.connected()) return this.refuseStart(code, '📹 Not connected — try again in a moment');
    if (!this.hasWebRtc()) return this.refuseStart(code, '📹 Calls are not supported here');
    clearTimeout(this.idleTimer);
    const call = this.newCall(code, 'caller', 'outgoing', newCallId());
    this.render();
    this.opt('focusWindow');
    await this.media.acquire(call);
    if (call !== this.call) return;
    const answer = await this.invite({ code, callId: call.id });
    if (call !== this.call) return;
    if (!answer || !answer.ok) {
      return this.end(call, answer?.error ? `📹 ${answer.error}` : '📹 Call failed');
    }
    if (call.state !== 'outgoing') return;
    this.tones.play('ringback');
    call.timers.ring = setTimeout(() => {
      if (call !== this.call || call.state !== 'outgoing') return;
      this.signal(call, 'cancel', { reason: 'timeout', toSocketId: null });
      this.end(call, '📹 No answer');
    }, T.outgoingRing);
  }

  async invite(payload) {
    const { answer, timedOut } = await emitAck(this.socket, 'dm-call-invite', payload, T.inviteAck);
    if (timedOut) return { ok: false, error: 'Call timed out — try again' };
    return answer && typeof answer === 'object' ? answer : { ok: false };
  }

  async accept(opts = {}) {
    const call = this.call;
    if (!call || call.state !== 'incoming') return;
    if (opts.noCam) call.answerCam = false;
    call.state = 'connecting';
    this.tones.stop();
    clearTimeout(call.timers.ring);
    this.render();
    await this.media.acquire(call);
    if (call !== this.call) return;
    this.signal(call, 'accept');
  }

  decline() {
    const call = this.call;
    if (!call || call.state !== 'incoming') return;
    this.signal(call, 'decline');
    this.end(call, '📹 Call declined');
  }

  hangup() {
    const call = this.call;
    if (!call) return;
    if (call.state === 'incoming') return this.decline();
    if (call.state === 'outgoing') {
      this.signal(call, 'cancel', { toSocketId: null });
      return this.end(call, '📹 Call cancelled');
    }
    this.signal(call, 'hangup');
    return this.end(call, endedText(call));
  }

  fail(call) {
    if (call !== this.call) return;
    this.signal(call, 'hangup');
    this.end(call, droppedText(call));
  }

  toggleMic() {
    const call = this.call;
    if (!call || call.state === 'incoming') return;
    call.micWant = !call.micOn;
    if (call.micWant && !call.micTrack) { call.micOn = true; this.media.openMic(call); return; }
    call.micOn = call.micWant;
    this.connection.sendMic(call);
    this.sendMedia(call);
    this.render();
  }

  toggleCam() {
    const call = this.call;
    if (!call) return;
    if (call.state === 'incoming') { call.answerCam = !call.answerCam; this.render(); return; }
    call.camWant = !(call.camWant || call.camOn);
    call.camIssue = '';
    clearTimeout(call.timers.camRetry);
    call.healing = false;
    this.media.keepCam(call);
  }

  flipCam() { if (this.call) this.media.flip(this.call); }

  setDevice(code, kind, id) {
    storeDevice(kind, id);
    if (kind === 'cam') localStorage.removeItem('zomel_cam_facing');
    if (this.call && this.call.code === code) this.media.switchDevice(this.call, kind);
  }

  setEffect(name, on) { this.effects.set(name, on); }

  setTestMode(mode) {
    if (!this.isAdmin()) return;
    const value = mode === 'fallback' || mode === 'always' ? mode : '';
    try { if (value) localStorage.setItem('zomel_dm_call_testdev', value); else localStorage.removeItem('zomel_dm_call_testdev'); } catch { /* private mode */ }
    const call = this.call;
    if (call && call.state !== 'incoming') this.media.applyTestMode(call, value);
  }

  command(code, cmd) {
    if (cmd === 'focus' || cmd === 'show') return this.opt('focusWindow');
    const call = this.call;
    if (!call || call.code !== code) return undefined;
    switch (cmd) {
      case 'accept': this.opt('focusWindow'); return this.accept();
      case 'accept-nocam': if (call.state !== 'incoming') return undefined; this.opt('focusWindow'); return this.accept({ noCam: true });
      case 'decline': return this.decline();
      case 'hangup': case 'end': return this.hangup();
      case 'mic': return this.toggleMic();
      case 'cam': return this.toggleCam();
      default: return undefined;
    }
  }

  // ---- received ----
  onSignal(p) {
    if (!p || typeof p !== 'object' || !KINDS.includes(p.kind)) return;
    if (this.mode === 'relay') {
      if (p.kind === 'ring' && !p.fromSelf && !sameId(p.fromUserId, this.selfId()) && this.options.notify && typeof p.channelCode === 'string') {
        this.opt('openCallWindow', p.channelCode, { incoming: true, userId: p.fromUserId, name: typeof p.fromUsername === 'string' ? p.fromUsername : '',
          avatar: typeof p.fromAvatar === 'string' ? p.fromAvatar : '' });
      }
      return;
    }
    if (typeof p.channelCode !== 'string' || !p.channelCode) return;
    if (p.toSocketId && p.toSocketId !== this.socket?.id) return;
    const code = p.channelCode;
    const call = this.call;
    if (p.fromSelf) {
      if (call && call.state === 'incoming' && call.code === code && call.id === p.callId) {
        if (p.kind === 'accept') this.end(call, '📹 Answered on another device');
        else if (p.kind === 'decline') this.end(call, '📹 Call declined');
      }
      return;
    }
    if (sameId(p.fromUserId, this.selfId())) return;
    // Only the conversation's partner takes part in its call.
    const partnerId = this.opt('getPartnerId', code);
    if (partnerId != null && !sameId(p.fromUserId, partnerId)) return;
    if (call?.peerUserId != null && call.code === code && !sameId(p.fromUserId, call.peerUserId)) return;
    this.trace(`recv ${p.kind} ${p.callId || ''}`);
    if (p.kind === 'ring') return this.onRing(p);
    if (p.kind === 'query') {
      if (call && call.code === code && call.state === 'outgoing' && call.role === 'caller' && p.fromSocketId) this.signal(call, 'ring', { toSocketId: p.fromSocketId });
      return;
    }
    if (!call || call.code !== code || call.id !== p.callId) return;
    if (p.kind === 'rebind') return this.onRebind(call, p);
    if (call.peerSocket && p.fromSocketId !== call.peerSocket && p.kind !== 'cancel') return;
    this.onCallSignal(call, p);
  }

  onRing(p) {
    const code = p.channelCode;
    if (this.call) {
      if (this.call.id !== p.callId && p.fromSocketId) this.signal({ code, id: p.callId }, 'busy', { callId: p.callId, toSocketId: p.fromSocketId });
      return;
    }
    if (this.mode === 'host' && !this.session(code).attached) return;
    if (typeof p.callId !== 'string' || !p.callId) return;
    clearTimeout(this.idleTimer);
    const call = this.newCall(code, 'callee', 'incoming', p.callId);
    call.peerSocket = p.fromSocketId || null;
    call.peerUserId = p.fromUserId ?? null;
    if (!this.opt('getPartnerName', code) && typeof p.fromUsername === 'string' && p.fromUsername) call.peerName = p.fromUsername;
    if (!call.peerAvatar?.url && typeof p.fromAvatar === 'string' && p.fromAvatar) {
      call.peerAvatar = { ...(call.peerAvatar || {}), url: this.opt('resolveAvatarUrl', p.fromAvatar) || '' };
    }
    call.timers.ring = setTimeout(() => { if (call === this.call && call.state === 'incoming') this.end(call, `📹 Missed video call from ${call.peerName}`); }, T.incomingRing);
    this.tones.play('ring');
    this.opt('onIncoming');
    this.render();
  }

  onCallSignal(call, p) {
    const peer = call.peerName;
    switch (p.kind) {
      case 'accept':
        if (call.role !== 'caller' || call.state !== 'outgoing') return;
        call.peerSocket = p.fromSocketId || null;
        call.peerUserId = p.fromUserId ?? null;
        if (!this.opt('getPartnerName', call.code) && typeof p.fromUsername === 'string' && p.fromUsername) call.peerName = p.fromUsername;
        call.state = 'connecting';
        clearTimeout(call.timers.ring);
        this.tones.stop();
        this.render();
        this.chain(call, () => this.connection.offer(call));
        return;
      case 'decline': if (call.state === 'outgoing') this.end(call, `📹 ${peer} declined the call`); return;
      case 'busy': this.end(call, `📹 ${peer} is on another call`); return;
      case 'cancel': if (call.role === 'callee') this.end(call, `📹 Missed video call from ${peer}`); return;
      case 'hangup': this.end(call, endedText(call)); return;
      case 'offer':
        if (call.role === 'callee' && typeof p.sdp === 'string') this.chain(call, () => this.connection.takeOffer(call, p.sdp));
        return;
      case 'answer':
        if (call.role === 'caller' && typeof p.sdp === 'string') this.chain(call, () => this.connection.takeAnswer(call, p.sdp));
        return;
      case 'restart': if (call.role === 'caller') this.connection.restartIce(call); return;
      case 'ice': {
        const c = p.candidate;
        if (!c || typeof c !== 'object' || typeof c.candidate !== 'string') return;
        this.chain(call, () => this.connection.addIce(call, c));
        return;
      }
      case 'media':
        call.remoteMic = p.mic !== false;
        call.remoteCam = p.cam !== false;
        this.render();
        return;
      default:
    }
  }

  onRebind(call, p) {
    if (!p.fromSocketId) return;
    call.peerSocket = p.fromSocketId;
    // Our own rebind went out to the sockets the partner had then: after the same outage theirs may have
    // come back later. Each new socket of theirs hears this socket's id once.
    const told = `${this.socket?.id}>${p.fromSocketId}`;
    if (call.rebindTold !== told) {
      call.rebindTold = told;
      this.signal(call, 'rebind');
    }
    call.peerGone = false;
    clearTimeout(call.timers.gone);
    call.sentMedia = '';
    this.sendMedia(call);
    if (call.pc?.connectionState !== 'connected') this.connection.restartIce(call);
    this.render();
  }

  onGone(p) {
    const call = this.call;
    if (!p || !call || p.channelCode !== call.code || !p.fromSocketId || p.fromSocketId !== call.peerSocket) return;
    if (call.state === 'connecting' || call.state === 'active') {
      call.peerGone = true;
      clearTimeout(call.timers.gone);
      call.timers.gone = setTimeout(() => { if (call === this.call && call.peerGone) this.end(call, '📹 Call ended — connection lost'); }, T.grace);
      this.render();
    } else if (call.state === 'incoming') this.end(call, `📹 Missed video call from ${call.peerName}`);
    else this.end(call, '📹 Call ended — connection lost');
  }

  onAutoDeclined(p) {
    if (this.mode !== 'relay' || !this.options.notify || !p || typeof p.channelCode !== 'string') return;
    const name = typeof p.fromUsername === 'string' && p.fromUsername ? p.fromUsername : 'Someone';
    this.note(p.channelCode, `📵 ${name} tried to video call you — your video calls are off`);
  }

  onSocketUp() {
    if (this.mode === 'relay') return;
    const call = this.call;
    if (!call) {
      for (const [code, s] of this.sessions) {
        if (!s.attached) continue;
        if (s.pendingStart) { s.pendingStart = false; this.start(code); return; }
        this.signal({ code, id: null }, 'query', { callId: null, toSocketId: null });
      }
      return;
    }
    if (call.signalLost) { call.signalLost = false; clearTimeout(call.timers.signal); }
    if (call.state === 'connecting' || call.state === 'active') {
      // The partner's socket may have changed too: every one of them hears the new id.
      this.signal(call, 'rebind', { toSocketId: null });
      call.sentMedia = '';
      this.sendMedia(call);
      if (call.pc?.connectionState !== 'connected') this.connection.restartIce(call);
    }
    this.render();
  }

  onSocketDown() {
    if (this.mode === 'relay') return;
    const call = this.call;
    if (!call) return;
    if (!call.pc || !call.peerSocket || call.state === 'incoming' || call.state === 'outgoing') {
      this.end(call, '📹 Call ended — connection lost');
      return;
    }
    call.signalLost = true;
    clearTimeout(call.timers.signal);
    call.timers.signal = setTimeout(() => { if (call === this.call && call.signalLost) this.end(call, '📹 Call ended — connection lost'); }, T.grace);
    this.render();
  }

  becameActive(call) {
    call.state = 'active';
    call.startedAt = Date.now();
    call.timers.tick = setInterval(() => this.ui?.renderTimer(call), T.tick);
    let n = 0;
    call.timers.meter = setInterval(() => {
      this.ui?.meterTick(call);
      n += 1;
      if (n % 13 === 0) this.connection.poll(call).catch(() => {});
    }, T.meter);
    call.sentMedia = '';
    this.sendMedia(call);
    this.trace('active');
  }

  end(call, text) {
    if (!call || call !== this.call) return;
    this.trace(`end ${text}`);
    this.call = null;
    for (const t of Object.values(call.timers)) { clearTimeout(t); clearInterval(t); }
    this.tones.stop();
    this.media.release(call);
    try { call.pc?.close(); } catch { /* already closed */ }
    this.publish(call.code);
    this.refreshButton(call.code);
    this.ui?.showEnded(call, text);
    this.note(call.code, text);
  }

  // ---- state to the other windows ----
  snapshot(code) {
    const c = this.call;
    if (!c || c.code !== code) return null;
    return { callId: c.id, state: c.state, startedAt: c.startedAt || 0, shaky: !!(c.reconnecting || c.signalLost || c.peerGone), peerName: c.peerName };
  }

  publish(code) {
    if (this.mode !== 'host' || !code) return;
    const snap = this.snapshot(code);
    const text = JSON.stringify(snap);
    if (this.lastSnap.get(code) === text) return;
    this.lastSnap.set(code, text);
    this.opt('publish', code, snap);
  }

  republish() {
    this.lastSnap.clear();
    const codes = new Set([...this.sessions.keys(), ...(this.call ? [this.call.code] : [])]);
    for (const code of codes) this.publish(code);
  }

  setRemoteState(code, snap) {
    if (this.mode !== 'relay' || !code) return;
    if (snap && typeof snap === 'object' && typeof snap.state === 'string') this.remote.set(code, snap);
    else this.remote.delete(code);
    this.relayUi.tickDocks();
    this.refreshButton(code);
  }

  render() {
    const call = this.call;
    if (call) {
      this.ui?.render(call);
      this.publish(call.code);
      this.refreshButton(call.code);
    }
  }

  refreshButton(code) { this.relayUi.refresh(code); }
  mountCallPref(el, onChange) { this.relayUi.mountPref(el, onChange); }
  setCallPref(off) { this.relayUi.setPref(off); }
}
