// A room's emoji picker: opened and closed by its button, closed by a press outside it or Escape; a
// choice goes in at the editor's saved caret.
import { buildEmojiPicker, ROOM_PICKER } from '../messages/emoji-picker.js';
import { openPopup, PRESSES } from '../ui/popup.js';
import { roomPart } from './room-registry.js';

const open = new Map();  // code -> the open picker's popup

export function closeRoomEmojiPicker(code) {
  open.get(code)?.close();
}

// Closes every open room picker through its own close; true when one was open.
export function closeRoomEmojiPickers() {
  const any = open.size > 0;
  for (const popup of [...open.values()]) popup.close();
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
  // It stands in the composer, where the room's style sheet puts it.
  const popup = openPopup(box, { inPlace: true, keep: true, closeOn: PRESSES, inside: (e) => !!button?.contains(e.target),
    onClose: () => {
      box.style.display = 'none';
      box.replaceChildren();
      if (open.get(code) === popup) open.delete(code);
    } });
  open.set(code, popup);
}
