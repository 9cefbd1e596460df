// RoomVoice: one room's voice over its RoomSocket: join, leave and resume, the mesh of peers with
// its signalling, playback with levels and watchdogs, the 2-second loop, and the room microphone.
import { emitAck } from '../net/ack.js';
import { machine } from '../host/machine.js';
import { local } from '../state/storage.js';
import * as coMic from './co-mic.js';
import * as hands from './hands.js';
import { currentIceServers, fetchIceServers, iceServersForJoin } from './ice-servers.js';
import { media } from './media.js';
import * as capture from './mic-capture.js';
import { applyBitrateToAll, ensureMicSenders, rechooseOutbound } from './mic-senders.js';
import { startTalkDetection, stopTalkDetection } from './mic-talk.js';
import { createPeer, isScreenAudio, removePeer, renegotiate, restartIce } from './peers.js';
import { cpu, readVoiceStats, scheduleCpuBenchmark } from './performance.js';
import * as playback from './playback.js';
import * as camera from './room-camera.js';
import * as mic from './room-mic.js';
import * as screen from './room-screen.js';
import { handleAnswer, handleCandidate, handleOffer, userIdOf } from './signalling.js';
import { registerVideoEvents } from './video-events.js';
import { scheduleRebalance } from './video-params.js';
import { closeViewers } from './viewer-connections.js';
import { sleep } from '../util/dom.js';

const RESUME_CTX_MS = 500;
const RESUME_ACK_MS = 5000;
const PERF_MS = 2000;
const BATCH = 6;
const BATCH_PAUSE_MS = 100;
const AUDIO_CHECKS_MS = [250, 1200];

const usersOf = (list, self) => new Map((Array.isArray(list) ? list : [])
  .map((u) => [userIdOf(u?.id), u]).filter(([id]) => id !== null && id !== self));

export class RoomVoice {
  constructor(roomSocket) {
    Object.assign(this, {
      socket: null, currentChannel: null, lastChannel: null, inVoice: false, localUserId: null,
      voiceUsers: new Map(), peers: new Map(), rtcConfig: { iceServers: currentIceServers() }, audioCtx: null,
      analysers: new Map(), speakingState: new Map(), audioBitrate: 0, masterVolume: 1, screenSharers: new Map(),
      pendingReconnect: false, joinedAt: 0, keepAlive: null, resumeHooks: null, resuming: null, perfTimer: null,
      pingMs: null, checkTimers: new Set(), ctxLastTime: null, ctxStalled: false, ctxStallWarned: false,
      onMicOwnerChanged: null, onTalkingChange: null, onWebcamStream: null, onScreenStream: null, onCoMicChange: null,
      onHandChange: null, onScreenSharersChange: null, viewerConnections: new Map(), rebalanceTimer: null,
    });
    mic.initMic(this);
    camera.initCamera(this);
    screen.initScreen(this);
    this.refreshIce();
    this.bindSocket(roomSocket);
    playback.installResumeHooks(this);
  }

  // Listeners on the room's view; a new view (a new shared socket) takes over from the old one.
  bindSocket(roomSocket) {
    this.socket?.cleanup?.();
    this.socket = roomSocket;
    const on = (event, fn) => roomSocket.on(event, (p) => {
      try {
        const r = fn(p);
        if (r && typeof r.catch === 'function') r.catch((e) => console.warn('[RoomVoice]', event, e?.message || e));
      } catch (e) {
        console.warn('[RoomVoice]', event, e?.message || e);
      }
    });
    on('voice-existing-users', (p) => this.onExistingUsers(p));
    on('voice-user-joined', (p) => {
      const id = userIdOf(p?.user?.id);
      if (!this.inVoice || id === null || id === this.localUserId) return;
      this.voiceUsers.set(id, p.user);
      this.scheduleAudioChecks();
    });
    on('voice-offer', (p) => handleOffer(this, p));
    on('voice-answer', (p) => handleAnswer(this, p));
    on('voice-ice-candidate', (p) => handleCandidate(this, p));
    on('voice-user-left', (p) => this.onUserLeft(userIdOf(p?.user?.id ?? p?.user)));
    on('voice-speaking-update', (p) => {
      const id = userIdOf(p?.userId);
      if (id === null) return;
      this.speakingState.set(id, !!p.speaking);
      this.onTalkingChange?.(id, !!p.speaking);
    });
    on('voice-speaking-states', (p) => {
      if (!p?.states || typeof p.states !== 'object') return;
      for (const [key, value] of Object.entries(p.states)) {
        const id = userIdOf(key);
        if (id !== null) this.speakingState.set(id, !!value);
      }
    });
    on('voice-bitrate-updated', (p) => {
      if (p?.code !== this.currentChannel || !this.currentChannel) return;
      this.audioBitrate = Number(p.bitrate) > 0 ? Number(p.bitrate) : 0;
      applyBitrateToAll(this);
    });
    mic.registerMicEvents(this, on);
    registerVideoEvents(this, on);
  }

