// The Sound Card window: effects power, scenes, reverb rooms, every effect parameter, saved scene
// settings and the ear monitor, with a microphone preview while no room microphone carries the effect.
(function () {
  'use strict';

  var CHECK_MS = 1000;
  var PREVIEW_TAG = 'sound-card-preview';
  var TL_KEY = 'qv-mac-tl-y:soundcard';
  var LOCKED_TOAST = 'Sound FX needs a plan — Services ▸ 🎚️ Sound FX';

  var SC = window.SoundCard || window.MicReverb || null;
  var $ = function (id) { return document.getElementById(id); };
  var el = PageKit.el;
  function fw() { return window.__FRAMEWORK__ || null; }

  var readLocal = PageKit.storage.read;

  // ---- value labels ----
  var pct = function (v) { return v + '%'; };
  var currentRoom = function () {
    var rv = SC.get().rv;
    for (var i = 0; i < SC.rooms.length; i++) if (SC.rooms[i].id === rv && rv !== 'off') return SC.rooms[i];
    return null;
  };
  // The tail really lasts at most 8 s, so the label says what is heard.
  var decayLabel = function (v) {
    var room = currentRoom();
    return room ? Math.min(8, room.dur * v / 100).toFixed(2) + ' s' : v + '%';
  };
  var preLabel = function (v) {
    var room = currentRoom();
    return room ? Math.round(room.pre * 1000 * v / 100) + ' ms' : v + '%';
  };
  var msLabel = function (v) { return v + ' ms'; };
  var dbLabel = function (v) { return (v > 0 ? '+' : '') + v + ' dB'; };

  // key, label, card, step, value label.
  var SLIDERS = [
    ['rvMix', 'Amount', 'reverb', 1, pct],
    ['rvDecay', 'Decay time', 'reverb', 5, decayLabel],
    ['rvPre', 'Pre-delay', 'reverb', 5, preLabel],
    ['rvDamp', 'HF damping', 'reverb', 1, pct],
    ['rvEarly', 'Reflections', 'reverb', 5, pct],
    ['echo', 'Amount', 'echo', 1, pct],
    ['echoMs', 'Delay', 'echo', 10, msLabel],
    ['echoRep', 'Repeats', 'echo', 1, pct],
    ['bass', 'Bass', 'tone', 1, dbLabel],
    ['mid', 'Mid', 'tone', 1, dbLabel],
    ['treble', 'Treble', 'tone', 1, dbLabel],
    ['polish', 'Vocal polish', 'tone', 1, pct],
  ];
  var REVERB_ONLY = ['rvDecay', 'rvPre', 'rvDamp', 'rvEarly'];
  var ECHO_ONLY = ['echoMs', 'echoRep'];
  var MONITOR_VOL = 'monitorVol';
  var MONITOR_DEFAULT = 30;

  var sliders = {};   // key -> {input, value, format}
  var dragging = null;

  function toast(text) { PageKit.toast($('scw-toast'), text); }

  function sceneName(id) {
    for (var i = 0; i < SC.scenes.length; i++) if (SC.scenes[i].id === id) return SC.scenes[i].name;
    return null;
  }

  function fill(input) {
    var min = Number(input.min);
    var max = Number(input.max);
    input.style.setProperty('--fill', ((Number(input.value) - min) / (max - min) * 100).toFixed(1) + '%');
  }

  function makeSlider(key, label, card, min, max, step, format) {
    var row = el('label', 'pw-slider');
    var name = el('span', 'pw-slider-name', label);
    var input = el('input');
    input.type = 'range';
    input.min = String(min);
    input.max = String(max);
    input.step = String(step);
    input.dataset.key = key;
    var value = el('span', 'pw-slider-value');
    row.appendChild(name);
    row.appendChild(input);
    row.appendChild(value);
    $('scw-sliders-' + card).appendChild(row);
    sliders[key] = { input: input, value: value, format: format };
    input.addEventListener('pointerdown', function () { dragging = key; });
    input.addEventListener('input', function () {
      dragging = key;
      fill(input);
      moved(key, Number(input.value));
    });
    input.addEventListener('change', function () {
      dragging = null;
      render();
    });
    input.addEventListener('dblclick', function () {
      dragging = null;
      moved(key, key === MONITOR_VOL ? MONITOR_DEFAULT : SC.LIMITS[key].def);
    });
  }

  function moved(key, v) {
    if (key === MONITOR_VOL) return SC.setMonitor(undefined, v);
    var change = {};
    change[key] = v;
    if (key === 'rvMix' && SC.get().rv === 'off') change.rv = 'hall';
    SC.set(change);
  }

  function choiceButton(parent, cls, name, desc, onClick) {
    var b = PageKit.button(cls);
    b.appendChild(el('span', 'scw-choice-name', name));
    b.appendChild(el('span', 'scw-choice-desc', desc));
    b.addEventListener('click', onClick);
    parent.appendChild(b);
    return b;
  }

  var sceneButtons = {};
  var roomButtons = {};

  function buildControls() {
    SC.scenes.forEach(function (s) {
      if (s.id === 'natural') return;
      sceneButtons[s.id] = choiceButton($('scw-scenes'), 'scw-choice scw-scene', s.name, s.desc, function () {
        SC.scene(s.id);
        toast('Scene: ' + s.name);
      });
      sceneButtons[s.id].dataset.desc = s.desc;
    });
    SC.rooms.forEach(function (r) {
      roomButtons[r.id] = choiceButton($('scw-rooms'), 'scw-choice scw-room', r.name, r.desc, function () {
        SC.set({ rv: r.id });
      });
    });
    SLIDERS.forEach(function (row) {
      var lim = SC.LIMITS[row[0]];
      makeSlider(row[0], row[1], row[2], lim.min, lim.max, row[3], row[4]);
    });
    makeSlider(MONITOR_VOL, 'Monitor volume', 'monitor', 0, 100, 1, pct);
  }

  function setPressed(el, on) {
    el.setAttribute('aria-pressed', on ? 'true' : 'false');
    el.classList.toggle('active', on);
  }

  // Every control outside the Effects card follows the lock; some also follow what they shape.
  function setDisabled(el, off) {
    el.disabled = !!off;
  }

  function render() {
    if (!SC) return;
    if (SC.hidden()) {
      frame.close();
      return;
    }
    var s = SC.get();
    var on = SC.active();
    var lockedNow = SC.locked();
    var modified = SC.modified();
    var name = sceneName(s.scene);
    document.body.classList.toggle('scw-off', !on);
    document.body.classList.toggle('scw-locked', lockedNow);
    $('scw-power').checked = on;

    $('scw-badge').textContent = !on ? 'Off' : name && s.scene !== 'natural' ? name + (modified ? ' · edited' : '') : 'Custom';

    Object.keys(sceneButtons).forEach(function (id) {
      var b = sceneButtons[id];
      var mine = SC.hasSaved(id);
      setPressed(b, on && s.scene === id);
      b.classList.toggle('scw-mine', mine);
      b.querySelector('.scw-choice-desc').textContent = mine ? '★ My setting' : b.dataset.desc;
      setDisabled(b, lockedNow);
    });
    Object.keys(roomButtons).forEach(function (id) {
      setPressed(roomButtons[id], s.rv === id);
      setDisabled(roomButtons[id], lockedNow);
    });

    var values = {};
    for (var k in s) values[k] = s[k];
    values[MONITOR_VOL] = SC.monitorVol();
    Object.keys(sliders).forEach(function (key) {
      var sl = sliders[key];
      if (dragging !== key) sl.input.value = String(values[key]);
      fill(sl.input);
      sl.value.textContent = sl.format(Number(sl.input.value));
      var off = lockedNow ||
        (ECHO_ONLY.indexOf(key) >= 0 && s.echo === 0) ||
        (REVERB_ONLY.indexOf(key) >= 0 && s.rv === 'off') ||
        (key === MONITOR_VOL && !SC.monitorOn());
      setDisabled(sl.input, off);
    });

    var saved = s.scene !== 'natural' && SC.hasSaved(s.scene);
    $('scw-savebar').hidden = !modified;
    $('scw-savedbar').hidden = modified || !saved;
    if (name) {
      $('scw-save-text').textContent = 'You changed ' + name;
      $('scw-save').textContent = 'Save to ' + name;
      $('scw-saved-text').textContent = '★ ' + name + ' uses your saved settings';
    }
    ['scw-reset', 'scw-undo', 'scw-save', 'scw-restore', 'scw-monitor'].forEach(function (id) { setDisabled($(id), lockedNow); });
    $('scw-monitor').checked = SC.monitorOn();

    renderStatus();
  }

  function renderStatus() {
    var el = $('scw-status');
    var text;
    var bad = false;
    if (SC.locked()) {
      text = '🔒 Sound FX needs a plan — get it in Services ▸ 🎚️ Sound FX';
      bad = true;
    } else if (SC.active() && SC.liveAnywhere()) {
      text = SC.monitorOn() ? '🎙️ Live on your mic — sing to hear it' : '🎙️ Live on your mic — the room hears the effect';
    } else if (SC.active() && SC.monitorOn()) {
      if (previewError) { text = previewError; bad = true; }
      else text = preview ? '🎧 Mic preview — sing to hear it (use headphones)' : 'Opening your mic…';
    } else if (SC.active()) {
      text = 'Ear monitor is off — turn it on to hear the effect';
    } else {
      text = 'Off — turn it on and pick a scene';
    }
    el.textContent = text;
    el.classList.toggle('bad', bad);
    $('scw-meter').hidden = !preview;
  }

  // ---- actions ----
  function bindActions() {
    $('scw-power').addEventListener('change', function () {
      if (SC.locked()) {
        toast(LOCKED_TOAST);
        render();
      } else if (SC.active()) {
        SC.off();
        toast('Effects off');
      } else {
        SC.on();
        toast('Effects on — applied to your mic');
      }
    });
    $('scw-reset').addEventListener('click', function () {
      SC.reset();
      toast('Effects off');
    });
    $('scw-save').addEventListener('click', function () {
      var name = sceneName(SC.get().scene);
      SC.savePreset();
      toast('Saved to ' + name + ' — it loads every time you pick it');
    });
    $('scw-undo').addEventListener('click', function () { SC.scene(SC.get().scene); });
    $('scw-restore').addEventListener('click', function () {
      var name = sceneName(SC.get().scene);
      SC.restorePreset();
      toast(name + ' is back to its default');
    });
    $('scw-monitor').addEventListener('change', function () {
      var on = $('scw-monitor').checked;
      SC.setMonitor(on);
      toast(on ? 'Ear monitor on — use headphones' : 'Ear monitor off');
    });
  }

  // ---- preview ----
  var preview = null;     // {ctx, stream, chain, analyser, buf, frame}
  var starting = false;
  var starts = 0;
  var previewError = '';

  function wanted() {
    return SC.active() && SC.monitorOn() && !SC.liveAnywhere();
  }

  // A start that failed (a microphone busy elsewhere, say) is tried again at the next check; its
  // text stays up until one succeeds.
  function checkPreview() {
    if (wanted()) {
      if (!preview && !starting) startPreview();
    } else {
      previewError = '';
      if (preview || starting) stopPreview();
    }
    renderStatus();
  }

  function stopTracks(stream) {
    if (stream) stream.getTracks().forEach(function (t) { try { t.stop(); } catch (e) { /* already ended */ } });
  }

  function grant() {
    var f = fw();
    if (!f) return Promise.resolve();
    return Promise.resolve()
      .then(function () { return f.core.invoke('grant_media_permissions', { origin: location.origin }); })
      .catch(function () { /* the capture below reports what is missing */ });
  }

  function openMic() {
    var device = readLocal('zomel_input_device') || '';
    var audio = function (id) {
      var c = { echoCancellation: false, noiseSuppression: true, autoGainControl: true };
      if (id) c.deviceId = { exact: id };
      return navigator.mediaDevices.getUserMedia({ audio: c });
    };
    return audio(device).catch(function (e) {
      if (!device) throw e;
      return audio('');
    });
  }

  // The saved speaker: the context takes it where it can; this engine's contexts cannot, so the
  // monitor then plays through a media element that can.
  function previewOutput(ctx) {
    var id = readLocal('zomel_output_device') || '';
    var elementSink = typeof HTMLMediaElement !== 'undefined' && typeof HTMLMediaElement.prototype.setSinkId === 'function';
    if (!id || typeof ctx.setSinkId === 'function' || !elementSink) {
      if (id && typeof ctx.setSinkId === 'function') ctx.setSinkId(id).catch(function () { /* system output then */ });
      return { node: ctx.destination, close: function () {} };
    }
    var dest = ctx.createMediaStreamDestination();
    var el = new Audio();
    el.srcObject = dest.stream;
    Promise.resolve()
      .then(function () { return el.setSinkId(id); })
      .catch(function () { /* system output then */ })
      .then(function () { return el.play(); })
      .catch(function () { /* played by the next gesture */ });
    return { node: dest, close: function () { el.pause(); el.srcObject = null; } };
  }

  function startPreview() {
    var id = ++starts;
    starting = true;
    var fail = function (text) {
      if (id !== starts) return;
      starting = false;
      previewError = text;
      renderStatus();
    };
    if (!navigator.mediaDevices || typeof navigator.mediaDevices.getUserMedia !== 'function') {
      fail('Your browser cannot open the mic here');
      return;
    }
    grant().then(openMic).then(function (stream) {
      if (id !== starts) { stopTracks(stream); return; }
      var ctx;
      var output = null;
      try {
        var Ctx = window.AudioContext || window.webkitAudioContext;
        ctx = new Ctx({ latencyHint: 'interactive' });
        output = previewOutput(ctx);
        var source = ctx.createMediaStreamSource(stream);
        var analyser = ctx.createAnalyser();
        analyser.fftSize = 1024;
        source.connect(analyser);
        // The chain's own output goes nowhere: only the ear monitor plays.
        var sink = ctx.createGain();
        var chain = SC.attach(ctx, source, sink, PREVIEW_TAG, output.node);
        if (ctx.state === 'suspended') ctx.resume().catch(function () { /* resumed by the next gesture */ });
        starting = false;
        previewError = '';
        preview = { ctx: ctx, stream: stream, chain: chain, output: output, analyser: analyser,
          buf: new Float32Array(analyser.fftSize), frame: 0 };
        meter();
        renderStatus();
      } catch (e) {
        stopTracks(stream);
        if (output) output.close();
        if (ctx) ctx.close().catch(function () {});
        fail('Allow the microphone to hear the effect');
      }
    }, function () {
      fail('Allow the microphone to hear the effect');
    });
  }

  function meter() {
    if (!preview) return;
    var p = preview;
    p.analyser.getFloatTimeDomainData(p.buf);
    var peak = 0;
    for (var i = 0; i < p.buf.length; i++) peak = Math.max(peak, Math.abs(p.buf[i]));
    var db = peak > 0 ? 20 * Math.log10(peak) : -100;
    var width = Math.min(100, Math.max(0, (db + 60) / 60 * 100));
    $('scw-meter-fill').style.width = width.toFixed(1) + '%';
    p.frame = requestAnimationFrame(meter);
  }

  function stopPreview() {
    starts++;
    starting = false;
    var p = preview;
    preview = null;
    $('scw-meter-fill').style.width = '0%';
    if (!p) return;
    cancelAnimationFrame(p.frame);
    if (p.chain) SC.detach(p.chain);
    p.output.close();
    stopTracks(p.stream);
    p.ctx.close().catch(function () { /* already closed */ });
  }

  var frame = null;

  function start() {
    frame = PageKit.windowFrame({ prefix: 'scw', trafficKey: TL_KEY, stop: stopPreview });
    if (!SC) {
      document.body.classList.add('scw-off');
      $('scw-status').textContent = 'Effects are not available in this browser';
      $('scw-status').classList.add('bad');
      Array.prototype.forEach.call(document.querySelectorAll('#scw-body button, #scw-body input'), function (el) { el.disabled = true; });
      return;
    }
    buildControls();
    bindActions();
    SC.onChange(function () {
      render();
      checkPreview();
    });
    render();
    checkPreview();
    setInterval(checkPreview, CHECK_MS);
  }

  start();
})();
