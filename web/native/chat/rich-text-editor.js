// RichTextEditor: an editable element with its formatting toolbar, the format that new text gets
// while typing, and the registry of live editors that defaults and font changes reach.
import { el } from '../ui/elements.js';
import { fontFamily } from '../messages/chat-fonts.js';
import { openColourPicker, openFontMenu } from './format-menus.js';
import {
  emptyFormat, formatAt, hasAnyFormat, isEmojiImage, sameFormat, serialise, SIZE_PX, ZWSP,
} from './markup.js';
import { readRoomDefault, validFormat } from './room-defaults.js';
import { selectRange } from '../util/dom.js';

const NAV_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
const TEXT_INPUTS = new Set(['insertText', 'insertCompositionText', 'insertReplacementText']);
const MUTED = 'var(--text-muted)';

const registry = new Set();
export const liveEditors = () => [...registry].filter((e) => e.alive());

function toolButton(text, title, data) {
  const b = el('button', 'rt-btn', text);
  b.type = 'button';
  b.title = title;
  b.tabIndex = -1;
  Object.assign(b.dataset, data);
  return b;
}

// The fixed toolbar: B I U Aa | S M L | colour.
function buildToolbar(toolbar) {
  const colour = toolButton('', 'Text color', { cmd: 'color' });
  colour.classList.add('rt-color-btn');
  colour.append(el('span', 'rt-color-letter', 'A'), el('span', 'rt-color-bar'));
  const font = toolButton('Aa', 'Font', { cmd: 'font' });
  font.classList.add('rt-font-btn');
  toolbar.replaceChildren(
    toolButton('B', 'Bold', { cmd: 'bold' }), toolButton('I', 'Italic', { cmd: 'italic' }),
    toolButton('U', 'Underline', { cmd: 'underline' }), font, el('span', 'rt-divider'),
    toolButton('S', 'Normal text', { size: 's' }), toolButton('M', 'Large text', { size: 'm' }),
    toolButton('L', 'Extra large text', { size: 'l' }), el('span', 'rt-divider'), colour,
  );
  return toolbar;
}

function styleSpan(span, f) {
  if (f.size) span.style.fontSize = SIZE_PX[f.size];
  if (f.font && fontFamily(f.font)) span.style.fontFamily = fontFamily(f.font);
  if (f.color) span.style.color = f.color;
  span.style.fontWeight = f.bold ? 'bold' : 'normal';
  if (f.italic) span.style.fontStyle = 'italic';
  if (f.underline) span.style.textDecoration = 'underline';
}

const copyFormat = (f) => ({ ...emptyFormat(), ...(f || {}) });

export class RichTextEditor {
  constructor(toolbar, editor, { format } = {}) {
    this.toolbar = toolbar || null;
    this.editor = editor;
    editor.classList.add('rt-editor');
    editor.setAttribute('contenteditable', 'true');
    const empty = !this.hasContent();
    this.base = copyFormat(empty ? (validFormat(format) || readRoomDefault()) : null);
    this.pending = copyFormat(this.base);
    this.pendingSpan = null;
    this.savedRange = null;
    this.menu = null;
    this.listeners = [];
    if (this.toolbar) this.wireToolbar();
    this.wireEditor();
    this.on(document, 'selectionchange', () => this.onSelectionChange());
    this.on(document, 'chat-fonts-changed', () => {
      if (!this.alive()) return;
      this.applyBaseStyle();
      this.refreshToolbar();
    });
    this.applyBaseStyle();
    editor.classList.toggle('is-empty', empty);
    this.refreshToolbar();
    registry.add(this);
  }

  on(target, type, fn, options) {
    target.addEventListener(type, fn, options);
    this.listeners.push([target, type, fn, options]);
  }

  // An editor whose element left the page lets go of the document by itself.
  alive() {
    if (this.destroyed) return false;
    if (!this.editor.isConnected) {
      this.destroy();
      return false;
    }
    return true;
  }

  hasContent() {
    const t = this.editor.textContent.replaceAll(ZWSP, '');
    return /\S/.test(t) || [...this.editor.querySelectorAll('img')].some(isEmojiImage);
  }