  refreshIce() {
    return fetchIceServers().then((list) => {
      if (list?.length) this.rtcConfig = { iceServers: list };
    });
  }

  async join(code) {
    this.isMuted = local.get(mic.muteKey(this, code)) === '1' || this.isMuted;
    this.pendingReconnect = false;
    if (this.inVoice) this.leave();
    const iceServers = await iceServersForJoin();
    if (iceServers?.length) this.rtcConfig = { iceServers };
    if (!this.audioCtx || this.audioCtx.state === 'closed') {
      const { AudioContext } = media();
      this.audioCtx = new AudioContext();
      playback.watchContext(this, this.audioCtx);
    }
    const ctx = this.audioCtx;
    if (ctx.state === 'suspended') {
      await Promise.race([Promise.resolve(ctx.resume?.()).catch(() => {}), sleep(RESUME_CTX_MS)]);
    }
    playback.startKeepAlive(this);
    const sink = local.get('zomel_output_device');
    if (sink) {
      try {
        if (typeof ctx.setSinkId !== 'function') throw new Error('AudioContext.setSinkId is not available');
        await ctx.setSinkId(sink);
      } catch (e) {
        console.warn('[RoomVoice] Failed to apply saved output device:', e?.message || e);
      }
    }
    try {
      await capture.buildMic(this);
    } catch (e) {
      console.warn('[RoomVoice] Microphone access failed:', e?.message || e);
      playback.stopKeepAlive(this);
      this.closeContext();
      return false;
    }
    Object.assign(this, { currentChannel: code, lastChannel: code, inVoice: true, micOwnerId: null, joinedAt: Date.now() });
    this.voiceUsers = new Map();
    camera.adoptKeptCamera(this, code);
    this.socket.emit('voice-join', { code });
    startTalkDetection(this);
    this.startPerformanceCollection();
    return true;
  }

  async onExistingUsers(p) {
    if (!this.inVoice) return;
    const code = this.currentChannel;
    const self = this.localUserId;
    console.info(`[RoomVoice] voice-existing-users ${Date.now() - this.joinedAt} ms after voice-join`);
    this.audioBitrate = Number(p?.voiceBitrate) > 0 ? Number(p.voiceBitrate) : 0;
    this.setMicOwnerId(userIdOf(p?.micOwnerId));
    this.voiceUsers = usersOf(p?.users, self);
    const owner = this.micOwnerId;
    const ids = [...this.voiceUsers.keys()];
    const stale = () => !this.inVoice || this.currentChannel !== code;
    if (owner !== null && this.voiceUsers.has(owner)) {
      // The speaker's connection is offered first and announced before the others are made.
      await createPeer(this, owner, true).offered;
      if (stale()) return;
      this.socket.emit('voice-peer-ready', { code, targetUserId: owner });
      this.scheduleAudioChecks();
      const rest = ids.filter((id) => id !== owner);
      for (let i = 0; i < rest.length; i += BATCH) {
        if (i > 0) await sleep(BATCH_PAUSE_MS);
        if (stale()) return;
        for (const id of rest.slice(i, i + BATCH)) createPeer(this, id, true);
      }
    } else {
      for (const id of ids) createPeer(this, id, true);
    }
    if (stale()) return;
    if (owner !== null && owner === self) {
      if (this.isMicActive) ensureMicSenders(this);
      mic.confirmOwnership(this);
    }
    this.scheduleAudioChecks();
  }

  onUserLeft(id) {
    if (id === null || !this.inVoice) return;
    this.voiceUsers.delete(id);
    this.webcamUsers.delete(id);
    if (this.screenSharers.delete(id)) this.onScreenStream?.(id, null);
    if (this.micOwnerId === id) {
      this.setMicOwnerId(null);
      if (this.isMicActive) this.switchMicOff();
    }
    removePeer(this, id);
    this.speakingState.delete(id);
  }

  scheduleAudioChecks() {
    for (const ms of AUDIO_CHECKS_MS) {
      const t = setTimeout(() => {
        this.checkTimers.delete(t);
        if (this.inVoice) this.ensureAudioPlayback();
      }, ms);
      this.checkTimers.add(t);
    }
  }

