// SocketClient: this window's one Socket.IO connection, its signs of loss and recovery, the start
// sequence per window kind, resynchronisation, keepalive and the acknowledged request.
import { seams } from '../core/seams.js';
import { clientState } from '../state/client-state.js';
import { loadGifts, loadServices } from './catalogues.js';
import { notifications, replaceNotifications } from '../state/notifications.js';
import { machine, deviceId } from '../host/machine.js';
import { ServerPicker } from './server-picker.js';
import { PANEL_KINDS, popoutKind, queryParam } from '../host/window-kind.js';
import { notice } from '../state/notice.js';
import { safe } from '../util/safe.js';
import { ACK_TIMEOUT_MS, emitAck } from './ack.js';
import { token } from './api.js';
import { tabId } from './tab-id.js';

const LOST_DELAY_MS = 2500;
const VOICE_DROP_MS = 30000;
const KEEPALIVE_TIMEOUT_MS = 5000;
const KEEPALIVE_THROTTLE_MS = 1000;
const KEEPALIVE_EVERY_MS = 20000;
const SILENT_REJOIN_DELAY_MS = 500;

export const OFFLINE = Object.freeze({ success: false, error: 'Not connected to the server.' });
export const NO_RESPONSE = Object.freeze({ success: false, error: 'No response from server' });

const conn = {
  connectedBefore: false,
  lossAnnounced: false,
  lostTimer: null,
  voiceDropTimer: null,
  lastKeepalive: -Infinity,
};

const createdHooks = [];

// Features that listen on the socket register here; each hook gets every new socket right after it
// is made (the direct-call engine first, then the event table).
export function onSocketCreated(fn) {
  createdHooks.push(fn);
}

// Runs fn with the window's socket now, or once the first one is made: what a view asks for while its
// window is still starting is not lost.
export function whenSocket(fn) {
  if (clientState.socket) {
    fn(clientState.socket);
    return;
  }
  let done = false;
  onSocketCreated((socket) => {
    if (done) return;
    done = true;
    fn(socket);
  });
}

let ioLoading = null;

// Only the page's own copy of the client library: code the server sends is never run.
function loadSocketIo() {
  if (typeof globalThis.io === 'function') return Promise.resolve(globalThis.io);
  if (!ioLoading) {
    ioLoading = new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = 'js/socket.io.min.js';
      script.onload = script.onerror = () => resolve(typeof globalThis.io === 'function' ? globalThis.io : null);
      document.head.appendChild(script);
    });
  }
  return ioLoading;
}

function realtimeUnavailable() {
  seams.connectionIndicator('offline', 'Realtime connection unavailable');
  safe(seams.loadChannelsHttp);
  safe(seams.redrawHome);
}

function dropSocket() {
  const old = clientState.socket;
  clientState.socket = null;
  if (!old) return;
  old.off();
  old.io?.off?.();
  old.disconnect();
}

function cancelTimers() {
  clearTimeout(conn.lostTimer);
  clearTimeout(conn.voiceDropTimer);
  conn.lostTimer = conn.voiceDropTimer = null;
}

export const isConnected = () => !!clientState.socket?.connected;

// Opens the connection when a token is stored.
export async function connect() {
  if (!token()) return;
  const io = await loadSocketIo();
  if (!io) {
    realtimeUnavailable();
    return;
  }
  const t = token();
  if (!t) return;
  dropSocket();
  clearTimeout(conn.lostTimer);
  conn.lossAnnounced = false;
  const socket = io(ServerPicker.base, {
    transports: ['websocket'],
    auth: { token: t, sessionId: tabId(), isNative: true, deviceId: deviceId(), macAddresses: machine.macAddresses },
    reconnection: true,
    reconnectionAttempts: Infinity,
    reconnectionDelay: 1500,
    reconnectionDelayMax: 10000,
    randomizationFactor: 0.4,
    timeout: 30000,
    // A manager of its own, so that listeners of a dropped socket never linger on a shared one.
    forceNew: true,
  });
  clientState.socket = socket;
  bindConnectionEvents(socket);
  for (const fn of createdHooks) safe(fn, socket);
  return socket;
}

/** @forTests the browser tests drop the connection and bring it back with it */
export function reconnectNow() {
  const s = clientState.socket;
  if (!s) return connect();
  s.disconnect();
  s.connect();
}

// Sign-out: the socket goes and nothing pending fires.
export function closeConnection() {
  dropSocket();
  cancelTimers();
  conn.lossAnnounced = false;
}

