// The appearance scripts on the real page: start state, accent colours, the dark-theme policy and the switchers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageWithScripts, click, key } from './support/page-scripts.mjs';

const HEAD = ['js/theme-init.js', 'js/dark-theme-policy.js'];
const ALL = [...HEAD, 'js/theme.js', 'js/status-theme-switcher.js'];

const rootProps = (win) => {
  const s = win.document.documentElement.style;
  return Object.fromEntries(['--accent', '--accent-hover', '--accent-dim', '--accent-glow', '--accent-rgb', '--text-link']
    .map((p) => [p, s.getPropertyValue(p)]));
};

test('the head script settles the theme before the body draws', async () => {
  const cases = [
    { name: 'no key', local: {}, theme: 'daylight', stored: 'daylight' },
    { name: 'a theme of an older version', local: { zomel_theme: 'midnight' }, theme: 'daylight', stored: 'daylight' },
    { name: 'dark allowed', local: { zomel_theme: 'nord', zomel_dark_theme_enabled: 'true' }, theme: 'nord', stored: 'nord' },
    { name: 'dark forbidden', local: { zomel_theme: 'nord', zomel_dark_theme_enabled: 'false' }, theme: 'daylight', stored: 'nord' },
    { name: 'light', local: { zomel_theme: 'daylight', 'zomel-fontsize': 'large', qv_room_btn_shape: 'rectangular',
      qv_room_design: 'studio' }, theme: 'daylight', stored: 'daylight', fontsize: 'large', btn: 'rectangular', design: 'studio' },
  ];
  for (const c of cases) {
    const win = await pageWithScripts({ scripts: HEAD, local: c.local });
    const root = win.document.documentElement;
    assert.equal(root.getAttribute('data-theme'), c.theme, c.name);
    assert.equal(win.localStorage.getItem('zomel_theme'), c.stored, c.name);
    assert.equal(root.getAttribute('data-fx-custom'), '', c.name);
    assert.equal(root.getAttribute('data-fontsize'), c.fontsize || 'normal', c.name);
    assert.equal(root.getAttribute('data-room-btn'), c.btn || 'rounded', c.name);
    assert.equal(root.getAttribute('data-room-design'), c.design || 'stage', c.name);
  }
});

test('room shape and design are normalised, stored and follow other windows', async () => {
  const win = await pageWithScripts({ scripts: HEAD });
  const root = win.document.documentElement;
  for (const [given, shape] of [['rectangular', 'rectangular'], ['pill', 'rounded'], [undefined, 'rounded']]) {
    win.applyRoomButtonShape(given);
    assert.equal(root.getAttribute('data-room-btn'), shape);
    assert.equal(win.localStorage.getItem('qv_room_btn_shape'), shape);
  }
  for (const [given, design] of [['studio', 'studio'], ['classic', 'stage']]) {
    win.applyRoomDesign(given);
    assert.equal(root.getAttribute('data-room-design'), design);
    assert.equal(win.localStorage.getItem('qv_room_design'), design);
  }
  win.localStorage.setItem('zomel-fontsize', 'x-large');
  win.localStorage.setItem('qv_room_design', 'studio');
  win.dispatchEvent(new win.StorageEvent('storage', { key: 'zomel-fontsize' }));
  win.dispatchEvent(new win.StorageEvent('storage', { key: 'qv_room_design' }));
  assert.equal(root.getAttribute('data-fontsize'), 'x-large');
  assert.equal(root.getAttribute('data-room-design'), 'studio');
  win.localStorage.clear();
  win.dispatchEvent(new win.StorageEvent('storage', { key: null }));
  assert.equal(root.getAttribute('data-fontsize'), 'normal');
});

test('accent colours: mixing toward white and black, glow per theme, fallback to teal', async () => {
  const cases = [
    { theme: 'nord', stored: '#3ECFAC', accent: '#3ECFAC', hover: '#5dd7b9', dim: '#33aa8d', glow: 'rgba(62,207,172,0.22)', rgb: '62,207,172' },
    { theme: 'daylight', stored: '#1E8A9E', accent: '#1E8A9E', hover: '#429dae', dim: '#197182', glow: 'rgba(30,138,158,0.14)', rgb: '30,138,158' },
    { theme: 'daylight', stored: '#e1477b', accent: '#E1477B', hover: '#e66490', dim: '#b93a65', glow: 'rgba(225,71,123,0.14)', rgb: '225,71,123' },
    // a light swatch stored as the dark accent, and a text that is no colour, both give that theme's teal
    { theme: 'nord', stored: '#7C5CFC', accent: '#3ECFAC', hover: '#5dd7b9', dim: '#33aa8d', glow: 'rgba(62,207,172,0.22)', rgb: '62,207,172' },
    { theme: 'daylight', stored: 'not-a-colour', accent: '#1E8A9E', hover: '#429dae', dim: '#197182', glow: 'rgba(30,138,158,0.14)', rgb: '30,138,158' },
  ];
  for (const c of cases) {
    const keyName = c.theme === 'nord' ? 'nord_accent' : 'cloudy_accent';
    const win = await pageWithScripts({ scripts: ALL, local: { zomel_theme: c.theme, [keyName]: c.stored } });
    assert.deepEqual(rootProps(win), { '--accent': c.accent, '--accent-hover': c.hover, '--accent-dim': c.dim,
      '--accent-glow': c.glow, '--accent-rgb': c.rgb, '--text-link': c.hover }, `${c.theme} ${c.stored}`);
    assert.equal(win.localStorage.getItem(keyName), c.accent);
  }
});

