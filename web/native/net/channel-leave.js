// The channel-leave beacon of the quit flow: tells the server this window left, even while unloading.
import { apiUrl, token } from './api.js';
import { tabId } from './tab-id.js';

export function sendChannelLeaveBeacon() {
  const t = token();
  if (!t) return;
  const body = JSON.stringify({ token: t, code: '', sessionId: tabId() });
  const url = apiUrl('/api/channel-leave');
  try {
    if (globalThis.navigator?.sendBeacon && navigator.sendBeacon(url, body)) return;
  } catch { /* falls back to a keep-alive request */ }
  try {
    globalThis.fetch(url, { method: 'POST', body, keepalive: true }).catch(() => {});
  } catch { /* ignored */ }
}
