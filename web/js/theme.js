// The sign-in screen's theme bar and applying a theme chosen elsewhere (initThemeSwitcher, applyThemeFromServer).
(function () {
  const root = document.documentElement;
  // Inline colours that an accent or a palette may have set on the root; a theme change drops them all.
  const COLOUR_PROPS = ['--accent', '--accent-hover', '--accent-dim', '--accent-glow', '--accent-rgb', '--text-link',
    '--bg-primary', '--bg-secondary', '--bg-tertiary', '--bg-hover', '--bg-active', '--bg-input', '--bg-card',
    '--text-primary', '--text-secondary', '--text-muted', '--border', '--border-light', '--success', '--danger',
    '--warning', '--led-on', '--led-off', '--led-glow'];

  const darkForbidden = function () {
    return typeof window.isDarkThemeDisabled === 'function' && window.isDarkThemeDisabled();
  };
  const applyPolicyUI = function () {
    if (typeof window.applyDarkThemePolicyUI === 'function') window.applyDarkThemePolicyUI();
  };

  function markActive(theme) {
    document.querySelectorAll('button[data-theme]').forEach(function (btn) {
      btn.classList.toggle('active', btn.getAttribute('data-theme') === theme);
    });
  }

  function setTheme(theme) {
    root.setAttribute('data-theme', theme);
    try { localStorage.setItem('zomel_theme', theme); } catch { /* storage may be unavailable */ }
    markActive(theme);
    COLOUR_PROPS.forEach(function (p) { root.style.removeProperty(p); });
    // Neither theme has visual effects of its own, so resetting them only clears the custom marker.
    root.setAttribute('data-fx-custom', '');
  }

  window.initThemeSwitcher = function (containerId) {
    const bar = document.getElementById(containerId);
    if (!bar) return;
    let stored = null;
    try { stored = localStorage.getItem('zomel_theme'); } catch { /* none */ }
    bar.querySelectorAll('[data-theme]').forEach(function (btn) {
      btn.classList.toggle('active', btn.getAttribute('data-theme') === stored);
    });
    if (!bar.dataset.themeBound) {
      bar.dataset.themeBound = '1';
      bar.addEventListener('click', function (e) {
        const btn = e.target.closest('[data-theme]');
        if (!btn || !bar.contains(btn)) return;
        const theme = btn.getAttribute('data-theme');
        if (theme === 'nord' && darkForbidden()) return;
        setTheme(theme);
        applyPolicyUI();
      });
    }
    applyPolicyUI();
  };

  window.applyThemeFromServer = function (theme) {
    if (theme) setTheme(theme === 'nord' && darkForbidden() ? 'daylight' : theme);
    applyPolicyUI();
  };
})();
