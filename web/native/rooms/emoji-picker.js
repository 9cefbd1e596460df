// A room's emoji picker: opened and closed by its button, closed by a click outside it; a choice
// goes in at the editor's saved caret.
import { buildEmojiPicker, ROOM_PICKER } from '../messages/emoji-picker.js';
import { roomPart } from './room-registry.js';

const open = new Map();  // code -> close()

export function closeRoomEmojiPicker(code) {
  open.get(code)?.();
}

// Closes every open room picker through its own close; true when one was open.
export function closeRoomEmojiPickers() {
  const any = open.size > 0;
  for (const close of [...open.values()]) close();
  return any;
}

export function toggleRoomEmojiPicker(code, editor, button) {
  if (open.has(code)) {
    closeRoomEmojiPicker(code);
    return;
  }
  const box = roomPart(code, 'emoji-picker');
  if (!box) return;
  editor.saveSelection();
  box.replaceChildren(buildEmojiPicker({ texts: ROOM_PICKER, onChoose: (text) => editor.insertText(text) }));
  box.style.display = '';
  const outside = (e) => {
    if (!box.contains(e.target) && !(button && button.contains(e.target))) close();
  };
  function close() {
    document.removeEventListener('mousedown', outside, true);
    box.style.display = 'none';
    box.replaceChildren();
    open.delete(code);
  }
  document.addEventListener('mousedown', outside, true);
  open.set(code, close);
}