// The next reconnect presents the new token (a rename or a session sync).
export function setHandshakeToken(t) {
  if (clientState.socket?.auth) clientState.socket.auth.token = t;
}

function bindConnectionEvents(socket) {
  const current = () => clientState.socket === socket;
  socket.on('connect', () => { if (current()) onConnect(socket); });
  socket.on('disconnect', (reason) => { if (current()) onDisconnect(socket, reason); });
  socket.on('connect_error', (err) => { if (current()) onConnectError(err); });
  socket.io.on('reconnect_attempt', (n) => {
    if (!current() || !conn.lossAnnounced) return;
    seams.connectionTitle('Reconnecting…');
    seams.connectionBanner('reconnecting', `Reconnecting${n > 1 ? ` (attempt ${n})` : ''}…`);
  });
  socket.io.on('reconnect_failed', () => {
    if (!current()) return;
    clearTimeout(conn.lostTimer);
    seams.connectionIndicator('offline', 'Unable to reconnect');
    const text = 'Unable to reconnect. Please check your connection.';
    seams.connectionBanner('lost', text);
    notice(text, 'error');
  });
}

function onConnect(socket) {
  seams.connectionIndicator('online', 'Connected — live');
  cancelTimers();
  if (conn.connectedBefore && conn.lossAnnounced) {
    seams.connectionBanner('restored');
    notice('Back online — connection restored.', 'success');
  }
  const reconnection = conn.connectedBefore;
  conn.lossAnnounced = false;
  conn.connectedBefore = true;
  runStartSequence(socket, { reconnection });
}

function onDisconnect(socket, reason) {
  if (reason === 'io client disconnect') return;
  clearTimeout(conn.lostTimer);
  conn.lostTimer = setTimeout(() => {
    conn.lossAnnounced = true;
    seams.connectionIndicator(null, 'Reconnecting…');
    seams.connectionBanner('lost');
    notice('Connection lost — attempting to reconnect…', 'warning');
  }, LOST_DELAY_MS);
  clearTimeout(conn.voiceDropTimer);
  conn.voiceDropTimer = setTimeout(() => {
    if (!socket.connected) safe(seams.dropVoiceSilently);
  }, VOICE_DROP_MS);
}

function onConnectError(err) {
  seams.connectionIndicator('offline', 'Realtime connection failed');
  const msg = String(err?.message ?? err ?? '');
  // A refusal is this window's handshake's: a pop-out leaves the session to the main window.
  if (/ACCESS_RESTRICTED/i.test(msg)) {
    safe(seams.endSession, { maintenance: true });
  } else if (msg.includes('Invalid token') || msg.includes('Authentication required')) {
    safe(seams.endSession);
  } else if (msg.includes('banned from this server')) {
    safe(seams.endSession, { ban: { network: true } });
  } else {
    safe(seams.loadChannelsHttp);
  }
}

// Panel pop-outs ask only for their own data.
const PANEL_START = {
  rooms: (s) => {
    s.emit('get-channels');
    s.emit('get-welcome-room-counts');
    loadServices().then(() => safe(seams.redrawRoomList));
  },
  // My Connections asks again for the lists of the tab it shows (blocked, reports) itself.
  connections: (s) => s.emit('get-channels'),
  addfriend: (s) => ['get-friends', 'get-blocked-users', 'get-ignored-users'].forEach((e) => s.emit(e)),
  // The invitation starts on its first channel list.
  roominvite: (s) => s.emit('get-channels'),
  leaderboard: () => safe(seams.loadRankings),
  services: (s) => ['get-server-settings', 'get-my-subscription', 'get-wallet-balance', 'get-channels'].forEach((e) => s.emit(e)),
  wallet: (s) => ['get-wallet-balance', 'get-my-subscription'].forEach((e) => s.emit(e)),
  settings: (s) => ['get-server-settings', 'get-my-subscription'].forEach((e) => s.emit(e)),
  editprofile: (s) => {
    s.emit('get-user-profile', { userId: clientState.me?.id });
    s.emit('get-my-subscription');
    loadServices().then(() => safe(seams.refreshProfileEditor));
  },
  profile: (s) => {
    const code = queryParam('code');
    s.emit('get-user-profile', { userId: /^\d+$/.test(code || '') ? Number(code) : code });
  },
  members: (s, { reconnection }) => { if (!reconnection) safe(seams.drawPanelView, 'members'); },
  subscriptions: (s, { reconnection }) => {
    if (reconnection) s.emit('admin-get-subscriptions');
    else safe(seams.drawPanelView, 'subscriptions');
  },
};

