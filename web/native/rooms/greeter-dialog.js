// "Room Greeter": the welcome message the server posts when someone joins, styled piece by piece,
// with the joiner's name, emoji and an image, previewed as the card the room will show.
import { buildEmojiPicker, ROOM_PICKER } from '../messages/emoji-picker.js';
import { postImage } from '../messages/upload.js';
import { isConnected, OFFLINE } from '../net/socket.js';
import { pictureUrl } from '../identity/identity.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { setStatus, statusLine, toggleModal } from '../ui/modal.js';
import { MUTED, userColour } from '../util/colour.js';
import { selectRange } from '../util/dom.js';
import { greeterCard } from './message-element.js';
import {
  drawSegments, GREETER_LIMIT, greeterLength, NAME_PLACEHOLDER, parseGreeterConfig, readSegments, withoutBlank,
} from './greeter-segments.js';
import { roomRights } from './rights.js';
import { channelOf } from './room-registry.js';

const GREETER_MODAL_ID = 'greeter-modal';
const PALETTE = ['#e74c3c', '#e67e22', '#f1c40f', '#2ecc71', '#1abc9c', '#3498db', '#9b59b6', '#ecf0f1'];
const FREE_COLOUR = '#4f8cff';
const IMAGE_TYPES = 'image/jpeg,image/png,image/gif';

const HINT = ['Sent to everyone in the room when someone joins. Select any letter, word, or phrase below and use the toolbar to color it, bold it, italicize it, or underline it — mix as many styles as you like in one message. Use ',
  ' anywhere to insert the joining user\'s name.'];

// The joiner in the preview: the own display name (else user name, else "User") in the own colour.
function ownJoiner() {
  const me = clientState.me || {};
  return { name: me.display_name || me.displayName || me.username || 'User', colour: userColour(me) || MUTED };
}

function greeterPreview(segments, imageUrl) {
  if (!segments.length && !imageUrl) return el('div', 'greeter-preview-empty', 'Nothing yet — type a message below or attach an image.');
  return greeterCard({ greeter_segments: segments, greeter_image: imageUrl || null }, { joiner: ownJoiner() });
}

const exec = (cmd, value = null) => {
  try { return document.execCommand(cmd, false, value); } catch { return false; }
};

// The field keeps its last selection, so that toolbar clicks and inserts land where the user was.
function fieldSelection(field) {
  let saved = null;
  const save = () => {
    const sel = document.getSelection();
    if (sel?.rangeCount && field.contains(sel.getRangeAt(0).commonAncestorContainer)) saved = sel.getRangeAt(0).cloneRange();
  };
  const restore = () => {
    field.focus();
    if (saved) selectRange(saved);
  };
  const insert = (text) => {
    restore();
    if (!exec('insertText', text)) {
      const sel = document.getSelection();
      let r = sel?.rangeCount ? sel.getRangeAt(0) : null;
      if (!r || !field.contains(r.commonAncestorContainer)) {
        r = document.createRange();
        r.selectNodeContents(field);
        r.collapse(false);
      }
      r.deleteContents();
      const t = document.createTextNode(text);
      r.insertNode(t);
      r.setStartAfter(t);
      r.collapse(true);
      selectRange(r);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }
    save();
  };
  return { save, restore, insert };
}

