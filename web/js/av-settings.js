// The audio and video settings window: microphone, speaker and camera choice with their tests, sound
// mode, camera and screen-share quality, the Sound Card entry and a diagnostics page. Choices go to the
// shared local store, where the window that runs the rooms picks them up. This script joins the
// page's parts (avs-*.js) and decides what runs on which tab.
(function () {
  'use strict';

  var RELIST_MS = 250;
  var TL_KEY = 'qv-mac-tl-y:avsettings';
  var SC_TL_KEY = 'qv-mac-tl-y:soundcard';
  var TAB_KEY = 'qv_avs_tab';
  var TABS = ['voice', 'video', 'screen', 'devices'];
  var SOUND_CARD_LABEL = 'avsettings-soundcard';
  var UPLOAD = { 720: { 15: 1.2, 30: 2, 60: 3.2 }, 1080: { 15: 2, 30: 3.5, 60: 6 } };

  var P = window.AvsPage;
  var D = window.AvsDevices;
  var mic = window.AvsMicTest;
  var camera = window.AvsCameraTest;
  var diagnostics = window.AvsDiagnostics;
  var $ = P.$;

  // ---- choices ----
  function markChoices() {
    Array.prototype.forEach.call(document.querySelectorAll('[data-key]'), function (group) {
      var current = P.choice(group.dataset.key);
      Array.prototype.forEach.call(group.querySelectorAll('button[data-value]'), function (b) {
        var on = b.dataset.value === current;
        b.setAttribute(b.getAttribute('role') === 'radio' ? 'aria-checked' : 'aria-pressed', on ? 'true' : 'false');
      });
    });
  }

  function bindChoices() {
    Array.prototype.forEach.call(document.querySelectorAll('[data-key]'), function (group) {
      var key = group.dataset.key;
      group.addEventListener('click', function (e) {
        var b = e.target.closest('button[data-value]');
        if (!b || !group.contains(b) || b.dataset.value === P.choice(key)) return;
        P.save(key, b.dataset.value, P.CHOICE_KEYS[key].label);
        markChoices();
        renderUpload();
        if (key === 'zomel_audio_processing' && shown('voice')) mic.start();
        if (key === 'zomel_cam_res' && shown('video')) camera.start();
      });
    });
  }

  // ---- tabs and the visibility rule ----
  var tab = 'voice';

  function shown(name) {
    return tab === name && document.visibilityState !== 'hidden';
  }

  function selectTab(name, focus) {
    tab = TABS.indexOf(name) >= 0 ? name : 'voice';
    P.write(TAB_KEY, tab);
    TABS.forEach(function (t) {
      var b = $('avs-tab-' + t);
      b.setAttribute('aria-selected', t === tab ? 'true' : 'false');
      b.tabIndex = t === tab ? 0 : -1;
      $('avs-page-' + t).hidden = t !== tab;
    });
    if (focus) $('avs-tab-' + tab).focus();
    if (tab === 'screen') renderUpload();
    if (tab === 'devices') diagnostics.render();
    applyVisibility();
  }

  function applyVisibility() {
    if (shown('voice')) { if (!mic.running()) mic.start(); } else mic.stop();
    if (shown('video')) { if (!camera.running()) camera.start(); } else camera.stop();
  }

  function bindTabs() {
    TABS.forEach(function (t) {
      $('avs-tab-' + t).addEventListener('click', function () { selectTab(t); });
    });
    $('avs-tabs').addEventListener('keydown', function (e) {
      if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
      e.preventDefault();
      var i = TABS.indexOf(tab) + (e.key === 'ArrowDown' ? 1 : -1);
      selectTab(TABS[(i + TABS.length) % TABS.length], true);
    });
  }

  // ---- devices ----
  function listDevices(fresh) {
    if (!D.media) return Promise.resolve([]);
    return D.list(fresh).then(function (list) {
      diagnostics.render();
      return list;
    });
  }

  var relistTimer = null;
  function bindDevices() {
    Object.keys(D.KEYS).forEach(function (key) {
      var spec = D.KEYS[key];
      $(spec.select).addEventListener('change', function () {
        if (!P.save(key, $(spec.select).value, spec.label)) return;
        if (key === 'zomel_input_device' && shown('voice')) mic.start();
        if (key === 'zomel_output_device') mic.followOutput();
        if (key === 'zomel_cam_device' && shown('video')) camera.start();
        diagnostics.render();
      });
    });
    if (D.media && typeof D.media.addEventListener === 'function') {
      D.media.addEventListener('devicechange', function () {
        clearTimeout(relistTimer);
        relistTimer = setTimeout(listDevices, RELIST_MS);
      });
    }
    $('avs-rescan').addEventListener('click', function () {
      var b = $('avs-rescan');
      if (b.classList.contains('spinning')) return;
      b.classList.add('spinning');
      listDevices(true).then(function (list) {
        b.classList.remove('spinning');
        var n = function (kind) { return D.listed(list, kind).length; };
        P.toast('Found ' + n('audioinput') + ' mics · ' + n('audiooutput') + ' speakers · ' + n('videoinput') + ' cameras');
      });
    });
  }

  // ---- screen page ----
  function renderUpload() {
    var res = P.choice('zomel_screen_res');
    var fps = P.choice('zomel_screen_fps');
    var x = UPLOAD[res] && UPLOAD[res][fps] !== undefined ? UPLOAD[res][fps] : 2;
    $('avs-upload').textContent = '≈ ' + x.toFixed(1) + ' Mbps';
    $('avs-upload-bar').style.width = Math.min(100, x / 6.5 * 100).toFixed(0) + '%';
    $('avs-upload-hint').textContent = x >= 5 ? 'Needs a fast, stable upload. If viewers see stutter, drop to 30 fps or 720p.'
      : x >= 3 ? 'Good for most home connections. Per viewer, peak usage is higher during fast motion.'
        : 'Light on bandwidth — works well even on mobile data.';
  }

  // ---- Sound Card card ----
  function renderSoundCard() {
    var sc = P.soundCard();
    var card = $('avs-sc-card');
    card.hidden = !sc || !sc.scenes || !sc.scenes.length || sc.hidden();
    if (card.hidden) return;
    var s = sc.get();
    var scene = null;
    sc.scenes.forEach(function (x) { if (x.id === s.scene) scene = x; });
    P.badge('avs-sc-badge', !sc.active() ? 'Off' : scene && scene.id !== 'natural' ? scene.name : 'Custom', sc.active() ? 'good' : '');
  }

  function openSoundCard() {
    var f = P.framework();
    if (!f) {
      window.open('sound-card.html', SOUND_CARD_LABEL, 'width=440,height=680');
      return;
    }
    var options = { url: 'sound-card.html', title: 'Sound Card', width: 440, height: 680, minWidth: 340, minHeight: 420,
      decorations: false, transparent: false, shadow: true, resizable: true, center: true, focus: true };
    if (PageKit.isMac) {
      var y = Number(P.read(SC_TL_KEY));
      options.decorations = true;
      options.titleBarStyle = 'overlay';
      options.hiddenTitle = true;
      options.trafficLightPosition = { x: 16, y: y >= 12 && y <= 64 ? y : 28 };
    }
    Promise.resolve()
      .then(function () { return f.webviewWindow.getByLabel(SOUND_CARD_LABEL); })
      .then(function (existing) {
        if (existing) {
          return P.quiet(function () { return existing.unminimize(); })
            .then(function () { return P.quiet(function () { return existing.show(); }); })
            .then(function () { return P.quiet(function () { return existing.setFocus(); }); });
        }
        var w = new f.webviewWindow.WebviewWindow(SOUND_CARD_LABEL, options);
        w.once('framework://error', function (e) { console.warn('[SoundCard] window failed to open', e && e.payload); });
      })
      .catch(function (e) { console.warn('[SoundCard] window failed to open', e); });
  }

  // ---- other windows ----
  function bindStorage() {
    window.addEventListener('storage', function (e) {
      var key = e.key;
      if (key === null || D.KEYS[key]) {
        D.fill();
        diagnostics.render();
        if ((key === null || key === 'zomel_input_device') && shown('voice')) mic.start();
        if ((key === null || key === 'zomel_cam_device') && shown('video')) camera.start();
        if (key === null || key === 'zomel_output_device') mic.followOutput();
      }
      if (key === null || P.CHOICE_KEYS[key]) {
        markChoices();
        renderUpload();
      }
      if (key === null || key === camera.MIRROR_KEY) camera.renderMirror();
    });
  }

  // ---- start ----
  function stopAll() {
    mic.stop();
    camera.stop();
    window.AvsSpeakerTest.stop();
  }

  function startTab() {
    var fromHash = (location.hash || '').replace(/^#/, '');
    var name = fromHash || P.read(TAB_KEY) || 'voice';
    return TABS.indexOf(name) >= 0 ? name : 'voice';
  }

  function start() {
    camera.migrateMirror();
    PageKit.windowFrame({ prefix: 'avs', trafficKey: TL_KEY, stop: stopAll });
    document.addEventListener('visibilitychange', applyVisibility);
    bindTabs();
    bindChoices();
    bindDevices();
    window.AvsSpeakerTest.bind();
    camera.bind(function () { if (shown('video')) camera.start(); });
    bindStorage();
    mic.bind();
    $('avs-sc-open').addEventListener('click', openSoundCard);
    var sc = P.soundCard();
    if (sc && typeof sc.onChange === 'function') {
      sc.onChange(function () {
        renderSoundCard();
        mic.applyHear();
      });
    }
    camera.renderMirror();
    camera.renderPause();
    markChoices();
    renderUpload();
    renderSoundCard();
    var first = startTab();
    if (!D.media) {
      P.badge('avs-mic-badge', 'Not supported', 'bad');
      camera.message('This browser cannot access cameras here.', true);
      D.fill();
      diagnostics.render();
      selectTab(first);
      return;
    }
    listDevices().then(function () { selectTab(first); });
  }

  start();
})();
