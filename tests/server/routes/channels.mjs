// Rooms: the channel list over HTTP and the socket, the room counts and active rooms, creating,
// renaming, changing the visibility of and deleting rooms with their rights, and filling the server
// with many rooms. state.script.channelsHttp scripts the HTTP answer ({ status, body } or
// { status, raw }, a function of the request returning one, or 'hang').
import { addChannel, channelView, findChannel, mayCreateRooms, mayManageRoom, members, roomName } from '../channel-store.mjs';
import { logRoom } from '../room-admin-store.mjs';

export function register(ctx) {
  const { state } = ctx;
  state.script.channelsHttp = undefined;
  state.activeRooms = new Set();
  state.roomUserCounts = {};  // room code -> users in it, over the live counts (for tests)

  const sockets = () => [...ctx.io.of('/').sockets.values()].filter((s) => s.data.user);
  // The rooms, then the user's own conversations (dm.mjs).
  const listFor = (user) => [...state.channels.map((c) => channelView(state, c, user)), ...(state.dmChannelsFor?.(user) || [])];
  const toAll = (event, payload) => { for (const s of sockets()) s.emit(event, payload); };
  const refuse = (socket, text) => { socket.emit('error-msg', text); };

  ctx.route('GET', '/api/channels', (r) => {
    const scripted = typeof state.script.channelsHttp === 'function' ? state.script.channelsHttp(r) : state.script.channelsHttp;
    if (scripted) return scripted;
    const user = ctx.bearer(r.req)?.user;
    if (!user) return { status: 401, body: { error: 'Invalid token' } };
    return { body: listFor(user) };
  });

  ctx.onEvent('get-channels', (s) => { s.emit('channels-list', listFor(s.data.user)); });
  ctx.onEvent('get-welcome-room-counts', (s) => {
    s.emit('channel-user-counts', { ...state.roomCounts(), ...state.roomUserCounts });
    s.emit('active-rooms', [...state.activeRooms]);
  });

  ctx.onEvent('create-channel', (s, p) => {
    const user = s.data.user;
    if (!mayCreateRooms(user)) return refuse(s, 'You do not have permission to create rooms.');
    const checked = roomName(p?.name);
    if (checked.error) return refuse(s, checked.error);
    const channel = addChannel(state, { name: checked.name, isPrivate: p.isPrivate === true, roomCategory: p.roomCategory,
      countryCode: p.countryCode, createdBy: user.id });
    for (const other of sockets()) if (other.data.user.id === user.id) other.emit('channel-created', channelView(state, channel, user));
    return undefined;
  });

  // The room a manager names, or null after telling the sender why not.
  const managed = (s, p) => {
    const channel = typeof p?.code === 'string' ? findChannel(state, p.code) : null;
    if (!channel || channel.is_dm) { refuse(s, 'Room not found.'); return null; }
    if (!mayManageRoom(s.data.user, channel)) { refuse(s, 'You do not have permission to manage this room.'); return null; }
    return channel;
  };

  ctx.onEvent('rename-channel', (s, p) => {
    const channel = managed(s, p);
    if (!channel) return;
    const checked = roomName(p.name);
    if (checked.error) return refuse(s, checked.error);
    const previousName = channel.name;
    channel.name = checked.name;
    logRoom(state, channel, s.data.user, 'rename_channel', { metadata: { previousName } });
    toAll('channel-renamed', { code: channel.code, name: channel.name });
  });

  ctx.onEvent('toggle-channel-private', (s, p) => {
    const channel = managed(s, p);
    if (!channel) return;
    channel.is_private = !channel.is_private;
    channel.code_visibility = channel.is_private ? 'private' : 'public';
    toAll('room:settings_updated', { channelCode: channel.code,
      settings: { is_private: channel.is_private, code_visibility: channel.code_visibility } });
  });

  ctx.onEvent('delete-channel', (s, p) => {
    const channel = managed(s, p);
    if (!channel) return;
    state.channels = state.channels.filter((c) => c !== channel);
    members(state, channel.code).clear();
    state.activeRooms.delete(channel.code);
    delete state.roomUserCounts[channel.code];
    toAll('channel-deleted', { code: channel.code });
  });

  Object.assign(ctx.commands, {
    // count rooms named "{prefix} 1" to "{prefix} count"; returns their codes.
    fillChannels(count, { prefix = 'Room' } = {}) {
      const codes = [];
      for (let i = 1; i <= count; i++) codes.push(addChannel(state, { name: `${prefix} ${i}` }).code);
      return codes;
    },
    setActiveRooms(codes) { state.activeRooms = new Set(codes); },
    setRoomUserCounts(counts) { state.roomUserCounts = { ...counts }; },
  });
}
