// What the parts of the audio and video settings page share (AvsPage): the framework door, the
// stored values and choices, the confirmation toast and the status badges.
(function () {
  'use strict';

  // key -> {values, default, confirmation}
  var CHOICE_KEYS = {
    zomel_audio_processing: { values: ['voice', 'music'], def: 'music', label: 'Sound mode' },
    zomel_cam_res: { values: ['480', '720'], def: '480', label: 'Camera quality' },
    zomel_screen_res: { values: ['720', '1080'], def: '720', label: 'Screen resolution' },
    zomel_screen_fps: { values: ['15', '30', '60'], def: '30', label: 'Screen frame rate' },
  };

  var $ = function (id) { return document.getElementById(id); };
  function framework() { return window.__FRAMEWORK__ || null; }

  var read = PageKit.storage.read;
  var write = PageKit.storage.write;
  var remove = PageKit.storage.remove;
  function quiet(fn) {
    return Promise.resolve().then(fn).catch(function () { /* window calls ignore their failures */ });
  }
  function soundCard() {
    return window.SoundCard || window.MicReverb || null;
  }

  function toast(text) { PageKit.toast($('avs-toast'), text); }

  function badge(id, text, tone) {
    var el = $(id);
    el.textContent = text;
    el.classList.toggle('bad', tone === 'bad');
    el.classList.toggle('good', tone === 'good');
  }

  // Only a real change is written, and said: the window that runs the rooms applies it.
  function save(key, value, label) {
    if ((read(key) || '') === value) return false;
    write(key, value);
    toast((label || 'Saved') + ' — applied to your rooms');
    return true;
  }

  function choice(key) {
    var c = CHOICE_KEYS[key];
    var v = read(key);
    if (key === 'zomel_audio_processing') return v === 'voice' ? 'voice' : 'music';
    return c.values.indexOf(v) >= 0 ? v : c.def;
  }

  window.AvsPage = {
    CHOICE_KEYS: CHOICE_KEYS,
    $: $,
    framework: framework,
    read: read,
    write: write,
    remove: remove,
    quiet: quiet,
    soundCard: soundCard,
    toast: toast,
    badge: badge,
    save: save,
    choice: choice,
  };
})();
