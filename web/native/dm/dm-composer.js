// The conversation window's message input: the rich-text editor behind { getText, clear, focus,
// insertText, editor }, the text with its formatting marks.
import { RichTextEditor } from '../chat/rich-text-editor.js';

export function makeComposer(toolbar, input) {
  if (!input) return null;
  const editor = new RichTextEditor(toolbar, input);
  return {
    editor,
    element: input,
    getText: () => editor.getTaggedText().text,
    clear: () => editor.clearKeepingStyle(),
    focus: () => input.focus(),
    insertText: (text) => {
      editor.saveSelection();
      editor.insertText(String(text ?? ''));
    },
  };
}