  // After a reconnection: the server confirms the session, and the mesh catches up with its list.
  resumeVoice() {
    if (this.resuming) return this.resuming;
    const run = (async () => {
      const code = this.currentChannel;
      if (!this.inVoice || !code) return false;
      const { answer } = await emitAck(this.socket, 'voice-resume', { code }, RESUME_ACK_MS);
      if (!this.inVoice || this.currentChannel !== code || answer?.ok !== true) return false;
      try {
        this.catchUp(answer);
        return true;
      } catch (e) {
        console.warn('[RoomVoice] resume catch-up failed:', e?.message || e);
        return false;
      }
    })().finally(() => { if (this.resuming === run) this.resuming = null; });
    this.resuming = run;
    return run;
  }

  catchUp(answer) {
    this.audioBitrate = Number(answer.voiceBitrate) > 0 ? Number(answer.voiceBitrate) : 0;
    const listed = usersOf(answer.users, this.localUserId);
    for (const id of [...this.peers.keys()]) {
      if (listed.has(id)) continue;
      if (this.screenSharers.delete(id)) this.onScreenStream?.(id, null);
      removePeer(this, id);
    }
    this.voiceUsers = listed;
    const owner = userIdOf(answer.micOwnerId);
    if (owner !== this.micOwnerId) mic.ownerChanged(this, owner);
    for (const id of listed.keys()) {
      const peer = this.peers.get(id);
      const state = peer?.connection.connectionState;
      if (!peer || state === 'closed') createPeer(this, id, true);
      else if (state === 'failed' || state === 'disconnected') restartIce(this, peer);
    }
    this.scheduleAudioChecks();
  }

  leave({ silent = false, keepHand = false, keepCamera = false } = {}) {
    const code = this.currentChannel;
    const wasInVoice = this.inVoice;
    coMic.clearCoMic(this);
    for (const t of this.checkTimers) clearTimeout(t);
    this.checkTimers.clear();
    stopTalkDetection(this);
    this.stopPerformanceCollection();
    for (const id of [...this.analysers.keys()]) playback.stopAnalyser(this, id);
    // The video side keeps a running camera for the next join when it is there to do so.
    const keptCamera = !!(keepCamera && camera.stashCamera(this));
    if (!silent && code) this.socket.emit('voice-leave', { code, keepHand: !!keepHand, keepCamera: keptCamera });
    for (const id of [...this.peers.keys()]) removePeer(this, id);
    closeViewers(this);
    capture.stopCapture(this);
    this.dropVideo();
    this.screenSharers.clear();
    this.webcamUsers.clear();
    mic.resetMic(this);
    Object.assign(this, { currentChannel: null, inVoice: false, audioBitrate: 0 });
    this.speakingState.clear();
    playback.stopKeepAlive(this);
    this.closeContext();
    if (silent && wasInVoice) {
      this.pendingReconnect = true;
    } else {
      this.pendingReconnect = false;
      playback.removeResumeHooks(this);
    }
  }

  // The panel forgets the engine: nothing of it stays on the page.
  dispose() {
    if (this.inVoice) this.leave({ silent: true });
    this.pendingReconnect = false;
    playback.removeResumeHooks(this);
  }

  closeContext() {
    const ctx = this.audioCtx;
    this.audioCtx = null;
    this.ctxLastTime = null;
    this.ctxStalled = false;
    if (ctx) {
      ctx.onstatechange = null;
      try { Promise.resolve(ctx.close?.()).catch(() => {}); } catch { /* already closed */ }
    }
  }

  audioHealthy() {
    return !!this.audioCtx && this.audioCtx.state === 'running' && !this.ctxStalled;
  }

  ensureAudioPlayback() {
    playback.ensurePlayback(this);
    if ((this.isMicOwner() && this.isMicActive) || this.isCoMic()) ensureMicSenders(this);
  }

  setMasterVolume(value) {
    const n = Number(value);
    this.masterVolume = Number.isFinite(n) ? Math.min(2, Math.max(0, n)) : 1;
    for (const peer of this.peers.values()) if (peer.audioEl) peer.audioEl.volume = playback.elementVolume(this);
  }

  getUserAudioLevel(userId) { return playback.userAudioLevel(this, userIdOf(userId)); }

  startPerformanceCollection() {
    if (this.perfTimer) return;
    scheduleCpuBenchmark();
    this.perfTimer = setInterval(() => { this.performanceTick(); }, PERF_MS);
  }

  stopPerformanceCollection() {
    clearInterval(this.perfTimer);
    this.perfTimer = null;
  }

