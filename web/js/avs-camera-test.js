// The camera preview of the audio and video settings page (AvsCameraTest): the stored camera at the
// chosen quality with its name, kind and live stats, its errors, pause, and the mirrored self view.
(function () {
  'use strict';

  var STATS_MS = 1000;
  var MIRROR_KEY = 'zomel_cam_mirror';
  var LEGACY_MIRROR_KEY = 'qv_avs_mirror';
  var P = window.AvsPage;
  var D = window.AvsDevices;
  var $ = P.$;

  var cam = null;      // {id, stream, shown, track, timer, frames}
  var starts = 0;
  var paused = false;

  function message(text, error) {
    var el = $('avs-cam-msg');
    el.textContent = text || '';
    el.hidden = !text;
    el.classList.toggle('error', !!error);
  }

  function camName() {
    var select = $('avs-cam');
    var opt = select.options[select.selectedIndex];
    if (opt && opt.value) return opt.textContent;
    var first = D.listed(D.all(), 'videoinput')[0];
    if (opt && opt.textContent.indexOf(D.DEFAULT_PREFIX) === 0) return opt.textContent.slice(D.DEFAULT_PREFIX.length);
    return first ? D.cleanLabel(first.label) || 'Camera 1' : '';
  }

  function clearStats() {
    ['avs-cam-res', 'avs-cam-fps', 'avs-cam-aspect'].forEach(function (id) { $(id).textContent = '—'; });
    $('avs-cam-stats').textContent = '';
  }

  function start() {
    stop();
    var name = camName();
    $('avs-cam-name').textContent = name;
    $('avs-cam-type').textContent = name ? (D.isVirtual(name) ? 'Virtual' : 'Physical') : '—';
    if (!D.media) {
      message('This browser cannot access cameras here.', true);
      return;
    }
    if (paused) {
      message('Preview paused');
      return;
    }
    var id = ++starts;
    message('Starting camera…');
    var hd = P.choice('zomel_cam_res') === '720';
    var constraints = function (device) {
      var v = { width: { ideal: hd ? 1280 : 640 }, height: { ideal: hd ? 720 : 480 }, frameRate: { ideal: 30 } };
      if (device) v.deviceId = { exact: device };
      return { video: v };
    };
    D.openStored('zomel_cam_device', constraints).then(function (stream) {
      if (id !== starts) { D.stopTracks(stream); return; }
      var shownStream = stream;
      if (window.CamFx && typeof window.CamFx.wrap === 'function') {
        try { shownStream = window.CamFx.wrap(stream) || stream; } catch (e) { shownStream = stream; }
      }
      var track = stream.getVideoTracks()[0] || null;
      cam = { id: id, stream: stream, shown: shownStream, track: track, timer: 0, frames: [] };
      var video = $('avs-video');
      video.srcObject = shownStream;
      Promise.resolve().then(function () { return video.play(); }).catch(function () { /* muted video plays by itself */ });
      message('');
      if (track) {
        track.addEventListener('ended', function () {
          if (cam && cam.id === id) message('The camera stopped (unplugged or taken by another app).', true);
        });
      }
      countFrames(id);
      cam.timer = setInterval(renderStats, STATS_MS);
    }, function (e) {
      if (id !== starts) return;
      var name2 = e && e.name;
      message(name2 === 'NotAllowedError' ? 'Camera access is blocked. Allow it in your browser / system privacy settings.'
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

  function renderStats() {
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

  function stop() {
    starts++;
    var c = cam;
    cam = null;
    if (c) {
      clearInterval(c.timer);
      D.stopTracks(c.stream);
      if (c.shown !== c.stream) D.stopTracks(c.shown);
    }
    var video = $('avs-video');
    if (video.srcObject) video.srcObject = null;
    clearStats();
  }

  // ---- mirror and pause ----
  function mirrorOn() {
    return P.read(MIRROR_KEY) !== '0';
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
      try { fx.set('mirror', on); } catch (e) { P.write(MIRROR_KEY, on ? '1' : '0'); }
    } else {
      P.write(MIRROR_KEY, on ? '1' : '0');
    }
    P.toast(on ? 'Mirrored self view' : 'Self view not mirrored');
    renderMirror();
  }
  function renderPause() {
    var b = $('avs-pause');
    b.setAttribute('aria-pressed', paused ? 'true' : 'false');
    b.title = paused ? 'Resume preview' : 'Pause preview';
    b.classList.toggle('paused', paused);
  }

  // The mirror choice once had a key of this page's own.
  function migrateMirror() {
    var legacy = P.read(LEGACY_MIRROR_KEY);
    if (legacy === null) return;
    if (P.read(MIRROR_KEY) === null) P.write(MIRROR_KEY, legacy === '0' ? '0' : '1');
    P.remove(LEGACY_MIRROR_KEY);
  }

  // restart(): the page starts the preview again where it is shown.
  function bind(restart) {
    $('avs-mirror').addEventListener('change', function () { setMirror($('avs-mirror').checked); });
    $('avs-mirror-tool').addEventListener('click', function () { setMirror(!mirrorOn()); });
    $('avs-pause').addEventListener('click', function () {
      paused = !paused;
      renderPause();
      restart();
    });
    if (window.CamFx && typeof window.CamFx.onChange === 'function') window.CamFx.onChange(renderMirror);
  }

  window.AvsCameraTest = {
    MIRROR_KEY: MIRROR_KEY,
    start: start,
    stop: stop,
    running: function () { return !!cam; },
    message: message,
    migrateMirror: migrateMirror,
    bind: bind,
    renderMirror: renderMirror,
    renderPause: renderPause,
  };
})();
