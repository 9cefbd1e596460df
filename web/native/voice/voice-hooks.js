// What the settings windows ask of room voice: settings changed elsewhere applied to every room in
// voice, and the openers of the audio and video settings window and of the Sound Card window.
import { local } from '../state/storage.js';
import { popoutSize } from '../windows/popout-options.js';
import { openPopout } from '../windows/popout-windows.js';
import { hasWindowFactory } from '../windows/window-factory.js';
import { engines } from './engines.js';

const numberOr = (value, fallback) => {
  const n = Number(value);
  return value !== null && value !== undefined && value !== '' && Number.isFinite(n) ? n : fallback;
};

// key -> what one room's engine does with the new value.
const APPLY = {
  zomel_input_device: (e) => e.switchInputDevice(local.get('zomel_input_device') || ''),
  zomel_audio_processing: (e) => e.switchInputDevice(local.get('zomel_input_device') || ''),
  zomel_output_device: (e, value) => e.switchOutputDevice(typeof value === 'string' ? value : ''),
  zomel_cam_device: (e, value) => e.switchCamDevice(typeof value === 'string' ? value : ''),
  zomel_cam_res: (e, value) => e.setCamResolution(String(value) === '720' ? 720 : 480),
  zomel_screen_res: (e, value) => e.setScreenResolution(value === 'source' ? 0 : numberOr(value, 720)),
  zomel_screen_fps: (e, value) => e.setScreenFrameRate(numberOr(value, 30)),
};

export function avSettingsApply(key, value) {
  const apply = APPLY[key];
  if (!apply) return;
  for (const e of engines.values()) {
    if (!e.inVoice) continue;
    Promise.resolve().then(() => apply(e, value)).catch((err) => console.warn(`[RoomVoice] Applying ${key} failed:`, err));
  }
}

function settingsWindow(label, { url, title, failText }) {
  if (!hasWindowFactory()) return false;
  const [kind, id] = label.split('-');
  openPopout(kind, id, { label, url, title, size: popoutSize(label), failText });
  return true;
}

export const openAvSettingsWindow = () => settingsWindow('avsettings-main',
  { url: 'av-settings.html', title: 'Audio & Video Settings', failText: '[AVSettings] window failed to open' });

export const openSoundCardWindow = () => settingsWindow('avsettings-soundcard',
  { url: 'sound-card.html', title: 'Sound Card', failText: '[SoundCard] window failed to open' });

export function publishVoiceHooks(win = globalThis.window) {
  if (!win) return;
  win.__avSettingsApply = avSettingsApply;
  win.__openAvSettingsWindow = openAvSettingsWindow;
  win.__openSoundCardWindow = openSoundCardWindow;
}
