// The Avatar tab of Room Options: the current avatar, uploading a new one through the crop step,
// and removing it. Errors are shown in the tab's status line and change nothing else.
import { seams } from '../core/seams.js';
import { postImage } from '../messages/upload.js';
import { api, readJson } from '../net/api.js';
import { pictureUrl } from '../identity/identity.js';
import { button, el } from '../ui/elements.js';
import { setStatus, statusLine } from '../ui/modal.js';
import { chooseUploadArea } from './avatar-crop.js';
import { fillRoomHeader, roomSymbol } from './room-header.js';
import { channelOf } from './room-registry.js';

const DONE_SHOWN_MS = 3000;
const TYPES = 'image/jpeg,image/png,image/gif,image/webp';

// A new avatar (or none) reaches the channel record, the header and the room list.
function adoptRoomAvatar(code, avatar) {
  const ch = channelOf(code);
  if (ch) ch.avatar = avatar || null;
  fillRoomHeader(code);
  seams.redrawRoomList();
}

async function removeAvatar(code) {
  try {
    const res = await api('/api/remove-room-avatar', { method: 'POST', auth: true, json: { channelCode: code } });
    const body = await readJson(res);
    if (body.error || !res.ok) return { error: body.error ? String(body.error) : '' };
    return {};
  } catch {
    return { error: '' };
  }
}

export function avatarPanel(code, timers) {
  const panel = el('div', 'room-options-avatar');
  const current = el('div', 'room-options-avatar-current');
  const caption = el('div', 'room-options-avatar-caption', 'Current avatar');
  const status = statusLine();
  const input = el('input');
  input.type = 'file';
  input.accept = TYPES;
  input.hidden = true;
  const actions = el('div', 'room-options-avatar-actions');
  const upload = button('btn btn-primary room-options-upload', 'Upload Image', { onClick: () => input.click() });
  let remove = null;

  const done = (text) => {
    setStatus(status, text, 'success');
    clearTimeout(timers.avatar);
    timers.avatar = setTimeout(() => setStatus(status, ''), DONE_SHOWN_MS);
  };
  const draw = () => {
    const ch = channelOf(code) || {};
    current.replaceChildren();
    const url = pictureUrl(ch.avatar);
    if (url) {
      const img = el('img', 'room-options-avatar-img');
      img.alt = '';
      img.src = url;
      current.append(img);
    } else {
      current.append(el('span', 'room-options-avatar-symbol', roomSymbol(ch)));
    }
    if (url && !remove) {
      remove = button('btn btn-secondary room-options-remove', 'Remove', { onClick: async () => {
        const answer = await removeAvatar(code);
        if (answer.error !== undefined) {
          setStatus(status, answer.error || 'Failed to remove avatar', 'error');
          return;
        }
        adoptRoomAvatar(code, null);
        draw();
        done('Avatar removed');
      } });
      actions.append(remove);
    } else if (!url && remove) {
      remove.remove();
      remove = null;
    }
  };
  input.addEventListener('change', async () => {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const chosen = await chooseUploadArea(file);
    if (!chosen) return;
    setStatus(status, 'Uploading…', 'info');
    const answer = await postImage(`/api/upload-room-avatar?channelCode=${encodeURIComponent(code)}`, 'avatar', chosen);
    if (!answer.url) {
      setStatus(status, answer.error || 'Upload failed', 'error');
      return;
    }
    adoptRoomAvatar(code, answer.url);
    draw();
    done('Avatar updated!');
  });
  actions.append(upload, input);
  panel.append(current, caption, actions, el('div', 'room-dialog-hint', 'JPEG, PNG, GIF or WebP · Max 2 MB'), status);
  draw();
  return { panel, redraw: draw };
}
