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

export function createStreamPopout(query = readPopoutQuery()) {
  const kind = query.kind === 'screen' ? 'screen' : 'cam';
  const code = query.code;
  const target = userIdOf(query.targetUserId);
  const self = () => userIdOf(clientState.me?.id);
  const own = () => target !== null && target === self();
  const what = kind === 'screen' ? 'Screen share' : 'Camera';
  const st = { relayId: null, relayTried: false, attemptMode: null, pc: null, mode: null, pending: [], sender: null,
    showing: false, ended: false, closing: false, retries: 3, timer: null, ice: null, pinned: true };
  const video = () => byId('stream-popout-video');
  const socket = () => clientState.socket;
  const relayAllowed = () => kind === 'cam' && hasFramework() && !own();

  function status(text) {
    const el = byId('stream-popout-status');
    if (!el) return;
    el.textContent = text || '';
    el.style.display = text ? '' : 'none';
  }
  const wait = (ms, fn) => {
    clearTimeout(st.timer);
    st.timer = setTimeout(fn, ms);
  };

  function closeRelayRequest() {
    if (!st.relayId) return;
    emit('cam-relay-close', { reqId: st.relayId });
    st.relayId = null;
  }

  function closePc() {
    const pc = st.pc;
    st.pc = null;
    if (!pc) return;
    pc.ontrack = pc.onicecandidate = pc.onconnectionstatechange = null;
    try { pc.close(); } catch { /* closed */ }
  }

  function direct() {
    st.attemptMode = 'direct';
    socket()?.emit('stream-window-request', { code, targetUserId: target, kind });
    wait(TIMES.directWait, () => fail('Camera owner did not respond'));
  }

  function attempt() {
    clearTimeout(st.timer);
    closeRelayRequest();
    if (relayAllowed() && !st.relayTried) {
      st.relayTried = true;
      st.attemptMode = 'relay';
      st.relayId = newRelayId();
      emit('cam-relay-request', { reqId: st.relayId, code, uid: target });
      wait(TIMES.relayOffer, () => {
        closeRelayRequest();
        direct();
      });
      return;
    }
    direct();
  }

  function fail(reason) {
    if (st.showing || st.ended || st.closing) return;
    clearTimeout(st.timer);
    console.warn(`[StreamPopout] ${reason}${st.retries > 0 ? ' — retrying' : ''}`);
    closeRelayRequest();
    if (st.retries <= 0) {
      status(reason);
      return;
    }
    st.retries -= 1;
    status('Reconnecting…');
    // A failed relay goes direct at once; a failed direct attempt tries the relay again.
    st.relayTried = st.attemptMode === 'relay';
    attempt();
  }

  function ended(text, ms) {
    st.ended = true;
    clearTimeout(st.timer);
    closePc();
    const v = video();
    if (v) v.srcObject = null;
    status(text);
    setTimeout(() => destroy(), ms);
  }

  function addCandidate(candidate) {
    if (!candidate || typeof candidate !== 'object') return;
    if (!st.pc || !st.pc.remoteDescription) {
      st.pending.push(candidate);
      return;
    }
    st.pc.addIceCandidate(candidate).catch(() => {});
  }

  async function answerOffer(offer, mode) {
    if (offer?.type !== 'offer' || typeof offer.sdp !== 'string') return;
    closePc();
    clearTimeout(st.timer);
    if (!st.showing) status('Connecting video…');
    const { RTCPeerConnection, MediaStream } = media();
    let pc;
    try {
      pc = new RTCPeerConnection({ iceServers: st.ice });
    } catch (e) {
      console.warn('[StreamPopout] ICE server list rejected, using STUN only:', e?.message || e);
      pc = new RTCPeerConnection({ iceServers: fallbackIceServers() });
    }
    st.pc = pc;
    st.mode = mode;
    st.attemptMode = mode;
    const sender = st.sender;
    wait(mode === 'relay' ? TIMES.relayVideo : TIMES.directVideo, () => fail('No video received'));
    pc.ontrack = (e) => {
      const v = video();
      if (!v) return;
      v.srcObject = e.streams?.[0] || new MediaStream([e.track]);
      v.play?.()?.catch?.(() => {});
    };
    pc.onicecandidate = (e) => {
      if (!e.candidate || st.pc !== pc) return;
      if (mode === 'relay') emit('cam-relay-ice', { reqId: st.relayId, from: 'popout', candidate: sendable(e.candidate) });
      else socket()?.emit('stream-window-ice', { code, toSocketId: sender, candidate: sendable(e.candidate) });
    };
    pc.onconnectionstatechange = () => {
      if (st.pc !== pc) return;
      if (pc.connectionState === 'failed') {
        if (st.showing && mode === 'direct') status('Connection lost');
        else {
          st.showing = false;
          fail('Connection lost');
        }
      } else if (pc.connectionState === 'closed') {
        status('Connection lost');
      }
    };
    try {
      await pc.setRemoteDescription({ type: 'offer', sdp: offer.sdp });
      for (const c of st.pending.splice(0)) await pc.addIceCandidate(c).catch(() => {});
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      if (st.pc !== pc) return;
      const out = sendable(pc.localDescription || answer);
      const reply = { type: out.type, sdp: out.sdp };
      if (mode === 'relay') emit('cam-relay-answer', { reqId: st.relayId, answer: reply });
      else socket()?.emit('stream-window-answer', { code, toSocketId: sender, answer: reply });
    } catch (e) {
      console.warn('[StreamPopout] Failed to answer offer:', e?.message || e);
      if (st.pc !== pc) return;
      if (mode === 'relay') fail('Relay failed');
      else status(`Could not connect (${e?.name || 'error'})`);
    }
  }

  const mine = (reqId) => !!st.relayId && reqId === st.relayId;
  const handlers = {
    'cam-relay-offer': (p) => {
      if (!mine(p?.reqId)) return;
      clearTimeout(st.timer);
      answerOffer(p.offer, 'relay');
    },
    'cam-relay-ice': (p) => { if (mine(p?.reqId) && p.from === 'room') addCandidate(p.candidate); },
    'cam-relay-none': (p) => {
      if (!mine(p?.reqId)) return;
      st.relayId = null;
      clearTimeout(st.timer);
      direct();
    },
    'cam-relay-closed': (p) => { if (mine(p?.reqId)) ended('Camera ended', TIMES.endedClose); },
    'cam-relay-lost': (p) => {
      if (!mine(p?.reqId)) return;
      st.relayId = null;
      st.showing = false;
      closePc();
      clearTimeout(st.timer);
      status('Reconnecting…');
      wait(TIMES.lostRetry, () => {
        st.relayTried = false;
        attempt();
      });
    },
  };
  const server = {
    'stream-window-offer': (p) => {
      if (p?.code !== code || typeof p.fromSocketId !== 'string' || st.ended || st.closing) return;
      closeRelayRequest();
      st.sender = p.fromSocketId;
      answerOffer(p.offer, 'direct');
    },
    'stream-window-ice': (p) => { if (p?.code === code && st.sender && p.fromSocketId === st.sender) addCandidate(p.candidate); },
    'stream-window-closed': (p) => {
      if (p?.code === code && st.sender && p.fromSocketId === st.sender && !st.ended) ended(`${what} ended`, TIMES.endedClose);
    },
    'stream-window-unavailable': (p) => { if (p?.code === code && !st.ended) ended('No longer available', TIMES.unavailableClose); },
  };

  function onPlaying() {
    const v = video();
    if (!v || !(v.videoWidth > 0) || st.showing) return;
    st.showing = true;
    clearTimeout(st.timer);
    status('');
  }

  async function setPinned(pinned) {
    st.pinned = pinned;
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

  function controls() {
    const on = (id, fn) => byId(id)?.addEventListener('click', fn);
    on('stream-popout-min', () => currentWindow()?.minimize?.().catch?.(() => {}));
    const pin = byId('stream-popout-pin');
    if (pin) pin.style.display = '';
    setPinned(true);
    on('stream-popout-pin', () => setPinned(!st.pinned));
    currentWindow()?.onFocusChanged?.(async (ev) => {
      const focused = typeof ev === 'boolean' ? ev : ev?.payload;
      if (focused !== false || !st.pinned) return;
      try {
        await currentWindow().setAlwaysOnTop(false);
        await currentWindow().setAlwaysOnTop(true);
      } catch { /* a wish */ }
    })?.catch?.(() => {});
    const panel = byId('stream-popout-vol-panel');
    on('stream-popout-vol-toggle', (e) => {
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
    const stored = readVolumes()[String(target)];
    applyVolume(Number.isFinite(Number(stored)) && stored !== null && stored !== '' ? stored : 100);
    byId('stream-popout-vol-slider')?.addEventListener('input', (e) => {
      const n = applyVolume(e.target.value);
      local.set(VOLUMES_KEY, JSON.stringify({ ...readVolumes(), [String(target)]: n }));
    });
    if (kind === 'cam' && !own()) giftButton();
    const viewers = byId('stream-popout-viewers');
    const viewersLabel = byId('stream-popout-viewers-label');
    if (viewers) viewers.style.display = own() ? '' : 'none';
    if (own()) {
      if (viewersLabel) viewersLabel.textContent = '👁 0';
      on('stream-popout-viewers', () => openRoomPanel('viewers', code));
      listen('room-viewers-data', (ev) => {
        const d = ev?.payload;
        if (d?.code !== code || !viewersLabel) return;
        viewersLabel.textContent = `👁 ${(d.cam?.length || 0) + (d.screen?.length || 0)}`;
      });
      emit('room-viewers-request', { code });
      setTimeout(() => emit('room-viewers-request', { code }), TIMES.viewersAgain);
    }
    const ownScreen = kind === 'screen' && own();
    for (const id of ['stream-popout-live', 'stream-popout-stop', 'stream-popout-change', 'stream-popout-area']) {
      const el = byId(id);
      if (el) el.style.display = ownScreen ? '' : 'none';
    }
    if (ownScreen) {
      for (const id of ['stream-popout-close']) { const el = byId(id); if (el) el.style.display = 'none'; }
      const vol = byId('stream-popout-vol-toggle')?.parentElement;
      if (vol) vol.style.display = 'none';
      on('stream-popout-stop', () => destroy());
      on('stream-popout-change', () => emit('stream-popout-change-source', { code, targetUserId: target }));
      on('stream-popout-area', () => emit('stream-popout-change-source', { code, targetUserId: target, area: true }));
    }
    on('stream-popout-close', () => destroy());
    currentWindow()?.onCloseRequested?.((e) => {
      if (st.closed) return;
      e.preventDefault?.();
      destroy();
    })?.catch?.(() => {});
  }

  // Another member's camera takes gifts: the server checks the camera is still on when one is sent.
  function giftButton() {
    const viewers = byId('stream-popout-viewers');
    if (!viewers || viewers.parentElement.querySelector('.stream-popout-gift')) return;
    const gift = button('stream-popout-btn stream-popout-gift', '🎁', { label: 'Send a Gift' });
    gift.addEventListener('click', () => openMicGiftDialog({ code, target: { id: target, username: query.name }, source: 'camera' }));
    viewers.before(gift);
  }

  function destroy() {
    if (st.closing) return;
    st.closing = true;
    clearTimeout(st.timer);
    closeRelayRequest();
    if (!own()) {
      if (kind === 'screen') socket()?.emit('stream-unwatch', { code, sharerId: target });
      else socket()?.emit('webcam-view-stop', { code, cameraUserId: target });
    }
    if (!st.ended) emit('stream-popout-closed', { code, kind, targetUserId: target });
    closePc();
    st.closed = true;
    const win = currentWindow();
    Promise.resolve(win?.destroy ? win.destroy() : win?.close?.()).catch(() => {});
  }

  function drawTitle() {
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
  function attachHearts(s) {
    const hearts = globalThis.window?.CamHearts;
    if (kind !== 'cam' || st.hearts || typeof hearts?.attach !== 'function') return;
    const host = document.querySelector('.stream-popout-video-wrap');
    try {
      st.hearts = hearts.attach(host, { socket: s, code, cameraUserId: target, myUserId: self() });
    } catch (e) {
      console.error(e);
    }
  }

  async function start() {
    const view = byId('stream-popout-view');
    if (!view || target === null || !code) return;
    view.style.display = 'flex';
    drawTitle();
    controls();
    status('Connecting…');
    const v = video();
    v?.addEventListener('playing', onPlaying);
    v?.addEventListener('resize', onPlaying);
    for (const [name, fn] of Object.entries(handlers)) listen(name, (ev) => { try { fn(ev?.payload); } catch (e) { console.error(e); } });
    // The pop-out's own connection: its events are not the global table's.
    const bound = new WeakSet();
    const bind = (s) => {
      if (!s || bound.has(s)) return;
      bound.add(s);
      for (const [name, fn] of Object.entries(server)) s.on(name, (p) => { try { fn(p); } catch (e) { console.error(e); } });
      attachHearts(s);
    };
    bind(socket());
    onSocketCreated(bind);
    const ice = iceList();
    // The streamer counts the viewer from the start, whatever the ICE list takes.
    if (!own()) {
      if (kind === 'screen') socket()?.emit('stream-watch', { code, sharerId: target });
      else socket()?.emit('webcam-view-start', { code, cameraUserId: target });
    }
    st.ice = await ice;
    if (st.ended || st.closing) return;
    status('Waiting for camera…');
    attempt();
  }

  return { start, state: st, destroy, fail, handlers, server };
}

export function startStreamPopout() {
  for (const kind of ['cam', 'screen']) registerPopoutView(kind, () => createStreamPopout().start());
}
