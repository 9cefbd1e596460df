// Small element builders for drawn panels and dialogs: every text goes in as text.
export function el(tag, cls, content) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (content !== undefined) e.textContent = content;
  return e;
}

// A plain button with its text and, where given, a tooltip.
export function button(cls, text, title) {
  const b = el('button', cls, text);
  b.type = 'button';
  if (title) b.title = title;
  return b;
}

// A button that shows only a glyph, named for pointers and screen readers alike.
export function iconButton(glyph, cls, label) {
  const b = el('button', cls, glyph);
  b.type = 'button';
  b.title = label;
  b.setAttribute('aria-label', label);
  return b;
}

// A select's option, as the Option constructor makes it (which not every host offers).
export function option(label, value) {
  const o = document.createElement('option');
  o.textContent = label;
  o.value = value;
  return o;
}