  range() {
    const sel = document.getSelection?.();
    if (!sel || !sel.rangeCount) return null;
    const r = sel.getRangeAt(0);
    return this.editor.contains(r.startContainer) && this.editor.contains(r.endContainer) ? r : null;
  }

  saveSelection() {
    const r = this.range();
    if (r) this.savedRange = r.cloneRange();
  }

  restoreSelection() {
    const r = this.savedRange;
    if (!r || !this.editor.contains(r.startContainer) || !this.editor.contains(r.endContainer)) return false;
    selectRange(r.cloneRange());
    return true;
  }

  getFormat() {
    return copyFormat(this.base);
  }

  getTaggedText() {
    return serialise(this.editor);
  }

  applyBaseStyle() {
    const s = this.editor.style;
    s.fontSize = this.base.size ? SIZE_PX[this.base.size] : '';
    s.color = this.base.color || '';
    s.fontFamily = (this.base.font && fontFamily(this.base.font)) || '';
  }

  applyDefault(format) {
    this.base = copyFormat(validFormat(format) || emptyFormat());
    this.pending = copyFormat(this.base);
    this.pendingSpan = null;
    this.applyBaseStyle();
    if (!this.hasContent()) {
      this.editor.replaceChildren();
      this.seed(document.activeElement === this.editor);
    }
    this.refreshToolbar();
  }

  clearKeepingStyle() {
    this.editor.replaceChildren();
    this.editor.classList.add('is-empty');
    this.pending = copyFormat(this.base);
    this.pendingSpan = null;
    this.seed(document.activeElement === this.editor);
    this.refreshToolbar();
  }

  // An empty editor with a base format gets a styled span to type into.
  seed(placeCaret) {
    if (!hasAnyFormat(this.base) || this.hasContent()) return;
    this.pending = copyFormat(this.base);
    const span = el('span');
    styleSpan(span, this.pending);
    span.textContent = ZWSP;
    this.editor.replaceChildren(span);
    this.pendingSpan = span;
    if (placeCaret) this.caretInto(span.firstChild, 1);
  }

  caretInto(node, offset) {
    const r = document.createRange();
    r.setStart(node, offset);
    r.collapse(true);
    selectRange(r);
    this.savedRange = r.cloneRange();
  }

  // A span carrying the pending format at the caret: at the caret itself when the caret is in the
  // editor or a text directly in it, else after the editor's child that holds the caret, so that
  // the span never sits inside other formatting.
  makePendingSpan(range) {
    const r = range || this.range();
    const span = el('span');
    styleSpan(span, this.pending);
    span.textContent = ZWSP;
    if (!r) {
      this.editor.appendChild(span);
    } else {
      r.deleteContents();
      const c = r.startContainer;
      if (c === this.editor || c.parentNode === this.editor) {
        r.insertNode(span);
      } else {
        let top = c;
        while (top.parentNode && top.parentNode !== this.editor) top = top.parentNode;
        top.after(span);
      }
    }
    this.pendingSpan = span;
    this.caretInto(span.firstChild, 1);
    return span;
  }

  resetPending() {
    this.pending = copyFormat(this.base);
    this.pendingSpan = null;
  }

  caretFormat(r = this.range()) {
    if (!r) return copyFormat(this.pending);
    const node = r.startContainer.nodeType === 1 ? (r.startContainer.childNodes[r.startOffset - 1] || r.startContainer) : r.startContainer;
    return formatAt(node.nodeType === 1 && node.tagName === 'BR' ? r.startContainer : node, this.editor);
  }

  wireEditor() {
    const ed = this.editor;
    this.on(ed, 'beforeinput', (e) => this.beforeInput(e));
    this.on(ed, 'keydown', (e) => {
      if (NAV_KEYS.has(e.key) && this.hasContent()) this.resetPending();
    });
    this.on(ed, 'keyup', () => this.saveSelection());
    this.on(ed, 'mouseup', () => {
      if (this.hasContent()) this.resetPending();
      this.saveSelection();
    });
    this.on(ed, 'focus', () => {
      if (!this.hasContent() && hasAnyFormat(this.base)) this.seed(true);
      this.saveSelection();
    });
    this.on(ed, 'input', () => ed.classList.toggle('is-empty', !this.hasContent()));
  }

