// What the parts of the audio and video settings page share: its elements, the stored choices, the
// confirmation toast, the status badges and the Sound Card engine of the page.
import { local } from '../state/storage.js';
import { pageToast } from '../ui/page-toast.js';

// key -> {values, default, confirmation}
export const CHOICE_KEYS = {
  zomel_audio_processing: { values: ['voice', 'music'], def: 'music', label: 'Sound mode' },
  zomel_cam_res: { values: ['480', '720'], def: '480', label: 'Camera quality' },
  zomel_screen_res: { values: ['720', '1080'], def: '720', label: 'Screen resolution' },
  zomel_screen_fps: { values: ['15', '30', '60'], def: '30', label: 'Screen frame rate' },
};

// The engine script of the page (mic-reverb.js), when it loaded.
export const soundCard = () => window.SoundCard || window.MicReverb || null;

export function choice(key) {
  const c = CHOICE_KEYS[key];
  const v = local.get(key);
  if (key === 'zomel_audio_processing') return v === 'voice' ? 'voice' : 'music';
  return c.values.includes(v) ? v : c.def;
}

// The page of one document: { doc, $, toast, badge, save }.
export function avPage(doc = document) {
  const $ = (id) => doc.getElementById(id);
  const toast = (text) => pageToast($('avs-toast'), text);

  function badge(id, text, tone) {
    const el = $(id);
    el.textContent = text;
    el.classList.toggle('bad', tone === 'bad');
    el.classList.toggle('good', tone === 'good');
  }

  // Only a real change is written, and said: the window that runs the rooms applies it.
  function save(key, value, label) {
    if ((local.get(key) || '') === value) return false;
    local.set(key, value);
    toast(`${label || 'Saved'} — applied to your rooms`);
    return true;
  }

  return { doc, $, toast, badge, save };
}
