// The table's own work for rooms, channels and direct messages: the channel list and its records,
// the refresh after bursts of channel changes, room invitations, and the notices these events carry.
import { isPopout } from '../../host/window-kind.js';
import { clientState } from '../../state/client-state.js';
import { channelById, channelOf } from '../../state/channels.js';
import { notice } from '../../state/notice.js';
import { isRecord } from '../../util/records.js';

const BURST_MS = 450;

function upsert(channel) {
  const at = clientState.channels.findIndex((c) => c && c.code === channel.code);
  if (at >= 0) clientState.channels[at] = channel;
  else clientState.channels.push(channel);
  if (channel.is_dm) clientState.dmCodes.add(channel.code);
}

// The one refresh of the channel list, shared by bursts of channel events and the room list's own
// actions: each call restarts the 450 ms timer, and the request goes over the connection of that moment.
let burstTimer = null;
export function refreshChannelsSoon() {
  clearTimeout(burstTimer);
  burstTimer = setTimeout(() => {
    burstTimer = null;
    const socket = clientState.socket;
    if (!socket?.connected) return;
    socket.emit('get-channels');
    socket.emit('get-welcome-room-counts');
  }, BURST_MS);
}

const burst = (fn) => (p, socket) => {
  refreshChannelsSoon();
  return fn ? fn(p, socket) : undefined;
};

// A channel list from the server (socket or HTTP): records without a code are dropped.
export function adoptChannelList(list) {
  clientState.channels = list.filter((c) => isRecord(c) && c.code);
  for (const c of clientState.channels) if (c.is_dm) clientState.dmCodes.add(c.code);
}

// Text of a new DM notice: "someone" when the partner has no name.
function threadName(thread) {
  const t = thread?.dm_target || thread?.partner || thread || {};
  return t.display_name || t.displayName || t.username || 'someone';
}

export const roomHandlers = {
  'channels-list': (p) => {
    if (!Array.isArray(p)) return false;
    adoptChannelList(p);
    return undefined;
  },
  'channel-created': (p) => {
    if (!isRecord(p) || !p.code) return false;
    upsert({ ...p, is_member: true });
    return undefined;
  },
  // null empties the counts; anything else that is not a list empties the active set.
  'channel-user-counts': (p) => {
    if (p !== null && !isRecord(p)) return false;
    clientState.channelUserCounts = p ? { ...p } : {};
    return undefined;
  },
  'active-rooms': (p) => {
    clientState.activeRooms = new Set(Array.isArray(p) ? p : []);
    return undefined;
  },
  'channel-renamed': burst((p) => {
    if (!isRecord(p) || !p.code) return false;
    const c = channelOf(p.code);
    if (c && typeof p.name === 'string') c.name = p.name;
    return undefined;
  }),
  'channel-deleted': burst((p) => {
    const code = isRecord(p) ? p.code : p;
    if (!code) return false;
    clientState.channels = clientState.channels.filter((c) => c?.code !== code);
    clientState.dmCodes.delete(code);
    return undefined;
  }),
  'channel-topic-changed': burst((p) => {
    if (!isRecord(p) || !p.code) return false;
    const c = channelOf(p.code);
    if (c) c.topic = p.topic;
    return undefined;
  }),
  // The record takes the picture; the room list, My Connections and an open room window show it.
  'channel-avatar-changed': (p) => {
    if (!isRecord(p) || typeof p.code !== 'string' || !p.code) return false;
    const c = channelOf(p.code);
    if (c) c.avatar = typeof p.avatar === 'string' && p.avatar ? p.avatar : null;
    return undefined;
  },
  'temp-channel-created': burst(),
  'channel-code-rotated': burst(),
  'channel-greeter-settings-updated': (p) => {
    if (!isRecord(p) || p.channelId === undefined) return false;
    const c = channelById(p.channelId);
    if (c) {
      if (p.greeter_enabled !== undefined) c.greeter_enabled = p.greeter_enabled;
      if (p.greeter_config !== undefined) {
        c.greeter_config = typeof p.greeter_config === 'string' ? p.greeter_config : JSON.stringify(p.greeter_config);
      }
    }
    return undefined;
  },
  'room:settings_updated': (p) => {
    if (!isRecord(p) || !p.channelCode) return false;
    const c = channelOf(p.channelCode);
    const s = isRecord(p.settings) ? p.settings : {};
    if (c) for (const k of ['room_category', 'is_private', 'code_visibility', 'country_code']) if (k in s) c[k] = s[k];
    return undefined;
  },
  'room:sub_updated': (p) => {
    if (!isRecord(p) || !p.channelCode) return false;
    const c = channelOf(p.channelCode);
    if (c) for (const k of ['owner_sub_color', 'owner_sub_tier', 'owner_crown_color', 'owner_crown_tier']) if (k in p) c[k] = p[k];
    return undefined;
  },
  // The invitation windows are the window openers'.
  'room-invitation': (p) => (isRecord(p) && p.id !== undefined ? undefined : false),
  'room-invite-received': (p) => (isRecord(p) && p.channelCode ? undefined : false),
  // The answer to an invitation is told once, by the main window: every window of the user hears it.
  'room-invitation-response': (p) => {
    if (!isRecord(p) || isPopout()) return false;
    const who = p.invitedUsername || 'User';
    notice(`${who}${p.accepted ? ' joined ' : ' declined '}#${p.channelName ?? ''}`, p.accepted ? 'success' : 'info');
    return undefined;
  },
  'new-message': (p) => {
    if (!isRecord(p) || !p.channelCode || !isRecord(p.message)) return false;
    return undefined;
  },
  'dm-opened': (p, socket) => {
    if (!isRecord(p) || !p.code) return false;
    socket.emit('get-channels');
    const old = channelOf(p.code);
    upsert({ ...(old || {}), ...p, is_dm: true, unreadCount: old?.unreadCount ?? p.unreadCount ?? 0 });
    return undefined;
  },
  'offline-dms': (p, socket) => {
    const threads = Array.isArray(p?.threads) ? p.threads.filter(isRecord) : null;
    if (!threads) return false;
    for (const t of threads) if (t.code) clientState.dmCodes.add(t.code);
    socket.emit('get-channels');
    const popupsOff = clientState.serverSettings.dm_auto_popup === 'false';
    if (threads.length && (popupsOff || isPopout())) {
      const name = threadName(threads[threads.length - 1]);
      const others = threads.length - 1;
      notice(others > 0 ? `New messages from ${name} and ${others} other${others > 1 ? 's' : ''}` : `New message from ${name}`, 'info');
    }
    return undefined;
  },
};