  async performanceTick() {
    if (!this.inVoice) return;
    const code = this.currentChannel;
    const sent = Date.now();
    emitAck(this.socket, 'ping-check', undefined).then(({ answered }) => {
      if (answered) this.pingMs = Date.now() - sent;
    });
    const stats = await readVoiceStats(this);
    if (!this.inVoice || this.currentChannel !== code) return;
    playback.checkContextHealth(this, { isMac: machine.platform === 'macos' });
    rechooseOutbound(this);
    capture.checkCapture(this);
    this.ensureAudioPlayback();
    this.socket.emit('performance_update', { channelCode: code, userId: this.localUserId, metrics: {
      ping: this.pingMs ?? 999, jitter: stats.jitter, packetLoss: stats.packetLoss, fps: 30, cpuMs: cpu.ms,
      lastUpdated: Date.now() } });
  }

  renegotiate(peer) { return renegotiate(this, peer); }
  // What peers.js asks of the video side for each connection it makes or removes.
  attachVideoTracks(peer) {
    camera.attachCamera(this, peer);
    screen.attachScreen(this, peer);
  }

  onPeerRemoved() { if (this.isWebcamActive || this.isScreenSharing) scheduleRebalance(this); }
  dropVideo() {
    clearTimeout(this.rebalanceTimer);
    for (const t of this.webcamStream?.getTracks?.() || []) { try { t.stop(); } catch { /* gone */ } }
    Object.assign(this, { webcamStream: null, isWebcamActive: false });
    screen.dropScreen(this);
  }

  // Cameras and screens.
  startWebcam() { return camera.startWebcam(this); }
  stopWebcam() { camera.stopWebcam(this); }
  switchCamDevice(deviceId) { return camera.switchCamDevice(this, deviceId); }
  swapWebcam(deviceId) { return camera.swapWebcam(this, deviceId); }
  setCamResolution(r) { return camera.setCamResolution(this, r); }
  shareScreen() { return screen.shareScreen(this); }
  changeScreenSource(stream) { return screen.changeScreenSource(this, stream); }
  changeScreenArea() { return screen.changeScreenArea(this); }
  stopScreenShare() { screen.stopScreenShare(this); }
  setScreenResolution(r) { return screen.setScreenResolution(this, r); }
  setScreenFrameRate(f) { return screen.setScreenFrameRate(this, f); }
  reslotVoice(userId) { return playback.reslotVoice(this, userId); }
  isScreenAudio(track) { return isScreenAudio(track); }

  // The room microphone (mic state, ownership, hands, snatch, co-mic, devices).
  applyMicState() { mic.applyMicState(this); }
  switchMicOff() { mic.switchMicOff(this); }
  toggleMute() { return mic.toggleMute(this); }
  claimMicOwnership(options) { return mic.claimMicOwnership(this, options); }
  refreshMic() { return capture.refreshMic(this); }
  releaseMicOwnership() { mic.releaseMicOwnership(this); }
  canEnableMic() { return this.inVoice && (this.micOwnerId === null || this.isMicOwner()); }
  getMicOwnerId() { return this.micOwnerId; }
  setMicOwnerId(id) { mic.setMicOwnerId(this, id === null || id === undefined ? null : userIdOf(id)); }
  isMicOwner() { return this.micOwnerId !== null && this.micOwnerId === this.localUserId; }
  raiseHand() { return hands.raiseHand(this); }
  lowerHand() { return hands.lowerHand(this); }
  jumpActivate() { return hands.jumpActivate(this); }
  jumpDeactivate() { return hands.jumpDeactivate(this); }
  jumpReleaseMic() { return hands.jumpReleaseMic(this); }
  isJumpActivated() { return this.jumpUsers.has(this.localUserId); }
  inviteToMic(userId, cb) { coMic.inviteToMic(this, userIdOf(userId), cb); }
  removeFromMic(userId, cb) { coMic.removeFromMic(this, userIdOf(userId), cb); }
  leaveCoMic() { coMic.leaveCoMic(this); }
  getCoMicIds() { return coMic.coMicIds(this); }
  isCoMic() { return coMic.isCoMicGuest(this); }
  isCoMicUser(userId) { return coMic.coMicIds(this).includes(userId); }
  getMicLevel() { return this.currentMicLevel; }
  switchInputDevice(deviceId) { return capture.switchInputDevice(this, deviceId); }
  switchOutputDevice(deviceId) { return capture.switchOutputDevice(this, deviceId); }

  // What the Sound Card asks of the engine it is attached to.
  onSoundCardChange() { rechooseOutbound(this); }
  isMicGateOpen() { return this.micOpen; }
}
