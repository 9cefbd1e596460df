// Saving the default room settings from a room, and taking up the ones the server sends with
// "preferences": the format reaches every live editor, the view settings every room window.
import { liveEditors } from '../chat/rich-text-editor.js';
import { DEFAULT_KEY, parseRoomDefault, readRoomDefault, validFormat } from '../chat/room-defaults.js';
import { onServerEvent } from '../net/events/features.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { rooms } from './room-registry.js';
import { applyRoomView, showTimes, triviaShown } from './room-view.js';

const composers = new Map();  // code -> the room's RichTextEditor
export const setRoomEditor = (code, editor) => (editor ? composers.set(code, editor) : composers.delete(code));

function dropKeys(prefixes) {
  try {
    const store = globalThis.localStorage;
    for (let i = store.length - 1; i >= 0; i--) {
      const k = store.key(i);
      if (k && prefixes.some((p) => k.startsWith(p))) store.removeItem(k);
    }
  } catch { /* storage may be unavailable */ }
}

// Every room window shows or hides its message times, and takes its trivia visibility again.
function applyViewSettings({ showTimestamps }) {
  for (const code of rooms.states.keys()) {
    if (typeof showTimestamps === 'boolean') showTimes(code, showTimestamps);
    applyRoomView(code);
  }
}

const applyFormat = (format) => { for (const ed of liveEditors()) ed.applyDefault(format); };

// "Set as Default Settings" of a room's menu.
export function saveDefaultRoomSettings(code, { showTrivia = triviaShown(code) } = {}) {
  const format = composers.get(code)?.getFormat() || readRoomDefault();
  const showTimestamps = rooms.states.get(code)?.showTimestamps ?? local.get('zomel_show_timestamps') !== '0';
  const value = JSON.stringify({ ...validFormat(format), showTimestamps, showTrivia: !!showTrivia });
  local.set(DEFAULT_KEY, value);
  // The view settings saved here replace every room's own ones.
  dropKeys([`${DEFAULT_KEY}_`, 'zomel_trivia_']);
  lastTaken = value;
  clientState.socket?.emit('set-preference', { key: 'default_room_settings', value });
  applyFormat(format);
  local.set('zomel_show_timestamps', showTimestamps ? '1' : '0');
  applyViewSettings({ showTimestamps });
  notice('Saved as your default room settings', 'success');
  return value;
}

// The text this window last took up: the event table has already stored the new one.
let lastTaken = local.get(DEFAULT_KEY);

export function receivePreferences(p) {
  const text = p?.default_room_settings;
  if (typeof text !== 'string') return;
  const record = parseRoomDefault(text);
  if (!record) {
    // Unreadable, or a field that fails its rule: the stored default stays.
    if (lastTaken === null) local.remove(DEFAULT_KEY);
    else local.set(DEFAULT_KEY, lastTaken);
    return;
  }
  const changed = text !== lastTaken;
  lastTaken = text;
  applyFormat(record.format);
  if (!changed) return;
  if (typeof record.showTimestamps === 'boolean') local.set('zomel_show_timestamps', record.showTimestamps ? '1' : '0');
  applyViewSettings(record);
}

export function startDefaultSettings() {
  lastTaken = local.get(DEFAULT_KEY);
  onServerEvent('preferences', receivePreferences);
}
