// The home screen's theme switcher and accent orbit, and the accent colours they set (zomelRestoreAccent, zomelApplyThemeLabel).
(function () {
  const root = document.documentElement;
  const THEMES = { nord: { label: 'Dark', icon: '❄', key: 'nord_accent', glow: 0.22 },
    daylight: { label: 'Light', icon: '☀', key: 'cloudy_accent', glow: 0.14 } };
  const ACCENTS = [
    { key: 'teal', label: 'Teal', nord: '#3ECFAC', daylight: '#1E8A9E' },
    { key: 'blue', label: 'Blue', nord: '#4C9AFF', daylight: '#2F6FDE' },
    { key: 'violet', label: 'Violet', nord: '#9B8CFA', daylight: '#7C5CFC' },
    { key: 'rose', label: 'Rose', nord: '#FB7BA2', daylight: '#E1477B' },
    { key: 'amber', label: 'Amber', nord: '#F5B84C', daylight: '#D68A1F' },
    { key: 'slate', label: 'Slate', nord: '#A6B0C3', daylight: '#5B6779' },
  ];
  const ACCENT_PROPS = ['--accent', '--accent-hover', '--accent-dim', '--accent-glow', '--accent-rgb', '--text-link'];
  const ORBIT_RADIUS = 27;

  function read(key) {
    try { return localStorage.getItem(key); } catch { return null; }
  }
  function write(key, value) {
    try { localStorage.setItem(key, value); } catch { /* storage may be unavailable */ }
  }
  const otherTheme = function (theme) { return theme === 'nord' ? 'daylight' : 'nord'; };

  // A hex that does not parse counts as this violet in the arithmetic.
  function channels(hex) {
    const m = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim());
    const n = m ? parseInt(m[1], 16) : 0x7c5cfc;
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  function toHex(rgb) {
    return '#' + rgb.map(function (c) {
      const v = Math.max(0, Math.min(255, Math.round(c)));
      return (v < 16 ? '0' : '') + v.toString(16);
    }).join('');
  }
  function mix(rgb, target, share) {
    return toHex(rgb.map(function (c) { return c + (target - c) * share; }));
  }

  function setAccentProps(hex, theme) {
    const rgb = channels(hex);
    const hover = mix(rgb, 255, 0.16);
    root.style.setProperty('--accent', hex);
    root.style.setProperty('--accent-hover', hover);
    root.style.setProperty('--accent-dim', mix(rgb, 0, 0.18));
    root.style.setProperty('--accent-glow', 'rgba(' + rgb.join(',') + ',' + THEMES[theme].glow + ')');
    root.style.setProperty('--accent-rgb', rgb.join(','));
    root.style.setProperty('--text-link', hover);
  }

  const broadcast = function () {
    if (typeof window.quelvaneBroadcastTheme === 'function') {
      try { window.quelvaneBroadcastTheme(); } catch { /* the other windows miss one report */ }
    }
  };

  function closeOrbit(orbit) {
    orbit.classList.remove('open');
    const hub = orbit.querySelector('.accent-orbit-hub');
    if (hub) hub.setAttribute('aria-expanded', 'false');
  }

  function buildOrbit(orbit) {
    if (orbit.dataset.orbitBuilt) return;
    orbit.dataset.orbitBuilt = '1';
    const hub = document.createElement('button');
    hub.type = 'button';
    hub.className = 'accent-orbit-hub';
    hub.title = 'Accent color';
    hub.setAttribute('aria-label', 'Change accent color');
    hub.setAttribute('aria-haspopup', 'menu');
    hub.setAttribute('aria-expanded', 'false');
    hub.addEventListener('click', function () {
      const open = orbit.classList.toggle('open');
      hub.setAttribute('aria-expanded', String(open));
    });
    const ring = document.createElement('div');
    ring.className = 'accent-orbit-ring';
    ring.setAttribute('role', 'menu');
    ACCENTS.forEach(function (accent, i) {
      const angle = Math.PI * (1 - i / (ACCENTS.length - 1));
      const sw = document.createElement('button');
      sw.type = 'button';
      sw.className = 'accent-orbit-swatch';
      sw.setAttribute('role', 'menuitemradio');
      sw.dataset.key = accent.key;
      sw.style.setProperty('--sx', Math.round(Math.cos(angle) * ORBIT_RADIUS) + 'px');
      sw.style.setProperty('--sy', Math.round(-Math.sin(angle) * ORBIT_RADIUS) + 'px');
      sw.style.setProperty('--i', String(i));
      sw.addEventListener('click', function () {
        applyAccent(currentTheme(), sw.dataset.hex, false);
        closeOrbit(orbit);
      });
      ring.appendChild(sw);
    });
    orbit.appendChild(hub);
    orbit.appendChild(ring);
  }

  const currentTheme = function () { return root.getAttribute('data-theme'); };

  // Applies the accent of a theme: the given hex, else the stored one; either counts only when it is
  // one of that theme's swatches, so a colour stored for the other theme falls back to teal.
  function applyAccent(theme, hex, quiet) {
    const orbits = document.querySelectorAll('.accent-orbit');
    if (!THEMES[theme]) {
      orbits.forEach(function (o) { o.style.display = 'none'; closeOrbit(o); });
      ACCENT_PROPS.forEach(function (p) { root.style.removeProperty(p); });
      return;
    }
    const wanted = String(hex || read(THEMES[theme].key) || '').toLowerCase();
    const chosen = ACCENTS.filter(function (a) { return a[theme].toLowerCase() === wanted; })[0] || ACCENTS[0];
    const value = chosen[theme];
    orbits.forEach(function (orbit) {
      buildOrbit(orbit);
      orbit.style.display = 'flex';
      orbit.querySelectorAll('.accent-orbit-swatch').forEach(function (sw) {
        const accent = ACCENTS.filter(function (a) { return a.key === sw.dataset.key; })[0];
        sw.style.setProperty('--sw-color', accent[theme]);
        sw.dataset.hex = accent[theme];
        sw.title = accent.label;
        sw.setAttribute('aria-label', accent.label);
        const on = accent[theme].toLowerCase() === value.toLowerCase();
        sw.classList.toggle('active', on);
        sw.setAttribute('aria-checked', String(on));
      });
      const hub = orbit.querySelector('.accent-orbit-hub');
      if (hub) hub.style.setProperty('--hub-color', value);
    });
    setAccentProps(value, theme);
    write(THEMES[theme].key, value);
    if (!quiet) broadcast();
  }

  function drawSwitchers(theme) {
    const t = THEMES[theme] || THEMES.daylight;
    const other = THEMES[otherTheme(theme)];
    document.querySelectorAll('.status-theme-switcher').forEach(function (el) {
      el.setAttribute('data-active-theme', theme);
      el.textContent = '';
      const icon = document.createElement('span');
      icon.className = 'sts-icon';
      icon.textContent = t.icon;
      const label = document.createElement('span');
      label.className = 'sts-label';
      label.textContent = t.label;
      el.appendChild(icon);
      el.appendChild(label);
      el.title = 'Switch to ' + other.label;
    });
  }

  function applyTheme(theme) {
    write('zomel_effects', 'none');
    // The theme script does the shared part: the forbidden-dark rule, storing, buttons, inline colours.
    if (typeof window.applyThemeFromServer === 'function') window.applyThemeFromServer(theme);
    const applied = currentTheme();
    drawSwitchers(applied);
    applyAccent(applied, null, true);
    broadcast();
  }

  window.zomelRestoreAccent = function (theme) {
    applyAccent(theme || currentTheme(), null, true);
  };
  window.zomelApplyThemeLabel = function (theme) {
    drawSwitchers(theme || currentTheme());
  };

  function init() {
    const stored = read('zomel_theme');
    if (stored !== 'nord' && stored !== 'daylight') applyTheme('daylight');
    const theme = currentTheme();
    drawSwitchers(theme);
    applyAccent(theme, null, true);
    document.querySelectorAll('.status-theme-switcher').forEach(function (el) {
      el.addEventListener('click', function () {
        applyTheme(otherTheme(el.getAttribute('data-active-theme')));
      });
    });
    document.addEventListener('click', function (e) {
      document.querySelectorAll('.accent-orbit.open').forEach(function (orbit) {
        if (!orbit.contains(e.target)) closeOrbit(orbit);
      });
    });
    document.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') document.querySelectorAll('.accent-orbit.open').forEach(closeOrbit);
    });
    if (typeof window.applyDarkThemePolicyUI === 'function') window.applyDarkThemePolicyUI();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
