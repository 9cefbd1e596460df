// The drop-down lists of the settings page's selects (select.avs-select): drawn in the page, so that
// they follow its theme, and driven by the mouse and the keys as the system's own are.
import { el } from '../ui/elements.js';

// Binds every select.avs-select of the page's document; `scroller` is the content that scrolls.
export function bindDropdowns(doc, scroller) {
  const win = doc.defaultView;
  let dd = null;   // {select, list, index}

  function close(refocus) {
    if (!dd) return;
    const d = dd;
    dd = null;
    d.list.remove();
    if (refocus) d.select.focus();
  }

  function highlight(i) {
    const opts = dd.list.children;
    if (!opts.length) return;
    dd.index = Math.max(0, Math.min(opts.length - 1, i));
    Array.prototype.forEach.call(opts, (o, k) => o.classList.toggle('highlight', k === dd.index));
    opts[dd.index].scrollIntoView({ block: 'nearest' });
  }

  function choose(i) {
    const { select } = dd;
    close(true);
    if (select.selectedIndex === i) return;
    select.selectedIndex = i;
    select.dispatchEvent(new win.Event('input', { bubbles: true }));
    select.dispatchEvent(new win.Event('change', { bubbles: true }));
  }

  function open(select) {
    close(false);
    if (select.disabled) return;
    const list = el('div', 'avs-dd');
    list.setAttribute('role', 'listbox');
    Array.prototype.forEach.call(select.options, (o, i) => {
      const item = el('div', 'avs-dd-option', o.textContent);
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', i === select.selectedIndex ? 'true' : 'false');
      item.addEventListener('pointermove', () => highlight(i));
      item.addEventListener('mousedown', (e) => e.preventDefault());
      item.addEventListener('click', () => choose(i));
      list.appendChild(item);
    });
    doc.body.appendChild(list);
    const r = select.getBoundingClientRect();
    const below = win.innerHeight - r.bottom;
    const above = r.top;
    const up = below < 160 && above > below;
    const height = Math.max(120, Math.min(280, (up ? above : below) - 8));
    list.style.left = `${r.left}px`;
    list.style.width = `${r.width}px`;
    list.style.maxHeight = `${height}px`;
    if (up) list.style.bottom = `${win.innerHeight - r.top + 2}px`;
    else list.style.top = `${r.bottom + 2}px`;
    dd = { select, list, index: select.selectedIndex };
    highlight(Math.max(0, select.selectedIndex));
  }

  // Touch and pen keep the system list: the mouse events they cause carry no pointer type.
  let pointer = 'mouse';
  doc.addEventListener('pointerdown', (e) => { pointer = e.pointerType || 'mouse'; }, true);
  for (const select of doc.querySelectorAll('select.avs-select')) {
    select.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || pointer !== 'mouse') return;
      e.preventDefault();
      select.focus();
      if (dd && dd.select === select) close(false);
      else open(select);
    });
    select.addEventListener('keydown', (e) => {
      if (dd && dd.select === select) return;
      const opens = e.key === ' ' || e.key === 'Enter' || e.key === 'F4' ||
        (e.altKey && (e.key === 'ArrowDown' || e.key === 'ArrowUp'));
      if (!opens) return;
      e.preventDefault();
      open(select);
    });
  }
  doc.addEventListener('keydown', (e) => {
    if (!dd) return;
    const page = Math.max(1, Math.floor(dd.list.clientHeight / 30) || 5);
    const moves = { ArrowDown: dd.index + 1, ArrowUp: dd.index - 1, Home: 0, End: dd.list.children.length - 1,
      PageDown: dd.index + page, PageUp: dd.index - page };
    if (Object.prototype.hasOwnProperty.call(moves, e.key)) {
      e.preventDefault();
      e.stopPropagation();
      highlight(moves[e.key]);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      e.stopPropagation();
      choose(dd.index);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === 'Tab') {
      close(false);
    }
  }, true);
  doc.addEventListener('mousedown', (e) => {
    if (dd && !dd.list.contains(e.target) && e.target !== dd.select) close(false);
  }, true);
  win.addEventListener('resize', () => close(false));
  win.addEventListener('blur', () => close(false));
  scroller.addEventListener('scroll', () => close(false));
  win.addEventListener('scroll', () => close(false));
}
