// Room hooks of the voice settings: the rooms' settings buttons open the audio and video settings
// window, a "🎚️ FX" button beside each opens the Sound Card, and device and quality choices made in
// other windows reach this window's rooms. Publishes window.__openSoundCard.
(function () {
  'use strict';

  const SETTINGS_SELECTOR = '#voice-settings-toggle, [id^="room-float-sb-settings-"]';
  const DEBOUNCE_MS = 150;
  const RECHECK_MS = 2000;
  const RELAYED_KEYS = ['zomel_input_device', 'zomel_output_device', 'zomel_cam_device', 'zomel_cam_res',
    'zomel_audio_processing', 'zomel_screen_res', 'zomel_screen_fps'];

  function engine() {
    const sc = window.SoundCard || window.MicReverb;
    return sc && sc.scenes && sc.scenes.length ? sc : null;
  }
  function call(name) {
    const fn = window[name];
    if (typeof fn !== 'function') return false;
    try {
      return fn.apply(window, Array.prototype.slice.call(arguments, 1));
    } catch (e) {
      console.warn('[SoundCard] ' + name + ' failed:', e);
      return false;
    }
  }

  window.__openSoundCard = function () {
    return call('__openSoundCardWindow');
  };

  // The settings buttons belong to the settings window here, never to an in-page panel.
  document.addEventListener('click', function (e) {
    const el = e.target && e.target.closest ? e.target.closest(SETTINGS_SELECTOR) : null;
    if (!el) return;
    if (call('__openAvSettingsWindow')) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);

  // ---- FX buttons ----
  // Each FX button names its settings button, so a layout that moves either never gets a second one.
  function fxButtons() {
    const byId = {};
    Array.prototype.forEach.call(document.querySelectorAll('.sc-fx-btn'), function (b) { byId[b.dataset.fxFor] = b; });
    return byId;
  }

  function paint(btn, sc) {
    const lockedNow = sc.locked();
    const on = sc.active();
    const text = lockedNow ? '🔒 FX' : '🎚️ FX';
    // Only a real change touches the text: the page observer would see every rewrite.
    if (btn.textContent !== text) btn.textContent = text;
    btn.title = lockedNow ? 'Sound FX needs a plan — get it in Services' : 'Sound card — reverb & vocal effects';
    btn.classList.toggle('sc-locked', lockedNow);
    btn.classList.toggle('sc-on', on);
    btn.setAttribute('aria-pressed', on ? 'true' : 'false');
  }

  function onFxClick(e) {
    e.preventDefault();
    e.stopPropagation();
    const sc = engine();
    if (!sc) return;
    if (sc.locked() && call('__openSoundFxServices')) return;
    sc.wake();
    window.__openSoundCard();
  }

  function ensureButtons() {
    lastCheck = Date.now();
    const sc = engine();
    const existing = document.querySelectorAll('.sc-fx-btn');
    if (!sc || sc.hidden()) {
      Array.prototype.forEach.call(existing, function (b) { b.remove(); });
      return;
    }
    const made = fxButtons();
    Array.prototype.forEach.call(document.querySelectorAll(SETTINGS_SELECTOR), function (settings) {
      let btn = made[settings.id];
      if (!btn) {
        btn = document.createElement('button');
        btn.type = 'button';
        btn.dataset.fxFor = settings.id;
        btn.className = settings.className;
        btn.classList.remove('active');
        btn.classList.add('sc-fx-btn');
        btn.setAttribute('aria-label', 'Sound card: reverb and vocal effects');
        btn.addEventListener('click', onFxClick);
        settings.insertAdjacentElement('afterend', btn);
      }
      paint(btn, sc);
    });
  }

  let debounce = null;
  let lastCheck = 0;
  let throttled = null;

  function matters(node) {
    if (node.nodeType !== 1) return false;
    if (node.matches(SETTINGS_SELECTOR) || /^room-float-modal/.test(node.id || '')) return true;
    return !!node.querySelector(SETTINGS_SELECTOR);
  }

  function observe() {
    const observer = new MutationObserver(function (records) {
      const relevant = records.some(function (r) {
        return Array.prototype.some.call(r.addedNodes, function (n) {
          return !(n.classList && n.classList.contains('sc-fx-btn')) && matters(n);
        });
      });
      if (relevant) {
        clearTimeout(debounce);
        debounce = setTimeout(ensureButtons, DEBOUNCE_MS);
      } else if (!throttled) {
        throttled = setTimeout(function () {
          throttled = null;
          ensureButtons();
        }, Math.max(0, lastCheck + RECHECK_MS - Date.now()));
      }
    });
    observer.observe(document.body, { childList: true, subtree: true });
  }

  // ---- storage relay: a choice made in another window applies to this window's rooms ----
  window.addEventListener('storage', function (e) {
    if (RELAYED_KEYS.indexOf(e.key) < 0) return;
    call('__avSettingsApply', e.key, e.newValue || '');
  });

  function start() {
    const sc = engine();
    if (sc) sc.onChange(ensureButtons);
    ensureButtons();
    observe();
  }

  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
})();