  beforeInput(e) {
    if (!TEXT_INPUTS.has(e.inputType)) return;
    const r = this.range();
    if (!r || !r.collapsed) return;
    if (this.pendingSpan?.isConnected && this.pendingSpan.contains(r.startContainer)) return;
    if (!hasAnyFormat(this.pending) || sameFormat(this.caretFormat(r), this.pending)) return;
    const span = this.makePendingSpan(r);
    if (e.inputType === 'insertText' && typeof e.data === 'string' && e.data) {
      e.preventDefault();
      span.firstChild.appendData(e.data);
      this.caretInto(span.firstChild, span.firstChild.length);
      this.signalInput(e.data);
    }
  }

  signalInput(data = null) {
    const Ctor = typeof InputEvent === 'function' ? InputEvent : Event;
    this.editor.dispatchEvent(new Ctor('input', { bubbles: true, inputType: 'insertText', data }));
  }

  // Text as if typed at the saved caret: the pending format applies.
  insertText(text) {
    this.editor.focus();
    this.restoreSelection();
    let done = false;
    try { done = document.execCommand('insertText', false, text); } catch { done = false; }
    if (!done) {
      let r = this.range();
      if (!r) {
        this.caretInto(this.editor, this.editor.childNodes.length);
        r = this.range();
      }
      r.deleteContents();
      const node = document.createTextNode(text);
      r.insertNode(node);
      this.caretInto(node, node.length);
      this.signalInput(text);
    }
    this.saveSelection();
  }

  // Cleaned content at the caret (a paste), the caret after it.
  insertFragment(frag) {
    this.editor.focus();
    this.restoreSelection();
    let r = this.range();
    if (!r) {
      this.caretInto(this.editor, this.editor.childNodes.length);
      r = this.range();
    }
    r.deleteContents();
    const last = frag.lastChild;
    r.insertNode(frag);
    if (last) {
      const after = document.createRange();
      after.setStartAfter(last);
      after.collapse(true);
      selectRange(after);
    }
    this.saveSelection();
    this.signalInput();
  }

  wireToolbar() {
    buildToolbar(this.toolbar);
    this.on(this.toolbar, 'mousedown', (e) => {
      if (e.target.closest?.('button')) e.preventDefault();
    });
    this.on(this.toolbar, 'click', (e) => {
      const b = e.target.closest?.('button');
      if (!b || !this.toolbar.contains(b)) return;
      if (b.dataset.size) this.setSize(b.dataset.size);
      else if (b.dataset.cmd === 'font') this.toggleFontMenu(b);
      else if (b.dataset.cmd === 'color') this.toggleColourPicker(b);
      else if (b.dataset.cmd) this.toggleAttribute(b.dataset.cmd);
    });
  }

  // The selection to act on: the live one in the editor, else the last one saved there.
  actingRange() {
    const r = this.range();
    if (r) return r;
    return this.restoreSelection() ? this.range() : null;
  }

  afterCommand() {
    this.saveSelection();
    this.refreshToolbar();
    this.signalInput();
  }

  toggleAttribute(attr) {
    const r = this.actingRange();
    if (!r || r.collapsed) {
      const at = this.caretFormat(r);
      this.pending = { ...at, [attr]: !at[attr] };
      this.base[attr] = this.pending[attr];
      this.makePendingSpan(r);
    } else {
      const on = !this.caretFormat(r)[attr];
      try {
        document.execCommand('styleWithCSS', false, true);
        document.execCommand(attr, false, null);
      } catch { /* the selection keeps its look */ }
      this.base[attr] = on;
    }
    this.afterCommand();
  }

