// Turns the settings window's long column of sections into pages opened from its navigation, with a header, a save bar and narrow-window views.
(function () {
  const NARROW_MAX = 720;
  const STORE_KEY = 'qv_settings_page';
  const SAVED_MS = 2000;
  const SAVE_LABEL = 'Save Settings';
  const SAVE_HINT = 'Saved on this device.';
  const PLAIN_CONTROLS = '.toggle-row input[type="checkbox"], .select-row select, .volume-row input, .settings-picker, [class*="-picker"]';
  const BACK_ICON = '<svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><path d="M10 3L5 8l5 5" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>';

  function setUp(frame) {
    if (!frame || frame.dataset.spReady) return;
    const box = frame.querySelector('.modal-settings');
    const nav = frame.querySelector('#settings-nav') || document.getElementById('settings-nav');
    const body = frame.querySelector('.settings-body');
    if (!box || !nav || !body) return;
    frame.dataset.spReady = '1';
    box.setAttribute('data-pages', '1');
    const adminPanel = document.getElementById('admin-mod-panel');

    const items = Array.prototype.slice.call(nav.querySelectorAll('.settings-nav-item[data-target]'));
    const targets = {};
    items.forEach(function (item) {
      item.tabIndex = 0;
      item.setAttribute('role', 'link');
      targets[item.dataset.target] = item;
    });
    const itemOf = function (page) { return Object.prototype.hasOwnProperty.call(targets, page) ? targets[page] : null; };

    // Units in document order; the panel of administrator sections counts through its children.
    const units = [];
    Array.prototype.forEach.call(body.children, function (child) {
      if (child === adminPanel) {
        Array.prototype.forEach.call(child.children, function (inner) {
          if (inner.classList.contains('admin-settings') || itemOf(inner.id)) units.push(inner);
        });
      } else if (child.classList.contains('settings-section') || itemOf(child.id)) {
        units.push(child);
      }
    });
    const firstOwned = units.filter(function (u) { return itemOf(u.id); })[0];
    let owner = firstOwned ? firstOwned.id : '';
    units.forEach(function (u) {
      if (itemOf(u.id)) owner = u.id;
      u.classList.add('sp-unit');
      u.setAttribute('data-page', owner);
    });

    const head = document.createElement('div');
    head.className = 'sp-head';
    head.innerHTML = '<button type="button" class="sp-back" title="Back to all settings" aria-label="Back to all settings">' +
      BACK_ICON + '</button><span class="sp-head-icon" aria-hidden="true"></span>' +
      '<div class="sp-head-text"><span class="sp-head-kicker"></span><h2 class="sp-head-title" tabindex="-1"></h2></div>';
    body.insertBefore(head, body.firstChild);
    const back = head.querySelector('.sp-back');
    const headIcon = head.querySelector('.sp-head-icon');
    const kicker = head.querySelector('.sp-head-kicker');
    const title = head.querySelector('.sp-head-title');

    const bar = document.createElement('div');
    bar.className = 'admin-save-bar sp-user-save';
    bar.hidden = true;
    bar.innerHTML = '<button type="button" id="user-settings-save-btn" class="btn btn-accent btn-admin-save"></button>' +
      '<span class="sp-save-hint"></span>';
    body.appendChild(bar);
    const saveBtn = bar.querySelector('button');
    const saveHint = bar.querySelector('.sp-save-hint');
    saveBtn.textContent = SAVE_LABEL;
    saveHint.textContent = SAVE_HINT;

    const displayed = function () {
      return frame.isConnected && getComputedStyle(frame).display !== 'none';
    };
    const narrow = function () {
      const w = frame.getBoundingClientRect().width;
      return w >= 1 && w <= NARROW_MAX;
    };
    const hidden = function (item) {
      return !item || item.style.display === 'none' || item.classList.contains('nav-filtered-out') ||
        getComputedStyle(item).display === 'none';
    };
    const visibleItems = function () { return items.filter(function (i) { return !hidden(i); }); };
    const current = function () { return frame.getAttribute('data-page') || ''; };
    const groupOf = function (item) {
      for (let el = item.previousElementSibling; el; el = el.previousElementSibling) {
        if (el.classList.contains('settings-nav-group')) return el.textContent.trim();
      }
      return '';
    };
    const firstTitle = function (unit) {
      for (let i = 0; i < unit.children.length; i++) {
        const c = unit.children[i];
        if (c.classList.contains('settings-section-title')) return c.textContent.trim();
      }
      const first = unit.firstElementChild;
      return first && first.classList.contains('settings-section-subtitle') ? first.textContent.trim() : '';
    };

    function updateSaveBar(page) {
      const pageUnits = units.filter(function (u) { return u.getAttribute('data-page') === page; });
      const inAdmin = adminPanel && pageUnits.some(function (u) { return adminPanel.contains(u); });
      const plain = !inAdmin && pageUnits.some(function (u) {
        return !(adminPanel && adminPanel.contains(u)) && u.querySelector(PLAIN_CONTROLS);
      });
      bar.hidden = !plain;
      bar.classList.toggle('is-on', plain);
    }

    function show(page, remember) {
      const item = itemOf(page);
      frame.setAttribute('data-page', page);
      const pageUnits = [];
      units.forEach(function (u) {
        const on = u.getAttribute('data-page') === page;
        u.classList.toggle('sp-current', on);
        u.classList.remove('settings-flash', 'sp-dup-title');
        if (on) pageUnits.push(u);
      });
      if (adminPanel) adminPanel.classList.toggle('sp-current', pageUnits.some(function (u) { return adminPanel.contains(u); }));
      items.forEach(function (i) {
        const on = i === item;
        i.classList.toggle('active', on);
        if (on) i.setAttribute('aria-current', 'page');
        else i.removeAttribute('aria-current');
      });
      const text = item ? item.textContent.trim() : '';
      title.textContent = text;
      kicker.textContent = item ? groupOf(item) : '';
      if (item && displayed()) {
        const cs = getComputedStyle(item);
        headIcon.style.setProperty('--sm-ic', cs.getPropertyValue('--sm-ic'));
        headIcon.style.setProperty('--sm-tile', cs.getPropertyValue('--sm-tile'));
      }
      const first = pageUnits[0];
      if (first && text && firstTitle(first).toLowerCase() === text.toLowerCase()) first.classList.add('sp-dup-title');
      if (displayed()) body.scrollTop = 0;
      if (remember !== false) {
        try { sessionStorage.setItem(STORE_KEY, page); } catch { /* storage may be unavailable */ }
      }
      updateSaveBar(page);
    }

    function transition(kind, change) {
      const reduce = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
      if (typeof document.startViewTransition !== 'function' || reduce || !displayed()) {
        change();
        return;
      }
      const root = document.documentElement;
      root.classList.add('sp-vt', 'sp-vt-' + kind);
      const done = function () { root.classList.remove('sp-vt', 'sp-vt-forward', 'sp-vt-back', 'sp-vt-swap'); };
      try {
        document.startViewTransition(change).finished.then(done, done);
      } catch {
        done();
        change();
      }
    }

    const setView = function (view) { box.setAttribute('data-view', view); };

    function open(item, byKeyboard) {
      const page = item.dataset.target;
      if (!units.some(function (u) { return u.getAttribute('data-page') === page; }) && !document.getElementById(page)) return;
      const fromList = box.getAttribute('data-view') === 'list';
      if (!fromList && page === current()) return;
      transition(fromList ? 'forward' : 'swap', function () {
        show(page);
        setView('page');
        if (byKeyboard) title.focus();
      });
    }

    nav.addEventListener('click', function (e) {
      const item = e.target.closest('.settings-nav-item[data-target]');
      if (item && nav.contains(item)) open(item, e.detail === 0);
    });
    nav.addEventListener('keydown', function (e) {
      const item = e.target.closest && e.target.closest('.settings-nav-item[data-target]');
      if (!item) return;
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        open(item, true);
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const list = visibleItems();
        const next = list[list.indexOf(item) + (e.key === 'ArrowDown' ? 1 : -1)];
        if (next) next.focus();
      }
    });
    back.addEventListener('click', function () {
      transition('back', function () {
        setView('list');
        const item = itemOf(current());
        if (item) item.focus();
      });
    });

    saveBtn.addEventListener('click', function () {
      const focused = document.activeElement;
      if (focused && focused !== saveBtn && body.contains(focused) && typeof focused.blur === 'function') focused.blur();
      window.dispatchEvent(new CustomEvent('settings:save', { detail: { page: current() } }));
      saveBtn.textContent = 'Saved ✓';
      saveHint.textContent = 'Your settings are saved.';
      clearTimeout(saveBtn._spTimer);
      saveBtn._spTimer = setTimeout(function () {
        saveBtn.textContent = SAVE_LABEL;
        saveHint.textContent = SAVE_HINT;
      }, SAVED_MS);
    });

    body.addEventListener('scroll', function (e) { e.stopPropagation(); });

    const firstPage = function () {
      const first = visibleItems()[0];
      return first ? first.dataset.target : (units[0] ? units[0].getAttribute('data-page') : '');
    };

    // The page shown at set-up is a placeholder: the first opening prefers the page stored in this window.
    let opened = false;
    function restore() {
      let stored = '';
      try { stored = sessionStorage.getItem(STORE_KEY) || ''; } catch { stored = ''; }
      let page = opened ? current() || stored : stored || current();
      opened = true;
      if (hidden(itemOf(page))) page = firstPage();
      if (page) show(page);
      setView(narrow() ? 'list' : 'page');
    }

    let wasDisplayed = false;
    function checkDisplayed() {
      const now = displayed();
      if (now && !wasDisplayed) requestAnimationFrame(restore);
      wasDisplayed = now;
    }
    function checkWidth() {
      if (box.getAttribute('data-view') === 'list' && !narrow() && displayed()) setView('page');
    }

    new MutationObserver(checkDisplayed).observe(frame, { attributes: true, attributeFilter: ['style', 'class'] });
    new MutationObserver(function () {
      const item = itemOf(current());
      if (item && hidden(item)) {
        const page = firstPage();
        if (page && page !== current()) show(page);
      }
    }).observe(nav, { attributes: true, attributeFilter: ['style', 'class'], subtree: true });
    if (typeof ResizeObserver === 'function') new ResizeObserver(checkWidth).observe(frame);
    window.addEventListener('resize', checkWidth);

    const start = firstPage();
    if (start) show(start, false);
    setView('page');
    checkDisplayed();
  }

  function init() {
    const frame = document.getElementById('settings-modal') || document.getElementById('native-settings-modal');
    setUp(frame);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
