// Where GIFs may come from: GIPHY's media hosts over https, or the chat server itself. One list for
// the GIF picker and the message renderer.
import { ServerPicker } from '../net/server-picker.js';

const GIPHY_HOSTS = new Set(['media.giphy.com', 'i.giphy.com', 'media0.giphy.com', 'media1.giphy.com',
  'media2.giphy.com', 'media3.giphy.com', 'media4.giphy.com']);

export const isGiphyHost = (hostname) => GIPHY_HOSTS.has(String(hostname).toLowerCase());

// The address when a GIF may be shown or posted from it, else ''.
export function gifMediaUrl(value) {
  if (typeof value !== 'string' || !value) return '';
  let u;
  try { u = new URL(value); } catch { return ''; }
  if (u.protocol === 'https:' && isGiphyHost(u.hostname) && !u.username && !u.password) return u.href;
  try {
    if ((u.protocol === 'http:' || u.protocol === 'https:') && u.origin === new URL(ServerPicker.base).origin) return u.href;
  } catch { /* no server base */ }
  return '';
}
