// The Settings tab of Room Options: the feature switches, the room type and region (creator and
// administrators), and renaming (the creator, when the room subscription allows it).
import { isConnected } from '../net/socket.js';
import { roomNameCharLimit } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { setStatus, statusLine } from '../ui/modal.js';
import { hex6Colour } from '../util/colour.js';
import { ownMarkup } from './member-row.js';
import { SWITCHES } from './room-controls.js';
import { roomRights } from './rights.js';
import { channelOf } from './room-registry.js';
import { isAdultRoom, isPrivateRoom } from './room-rules.js';
import { roomSettings, switchOn } from './room-state.js';
import { capitalise } from '../util/capitalise.js';

const SAVING_MS = 2500;

const SWITCH_ROWS = {
  voice_enabled: ['Voice / Audio', '🎙️', 'Allow users to join voice in this room'],
  mic_enabled: ['Mic', '🎤', 'Allow users to raise hand / claim the mic to speak'],
  cameras_enabled: ['Cameras', '📷', 'Allow users to turn on webcam'],
  streams_enabled: ['Screen Share', '🖥️', 'Allow screen sharing'],
  games_enabled: ['Games', '🎮', 'Allow game activities in this room'],
  queue_enabled: ['Hand Raise Queue', '✋', 'Allow users to raise their hand to join voice'],
  text_enabled: ['Text Chat', '💬', 'Allow users to send text messages'],
  music_enabled: ['Music', '🎵', 'Allow music sharing in this room'],
  media_enabled: ['Media / Files', '📎', 'Allow file and media uploads'],
  youtube_enabled: ['YouTube (Karaoke)', '▶️', 'Allow YouTube karaoke search and playback'],
  ytmusic_enabled: ['Music', '🎧', 'Allow Music autoplay feature'],
  ntt_enabled: ['NTT (Name That Tune)', '🎶', 'Allow Name That Tune game in this room'],
  trivia_enabled: ['Trivia', '🧠', 'Allow Trivia Bot game in this room'],
  podcast_enabled: ['Podcasting', '🎙️', 'Allow the mic owner to invite others to join them on the mic'],
  snatch_enabled: ['SNATCH', '⚡', 'Allow users to SNATCH the mic from whoever holds it'],
};

const TYPES = [['private', '🔒', 'Private'], ['general', '💬', 'General'], ['adult', '🔞', '18+']];

// "Saving…" for 2.5 s after each change is sent.
function saving(status, timers) {
  setStatus(status, 'Saving…', 'info');
  clearTimeout(timers.saving);
  timers.saving = setTimeout(() => setStatus(status, ''), SAVING_MS);
}

const emit = (event, payload) => {
  if (!isConnected()) return false;
  clientState.socket.emit(event, payload);
  return true;
};

function switches(code, timers) {
  const box = el('section', 'room-options-section');
  box.append(el('h3', 'room-options-heading', 'Room Feature Toggles'),
    el('p', 'room-options-text', 'Control which features are available to users in this room.'));
  const settings = roomSettings(code);
  const inputs = {};
  for (const key of SWITCHES) {
    const [label, icon, description] = SWITCH_ROWS[key];
    const row = el('label', 'room-options-switch');
    const input = el('input');
    input.type = 'checkbox';
    input.dataset.key = key;
    input.checked = switchOn(settings, key);
    inputs[key] = input;
    const words = el('span', 'room-options-switch-words');
    words.append(el('span', 'room-options-switch-label', `${icon} ${label}`), el('span', 'room-options-switch-desc', description));
    row.append(words, input);
    box.append(row);
  }
  const status = statusLine();
  const save = button('btn btn-primary room-options-save', 'Save Settings', { onClick: () => {
    const payload = { channelCode: code };
    for (const key of SWITCHES) payload[key] = inputs[key].checked ? 1 : 0;
    if (emit('room-save-settings', payload)) saving(status, timers);
  } });
  box.append(save, status);
  return box;
}

function roomType(code, ch, timers) {
  const box = el('section', 'room-options-section room-options-type');
  box.append(el('h3', 'room-options-heading', 'Room Type'), el('p', 'room-options-text',
    'Private rooms are invite-only and hidden from the room browser. General and 18+ rooms are listed under their own tab.'));
  const current = isPrivateRoom(ch) ? 'private' : isAdultRoom(ch) ? 'adult' : 'general';
  const status = statusLine();
  const row = el('div', 'room-options-types');
  for (const [type, icon, label] of TYPES) {
    const b = el('button', `room-type-btn${type === current ? ' selected' : ''}`, `${icon} ${label}`);
    b.type = 'button';
    b.dataset.type = type;
    b.setAttribute('aria-pressed', String(type === current));
    b.addEventListener('click', async () => {
      if (type === current) return;
      if (type === 'adult' && window.AdultRooms?.confirm && !(await window.AdultRooms.confirm('switch'))) return;
      if (emit('set-room-type', { channelCode: code, type })) saving(status, timers);
    });
    row.append(b);
  }
  box.append(row);
  const region = window.RoomRegion;
  if (typeof region?.pickerHtml === 'function') {
    const picker = ownMarkup(region.pickerHtml(`room-options-region-${code}`, ch.country_code || ''));
    const select = picker.querySelector('select');
    select?.addEventListener('change', () => {
      if (select.value && emit('set-room-region', { channelCode: code, countryCode: select.value })) saving(status, timers);
    });
    box.append(picker);
  }
  box.append(status);
  return box;
}

function rename(code, ch, timers) {
  const sub = clientState.subscriptions.room || {};
  const tier = capitalise(String(sub.tier ?? ''));
  const limit = roomNameCharLimit(sub.tier);
  const colour = hex6Colour(sub.color) || '#888888';
  const box = el('section', 'room-options-section room-options-rename');
  const head = el('h3', 'room-options-heading', '✏️ Rename Room ');
  const badge = el('span', 'room-options-tier', tier);
  Object.assign(badge.style, { background: `${colour}22`, border: `1px solid ${colour}44`, color: colour });
  head.append(badge);
  const field = el('input', 'room-options-rename-input');
  field.type = 'text';
  field.placeholder = typeof ch.name === 'string' ? ch.name : '';
  field.maxLength = limit;
  const status = statusLine();
  const go = () => {
    const name = field.value.trim();
    if (!name) {
      setStatus(status, 'Enter a name first.', 'error');
      return;
    }
    if (!emit('rename-channel', { code, name })) return;
    saving(status, timers);
    field.value = '';
  };
  field.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); go(); } });
  const row = el('div', 'room-options-rename-row');
  row.append(field, button('btn btn-primary room-options-rename-btn', 'Rename', { onClick: go }));
  box.append(head, el('p', 'room-options-text',
    `Change the name of your room. Your ${tier} subscription allows special characters, up to ${limit} characters.`), row, status);
  return box;
}

export function fillSettingsPanel(panel, code, timers) {
  const ch = channelOf(code) || { code };
  const rights = roomRights(code);
  panel.replaceChildren(switches(code, timers));
  if (rights.roomType) panel.append(roomType(code, ch, timers));
  if (rights.rename) panel.append(rename(code, ch, timers));
}