function fullStart(s, { reconnection }) {
  for (const e of ['get-friends', 'get-blocked-users', 'get-ignored-users']) s.emit(e);
  for (const code of seams.openDmCodes()) s.emit('dm-window-open', { code });
  for (const e of ['get-channels', 'get-welcome-room-counts', 'get-server-settings', 'get-my-subscription',
    'get-wallet-balance', 'get-preferences']) s.emit(e);
  loadNotifications();
  safe(seams.loadCustomEmoji);
  safe(seams.loadChatFonts);
  safe(loadGifts);
  safe(seams.startE2E);
  loadServices().then(() => safe(seams.redrawRoomList));
  safe(seams.loadRankings);
  resync();
  safe(seams.flushPendingStatus, s);
  safe(seams.resumeVoiceEngines, { reconnection });
  setTimeout(silentVoiceRejoin, SILENT_REJOIN_DELAY_MS);
}

export function runStartSequence(socket, { reconnection = false } = {}) {
  const kind = popoutKind();
  if (PANEL_KINDS.includes(kind)) {
    const start = PANEL_START[kind];
    if (start) start(socket, { reconnection });
    return;
  }
  fullStart(socket, { reconnection });
}

function resync() {
  const s = clientState.socket;
  if (!s?.connected) return;
  for (const { code, newestMessageId } of seams.visibleRoomWindows()) {
    s.emit('request-online-users', { code });
    s.emit('get-messages', newestMessageId ? { code, after: newestMessageId } : { code });
  }
  for (const dm of seams.visibleDmWindows()) {
    safe(() => dm.showNextHistory?.());
    s.emit('get-messages', { code: dm.code });
  }
}

function silentVoiceRejoin() {
  if (isConnected() && clientState.me) safe(seams.silentVoiceRejoin);
}

// An acknowledgement as callers read it: an object as it came, any other answer a success.
// The bell's list from the server. The server answers in order, so an answer to a request that a change
// of ours followed (a read, a clear) predates that change: it is asked for again rather than undoing it.
export async function loadNotifications() {
  for (let tries = 0; tries < 3; tries += 1) {
    const asked = notifications.told;
    const ack = await request('get-notifications', { limit: 50, includeRead: true });
    if (!Array.isArray(ack.notifications)) return false;
    if (notifications.told === asked) {
      replaceNotifications(ack.notifications);
      return true;
    }
  }
  return false;
}

export const ackRecord = (ack) => (ack && typeof ack === 'object' ? ack : { success: true });

// Emits and waits for the acknowledgement; always settles, never rejects.
export async function request(event, payload, timeoutMs = ACK_TIMEOUT_MS) {
  const s = clientState.socket;
  if (!s?.connected) return { ...OFFLINE };
  const r = await emitAck(s, event, payload, timeoutMs);
  if (r.answered) return ackRecord(r.answer);
  return { ...(r.timedOut ? NO_RESPONSE : OFFLINE) };
}

/** @forTests its unit test drives a fresh copy of this module, imported by an address with a query */
export function keepalive() {
  if (!token()) return;
  const now = Date.now();
  if (now - conn.lastKeepalive < KEEPALIVE_THROTTLE_MS) return;
  conn.lastKeepalive = now;
  const s = clientState.socket;
  if (!s) { connect(); return; }
  if (!s.connected) { s.connect(); return; }
  emitAck(s, 'ping-check', undefined, KEEPALIVE_TIMEOUT_MS).then((r) => {
    if (r.timedOut && clientState.socket === s) reconnectNow();
  });
}

function wakeUp() {
  keepalive();
  setTimeout(keepalive, 1500);
  setTimeout(keepalive, 4000);
  setTimeout(() => {
    const s = clientState.socket;
    if (!s?.connected) return;
    s.emit('get-channels');
    s.emit('get-welcome-room-counts');
    resync();
    silentVoiceRejoin();
  }, 600);
  setTimeout(silentVoiceRejoin, 2500);
}

let watching = false;

// Wake-up, focus and the periodic probe; installed once per window.
export function startConnectionWatch() {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  window.addEventListener('online', wakeUp);
  window.addEventListener('pageshow', (e) => { if (e.persisted) wakeUp(); });
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') wakeUp(); });
  window.addEventListener('focus', () => {
    keepalive();
    if (popoutKind() === 'room') setTimeout(silentVoiceRejoin, 900);
  });
  setInterval(keepalive, KEEPALIVE_EVERY_MS);
}
