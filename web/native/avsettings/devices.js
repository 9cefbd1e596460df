// The devices of the audio and video settings page: access to them, their names, the lists read from
// the system with the selects that show them, and where a test's sound plays.
import { framework, invoke } from '../host/framework.js';
import { local } from '../state/storage.js';
import { el } from '../ui/elements.js';
import { stopTracks } from '../util/tracks.js';

export const DEFAULT_PREFIX = 'System default — ';
// key -> {kind of the device list, select, confirmation}
export const DEVICE_KEYS = {
  zomel_input_device: { kind: 'audioinput', select: 'avs-mic', label: 'Microphone changed' },
  zomel_output_device: { kind: 'audiooutput', select: 'avs-spk', label: 'Speaker changed' },
  zomel_cam_device: { kind: 'videoinput', select: 'avs-cam', label: 'Camera changed' },
};
const KIND_NAMES = { audioinput: 'Microphone', audiooutput: 'Speaker', videoinput: 'Camera' };
const DEFAULT_TEXT = { audioinput: 'System default microphone', audiooutput: 'System default speaker',
  videoinput: 'System default camera' };
const VIRTUAL = /obs|manycam|virtual|snap ?camera|xsplit|streamlabs|vb-?audio|voicemeeter|cable (input|output)|elgato|nvidia broadcast|mmhmm|camo|iriun|droidcam|epoccam/i;

// ---- names ----
export function cleanLabel(label) {
  return String(label || '').replace(/^\s*default\s*-\s*/i, '').replace(/\s*\([0-9a-f]{4}:[0-9a-f]{4}\)\s*$/i, '').trim();
}
export const isVirtual = (label) => VIRTUAL.test(String(label || ''));
export const listed = (list, kind) => list.filter((d) => d.kind === kind && d.deviceId !== 'default' && d.deviceId !== 'communications');
export const systemDefault = (list, kind) => list.find((d) => d.kind === kind && d.deviceId === 'default') || null;

// The devices of one page: what the window can do with media, the lists and the selects of `page`.
export function pageDevices(page) {
  const win = window;
  const { $ } = page;
  const md = win.navigator.mediaDevices;
  const media = md && typeof md.getUserMedia === 'function' && typeof md.enumerateDevices === 'function' ? md : null;
  const AudioContext = win.AudioContext || win.webkitAudioContext || null;
  const contextSink = !!(AudioContext && typeof AudioContext.prototype.setSinkId === 'function');
  const elementSink = typeof win.HTMLMediaElement !== 'undefined' && typeof win.HTMLMediaElement.prototype.setSinkId === 'function';
  const canChooseOutput = contextSink || elementSink;

  let devices = [];
  let probed = false;

  function grant() {
    if (!framework()) return Promise.resolve();
    return invoke('grant_media_permissions', { origin: win.location.origin }).catch(() => { /* the capture reports what is missing */ });
  }

  function enumerate() {
    return Promise.resolve()
      .then(() => media.enumerateDevices())
      .then((list) => (Array.isArray(list) ? list : Array.prototype.slice.call(list || [])))
      .catch(() => []);
  }

  // Device names stay hidden until the page has opened a device once: open each kind briefly.
  function probe(list) {
    if (probed) return Promise.resolve(list);
    probed = true;
    const unlabelled = (kind) => !list.some((d) => d.kind === kind && d.label);
    const kinds = [];
    if (unlabelled('audioinput')) kinds.push({ audio: true });
    if (unlabelled('videoinput')) kinds.push({ video: true });
    if (!kinds.length) return Promise.resolve(list);
    return kinds.reduce((p, c) => p.then(() => media.getUserMedia(c).then(stopTracks, () => { /* names stay hidden */ })),
      Promise.resolve()).then(enumerate);
  }

  // Reads the lists again (fresh: with the names probed again) and fills the selects.
  function list(fresh) {
    if (fresh) probed = false;
    return grant().then(enumerate).then(probe).then((found) => {
      devices = found;
      fill();
      return found;
    });
  }

  function fill() {
    for (const [key, spec] of Object.entries(DEVICE_KEYS)) {
      const select = $(spec.select);
      const def = systemDefault(devices, spec.kind);
      const defLabel = def ? cleanLabel(def.label) : '';
      const first = el('option', '', defLabel ? DEFAULT_PREFIX + defLabel : DEFAULT_TEXT[spec.kind]);
      first.value = '';
      select.replaceChildren(first);
      listed(devices, spec.kind).forEach((d, i) => {
        const o = el('option', '', cleanLabel(d.label) || `${KIND_NAMES[spec.kind]} ${i + 1}`);
        o.value = d.deviceId;
        select.appendChild(o);
      });
      const stored = local.get(key) || '';
      const known = Array.prototype.some.call(select.options, (o) => o.value === stored);
      select.value = known ? stored : '';
    }
    $('avs-spk').disabled = !canChooseOutput;
    $('avs-spk-badge').hidden = canChooseOutput;
  }

  // A stored device that is gone or refuses the constraints falls back to the default.
  function openStored(key, constraints) {
    const device = local.get(key) || '';
    return media.getUserMedia(constraints(device)).catch((e) => {
      if (device && e && (e.name === 'OverconstrainedError' || e.name === 'NotFoundError')) {
        return media.getUserMedia(constraints(''));
      }
      throw e;
    });
  }

  // Sends a node to the chosen speaker: through the context itself where it can choose one, else
  // through a media element that can; the system output otherwise.
  function routeOutput(ctx, node) {
    const id = local.get('zomel_output_device') || '';
    if (contextSink || !elementSink) {
      node.connect(ctx.destination);
      const set = (dev) => (contextSink ? Promise.resolve().then(() => ctx.setSinkId(dev)).catch(() => {}) : Promise.resolve());
      if (id) set(id);
      return { set, close: () => {} };
    }
    const dest = ctx.createMediaStreamDestination();
    node.connect(dest);
    const audio = new win.Audio();
    audio.srcObject = dest.stream;
    const set = (dev) => Promise.resolve().then(() => audio.setSinkId(dev)).catch(() => {});
    (id ? set(id) : Promise.resolve()).then(() => audio.play()).catch(() => { /* played by the next gesture */ });
    return { set, close: () => { audio.pause(); audio.srcObject = null; } };
  }

  return { media, AudioContext, canChooseOutput, all: () => devices, list, fill, openStored, routeOutput };
}
