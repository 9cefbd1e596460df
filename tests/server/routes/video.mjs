// Room cameras and screens on the test server: who has a camera on or shares a screen in each room
// (sent to whoever joins the voice), the viewer lists, and the brokered viewer connections: a
// "stream-window-request" reaches the streamer only from a member of the room while the stream is
// live, and offers, answers, candidates and closes pass only within a pair it made.
import { roomKey } from './rooms.mjs';
import { codeOf, voiceRoom, voiceState } from './voice.mjs';

export function register(ctx) {
  const { state } = ctx;
  const me = (s) => s.data.user;
  const rooms = new Map();  // code -> { cams: Map(id -> user), screens: Map(id -> user), camViewers, screenViewers }
  const pairs = new Set();  // "socketA|socketB", both ways
  const room = (code) => {
    if (!rooms.has(code)) rooms.set(code, { cams: new Map(), screens: new Map(), camViewers: new Map(), screenViewers: new Map() });
    return rooms.get(code);
  };
  const socketById = (id) => (typeof id === 'string' ? ctx.io.of('/').sockets.get(id) || null : null);
  const toRoom = (code, event, payload) => ctx.io.to(roomKey(code)).emit(event, payload);
  const inVoice = (s, code) => voiceRoom(state, code).members.get(me(s).id)?.socketId === s.id;
  const isMember = (user, code) => voiceRoom(state, code).members.has(user.id) ||
    [...ctx.io.of('/').sockets.values()].some((x) => x.data.user?.id === user.id && state.openRooms?.get(x.id)?.has(code));
  const userSockets = (id) => [...ctx.io.of('/').sockets.values()].filter((x) => x.data.user?.id === id);
  const viewerList = (set) => [...set].map((id) => [...state.users.values()].find((u) => u.id === id))
    .filter(Boolean).map((u) => ({ id: u.id, username: u.username }));

  const stopCam = (code, user) => {
    if (room(code).cams.delete(user.id)) toRoom(code, 'webcam-stopped', { channelCode: code, userId: user.id });
    room(code).camViewers.delete(user.id);
  };
  const stopScreen = (code, user) => {
    if (room(code).screens.delete(user.id)) toRoom(code, 'screen-share-stopped', { channelCode: code, userId: user.id });
    room(code).screenViewers.delete(user.id);
    sendStreams(code);
  };
  const sendStreams = (code) => toRoom(code, 'stream-viewers-update', { channelCode: code,
    streams: [...room(code).screens.keys()].map((id) => ({ sharerId: id, viewers: viewerList(room(code).screenViewers.get(id) || []) })) });

  const hooks = voiceState(state).hooks;
  hooks.join.push((s, code) => {
    const r = room(code);
    s.emit('active-webcam-users', { channelCode: code, users: [...r.cams.keys()].map((id) => ({ id })) });
    s.emit('active-screen-sharers', { channelCode: code,
      sharers: [...r.screens.values()].map((u) => ({ id: u.id, username: u.username })) });
  });
  hooks.leave.push((code, user, { keepCamera }) => {
    if (!keepCamera) stopCam(code, user);
    stopScreen(code, user);
  });

  ctx.onEvent('webcam-started', (s, p) => {
    const code = codeOf(p);
    if (!code || !inVoice(s, code)) return;
    room(code).cams.set(me(s).id, me(s));
    toRoom(code, 'webcam-started', { channelCode: code, userId: me(s).id, username: me(s).username });
  });
  ctx.onEvent('webcam-stopped', (s, p) => {
    const code = codeOf(p);
    if (code) stopCam(code, me(s));
  });
  ctx.onEvent('screen-share-started', (s, p) => {
    const code = codeOf(p);
    if (!code || !inVoice(s, code)) return;
    room(code).screens.set(me(s).id, me(s));
    toRoom(code, 'screen-share-started', { channelCode: code, userId: me(s).id, username: me(s).username, hasAudio: !!p.hasAudio });
    sendStreams(code);
  });
  ctx.onEvent('screen-share-stopped', (s, p) => {
    const code = codeOf(p);
    if (code) stopScreen(code, me(s));
  });

  ctx.onEvent('stream-window-request', (s, p) => {
    const code = codeOf(p);
    const kind = p?.kind === 'screen' ? 'screen' : p?.kind === 'cam' ? 'cam' : null;
    const target = Number(p?.targetUserId);
    if (!code || !kind) return;
    const live = kind === 'cam' ? room(code).cams.has(target) : room(code).screens.has(target);
    const streamer = socketById(voiceRoom(state, code).members.get(target)?.socketId);
    if (!live || !streamer || !isMember(me(s), code)) {
      s.emit('stream-window-unavailable', { code, channelCode: code });
      return;
    }
    pairs.add(`${s.id}|${streamer.id}`);
    pairs.add(`${streamer.id}|${s.id}`);
    streamer.emit('stream-window-request', { code, channelCode: code, fromSocketId: s.id, kind });
  });
  // Within a pair, each message names its sender's socket; nothing crosses to a socket outside it.
  const relay = (event, key) => (s, p) => {
    const code = codeOf(p);
    const to = socketById(p?.toSocketId);
    if (!code || !to || !pairs.has(`${s.id}|${to.id}`)) return;
    const out = { code, channelCode: code, fromSocketId: s.id };
    if (key) out[key] = p[key];
    to.emit(event, out);
    if (event === 'stream-window-closed') {
      pairs.delete(`${s.id}|${to.id}`);
      pairs.delete(`${to.id}|${s.id}`);
    }
  };
  ctx.onEvent('stream-window-offer', relay('stream-window-offer', 'offer'));
  ctx.onEvent('stream-window-answer', relay('stream-window-answer', 'answer'));
  ctx.onEvent('stream-window-ice', relay('stream-window-ice', 'candidate'));
  ctx.onEvent('stream-window-closed', relay('stream-window-closed', null));

  const watch = (listKey, idKey, on) => (s, p) => {
    const code = codeOf(p);
    const id = Number(p?.[idKey]);
    if (!code || !Number.isInteger(id)) return;
    const lists = room(code)[listKey];
    if (!lists.has(id)) lists.set(id, new Set());
    if (on) lists.get(id).add(me(s).id);
    else lists.get(id).delete(me(s).id);
    if (listKey === 'screenViewers') sendStreams(code);
    else for (const x of userSockets(id)) x.emit('webcam-viewers-update', { cameraUserId: id, viewers: viewerList(lists.get(id)) });
  };
  ctx.onEvent('stream-watch', watch('screenViewers', 'sharerId', true));
  ctx.onEvent('stream-unwatch', watch('screenViewers', 'sharerId', false));
  ctx.onEvent('webcam-view-start', watch('camViewers', 'cameraUserId', true));
  ctx.onEvent('webcam-view-stop', watch('camViewers', 'cameraUserId', false));

  ctx.onConnection((socket) => {
    socket.on('disconnect', () => {
      for (const key of [...pairs]) if (key.startsWith(`${socket.id}|`) || key.endsWith(`|${socket.id}`)) pairs.delete(key);
    });
  });

  Object.assign(ctx.commands, {
    camerasOn: (code) => [...room(code).cams.keys()],
    screensOn: (code) => [...room(code).screens.keys()],
  });
}
