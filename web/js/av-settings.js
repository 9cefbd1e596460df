// The audio and video settings window: microphone, speaker and camera choice with their tests, sound
// mode, camera and screen-share quality, the Sound Card entry and a diagnostics page. Choices go to the
// shared local store, where the window that runs the rooms picks them up.
(function () {
  'use strict';

  var TOAST_MS = 1600;
  var RELIST_MS = 250;
  var READOUT_MS = 120;
  var PEAK_HOLD_MS = 1400;
  var STATS_MS = 1000;
  var PLAYING_MS = 950;
  var TL_KEY = 'qv-mac-tl-y:avsettings';
  var SC_TL_KEY = 'qv-mac-tl-y:soundcard';
  var TAB_KEY = 'qv_avs_tab';
  var MIRROR_KEY = 'zomel_cam_mirror';
  var LEGACY_MIRROR_KEY = 'qv_avs_mirror';
  var TABS = ['voice', 'video', 'screen', 'devices'];
  var DEFAULT_PREFIX = 'System default — ';
  var SOUND_CARD_LABEL = 'avsettings-soundcard';

  // key -> {kind of the device list, select, confirmation}
  var DEVICE_KEYS = {
    zomel_input_device: { kind: 'audioinput', select: 'avs-mic', label: 'Microphone changed' },
    zomel_output_device: { kind: 'audiooutput', select: 'avs-spk', label: 'Speaker changed' },
    zomel_cam_device: { kind: 'videoinput', select: 'avs-cam', label: 'Camera changed' },
  };
  // key -> {values, default, confirmation}
  var CHOICE_KEYS = {
    zomel_audio_processing: { values: ['voice', 'music'], def: 'music', label: 'Sound mode' },
    zomel_cam_res: { values: ['480', '720'], def: '480', label: 'Camera quality' },
    zomel_screen_res: { values: ['720', '1080'], def: '720', label: 'Screen resolution' },
    zomel_screen_fps: { values: ['15', '30', '60'], def: '30', label: 'Screen frame rate' },
  };
  var KIND_NAMES = { audioinput: 'Microphone', audiooutput: 'Speaker', videoinput: 'Camera' };
  var DEFAULT_TEXT = { audioinput: 'System default microphone', audiooutput: 'System default speaker',
    videoinput: 'System default camera' };
  var VIRTUAL = /obs|manycam|virtual|snap ?camera|xsplit|streamlabs|vb-?audio|voicemeeter|cable (input|output)|elgato|nvidia broadcast|mmhmm|camo|iriun|droidcam|epoccam/i;
  var UPLOAD = { 720: { 15: 1.2, 30: 2, 60: 3.2 }, 1080: { 15: 2, 30: 3.5, 60: 6 } };

  var $ = function (id) { return document.getElementById(id); };
  function fw() { return window.__FRAMEWORK__ || null; }
  var media = navigator.mediaDevices && typeof navigator.mediaDevices.getUserMedia === 'function' &&
    typeof navigator.mediaDevices.enumerateDevices === 'function' ? navigator.mediaDevices : null;
  var Ctx = window.AudioContext || window.webkitAudioContext || null;
  var contextSink = !!(Ctx && typeof Ctx.prototype.setSinkId === 'function');
  var elementSink = typeof HTMLMediaElement !== 'undefined' && typeof HTMLMediaElement.prototype.setSinkId === 'function';
  var canChooseOutput = contextSink || elementSink;

  function readLocal(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  function writeLocal(key, value) {
    try { localStorage.setItem(key, value); } catch (e) { /* storage may be unavailable */ }
  }
  function removeLocal(key) {
    try { localStorage.removeItem(key); } catch (e) { /* storage may be unavailable */ }
  }
  function quiet(fn) {
    return Promise.resolve().then(fn).catch(function () { /* window calls ignore their failures */ });
  }
  function soundCard() {
    return window.SoundCard || window.MicReverb || null;
  }

  var toastTimer = null;
  function toast(text) {
    var el = $('avs-toast');
    el.textContent = text;
    el.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { el.classList.remove('show'); }, TOAST_MS);
  }

  function setBadge(id, text, tone) {
    var el = $(id);
    el.textContent = text;
    el.classList.toggle('bad', tone === 'bad');
    el.classList.toggle('good', tone === 'good');
  }

  // ---- labels ----
  function cleanLabel(label) {
    return String(label || '').replace(/^\s*default\s*-\s*/i, '').replace(/\s*\([0-9a-f]{4}:[0-9a-f]{4}\)\s*$/i, '').trim();
  }
  function isVirtual(label) {
    return VIRTUAL.test(String(label || ''));
  }
  function listed(devices, kind) {
    return devices.filter(function (d) {
      return d.kind === kind && d.deviceId !== 'default' && d.deviceId !== 'communications';
    });
  }
  function systemDefault(devices, kind) {
    for (var i = 0; i < devices.length; i++) if (devices[i].kind === kind && devices[i].deviceId === 'default') return devices[i];
    return null;
  }

  // ---- saving ----
  function save(key, value, label) {
    if ((readLocal(key) || '') === value) return false;
    writeLocal(key, value);
    toast((label || 'Saved') + ' — applied to your rooms');
    return true;
  }
  function choiceValue(key) {
    var c = CHOICE_KEYS[key];
    var v = readLocal(key);
    if (key === 'zomel_audio_processing') return v === 'voice' ? 'voice' : 'music';
    return c.values.indexOf(v) >= 0 ? v : c.def;
  }

  function markChoices() {
    Array.prototype.forEach.call(document.querySelectorAll('[data-key]'), function (group) {
      var current = choiceValue(group.dataset.key);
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
        if (!b || !group.contains(b) || b.dataset.value === choiceValue(key)) return;
        save(key, b.dataset.value, CHOICE_KEYS[key].label);
        markChoices();
        renderUpload();
        if (key === 'zomel_audio_processing' && shown('voice')) startMicTest();
        if (key === 'zomel_cam_res' && shown('video')) startPreview();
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
    writeLocal(TAB_KEY, tab);
    TABS.forEach(function (t) {
      var b = $('avs-tab-' + t);
      b.setAttribute('aria-selected', t === tab ? 'true' : 'false');
      b.tabIndex = t === tab ? 0 : -1;
      $('avs-page-' + t).hidden = t !== tab;
    });
    if (focus) $('avs-tab-' + tab).focus();
    if (tab === 'screen') renderUpload();
    if (tab === 'devices') renderDiagnostics();
    applyVisibility();
  }

  function applyVisibility() {
    if (shown('voice')) { if (!mic) startMicTest(); } else stopMicTest();
    if (shown('video')) { if (!cam) startPreview(); } else stopPreview();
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
  var devices = [];
  var probed = false;

  function grant() {
    var f = fw();
    if (!f) return Promise.resolve();
    return quiet(function () { return f.core.invoke('grant_media_permissions', { origin: location.origin }); });
  }

  function enumerate() {
    return Promise.resolve()
      .then(function () { return media.enumerateDevices(); })
      .then(function (list) { return Array.isArray(list) ? list : Array.prototype.slice.call(list || []); })
      .catch(function () { return []; });
  }

  // Device names stay hidden until the page has opened a device once: open each kind briefly.
  function probe(list) {
    if (probed) return Promise.resolve(list);
    probed = true;
    var kinds = [];
    var unlabelled = function (kind) {
      return !list.some(function (d) { return d.kind === kind && d.label; });
    };
    if (unlabelled('audioinput')) kinds.push({ audio: true });
    if (unlabelled('videoinput')) kinds.push({ video: true });
    if (!kinds.length) return Promise.resolve(list);
    return kinds.reduce(function (p, c) {
      return p.then(function () {
        return media.getUserMedia(c).then(stopTracks, function () { /* names stay hidden */ });
      });
    }, Promise.resolve()).then(enumerate);
  }

  function listDevices() {
    if (!media) return Promise.resolve([]);
    return grant().then(enumerate).then(probe).then(function (list) {
      devices = list;
      fillSelects();
      renderDiagnostics();
      return list;
    });
  }

  function fillSelects() {
    Object.keys(DEVICE_KEYS).forEach(function (key) {
      var spec = DEVICE_KEYS[key];
      var select = $(spec.select);
      var def = systemDefault(devices, spec.kind);
      var defLabel = def ? cleanLabel(def.label) : '';
      while (select.firstChild) select.removeChild(select.firstChild);
      var first = document.createElement('option');
      first.value = '';
      first.textContent = defLabel ? DEFAULT_PREFIX + defLabel : DEFAULT_TEXT[spec.kind];
      select.appendChild(first);
      listed(devices, spec.kind).forEach(function (d, i) {
        var o = document.createElement('option');
        o.value = d.deviceId;
        o.textContent = cleanLabel(d.label) || KIND_NAMES[spec.kind] + ' ' + (i + 1);
        select.appendChild(o);
      });
      var stored = readLocal(key) || '';
      var known = Array.prototype.some.call(select.options, function (o) { return o.value === stored; });
      select.value = known ? stored : '';
    });
    $('avs-spk').disabled = !canChooseOutput;
    $('avs-spk-badge').hidden = canChooseOutput;
  }

  var relistTimer = null;
  function bindDevices() {
    Object.keys(DEVICE_KEYS).forEach(function (key) {
      var spec = DEVICE_KEYS[key];
      $(spec.select).addEventListener('change', function () {
        if (!save(key, $(spec.select).value, spec.label)) return;
        if (key === 'zomel_input_device' && shown('voice')) startMicTest();
        if (key === 'zomel_output_device') followOutput();
        if (key === 'zomel_cam_device' && shown('video')) startPreview();
        renderDiagnostics();
      });
    });
    if (media && typeof media.addEventListener === 'function') {
      media.addEventListener('devicechange', function () {
        clearTimeout(relistTimer);
        relistTimer = setTimeout(listDevices, RELIST_MS);
      });
    }
    $('avs-rescan').addEventListener('click', function () {
      var b = $('avs-rescan');
      if (b.classList.contains('spinning')) return;
      probed = false;
      b.classList.add('spinning');
      listDevices().then(function (list) {
        b.classList.remove('spinning');
        var n = function (kind) { return listed(list, kind).length; };
        toast('Found ' + n('audioinput') + ' mics · ' + n('audiooutput') + ' speakers · ' + n('videoinput') + ' cameras');
      });
    });
  }

  // ---- output device ----
  // Sends a node to the chosen speaker: through the context itself where it can choose one, else
  // through a media element that can; the system output otherwise.
  function routeOutput(ctx, node) {
    var id = readLocal('zomel_output_device') || '';
    if (contextSink || !elementSink) {
      node.connect(ctx.destination);
      var set = function (dev) {
        if (contextSink) return Promise.resolve().then(function () { return ctx.setSinkId(dev); }).catch(function () {});
        return Promise.resolve();
      };
      if (id) set(id);
      return { set: set, close: function () {} };
    }
    var dest = ctx.createMediaStreamDestination();
    node.connect(dest);
    var el = new Audio();
    el.srcObject = dest.stream;
    var setEl = function (dev) { return Promise.resolve().then(function () { return el.setSinkId(dev); }).catch(function () {}); };
    (id ? setEl(id) : Promise.resolve()).then(function () { return el.play(); }).catch(function () { /* played by the next gesture */ });
    return { set: setEl, close: function () { el.pause(); el.srcObject = null; } };
  }

  function followOutput() {
    var id = readLocal('zomel_output_device') || '';
    if (mic && mic.output) mic.output.set(id);
  }

  // ---- microphone test ----
  var mic = null;     // {id, ctx, stream, analyser, monitor, chain, output, buf, level, peak, peakAt, frame, readout}
  var micStarts = 0;

  function stopTracks(stream) {
    if (stream && typeof stream.getTracks === 'function') {
      stream.getTracks().forEach(function (t) { try { t.stop(); } catch (e) { /* already ended */ } });
    }
  }

  function micConstraints(device) {
    var voice = choiceValue('zomel_audio_processing') === 'voice';
    var c = { echoCancellation: voice, noiseSuppression: voice, autoGainControl: voice, channelCount: voice ? 1 : 2 };
    if (device) c.deviceId = { exact: device };
    return { audio: c };
  }

  // A stored device that is gone or refuses the constraints falls back to the default.
  function openStored(key, constraints) {
    var device = readLocal(key) || '';
    return media.getUserMedia(constraints(device)).catch(function (e) {
      if (device && e && (e.name === 'OverconstrainedError' || e.name === 'NotFoundError')) {
        return media.getUserMedia(constraints(''));
      }
      throw e;
    });
  }

  function startMicTest() {
    stopMicTest();
    if (!media || !Ctx) {
      setBadge('avs-mic-badge', 'Not supported', 'bad');
      return;
    }
    var id = ++micStarts;
    setBadge('avs-mic-badge', 'Starting…');
    openStored('zomel_input_device', micConstraints).then(function (stream) {
      if (id !== micStarts) { stopTracks(stream); return; }
      buildMicTest(id, stream);
    }, function (e) {
      if (id !== micStarts) return;
      setBadge('avs-mic-badge', e && e.name === 'NotAllowedError' ? 'Access blocked' : 'Unavailable', 'bad');
    });
  }

  function buildMicTest(id, stream) {
    var ctx = new Ctx();
    var source = ctx.createMediaStreamSource(stream);
    var analyser = ctx.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0;
    source.connect(analyser);
    var monitor = ctx.createGain();
    monitor.gain.value = 0;
    var sc = soundCard();
    var chain = sc && typeof sc.attach === 'function' ? sc.attach(ctx, source, monitor, 'avs-preview') : null;
    if (!sc) source.connect(monitor);
    mic = { id: id, ctx: ctx, stream: stream, analyser: analyser, monitor: monitor, chain: chain,
      output: routeOutput(ctx, monitor), buf: new Float32Array(analyser.fftSize), level: -60, peak: -60, peakAt: 0,
      frame: 0, readout: 0 };
    applyHear();
    renderChips(stream, ctx);
    setBadge('avs-mic-badge', 'Listening', 'good');
    if (ctx.state === 'suspended') ctx.resume().catch(function () { /* resumed by the next gesture */ });
    mic.frame = requestAnimationFrame(meterFrame);
    mic.readout = setInterval(renderReadout, READOUT_MS);
  }

  function renderChips(stream, ctx) {
    var track = stream.getAudioTracks ? stream.getAudioTracks()[0] : null;
    var s = track && typeof track.getSettings === 'function' ? track.getSettings() : {};
    var khz = ctx.sampleRate / 1000;
    var chips = [(khz % 1 === 0 ? String(khz) : khz.toFixed(1)) + ' kHz', s.channelCount >= 2 ? 'Stereo' : 'Mono',
      s.noiseSuppression ? 'Noise cut on' : 'Noise cut off', s.echoCancellation ? 'Echo cancel on' : 'Echo cancel off'];
    var box = $('avs-chips');
    while (box.firstChild) box.removeChild(box.firstChild);
    chips.forEach(function (text) {
      var c = document.createElement('span');
      c.className = 'avs-chip';
      c.textContent = text;
      box.appendChild(c);
    });
  }

  function applyHear() {
    if (!mic) return;
    var on = $('avs-hear').checked;
    try {
      mic.monitor.gain.setTargetAtTime(on ? 1 : 0, mic.ctx.currentTime, 0.03);
    } catch (e) {
      mic.monitor.gain.value = on ? 1 : 0;
    }
    // Hearing oneself plays the whole processed voice: the Sound Card's effect-only monitor would double it.
    var sc = soundCard();
    if (mic.chain && sc && typeof sc.muteMonitor === 'function') sc.muteMonitor(mic.chain, on);
  }

  function meterFrame() {
    if (!mic) return;
    mic.analyser.getFloatTimeDomainData(mic.buf);
    var sum = 0;
    for (var i = 0; i < mic.buf.length; i++) sum += mic.buf[i] * mic.buf[i];
    var rms = Math.sqrt(sum / mic.buf.length);
    var level = rms > 0 ? Math.max(-60, Math.min(0, 20 * Math.log10(rms))) : -60;
    mic.level = level > mic.level ? level : Math.max(level, mic.level - 1.2);
    var now = Date.now();
    if (mic.level > mic.peak || now - mic.peakAt > PEAK_HOLD_MS) {
      mic.peak = mic.level;
      mic.peakAt = now;
    }
    $('avs-meter-fill').style.width = ((mic.level + 60) / 60 * 100).toFixed(1) + '%';
    var peakEl = $('avs-meter-peak');
    peakEl.style.left = 'calc(' + ((mic.peak + 60) / 60 * 100).toFixed(1) + '% - 2px)';
    peakEl.classList.toggle('show', mic.peak > -58);
    mic.frame = requestAnimationFrame(meterFrame);
  }

  function renderReadout() {
    if (!mic) return;
    $('avs-db').textContent = mic.level <= -59.5 ? '–∞' : String(Math.round(mic.level));
    setBadge('avs-mic-badge', mic.level > -42 ? 'Picking up sound' : 'Listening', 'good');
  }

  function stopMicTest() {
    micStarts++;
    var m = mic;
    mic = null;
    if (m) {
      cancelAnimationFrame(m.frame);
      clearInterval(m.readout);
      var sc = soundCard();
      if (m.chain && sc) sc.detach(m.chain);
      m.output.close();
      stopTracks(m.stream);
      m.ctx.close().catch(function () { /* already closed */ });
    }
    $('avs-meter-fill').style.width = '0%';
    $('avs-meter-peak').classList.remove('show');
    $('avs-db').textContent = '–∞';
    if (media && Ctx) setBadge('avs-mic-badge', 'Idle');
  }

  // ---- speaker test ----
  var speaker = null;

  function speakerTest(button, pan) {
    if (speaker) speaker.stop();
    try {
      var ctx = new Ctx();
      var panner;
      if (typeof ctx.createStereoPanner === 'function') {
        panner = ctx.createStereoPanner();
        panner.pan.value = pan;
      } else {
        panner = ctx.createGain();
      }
      var output = routeOutput(ctx, panner);
      var t0 = ctx.currentTime + 0.05;
      [[523.25, 0], [659.25, 0.16], [783.99, 0.32]].forEach(function (note) {
        var osc = ctx.createOscillator();
        var g = ctx.createGain();
        var t = t0 + note[1];
        osc.type = 'sine';
        osc.frequency.value = note[0];
        g.gain.setValueAtTime(0.0001, t);
        g.gain.exponentialRampToValueAtTime(0.22, t + 0.02);
        g.gain.exponentialRampToValueAtTime(0.0001, t + 0.5);
        osc.connect(g);
        g.connect(panner);
        osc.start(t);
        osc.stop(t + 0.55);
      });
      button.classList.add('playing');
      var done = setTimeout(function () { current.stop(); }, PLAYING_MS);
      var current = {
        stop: function () {
          clearTimeout(done);
          button.classList.remove('playing');
          output.close();
          ctx.close().catch(function () {});
          if (speaker === current) speaker = null;
        },
      };
      speaker = current;
    } catch (e) {
      console.warn('[AVSettings] Speaker test failed:', e);
    }
  }

  function bindSpeaker() {
    Array.prototype.forEach.call(document.querySelectorAll('[data-pan]'), function (b) {
      b.addEventListener('click', function () { if (Ctx) speakerTest(b, Number(b.dataset.pan)); });
    });
  }

  // ---- Sound Card card ----
  function renderSoundCard() {
    var sc = soundCard();
    var card = $('avs-sc-card');
    card.hidden = !sc || !sc.scenes || !sc.scenes.length || sc.hidden();
    if (card.hidden) return;
    var s = sc.get();
    var scene = null;
    sc.scenes.forEach(function (x) { if (x.id === s.scene) scene = x; });
    setBadge('avs-sc-badge', !sc.active() ? 'Off' : scene && scene.id !== 'natural' ? scene.name : 'Custom', sc.active() ? 'good' : '');
  }

  function openSoundCard() {
    var f = fw();
    if (!f) {
      window.open('sound-card.html', SOUND_CARD_LABEL, 'width=440,height=680');
      return;
    }
    var options = { url: 'sound-card.html', title: 'Sound Card', width: 440, height: 680, minWidth: 340, minHeight: 420,
      decorations: false, transparent: false, shadow: true, resizable: true, center: true, focus: true };
    if (PageKit.isMac) {
      var y = Number(readLocal(SC_TL_KEY));
      options.decorations = true;
      options.titleBarStyle = 'overlay';
      options.hiddenTitle = true;
      options.trafficLightPosition = { x: 16, y: y >= 12 && y <= 64 ? y : 28 };
    }
    Promise.resolve()
      .then(function () { return f.webviewWindow.getByLabel(SOUND_CARD_LABEL); })
      .then(function (existing) {
        if (existing) {
          return quiet(function () { return existing.unminimize(); })
            .then(function () { return quiet(function () { return existing.show(); }); })
            .then(function () { return quiet(function () { return existing.setFocus(); }); });
        }
        var w = new f.webviewWindow.WebviewWindow(SOUND_CARD_LABEL, options);
        w.once('framework://error', function (e) { console.warn('[SoundCard] window failed to open', e && e.payload); });
      })
      .catch(function (e) { console.warn('[SoundCard] window failed to open', e); });
  }

  // ---- camera preview ----
  var cam = null;      // {id, stream, track, timer, frames}
  var camStarts = 0;
  var paused = false;

  function camMessage(text, error) {
    var el = $('avs-cam-msg');
    el.textContent = text || '';
    el.hidden = !text;
    el.classList.toggle('error', !!error);
  }

  function camName() {
    var select = $('avs-cam');
    var opt = select.options[select.selectedIndex];
    if (opt && opt.value) return opt.textContent;
    var first = listed(devices, 'videoinput')[0];
    if (opt && opt.textContent.indexOf(DEFAULT_PREFIX) === 0) return opt.textContent.slice(DEFAULT_PREFIX.length);
    return first ? cleanLabel(first.label) || 'Camera 1' : '';
  }

  function clearCamStats() {
    ['avs-cam-res', 'avs-cam-fps', 'avs-cam-aspect'].forEach(function (id) { $(id).textContent = '—'; });
    $('avs-cam-stats').textContent = '';
  }

  function startPreview() {
    stopPreview();
    var name = camName();
    $('avs-cam-name').textContent = name;
    $('avs-cam-type').textContent = name ? (isVirtual(name) ? 'Virtual' : 'Physical') : '—';
    if (!media) {
      camMessage('This browser cannot access cameras here.', true);
      return;
    }
    if (paused) {
      camMessage('Preview paused');
      return;
    }
    var id = ++camStarts;
    camMessage('Starting camera…');
    var hd = choiceValue('zomel_cam_res') === '720';
    var constraints = function (device) {
      var v = { width: { ideal: hd ? 1280 : 640 }, height: { ideal: hd ? 720 : 480 }, frameRate: { ideal: 30 } };
      if (device) v.deviceId = { exact: device };
      return { video: v };
    };
    openStored('zomel_cam_device', constraints).then(function (stream) {
      if (id !== camStarts) { stopTracks(stream); return; }
      var shownStream = stream;
      if (window.CamFx && typeof window.CamFx.wrap === 'function') {
        try { shownStream = window.CamFx.wrap(stream) || stream; } catch (e) { shownStream = stream; }
      }
      var track = stream.getVideoTracks()[0] || null;
      cam = { id: id, stream: stream, shown: shownStream, track: track, timer: 0, frames: [] };
      var video = $('avs-video');
      video.srcObject = shownStream;
      Promise.resolve().then(function () { return video.play(); }).catch(function () { /* muted video plays by itself */ });
      camMessage('');
      if (track) {
        track.addEventListener('ended', function () {
          if (cam && cam.id === id) camMessage('The camera stopped (unplugged or taken by another app).', true);
        });
      }
      countFrames(id);
      cam.timer = setInterval(renderCamStats, STATS_MS);
    }, function (e) {
      if (id !== camStarts) return;
      var name2 = e && e.name;
      camMessage(name2 === 'NotAllowedError' ? 'Camera access is blocked. Allow it in your browser / system privacy settings.'
        : name2 === 'NotReadableError' ? 'This camera is busy in another app (close it there, or start its virtual camera).'
          : name2 === 'NotFoundError' ? 'No camera found. Plug one in or start a virtual camera, then press Rescan.'
            : 'Could not start this camera.', true);
    });
  }

  function countFrames(id) {
    var video = $('avs-video');
    if (typeof video.requestVideoFrameCallback !== 'function') return;
    var onFrame = function () {
      if (!cam || cam.id !== id) return;
      var now = Date.now();
      cam.frames.push(now);
      while (cam.frames.length && now - cam.frames[0] > 1000) cam.frames.shift();
      video.requestVideoFrameCallback(onFrame);
    };
    video.requestVideoFrameCallback(onFrame);
  }

  function aspectText(w, h) {
    var r = w / h;
    var known = [[16 / 9, '16:9'], [4 / 3, '4:3'], [1, '1:1']];
    for (var i = 0; i < known.length; i++) if (Math.abs(r - known[i][0]) <= 0.03) return known[i][1];
    return r.toFixed(2) + ':1';
  }

  function renderCamStats() {
    if (!cam) return;
    var video = $('avs-video');
    var s = cam.track && typeof cam.track.getSettings === 'function' ? cam.track.getSettings() : {};
    var w = video.videoWidth || s.width || 0;
    var h = video.videoHeight || s.height || 0;
    var fps = cam.frames.length > 1 ? cam.frames.length : s.frameRate ? Math.round(s.frameRate) : 0;
    $('avs-cam-res').textContent = w && h ? w + ' × ' + h : '—';
    $('avs-cam-fps').textContent = fps ? fps + ' fps' : '—';
    $('avs-cam-aspect').textContent = w && h ? aspectText(w, h) : '—';
    var parts = [];
    if (h) parts.push(h + 'p');
    if (fps) parts.push(fps + ' fps');
    $('avs-cam-stats').textContent = parts.join(' · ');
  }

  function stopPreview() {
    camStarts++;
    var c = cam;
    cam = null;
    if (c) {
      clearInterval(c.timer);
      stopTracks(c.stream);
      if (c.shown !== c.stream) stopTracks(c.shown);
    }
    var video = $('avs-video');
    if (video.srcObject) video.srcObject = null;
    clearCamStats();
  }

  // ---- mirror and pause ----
  function mirrorOn() {
    return readLocal(MIRROR_KEY) !== '0';
  }
  function renderMirror() {
    var on = mirrorOn();
    $('avs-video').classList.toggle('mirrored', on);
    $('avs-mirror-tool').setAttribute('aria-pressed', on ? 'true' : 'false');
    $('avs-mirror').checked = on;
  }
  function setMirror(on) {
    var fx = window.CamFx;
    if (fx && typeof fx.set === 'function') {
      try { fx.set('mirror', on); } catch (e) { writeLocal(MIRROR_KEY, on ? '1' : '0'); }
    } else {
      writeLocal(MIRROR_KEY, on ? '1' : '0');
    }
    toast(on ? 'Mirrored self view' : 'Self view not mirrored');
    renderMirror();
  }
  function renderPause() {
    var b = $('avs-pause');
    b.setAttribute('aria-pressed', paused ? 'true' : 'false');
    b.title = paused ? 'Resume preview' : 'Pause preview';
    b.classList.toggle('paused', paused);
  }
  function bindCamera() {
    $('avs-mirror').addEventListener('change', function () { setMirror($('avs-mirror').checked); });
    $('avs-mirror-tool').addEventListener('click', function () { setMirror(!mirrorOn()); });
    $('avs-pause').addEventListener('click', function () {
      paused = !paused;
      renderPause();
      if (shown('video')) startPreview();
    });
    if (window.CamFx && typeof window.CamFx.onChange === 'function') window.CamFx.onChange(renderMirror);
  }

  // ---- screen page ----
  function renderUpload() {
    var res = choiceValue('zomel_screen_res');
    var fps = choiceValue('zomel_screen_fps');
    var x = UPLOAD[res] && UPLOAD[res][fps] !== undefined ? UPLOAD[res][fps] : 2;
    $('avs-upload').textContent = '≈ ' + x.toFixed(1) + ' Mbps';
    $('avs-upload-bar').style.width = Math.min(100, x / 6.5 * 100).toFixed(0) + '%';
    $('avs-upload-hint').textContent = x >= 5 ? 'Needs a fast, stable upload. If viewers see stutter, drop to 30 fps or 720p.'
      : x >= 3 ? 'Good for most home connections. Per viewer, peak usage is higher during fast motion.'
        : 'Light on bandwidth — works well even on mobile data.';
  }

  // ---- diagnostics ----
  var PERMISSION_TEXT = { granted: 'Allowed', denied: 'Blocked', prompt: 'Will ask' };

  function permission(name, id) {
    var p = navigator.permissions;
    if (!p || typeof p.query !== 'function') { $(id).textContent = 'Unknown'; return; }
    Promise.resolve().then(function () { return p.query({ name: name }); }).then(function (r) {
      $(id).textContent = PERMISSION_TEXT[r && r.state] || 'Unknown';
    }, function () { $(id).textContent = 'Unknown'; });
  }

  function tag(text) {
    var t = document.createElement('span');
    t.className = 'avs-tag';
    t.textContent = text;
    return t;
  }

  function renderDeviceList(kind, key, boxId) {
    var box = $(boxId);
    while (box.firstChild) box.removeChild(box.firstChild);
    var list = listed(devices, kind);
    if (!list.length) {
      var none = document.createElement('div');
      none.className = 'avs-dev-none';
      none.textContent = 'None detected';
      box.appendChild(none);
      return;
    }
    var anyLabel = devices.some(function (d) { return d.label; });
    var def = systemDefault(devices, kind);
    var isDefault = function (d) {
      return !!def && ((def.groupId && d.groupId === def.groupId) || (cleanLabel(def.label) && cleanLabel(def.label) === cleanLabel(d.label)));
    };
    var stored = readLocal(key) || '';
    var storedHere = list.some(function (d) { return d.deviceId === stored; });
    var defaultHere = list.some(isDefault);
    list.forEach(function (d, i) {
      var row = document.createElement('div');
      row.className = 'avs-dev';
      var name = document.createElement('span');
      name.textContent = cleanLabel(d.label) || (anyLabel ? 'Device ' + (i + 1) : 'Hidden device ' + (i + 1));
      row.appendChild(name);
      var inUse = storedHere ? d.deviceId === stored : defaultHere ? isDefault(d) : i === 0;
      if (inUse) row.appendChild(tag('In use'));
      if (isDefault(d)) row.appendChild(tag('System default'));
      if (isVirtual(d.label)) row.appendChild(tag('Virtual'));
      box.appendChild(row);
    });
  }

  function renderDiagnostics() {
    var n = function (kind) { return listed(devices, kind).length; };
    $('avs-n-mics').textContent = String(n('audioinput'));
    $('avs-n-spks').textContent = String(n('audiooutput'));
    $('avs-n-cams').textContent = String(n('videoinput'));
    $('avs-n-virtual').textContent = String(devices.filter(function (d) {
      return d.deviceId !== 'default' && d.deviceId !== 'communications' && isVirtual(d.label);
    }).length);
    permission('microphone', 'avs-perm-mic');
    permission('camera', 'avs-perm-cam');
    $('avs-perm-spk').textContent = canChooseOutput ? 'Supported' : 'System output only';
    $('avs-perm-secure').textContent = window.isSecureContext ? 'Yes' : 'No — media may be blocked';
    $('avs-names-hidden').hidden = !(devices.length && !devices.some(function (d) { return d.label; }));
    renderDeviceList('audioinput', 'zomel_input_device', 'avs-list-mics');
    renderDeviceList('audiooutput', 'zomel_output_device', 'avs-list-spks');
    renderDeviceList('videoinput', 'zomel_cam_device', 'avs-list-cams');
  }

  // ---- other windows ----
  function bindStorage() {
    window.addEventListener('storage', function (e) {
      var key = e.key;
      if (key === null || DEVICE_KEYS[key]) {
        fillSelects();
        renderDiagnostics();
        if ((key === null || key === 'zomel_input_device') && shown('voice')) startMicTest();
        if ((key === null || key === 'zomel_cam_device') && shown('video')) startPreview();
        if (key === null || key === 'zomel_output_device') followOutput();
      }
      if (key === null || CHOICE_KEYS[key]) {
        markChoices();
        renderUpload();
      }
      if (key === null || key === MIRROR_KEY) renderMirror();
    });
  }

  // ---- drop-down lists ----
  var dd = null;   // {select, list, index}

  function closeDropdown(refocus) {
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
    closeDropdown(true);
    if (select.selectedIndex === i) return;
    select.selectedIndex = i;
    select.dispatchEvent(new Event('input', { bubbles: true }));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function openDropdown(select) {
    closeDropdown(false);
    if (select.disabled) return;
    var list = document.createElement('div');
    list.className = 'avs-dd';
    list.setAttribute('role', 'listbox');
    Array.prototype.forEach.call(select.options, function (o, i) {
      var item = document.createElement('div');
      item.className = 'avs-dd-option';
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', i === select.selectedIndex ? 'true' : 'false');
      item.textContent = o.textContent;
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

  function bindDropdowns() {
    // Touch and pen keep the system list: the mouse events they cause carry no pointer type.
    var pointer = 'mouse';
    document.addEventListener('pointerdown', function (e) { pointer = e.pointerType || 'mouse'; }, true);
    Array.prototype.forEach.call(document.querySelectorAll('select.avs-select'), function (select) {
      select.addEventListener('mousedown', function (e) {
        if (e.button !== 0 || pointer !== 'mouse') return;
        e.preventDefault();
        select.focus();
        if (dd && dd.select === select) closeDropdown(false);
        else openDropdown(select);
      });
      select.addEventListener('keydown', function (e) {
        if (dd && dd.select === select) return;
        var opens = e.key === ' ' || e.key === 'Enter' || e.key === 'F4' ||
          (e.altKey && (e.key === 'ArrowDown' || e.key === 'ArrowUp'));
        if (!opens) return;
        e.preventDefault();
        openDropdown(select);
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
        closeDropdown(true);
      } else if (e.key === 'Tab') {
        closeDropdown(false);
      }
    }, true);
    document.addEventListener('mousedown', function (e) {
      if (dd && !dd.list.contains(e.target) && e.target !== dd.select) closeDropdown(false);
    }, true);
    window.addEventListener('resize', function () { closeDropdown(false); });
    window.addEventListener('blur', function () { closeDropdown(false); });
    $('avs-content').addEventListener('scroll', function () { closeDropdown(false); });
    window.addEventListener('scroll', function () { closeDropdown(false); });
  }

  // ---- window frame ----
  function stopAll() {
    stopMicTest();
    stopPreview();
    if (speaker) speaker.stop();
  }

  // ---- start ----
  function migrateMirror() {
    var legacy = readLocal(LEGACY_MIRROR_KEY);
    if (legacy === null) return;
    if (readLocal(MIRROR_KEY) === null) writeLocal(MIRROR_KEY, legacy === '0' ? '0' : '1');
    removeLocal(LEGACY_MIRROR_KEY);
  }

  function startTab() {
    var fromHash = (location.hash || '').replace(/^#/, '');
    var name = fromHash || readLocal(TAB_KEY) || 'voice';
    return TABS.indexOf(name) >= 0 ? name : 'voice';
  }

  function start() {
    migrateMirror();
    PageKit.windowFrame({ prefix: 'avs', trafficKey: TL_KEY, stop: stopAll });
    document.addEventListener('visibilitychange', applyVisibility);
    bindTabs();
    bindChoices();
    bindDevices();
    bindSpeaker();
    bindCamera();
    bindStorage();
    bindDropdowns();
    $('avs-hear').addEventListener('change', applyHear);
    $('avs-sc-open').addEventListener('click', openSoundCard);
    var sc = soundCard();
    if (sc && typeof sc.onChange === 'function') {
      sc.onChange(function () {
        renderSoundCard();
        applyHear();
      });
    }
    renderMirror();
    renderPause();
    markChoices();
    renderUpload();
    renderSoundCard();
    var first = startTab();
    if (!media) {
      setBadge('avs-mic-badge', 'Not supported', 'bad');
      camMessage('This browser cannot access cameras here.', true);
      fillSelects();
      renderDiagnostics();
      selectTab(first);
      return;
    }
    listDevices().then(function () { selectTab(first); });
  }

  start();
})();
