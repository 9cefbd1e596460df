// Small element builders for drawn panels and dialogs: every text goes in as text.
export function el(tag, cls, content) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (content !== undefined) e.textContent = content;
  return e;
}

// A button (never a form's submit) with its text. `title` is its tooltip; `label` names it for screen
// readers where the text is only a glyph, and is the tooltip too unless a title is given; `onClick`
// is its click handler.
export function button(cls, text, { title, label, onClick } = {}) {
  const b = el('button', cls, text);
  b.type = 'button';
  if (title || label) b.title = title || label;
  if (label) b.setAttribute('aria-label', label);
  if (onClick) b.addEventListener('click', onClick);
  return b;
}

// A select's option, as the Option constructor makes it (which not every host offers).
export function option(label, value) {
  const o = document.createElement('option');
  o.textContent = label;
  o.value = value;
  return o;
}