// Every element the selection touches loses its colour.
function removeColour(field) {
  const sel = document.getSelection();
  if (!sel?.rangeCount) return;
  const r = sel.getRangeAt(0);
  if (!field.contains(r.commonAncestorContainer)) return;
  for (const e of field.querySelectorAll('*')) {
    if (!r.intersectsNode(e)) continue;
    e.style.color = '';
    e.removeAttribute('color');
  }
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

function toolbar(field, selection, refresh) {
  const bar = el('div', 'greeter-toolbar');
  const stateButtons = [];
  for (const [cmd, label, title] of [['bold', 'B', 'Bold'], ['italic', 'I', 'Italic'], ['underline', 'U', 'Underline']]) {
    const b = el('button', `greeter-tool greeter-${cmd}`, label);
    b.type = 'button';
    b.title = title;
    b.dataset.cmd = cmd;
    b.addEventListener('mousedown', (e) => e.preventDefault());
    b.addEventListener('click', () => {
      selection.restore();
      exec('styleWithCSS', true);
      exec(cmd);
      refresh();
    });
    stateButtons.push(b);
    bar.append(b);
  }
  const paint = (colour) => {
    selection.restore();
    exec('styleWithCSS', true);
    exec('foreColor', colour);
    refresh();
  };
  for (const colour of PALETTE) {
    const s = el('button', 'greeter-swatch');
    s.type = 'button';
    s.title = colour;
    s.dataset.color = colour;
    s.style.background = colour;
    s.addEventListener('mousedown', (e) => e.preventDefault());
    s.addEventListener('click', () => paint(colour));
    bar.append(s);
  }
  const none = el('button', 'greeter-swatch greeter-swatch-default', '⦸');
  none.type = 'button';
  none.title = 'Default color';
  none.addEventListener('mousedown', (e) => e.preventDefault());
  none.addEventListener('click', () => {
    selection.restore();
    removeColour(field);
  });
  const free = el('input', 'greeter-free-colour');
  free.type = 'color';
  free.value = FREE_COLOUR;
  free.title = 'Pick any color';
  free.addEventListener('input', () => paint(free.value));
  bar.append(none, free);
  const showState = () => {
    for (const b of stateButtons) {
      let on = false;
      try { on = document.queryCommandState(b.dataset.cmd); } catch { on = false; }
      b.classList.toggle('active', !!on);
    }
  };
  return { bar, showState };
}

function imagePart(state, redraw) {
  const box = el('div', 'greeter-image-part');
  const input = el('input');
  input.type = 'file';
  input.accept = IMAGE_TYPES;
  input.hidden = true;
  const attach = button('btn btn-secondary greeter-attach', '📎 Attach Image / GIF', { onClick: () => input.click() });
  const hint = el('span', 'room-dialog-hint', 'PNG, JPEG or GIF');
  const preview = el('div', 'greeter-image-preview');
  const status = statusLine();
  const draw = () => {
    preview.replaceChildren();
    const url = pictureUrl(state.image);
    preview.style.display = url ? '' : 'none';
    if (!url) return;
    const img = el('img', 'greeter-image-thumb');
    img.alt = '';
    img.src = url;
    preview.append(img, button('btn btn-secondary greeter-image-remove', 'Remove', { onClick: () => {
      state.image = null;
      draw();
      redraw();
    } }));
  };
  input.addEventListener('change', async () => {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    setStatus(status, 'Uploading…', 'info');
    const answer = await postImage('/api/upload', 'image', file);
    if (!answer.url) {
      setStatus(status, answer.error || 'Upload failed', 'error');
      return;
    }
    setStatus(status, '');
    state.image = answer.url;
    draw();
    redraw();
  });
  draw();
  box.append(attach, hint, input, preview, status);
  return box;
}

export function toggleGreeterDialog(code) {
  if (!roomRights(code).greeter) return null;
  const ch = channelOf(code);
  if (!ch) return null;
  const m = toggleModal(GREETER_MODAL_ID, { title: '🎉 Room Greeter', className: 'greeter-modal', escape: false });
  if (!m) return null;
  const config = parseGreeterConfig(ch.greeter_config);
  const state = { segments: config.segments, image: config.image_url };

  const enable = el('label', 'greeter-enable');
  const check = el('input');
  check.type = 'checkbox';
  check.checked = !!ch.greeter_enabled && ch.greeter_enabled !== '0';
  enable.append(check, ' Enable auto-greeter');
  const hint = el('p', 'room-dialog-hint greeter-hint');
  hint.append(HINT[0], el('code', '', NAME_PLACEHOLDER), HINT[1]);

  const field = el('div', 'greeter-field');
  field.contentEditable = 'true';
  field.setAttribute('role', 'textbox');
  field.setAttribute('aria-multiline', 'true');
  field.dataset.placeholder = 'Type your greeter message — select text and use the toolbar above to style it…';
  drawSegments(field, state.segments);
  const selection = fieldSelection(field);
  const counter = el('span', 'greeter-counter');
  const previewBox = el('div', 'greeter-preview');
  const redraw = () => {
    const n = greeterLength(state.segments);
    counter.textContent = `${n}/${GREETER_LIMIT}`;
    counter.classList.toggle('over-limit', n > GREETER_LIMIT);
    previewBox.replaceChildren(el('div', 'greeter-preview-label', 'Preview'), greeterPreview(state.segments, state.image));
  };
  const tools = toolbar(field, selection, () => {
    state.segments = readSegments(field);
    redraw();
    tools.showState();
  });
  field.addEventListener('input', () => {
    state.segments = readSegments(field);
    field.classList.toggle('is-empty', !field.textContent);
    redraw();
  });
  for (const ev of ['keyup', 'mouseup', 'focus']) field.addEventListener(ev, () => { selection.save(); tools.showState(); });

  const pickerBox = el('div', 'greeter-emoji-picker');
  pickerBox.style.display = 'none';
  const emojiBtn = button('btn btn-secondary greeter-emoji', '😀 Emoji', { onClick: () => {
    if (pickerBox.style.display !== 'none') {
      pickerBox.style.display = 'none';
      pickerBox.replaceChildren();
      return;
    }
    pickerBox.replaceChildren(buildEmojiPicker({ texts: ROOM_PICKER, onChoose: (t) => selection.insert(t) }));
    pickerBox.style.display = '';
  } });
  const nameBtn = button('btn btn-secondary greeter-insert-name', '👤 Insert Name',
    { onClick: () => selection.insert(NAME_PLACEHOLDER) });
  for (const b of [nameBtn, emojiBtn]) b.addEventListener('mousedown', (e) => e.preventDefault());
  const row = el('div', 'greeter-row');
  row.append(nameBtn, emojiBtn, counter);

  const status = statusLine('greeter-status');
  const save = () => {
    if (!isConnected()) {
      setStatus(status, OFFLINE.error, 'warning');
      return;
    }
    clientState.socket.emit('update-channel-greeter-settings', { channelId: ch.id, greeter_enabled: check.checked,
      greeter_config: { segments: withoutBlank(state.segments), image_url: state.image || null } });
    m.close();
  };
  const actions = el('div', 'modal-actions');
  actions.append(button('btn btn-secondary greeter-cancel', 'Cancel', { onClick: m.close }),
    button('btn btn-primary greeter-save', 'Save', { onClick: save }));
  m.body.append(enable, hint, tools.bar, field, row, pickerBox, imagePart(state, redraw), previewBox, status, actions);
  field.classList.toggle('is-empty', !field.textContent);
  redraw();
  return m;
}
