// The channel list over HTTP, for when the realtime connection cannot be made and for panel pop-outs
// before they show their view. A 401 ends the session in every window.
import { endSessionEverywhere } from '../auth/session-ended.js';
import { api, token } from '../net/api.js';
import { adoptChannelList } from '../net/events/rooms.js';

// Bumped by every channel list from the socket: an HTTP answer that started before one is older.
let socketLists = 0;
export const noteSocketChannelList = () => { socketLists += 1; };

// Resolves "loaded", "failed" (the list keeps what it had), "signed-out" or "stale" (another
// session or a newer list came in meanwhile; the answer is dropped).
export async function fetchChannels() {
  const asked = token();
  if (!asked) return 'failed';
  const seen = socketLists;
  let body;
  try {
    const res = await api('/api/channels', { auth: true });
    if (token() !== asked) return 'stale';
    if (res.status === 401) {
      await endSessionEverywhere();
      return 'signed-out';
    }
    if (!res.ok) return 'failed';
    body = await res.json();
  } catch {
    return 'failed';
  }
  if (token() !== asked || socketLists !== seen) return 'stale';
  adoptChannelList(Array.isArray(body) ? body : []);
  return 'loaded';
}
