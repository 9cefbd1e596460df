// The drop-down lists of the settings page's selects (select.avs-select): drawn in the page, so that
// they follow its theme, and driven by the mouse and the keys as the system's own are.
(function () {
  'use strict';

  var dd = null;   // {select, list, index}

  function close(refocus) {
    if (!dd) return;
    var d = dd;
    dd = null;
    d.list.remove();
    if (refocus) d.select.focus();
  }

  function highlight(i) {
    var opts = dd.list.children;
    if (!opts.length) return;
    dd.index = Math.max(0, Math.min(opts.length - 1, i));
    Array.prototype.forEach.call(opts, function (o, k) { o.classList.toggle('highlight', k === dd.index); });
    opts[dd.index].scrollIntoView({ block: 'nearest' });
  }

  function choose(i) {
    var select = dd.select;
    close(true);
    if (select.selectedIndex === i) return;
    select.selectedIndex = i;
    select.dispatchEvent(new Event('input', { bubbles: true }));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function open(select) {
    close(false);
    if (select.disabled) return;
    var list = PageKit.el('div', 'avs-dd');
    list.setAttribute('role', 'listbox');
    Array.prototype.forEach.call(select.options, function (o, i) {
      var item = PageKit.el('div', 'avs-dd-option', o.textContent);
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', i === select.selectedIndex ? 'true' : 'false');
      item.addEventListener('pointermove', function () { highlight(i); });
      item.addEventListener('mousedown', function (e) { e.preventDefault(); });
      item.addEventListener('click', function () { choose(i); });
      list.appendChild(item);
    });
    document.body.appendChild(list);
    var r = select.getBoundingClientRect();
    var below = window.innerHeight - r.bottom;
    var above = r.top;
    var up = below < 160 && above > below;
    var height = Math.max(120, Math.min(280, (up ? above : below) - 8));
    list.style.left = r.left + 'px';
    list.style.width = r.width + 'px';
    list.style.maxHeight = height + 'px';
    if (up) list.style.bottom = (window.innerHeight - r.top + 2) + 'px';
    else list.style.top = (r.bottom + 2) + 'px';
    dd = { select: select, list: list, index: select.selectedIndex };
    highlight(Math.max(0, select.selectedIndex));
  }

  // Touch and pen keep the system list: the mouse events they cause carry no pointer type.
  var pointer = 'mouse';
  document.addEventListener('pointerdown', function (e) { pointer = e.pointerType || 'mouse'; }, true);
  Array.prototype.forEach.call(document.querySelectorAll('select.avs-select'), function (select) {
    select.addEventListener('mousedown', function (e) {
      if (e.button !== 0 || pointer !== 'mouse') return;
      e.preventDefault();
      select.focus();
      if (dd && dd.select === select) close(false);
      else open(select);
    });
    select.addEventListener('keydown', function (e) {
      if (dd && dd.select === select) return;
      var opens = e.key === ' ' || e.key === 'Enter' || e.key === 'F4' ||
        (e.altKey && (e.key === 'ArrowDown' || e.key === 'ArrowUp'));
      if (!opens) return;
      e.preventDefault();
      open(select);
    });
  });
  document.addEventListener('keydown', function (e) {
    if (!dd) return;
    var page = Math.max(1, Math.floor(dd.list.clientHeight / 30) || 5);
    var moves = { ArrowDown: dd.index + 1, ArrowUp: dd.index - 1, Home: 0, End: dd.list.children.length - 1,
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
  document.addEventListener('mousedown', function (e) {
    if (dd && !dd.list.contains(e.target) && e.target !== dd.select) close(false);
  }, true);
  window.addEventListener('resize', function () { close(false); });
  window.addEventListener('blur', function () { close(false); });
  document.getElementById('avs-content').addEventListener('scroll', function () { close(false); });
  window.addEventListener('scroll', function () { close(false); });
})();
