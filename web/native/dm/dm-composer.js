// The conversation window's message input: the rich-text editor behind { getText, clear, take, focus,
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
    // Empties the input for what is typed next and answers how to put what it held back in front of that:
    // a message leaves the input when it is sent, and comes back when it could not go.
    take: () => {
      const taken = [...input.childNodes];
      editor.clearKeepingStyle();
      return () => {
        input.prepend(...taken);
        input.classList.toggle('is-empty', !editor.hasContent());
      };
    },
    focus: () => input.focus(),
    insertText: (text) => {
      editor.saveSelection();
      editor.insertText(String(text ?? ''));
    },
  };
}
