// The server's permission for the dark theme: its cached value, the controls it disables and its enforcement.
(function () {
  const KEY = 'zomel_dark_theme_enabled';
  const DISABLED_TITLE = 'Disabled by admin';

  function read(key) {
    try { return localStorage.getItem(key); } catch { return null; }
  }

  window.isDarkThemeDisabled = function () {
    return read(KEY) === 'false';
  };

  window.setDarkThemeEnabledCache = function (value) {
    const text = value === true || value === false ? String(value) : value;
    if (text !== 'true' && text !== 'false') return;
    try { localStorage.setItem(KEY, text); } catch { /* storage may be unavailable */ }
  };

  window.applyDarkThemePolicyUI = function () {
    const forbidden = window.isDarkThemeDisabled();
    const switchers = Array.prototype.slice.call(document.querySelectorAll('.status-theme-switcher'));
    const byId = document.getElementById('status-theme-switcher');
    if (byId && switchers.indexOf(byId) < 0) switchers.push(byId);
    switchers.forEach(function (el) { el.style.display = forbidden ? 'none' : ''; });
    document.querySelectorAll('button[data-theme="nord"]').forEach(function (btn) {
      if (forbidden) {
        if (!btn.classList.contains('theme-btn-disabled')) btn.dataset.titleAllowed = btn.getAttribute('title') || '';
        btn.classList.add('theme-btn-disabled');
        btn.title = DISABLED_TITLE;
        btn.setAttribute('aria-disabled', 'true');
      } else if (btn.classList.contains('theme-btn-disabled')) {
        // The button gets back the title it had before it was disabled.
        btn.classList.remove('theme-btn-disabled');
        btn.title = btn.dataset.titleAllowed || '';
        delete btn.dataset.titleAllowed;
        btn.removeAttribute('aria-disabled');
      }
    });
  };

  window.enforceDarkThemePolicy = function () {
    const root = document.documentElement;
    if (window.isDarkThemeDisabled() && root.getAttribute('data-theme') === 'nord') {
      if (typeof window.applyThemeFromServer === 'function') {
        window.applyThemeFromServer('daylight');
      } else {
        root.setAttribute('data-theme', 'daylight');
        try { localStorage.setItem('zomel_theme', 'daylight'); } catch { /* storage may be unavailable */ }
      }
    }
    window.applyDarkThemePolicyUI();
  };
})();
