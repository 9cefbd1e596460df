// The administration panel's feature switches: each saves at once and goes back to where it was
// when the server does not take it.
import { request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';

const SAVE_WAIT_MS = 8000;
const on = (id, key) => ({ id, key, defaultOn: true });
const off = (id, key) => ({ id, key, defaultOn: false });
export const SWITCHES = [
  on('dm-auto-popup-toggle', 'dm_auto_popup'), on('dm-sound-alerts-toggle', 'dm_sound_alerts'),
  on('dm-read-status-toggle', 'dm_read_status'), on('dm-attachments-toggle', 'dm_attachments_enabled'),
  on('voice-global-toggle', 'voice_global_enabled'), on('camera-global-toggle', 'camera_global_enabled'),
  on('screen-share-global-toggle', 'screen_share_global_enabled'), on('link-preview-toggle', 'link_preview_enabled'),
  on('chat-lite-toggle', 'chat_lite_enabled'), off('remote-control-toggle', 'remote_control_enabled'),
  off('co-mic-toggle', 'co_mic_enabled'), off('services-enabled-toggle', 'services_enabled'),
];

const switchOn = (s, settings) => (s.defaultOn ? settings?.[s.key] !== 'false' : settings?.[s.key] === 'true');

export function fillSwitches(settings = clientState.serverSettings) {
  for (const s of SWITCHES) { const c = byId(s.id); if (c) c.checked = switchOn(s, settings); }
}

async function saveSwitch(s, box) {
  const value = box.checked ? 'true' : 'false';
  box.disabled = true;
  const ack = await request('update-server-setting', { key: s.key, value }, SAVE_WAIT_MS);
  box.disabled = false;
  if (!ack || ack.success === false || ack.error) {
    box.checked = !box.checked;
    notice(ack?.error || 'Could not save that setting', 'error');
    return false;
  }
  clientState.serverSettings = { ...clientState.serverSettings, [s.key]: value };
  return true;
}

export function bindSwitches() {
  for (const s of SWITCHES) {
    const box = byId(s.id);
    box?.addEventListener('change', () => saveSwitch(s, box));
  }
}
