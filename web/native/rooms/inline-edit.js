// Editing an own room message in place: a temporary editor over the message's stored text; saving
// sends the new text and shows it through the renderer at once, cancelling puts the body back.
import { markupToEditor } from '../chat/markup.js';
import { RichTextEditor } from '../chat/rich-text-editor.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { selectRange } from '../util/dom.js';
import { messageId } from '../messages/message-basics.js';
import { renderBody } from './message-element.js';

const isEditing = (line) => line.classList.contains('room-editing');

function placeCaretAtEnd(input) {
  const r = document.createRange();
  r.selectNodeContents(input);
  r.collapse(false);
  selectRange(r);
}

export function startInlineEdit(code, line) {
  const body = line.querySelector('.message-body');
  const id = messageId(line.dataset.id);
  if (!body || id === null || isEditing(line)) return null;
  const raw = line.dataset.raw || '';
  const former = [...body.childNodes];
  line.classList.add('room-editing');
  const toolbar = el('div', 'fmt-toolbar room-float-inline-toolbar');
  const input = el('div', 'rt-editor room-float-inline-edit');
  input.setAttribute('contenteditable', 'true');
  input.append(markupToEditor(raw));
  const row = el('div', 'room-float-inline-actions');
  const cancelBtn = el('button', 'room-float-inline-cancel', 'Cancel');
  const saveBtn = el('button', 'room-float-inline-save', 'Save');
  cancelBtn.type = 'button';
  saveBtn.type = 'button';
  row.append(el('span', 'room-float-inline-hint', 'Esc to cancel · Enter to save'), cancelBtn, saveBtn);
  body.replaceChildren(toolbar, input, row);
  const editor = new RichTextEditor(toolbar, input);

  const end = () => {
    editor.destroy();
    line.classList.remove('room-editing');
  };
  const cancel = () => {
    end();
    body.replaceChildren(...former);
  };
  const save = () => {
    const text = editor.getTaggedText().text.trim();
    if (!text || text === raw || text === raw.trim()) {
      cancel();
      return;
    }
    clientState.socket?.emit('edit-message', { code, messageId: id, content: text });
    end();
    renderBody(body, text);
    line.dataset.raw = text;
    if (!line.querySelector('.message-edited')) body.after(el('span', 'message-edited', '(edited)'));
  };

  // The room's other key handlers never see what is typed here.
  for (const type of ['keydown', 'keyup', 'keypress']) input.addEventListener(type, (e) => e.stopPropagation());
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancel();
    }
  });
  cancelBtn.addEventListener('click', cancel);
  saveBtn.addEventListener('click', save);
  input.focus();
  placeCaretAtEnd(input);
  editor.saveSelection();
  return { save, cancel, editor };
}