  // The selection taken out, a style property stripped from everything in it, wrapped in one
  // span when a value is given, put back and selected.
  restyleSelection(r, prop, value) {
    const frag = r.extractContents();
    for (const e of frag.querySelectorAll('*')) {
      e.style?.removeProperty(prop);
      if (e.tagName === 'FONT') e.removeAttribute(prop === 'color' ? 'color' : 'face');
    }
    let node = frag;
    if (value) {
      const span = el('span');
      span.style.setProperty(prop, value);
      span.appendChild(frag);
      node = span;
    }
    const first = node === frag ? frag.firstChild : node;
    const last = node === frag ? frag.lastChild : node;
    r.insertNode(node);
    if (first && last) {
      const s = document.createRange();
      s.setStartBefore(first);
      s.setEndAfter(last);
      selectRange(s);
    }
  }

  // A choice from the toolbar: the base format takes it; at a caret the pending format does too
  // and gets a span, a selection is restyled by onSelection.
  choose(attr, value, onSelection) {
    this.base[attr] = value;
    this.applyBaseStyle();
    const r = this.actingRange();
    if (!r || r.collapsed) {
      this.pending[attr] = value;
      this.makePendingSpan(r);
    } else {
      onSelection(r);
    }
    this.afterCommand();
  }

  setSize(choice) {
    const size = choice === 'm' || choice === 'l' ? choice : null;
    this.choose('size', size, (r) => this.restyleSelection(r, 'font-size', size ? SIZE_PX[size] : null));
  }

  setFont(key) {
    const family = key ? fontFamily(key) : null;
    this.choose('font', family ? key : null, (r) => this.restyleSelection(r, 'font-family', family));
  }

  setColour(value) {
    const colour = value || null;
    this.choose('color', colour, (r) => {
      if (!colour) {
        this.restyleSelection(r, 'color', null);
        return;
      }
      try {
        document.execCommand('styleWithCSS', false, true);
        document.execCommand('foreColor', false, colour);
      } catch { /* the selection keeps its look */ }
    });
  }

  closeMenu() {
    const m = this.menu;
    this.menu = null;
    m?.close();
  }

  toggleFontMenu(anchor) {
    if (this.menu?.kind === 'font') { this.closeMenu(); return; }
    this.closeMenu();
    const menu = openFontMenu({ anchor, current: this.caretFormat(this.actingRange()).font || this.pending.font,
      onChoose: (key) => this.setFont(key), onClose: () => { if (this.menu === menu) this.menu = null; } });
    menu.kind = 'font';
    this.menu = menu;
  }

  toggleColourPicker(anchor) {
    if (this.menu?.kind === 'color') { this.closeMenu(); return; }
    this.closeMenu();
    const menu = openColourPicker({ anchor, current: this.base.color,
      onChoose: (value) => this.setColour(value), onClose: () => { if (this.menu === menu) this.menu = null; } });
    menu.kind = 'color';
    this.menu = menu;
  }

  onSelectionChange() {
    if (!this.alive()) return;
    if (this.range()) this.refreshToolbar();
  }

  refreshToolbar() {
    const at = this.range() ? this.caretFormat() : this.pending;
    const font = at.font || this.pending.font || null;
    if (font) this.editor.dataset.font = font;
    else delete this.editor.dataset.font;
    if (!this.toolbar) return;
    const q = (s) => this.toolbar.querySelector(s);
    for (const attr of ['bold', 'italic', 'underline']) q(`[data-cmd="${attr}"]`)?.classList.toggle('active', !!(at[attr] || this.pending[attr]));
    const size = at.size || this.pending.size || 's';
    for (const b of this.toolbar.querySelectorAll('[data-size]')) b.classList.toggle('active', b.dataset.size === size);
    const fontBtn = q('[data-cmd="font"]');
    if (fontBtn) {
      fontBtn.classList.toggle('active', !!font);
      fontBtn.style.fontFamily = (font && fontFamily(font)) || '';
    }
    const bar = q('.rt-color-bar');
    if (bar) bar.style.background = at.color || this.pending.color || this.base.color || MUTED;
  }

  destroy() {
    if (this.destroyed) return;
    this.destroyed = true;
    for (const [target, type, fn, options] of this.listeners) target.removeEventListener(type, fn, options);
    this.listeners = [];
    this.closeMenu();
    registry.delete(this);
  }
}
