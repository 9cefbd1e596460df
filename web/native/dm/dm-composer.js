// The conversation window's message input behind one small interface: { getText, clear, focus,
// insertText }. A plain editable area until the rich-text editor takes its place.
const BLOCKS = new Set(['DIV', 'P', 'LI']);

// The typed text with its line breaks.
function textOf(root) {
  let out = '';
  const walk = (n) => {
    if (n.nodeType === 3) { out += n.data; return; }
    if (n.nodeType !== 1) return;
    if (n.tagName === 'BR') { out += '\n'; return; }
    if (n.tagName === 'IMG') { out += n.getAttribute('alt') || ''; return; }
    if (BLOCKS.has(n.tagName) && out && !out.endsWith('\n')) out += '\n';
    for (const c of n.childNodes) walk(c);
  };
  for (const c of root.childNodes) walk(c);
  return out;
}

function insertAtCaret(root, text) {
  const sel = document.getSelection?.();
  const range = sel && sel.rangeCount && root.contains(sel.getRangeAt(0).commonAncestorContainer) ? sel.getRangeAt(0) : null;
  const node = document.createTextNode(text);
  if (!range) {
    root.append(node);
  } else {
    range.deleteContents();
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
  }
  root.dispatchEvent(new Event('input', { bubbles: true }));
}

export function makeComposer(input) {
  if (!input) return null;
  input.setAttribute('contenteditable', 'true');
  return {
    element: input,
    getText: () => textOf(input),
    clear: () => { input.replaceChildren(); },
    focus: () => input.focus(),
    insertText: (text) => insertAtCaret(input, String(text ?? '')),
  };
}
