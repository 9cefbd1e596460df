// StreamPopout: the camera or screen pop-out. It takes a relayed camera from the window that runs the
// room's voice first, else asks the streamer's client through the server, retries, shows its state,
// and holds the controls: pin, minimise, volume, viewers, a gift for another member's camera, and for the own
// screen stop, change, area.
import { currentWindow, emit, hasFramework, invoke, listen } from '../host/framework.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { api } from '../net/api.js';
import { onSocketCreated } from '../net/socket.js';
import { readPopoutQuery } from '../windows/popout-query.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { button } from '../ui/elements.js';
import { openMicGiftDialog } from '../ui/mic-gift.js';
import { openRoomPanel } from '../windows/openers.js';
import { cleanIceServers, fallbackIceServers, media, sendable, userIdOf } from '../voice/index.js';

export const TIMES = { iceWait: 3000, relayOffer: 1500, directWait: 8000, relayVideo: 8000, directVideo: 12000,
  lostRetry: 2000, endedClose: 1500, unavailableClose: 1800, viewersAgain: 400 };
const VOLUMES_KEY = 'zomel_stream_volumes';

const byId = (id) => document.getElementById(id);
export const newRelayId = () => `r${Date.now().toString(36)}${Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join('')}`;

export function readVolumes() {
  try {
    const v = JSON.parse(local.get(VOLUMES_KEY) || '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

export function volumeIcon(value, muted) {
  if (muted || value === 0) return '🔇';
  return value <= 50 ? '🔉' : '🔊';
}

// The ICE list of the pop-out: the server's when it comes within 3 s and is not empty, else the fallback.
async function iceList() {
  const fetched = (async () => {
    try {
      const res = await api('/api/ice-servers', { auth: true, cache: 'no-store' });
      if (!res.ok) return null;
      const list = cleanIceServers((await res.json())?.iceServers);
      return list.length ? list : null;
    } catch {
      return null;
    }
  })();
  let timer;
  const capped = new Promise((resolve) => { timer = setTimeout(() => resolve(null), TIMES.iceWait); });
  const list = await Promise.race([fetched, capped]);
  clearTimeout(timer);
  return list || fallbackIceServers();
}

// The pop-out's one record: what its query names and where its attempts stand.
function popoutRecord(query) {
  const kind = query.kind === 'screen' ? 'screen' : 'cam';
  return { query, kind, code: query.code, target: userIdOf(query.targetUserId), what: kind === 'screen' ? 'Screen share' : 'Camera',
    relayId: null, relayTried: false, attemptMode: null, pc: null, mode: null, pending: [], sender: null,
    showing: false, ended: false, closing: false, closed: false, retries: 3, timer: null, ice: null, pinned: true, hearts: null };
}

const selfId = () => userIdOf(clientState.me?.id);
const isOwn = (s) => s.target !== null && s.target === selfId();
const video = () => byId('stream-popout-video');
const socket = () => clientState.socket;
const relayAllowed = (s) => s.kind === 'cam' && hasFramework() && !isOwn(s);

function status(text) {
  const el = byId('stream-popout-status');
  if (!el) return;
  el.textContent = text || '';
  el.style.display = text ? '' : 'none';
}

const wait = (s, ms, fn) => {
  clearTimeout(s.timer);
  s.timer = setTimeout(fn, ms);
};

function closeRelayRequest(s) {
  if (!s.relayId) return;
  emit('cam-relay-close', { reqId: s.relayId });
  s.relayId = null;
}

function closePc(s) {
  const pc = s.pc;
  s.pc = null;
  if (!pc) return;
  pc.ontrack = pc.onicecandidate = pc.onconnectionstatechange = null;
  try { pc.close(); } catch { /* closed */ }
}

function direct(s) {
  s.attemptMode = 'direct';
  socket()?.emit('stream-window-request', { code: s.code, targetUserId: s.target, kind: s.kind });
  wait(s, TIMES.directWait, () => fail(s, 'Camera owner did not respond'));
}

function attempt(s) {
  clearTimeout(s.timer);
  closeRelayRequest(s);
  if (relayAllowed(s) && !s.relayTried) {
    s.relayTried = true;
    s.attemptMode = 'relay';
    s.relayId = newRelayId();
    emit('cam-relay-request', { reqId: s.relayId, code: s.code, uid: s.target });
    wait(s, TIMES.relayOffer, () => {
      closeRelayRequest(s);
      direct(s);
    });
    return;
  }
  direct(s);
}

function fail(s, reason) {
  if (s.showing || s.ended || s.closing) return;
  clearTimeout(s.timer);
  console.warn(`[StreamPopout] ${reason}${s.retries > 0 ? ' — retrying' : ''}`);
  closeRelayRequest(s);
  if (s.retries <= 0) {
    status(reason);
    return;
  }
  s.retries -= 1;
  status('Reconnecting…');
  // A failed relay goes direct at once; a failed direct attempt tries the relay again.
  s.relayTried = s.attemptMode === 'relay';
  attempt(s);
}

function ended(s, text, ms) {
  s.ended = true;
  clearTimeout(s.timer);
  closePc(s);
  const v = video();
  if (v) v.srcObject = null;
  status(text);
  setTimeout(() => destroy(s), ms);
}

function addCandidate(s, candidate) {
  if (!candidate || typeof candidate !== 'object') return;
  if (!s.pc || !s.pc.remoteDescription) {
    s.pending.push(candidate);
    return;
  }
  s.pc.addIceCandidate(candidate).catch(() => {});
}

// A connection for one offer: its candidates go back the way the offer came (the relay, or the sender's socket).
function openPeer(s, mode, sender) {
  const { RTCPeerConnection, MediaStream } = media();
  let pc;
  try {
    pc = new RTCPeerConnection({ iceServers: s.ice });
  } catch (e) {
    console.warn('[StreamPopout] ICE server list rejected, using STUN only:', e?.message || e);
    pc = new RTCPeerConnection({ iceServers: fallbackIceServers() });
  }
  pc.ontrack = (e) => {
    const v = video();
    if (!v) return;
    v.srcObject = e.streams?.[0] || new MediaStream([e.track]);
    v.play?.()?.catch?.(() => {});
  };
  pc.onicecandidate = (e) => {
    if (!e.candidate || s.pc !== pc) return;
    if (mode === 'relay') emit('cam-relay-ice', { reqId: s.relayId, from: 'popout', candidate: sendable(e.candidate) });
    else socket()?.emit('stream-window-ice', { code: s.code, toSocketId: sender, candidate: sendable(e.candidate) });
  };
  pc.onconnectionstatechange = () => {
    if (s.pc !== pc) return;
    if (pc.connectionState === 'failed') {
      if (s.showing && mode === 'direct') status('Connection lost');
      else {
        s.showing = false;
        fail(s, 'Connection lost');
      }
    } else if (pc.connectionState === 'closed') {
      status('Connection lost');
    }
  };
  return pc;
}

async function answerOffer(s, offer, mode) {
  if (offer?.type !== 'offer' || typeof offer.sdp !== 'string') return;
  closePc(s);
  clearTimeout(s.timer);
  if (!s.showing) status('Connecting video…');
  const sender = s.sender;
  const pc = openPeer(s, mode, sender);
  s.pc = pc;
  s.mode = mode;
  s.attemptMode = mode;
  wait(s, mode === 'relay' ? TIMES.relayVideo : TIMES.directVideo, () => fail(s, 'No video received'));
  try {
    await pc.setRemoteDescription({ type: 'offer', sdp: offer.sdp });
    for (const c of s.pending.splice(0)) await pc.addIceCandidate(c).catch(() => {});
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    if (s.pc !== pc) return;
    const out = sendable(pc.localDescription || answer);
    const reply = { type: out.type, sdp: out.sdp };
    if (mode === 'relay') emit('cam-relay-answer', { reqId: s.relayId, answer: reply });
    else socket()?.emit('stream-window-answer', { code: s.code, toSocketId: sender, answer: reply });
  } catch (e) {
    console.warn('[StreamPopout] Failed to answer offer:', e?.message || e);
    if (s.pc !== pc) return;
    if (mode === 'relay') fail(s, 'Relay failed');
    else status(`Could not connect (${e?.name || 'error'})`);
  }
}

// The window events of the relay through the window that runs the room's voice.
function relayHandlers(s) {
  const mine = (reqId) => !!s.relayId && reqId === s.relayId;
  return {
    'cam-relay-offer': (p) => {
      if (!mine(p?.reqId)) return;
      clearTimeout(s.timer);
      answerOffer(s, p.offer, 'relay');
    },
    'cam-relay-ice': (p) => { if (mine(p?.reqId) && p.from === 'room') addCandidate(s, p.candidate); },
    'cam-relay-none': (p) => {
      if (!mine(p?.reqId)) return;
      s.relayId = null;
      clearTimeout(s.timer);
      direct(s);
    },
    'cam-relay-closed': (p) => { if (mine(p?.reqId)) ended(s, 'Camera ended', TIMES.endedClose); },
    'cam-relay-lost': (p) => {
      if (!mine(p?.reqId)) return;
      s.relayId = null;
      s.showing = false;
      closePc(s);
      clearTimeout(s.timer);
      status('Reconnecting…');
      wait(s, TIMES.lostRetry, () => {
        s.relayTried = false;
        attempt(s);
      });
    },
  };
}

// The server's events of the direct path, on the pop-out's own connection.
function serverHandlers(s) {
  const { code } = s;
  return {
    'stream-window-offer': (p) => {
      if (p?.code !== code || typeof p.fromSocketId !== 'string' || s.ended || s.closing) return;
      closeRelayRequest(s);
      s.sender = p.fromSocketId;
      answerOffer(s, p.offer, 'direct');
    },
    'stream-window-ice': (p) => { if (p?.code === code && s.sender && p.fromSocketId === s.sender) addCandidate(s, p.candidate); },
    'stream-window-closed': (p) => {
      if (p?.code === code && s.sender && p.fromSocketId === s.sender && !s.ended) ended(s, `${s.what} ended`, TIMES.endedClose);
    },
    'stream-window-unavailable': (p) => { if (p?.code === code && !s.ended) ended(s, 'No longer available', TIMES.unavailableClose); },
  };
}

function onPlaying(s) {
  const v = video();
  if (!v || !(v.videoWidth > 0) || s.showing) return;
  s.showing = true;
  clearTimeout(s.timer);
  status('');
}

async function setPinned(s, pinned) {
  s.pinned = pinned;
  const pin = byId('stream-popout-pin');
  if (pin) {
    pin.classList.toggle('is-pinned', pinned);
    pin.setAttribute('aria-pressed', String(pinned));
    pin.title = pinned ? 'Unpin' : 'Pin on top';
    pin.setAttribute('aria-label', pin.title);
  }
  try {
    await invoke('set_window_pinned', { pinned });
  } catch (e) {
    console.warn('set_window_pinned failed', e);
  }
  try { await currentWindow()?.setAlwaysOnTop(pinned); } catch { /* a wish */ }
}

function applyVolume(value) {
  const v = video();
  const n = Math.max(0, Math.min(100, Math.round(Number(value))));
  if (v) {
    v.volume = n / 100;
    v.muted = n === 0;
  }
  const label = byId('stream-popout-vol-value');
  if (label) label.textContent = `${n}%`;
  const icon = byId('stream-popout-vol-icon');
  if (icon) icon.textContent = volumeIcon(n, v?.muted && n === 0);
  const slider = byId('stream-popout-vol-slider');
  if (slider && Number(slider.value) !== n) slider.value = String(n);
  return n;
}

const onClick = (id, fn) => byId(id)?.addEventListener('click', fn);

function pinControls(s) {
  const pin = byId('stream-popout-pin');
  if (pin) pin.style.display = '';
  setPinned(s, true);
  onClick('stream-popout-pin', () => setPinned(s, !s.pinned));
  currentWindow()?.onFocusChanged?.(async (ev) => {
    const focused = typeof ev === 'boolean' ? ev : ev?.payload;
    if (focused !== false || !s.pinned) return;
    try {
      await currentWindow().setAlwaysOnTop(false);
      await currentWindow().setAlwaysOnTop(true);
    } catch { /* a wish */ }
  })?.catch?.(() => {});
}

function volumeControls(s) {
  const panel = byId('stream-popout-vol-panel');
  onClick('stream-popout-vol-toggle', (e) => {
    e.stopPropagation();
    const open = !panel?.classList.contains('open');
    panel?.classList.toggle('open', open);
    if (panel) panel.style.display = open ? '' : 'none';
  });
  panel?.addEventListener('click', (e) => e.stopPropagation());
  document.addEventListener('click', () => {
    panel?.classList.remove('open');
    if (panel) panel.style.display = 'none';
  });
  const stored = readVolumes()[String(s.target)];
  applyVolume(Number.isFinite(Number(stored)) && stored !== null && stored !== '' ? stored : 100);
  byId('stream-popout-vol-slider')?.addEventListener('input', (e) => {
    const n = applyVolume(e.target.value);
    local.set(VOLUMES_KEY, JSON.stringify({ ...readVolumes(), [String(s.target)]: n }));
  });
}

// The own camera or screen counts its viewers; the viewers button opens their list.
function viewerControls(s) {
  const { code } = s;
  const viewers = byId('stream-popout-viewers');
  const viewersLabel = byId('stream-popout-viewers-label');
  if (viewers) viewers.style.display = isOwn(s) ? '' : 'none';
  if (!isOwn(s)) return;
  if (viewersLabel) viewersLabel.textContent = '👁 0';
  onClick('stream-popout-viewers', () => openRoomPanel('viewers', code));
  listen('room-viewers-data', (ev) => {
    const d = ev?.payload;
    if (d?.code !== code || !viewersLabel) return;
    viewersLabel.textContent = `👁 ${(d.cam?.length || 0) + (d.screen?.length || 0)}`;
  });
  emit('room-viewers-request', { code });
  setTimeout(() => emit('room-viewers-request', { code }), TIMES.viewersAgain);
}

function ownScreenControls(s) {
  const ownScreen = s.kind === 'screen' && isOwn(s);
  for (const id of ['stream-popout-live', 'stream-popout-stop', 'stream-popout-change', 'stream-popout-area']) {
    const el = byId(id);
    if (el) el.style.display = ownScreen ? '' : 'none';
  }
  if (!ownScreen) return;
  for (const id of ['stream-popout-close']) { const el = byId(id); if (el) el.style.display = 'none'; }
  const vol = byId('stream-popout-vol-toggle')?.parentElement;
  if (vol) vol.style.display = 'none';
  onClick('stream-popout-stop', () => destroy(s));
  onClick('stream-popout-change', () => emit('stream-popout-change-source', { code: s.code, targetUserId: s.target }));
  onClick('stream-popout-area', () => emit('stream-popout-change-source', { code: s.code, targetUserId: s.target, area: true }));
}

function controls(s) {
  onClick('stream-popout-min', () => currentWindow()?.minimize?.().catch?.(() => {}));
  pinControls(s);
  volumeControls(s);
  if (s.kind === 'cam' && !isOwn(s)) giftButton(s);
  viewerControls(s);
  ownScreenControls(s);
  onClick('stream-popout-close', () => destroy(s));
  currentWindow()?.onCloseRequested?.((e) => {
    if (s.closed) return;
    e.preventDefault?.();
    destroy(s);
  })?.catch?.(() => {});
}

// Another member's camera takes gifts: the server checks the camera is still on when one is sent.
function giftButton(s) {
  const viewers = byId('stream-popout-viewers');
  if (!viewers || viewers.parentElement.querySelector('.stream-popout-gift')) return;
  const gift = button('stream-popout-btn stream-popout-gift', '🎁', { label: 'Send a Gift' });
  gift.addEventListener('click', () => openMicGiftDialog({ code: s.code, target: { id: s.target, username: s.query.name }, source: 'camera' }));
  viewers.before(gift);
}

function destroy(s) {
  if (s.closing) return;
  s.closing = true;
  clearTimeout(s.timer);
  closeRelayRequest(s);
  if (!isOwn(s)) {
    if (s.kind === 'screen') socket()?.emit('stream-unwatch', { code: s.code, sharerId: s.target });
    else socket()?.emit('webcam-view-stop', { code: s.code, cameraUserId: s.target });
  }
  if (!s.ended) emit('stream-popout-closed', { code: s.code, kind: s.kind, targetUserId: s.target });
  closePc(s);
  s.closed = true;
  const win = currentWindow();
  Promise.resolve(win?.destroy ? win.destroy() : win?.close?.()).catch(() => {});
}

function drawTitle({ kind, query }) {
  const title = byId('stream-popout-title');
  const suffix = kind === 'screen' ? "'s screen" : "'s Camera";
  const shown = query.title || (kind === 'screen' ? 'Screen share' : 'Camera');
  if (title) {
    if (query.name && query.color) {
      const name = document.createElement('span');
      name.textContent = query.name;
      name.style.color = query.color;
      title.replaceChildren(name, suffix);
    } else {
      title.textContent = shown;
    }
  }
  if (!(query.name && query.color)) document.title = shown;
  const icon = byId('stream-popout-kind-icon');
  if (icon) icon.textContent = kind === 'screen' ? '🖥️' : '📷';
}

// Camera hearts ride on the pop-out's own connection, once it is there.
function attachHearts(s, sock) {
  const hearts = globalThis.window?.CamHearts;
  if (s.kind !== 'cam' || s.hearts || typeof hearts?.attach !== 'function') return;
  const host = document.querySelector('.stream-popout-video-wrap');
  try {
    s.hearts = hearts.attach(host, { socket: sock, code: s.code, cameraUserId: s.target, myUserId: selfId() });
  } catch (e) {
    console.error(e);
  }
}

// The pop-out's own connection: its events are not the global table's.
function followSockets(s, server) {
  const bound = new WeakSet();
  const bind = (sock) => {
    if (!sock || bound.has(sock)) return;
    bound.add(sock);
    for (const [name, fn] of Object.entries(server)) sock.on(name, (p) => { try { fn(p); } catch (e) { console.error(e); } });
    attachHearts(s, sock);
  };
  bind(socket());
  onSocketCreated(bind);
}

async function start(s, handlers, server) {
  const view = byId('stream-popout-view');
  if (!view || s.target === null || !s.code) return;
  view.style.display = 'flex';
  drawTitle(s);
  controls(s);
  status('Connecting…');
  const v = video();
  v?.addEventListener('playing', () => onPlaying(s));
  v?.addEventListener('resize', () => onPlaying(s));
  for (const [name, fn] of Object.entries(handlers)) listen(name, (ev) => { try { fn(ev?.payload); } catch (e) { console.error(e); } });
  followSockets(s, server);
  const ice = iceList();
  // The streamer counts the viewer from the start, whatever the ICE list takes.
  if (!isOwn(s)) {
    if (s.kind === 'screen') socket()?.emit('stream-watch', { code: s.code, sharerId: s.target });
    else socket()?.emit('webcam-view-start', { code: s.code, cameraUserId: s.target });
  }
  s.ice = await ice;
  if (s.ended || s.closing) return;
  status('Waiting for camera…');
  attempt(s);
}

export function createStreamPopout(query = readPopoutQuery()) {
  const s = popoutRecord(query);
  const handlers = relayHandlers(s);
  const server = serverHandlers(s);
  return {
    start: () => start(s, handlers, server), state: s, destroy: () => destroy(s), fail: (reason) => fail(s, reason), handlers, server,
  };
}

export function startStreamPopout() {
  for (const kind of ['cam', 'screen']) registerPopoutView(kind, () => createStreamPopout().start());
}
