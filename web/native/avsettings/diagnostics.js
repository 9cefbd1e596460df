// The Diagnostics page of the audio and video settings: counts, permissions and every device with its
// tags (in use, system default, virtual).
import { local } from '../state/storage.js';
import { el } from '../ui/elements.js';
import { DEVICE_KEYS, cleanLabel, isVirtual, listed, systemDefault } from './devices.js';

const PERMISSION_TEXT = { granted: 'Allowed', denied: 'Blocked', prompt: 'Will ask' };
const LISTS = { zomel_input_device: 'avs-list-mics', zomel_output_device: 'avs-list-spks', zomel_cam_device: 'avs-list-cams' };
const tag = (text) => el('span', 'avs-tag', text);

export function diagnostics(page, devices) {
  const win = window;
  const { $ } = page;

  function permission(name, id) {
    const p = win.navigator.permissions;
    if (!p || typeof p.query !== 'function') { $(id).textContent = 'Unknown'; return; }
    Promise.resolve().then(() => p.query({ name })).then((r) => {
      $(id).textContent = PERMISSION_TEXT[r && r.state] || 'Unknown';
    }, () => { $(id).textContent = 'Unknown'; });
  }

  function renderDeviceList(all, kind, key, box) {
    const list = listed(all, kind);
    if (!list.length) {
      box.replaceChildren(el('div', 'avs-dev-none', 'None detected'));
      return;
    }
    const anyLabel = all.some((d) => d.label);
    const def = systemDefault(all, kind);
    const isDefault = (d) => !!def && ((def.groupId && d.groupId === def.groupId) ||
      (cleanLabel(def.label) && cleanLabel(def.label) === cleanLabel(d.label)));
    const stored = local.get(key) || '';
    const storedHere = list.some((d) => d.deviceId === stored);
    const defaultHere = list.some(isDefault);
    box.replaceChildren(...list.map((d, i) => {
      const row = el('div', 'avs-dev');
      row.appendChild(el('span', '', cleanLabel(d.label) || (anyLabel ? `Device ${i + 1}` : `Hidden device ${i + 1}`)));
      const inUse = storedHere ? d.deviceId === stored : defaultHere ? isDefault(d) : i === 0;
      if (inUse) row.appendChild(tag('In use'));
      if (isDefault(d)) row.appendChild(tag('System default'));
      if (isVirtual(d.label)) row.appendChild(tag('Virtual'));
      return row;
    }));
  }

  function render() {
    const all = devices.all();
    const n = (kind) => listed(all, kind).length;
    $('avs-n-mics').textContent = String(n('audioinput'));
    $('avs-n-spks').textContent = String(n('audiooutput'));
    $('avs-n-cams').textContent = String(n('videoinput'));
    $('avs-n-virtual').textContent = String(all.filter((d) =>
      d.deviceId !== 'default' && d.deviceId !== 'communications' && isVirtual(d.label)).length);
    permission('microphone', 'avs-perm-mic');
    permission('camera', 'avs-perm-cam');
    $('avs-perm-spk').textContent = devices.canChooseOutput ? 'Supported' : 'System output only';
    $('avs-perm-secure').textContent = win.isSecureContext ? 'Yes' : 'No — media may be blocked';
    $('avs-names-hidden').hidden = !(all.length && !all.some((d) => d.label));
    for (const [key, box] of Object.entries(LISTS)) renderDeviceList(all, DEVICE_KEYS[key].kind, key, $(box));
  }

  return { render };
}