test('the accent orbit: a half circle of six swatches, and a click stores and broadcasts once', async () => {
  let broadcasts = 0;
  const win = await pageWithScripts({ scripts: ALL, local: { zomel_theme: 'nord' },
    before: (w) => { w.quelvaneBroadcastTheme = () => { broadcasts++; }; } });
  const orbit = win.document.getElementById('home-accent-orbit');
  assert.equal(orbit.style.display, 'flex');
  const swatches = [...orbit.querySelectorAll('.accent-orbit-swatch')];
  const offsets = swatches.map((s) => [s.dataset.key, s.style.getPropertyValue('--sx'), s.style.getPropertyValue('--sy')]);
  assert.deepEqual(offsets, [['teal', '-27px', '0px'], ['blue', '-22px', '-16px'], ['violet', '-8px', '-26px'],
    ['rose', '8px', '-26px'], ['amber', '22px', '-16px'], ['slate', '27px', '0px']]);
  assert.equal(broadcasts, 0, 'starting up broadcasts nothing');
  const hub = orbit.querySelector('.accent-orbit-hub');
  assert.equal(hub.getAttribute('aria-expanded'), 'false');
  click(win, hub);
  assert.ok(orbit.classList.contains('open'));
  click(win, swatches[3]);
  assert.equal(win.localStorage.getItem('nord_accent'), '#FB7BA2');
  assert.equal(rootProps(win)['--accent'], '#FB7BA2');
  assert.equal(hub.style.getPropertyValue('--hub-color'), '#FB7BA2');
  assert.deepEqual(swatches.map((s) => s.classList.contains('active')), [false, false, false, true, false, false]);
  assert.ok(!orbit.classList.contains('open'));
  assert.equal(broadcasts, 1);

  click(win, hub);
  key(win, win.document.body, 'Escape');
  assert.ok(!orbit.classList.contains('open'), 'Escape closes');
  click(win, hub);
  click(win, win.document.body);
  assert.ok(!orbit.classList.contains('open'), 'a click outside closes');

  win.zomelRestoreAccent('daylight');
  assert.equal(rootProps(win)['--accent'], '#1E8A9E');
  assert.equal(broadcasts, 1, 'restoring another window’s accent does not echo it');
});

test('the home switcher toggles the theme, drops inline colours and redraws itself', async () => {
  let broadcasts = 0;
  const win = await pageWithScripts({ scripts: ALL, local: { zomel_theme: 'daylight', zomel_effects: 'sparkle' },
    before: (w) => { w.quelvaneBroadcastTheme = () => { broadcasts++; }; } });
  const doc = win.document;
  const sw = doc.getElementById('home-theme-switcher');
  assert.equal(sw.getAttribute('data-active-theme'), 'daylight');
  assert.equal(sw.querySelector('.sts-icon').textContent, '☀');
  assert.equal(sw.querySelector('.sts-label').textContent, 'Light');
  assert.equal(sw.title, 'Switch to Dark');
  doc.documentElement.style.setProperty('--bg-card', '#123456');
  click(win, sw);
  assert.equal(doc.documentElement.getAttribute('data-theme'), 'nord');
  assert.equal(win.localStorage.getItem('zomel_theme'), 'nord');
  assert.equal(win.localStorage.getItem('zomel_effects'), 'none');
  assert.equal(doc.documentElement.style.getPropertyValue('--bg-card'), '');
  assert.equal(rootProps(win)['--accent'], '#3ECFAC');
  assert.equal(sw.title, 'Switch to Light');
  assert.ok(doc.querySelector('#auth-theme-bar [data-theme="nord"]').classList.contains('active'));
  assert.equal(broadcasts, 1);
});

test('dark forbidden: the switcher hides, the dark button is disabled, and the policy leaves dark', async () => {
  const win = await pageWithScripts({ scripts: ALL, local: { zomel_theme: 'nord', zomel_dark_theme_enabled: 'true' } });
  const doc = win.document;
  const root = doc.documentElement;
  win.initThemeSwitcher('auth-theme-bar');
  const dark = doc.querySelector('#auth-theme-bar [data-theme="nord"]');
  const light = doc.querySelector('#auth-theme-bar [data-theme="daylight"]');
  assert.ok(dark.classList.contains('active'));
  root.style.setProperty('--accent', '#ff0000');

  win.setDarkThemeEnabledCache('maybe');
  assert.equal(win.localStorage.getItem('zomel_dark_theme_enabled'), 'true', 'other values are ignored');
  win.setDarkThemeEnabledCache('false');
  win.enforceDarkThemePolicy();
  assert.equal(root.getAttribute('data-theme'), 'daylight');
  assert.equal(win.localStorage.getItem('zomel_theme'), 'daylight');
  assert.equal(root.style.getPropertyValue('--accent'), '', 'inline colours dropped');
  assert.equal(doc.getElementById('home-theme-switcher').style.display, 'none');
  assert.ok(dark.classList.contains('theme-btn-disabled'));
  assert.equal(dark.title, 'Disabled by admin');
  assert.ok(light.classList.contains('active') && !dark.classList.contains('active'));

  click(win, dark);
  assert.equal(root.getAttribute('data-theme'), 'daylight', 'a forbidden dark button does nothing');
  win.applyThemeFromServer('nord');
  assert.equal(root.getAttribute('data-theme'), 'daylight', 'a forbidden dark theme becomes light');

  win.setDarkThemeEnabledCache(true);
  win.applyDarkThemePolicyUI();
  assert.equal(doc.getElementById('home-theme-switcher').style.display, '');
  assert.ok(!dark.classList.contains('theme-btn-disabled'));
  assert.equal(dark.title, 'Dark');
  click(win, dark);
  assert.equal(root.getAttribute('data-theme'), 'nord');
  assert.equal(win.localStorage.getItem('zomel_theme'), 'nord');
});
