// The devices of the audio and video settings page (AvsDevices): access to them, their names, the
// lists read from the system with the selects that show them, and where a test's sound plays.
(function () {
  'use strict';

  var P = window.AvsPage;
  var $ = P.$;
  var DEFAULT_PREFIX = 'System default — ';
  // key -> {kind of the device list, select, confirmation}
  var KEYS = {
    zomel_input_device: { kind: 'audioinput', select: 'avs-mic', label: 'Microphone changed' },
    zomel_output_device: { kind: 'audiooutput', select: 'avs-spk', label: 'Speaker changed' },
    zomel_cam_device: { kind: 'videoinput', select: 'avs-cam', label: 'Camera changed' },
  };
  var KIND_NAMES = { audioinput: 'Microphone', audiooutput: 'Speaker', videoinput: 'Camera' };
  var DEFAULT_TEXT = { audioinput: 'System default microphone', audiooutput: 'System default speaker',
    videoinput: 'System default camera' };
  var VIRTUAL = /obs|manycam|virtual|snap ?camera|xsplit|streamlabs|vb-?audio|voicemeeter|cable (input|output)|elgato|nvidia broadcast|mmhmm|camo|iriun|droidcam|epoccam/i;

  var media = navigator.mediaDevices && typeof navigator.mediaDevices.getUserMedia === 'function' &&
    typeof navigator.mediaDevices.enumerateDevices === 'function' ? navigator.mediaDevices : null;
  var Ctx = window.AudioContext || window.webkitAudioContext || null;
  var contextSink = !!(Ctx && typeof Ctx.prototype.setSinkId === 'function');
  var elementSink = typeof HTMLMediaElement !== 'undefined' && typeof HTMLMediaElement.prototype.setSinkId === 'function';
  var canChooseOutput = contextSink || elementSink;

  // ---- names ----
  function cleanLabel(label) {
    return String(label || '').replace(/^\s*default\s*-\s*/i, '').replace(/\s*\([0-9a-f]{4}:[0-9a-f]{4}\)\s*$/i, '').trim();
  }
  function isVirtual(label) {
    return VIRTUAL.test(String(label || ''));
  }
  function listed(list, kind) {
    return list.filter(function (d) {
      return d.kind === kind && d.deviceId !== 'default' && d.deviceId !== 'communications';
    });
  }
  function systemDefault(list, kind) {
    for (var i = 0; i < list.length; i++) if (list[i].kind === kind && list[i].deviceId === 'default') return list[i];
    return null;
  }

  // ---- the lists ----
  var devices = [];
  var probed = false;

  function grant() {
    var f = P.framework();
    if (!f) return Promise.resolve();
    return P.quiet(function () { return f.core.invoke('grant_media_permissions', { origin: location.origin }); });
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

  // Reads the lists again (fresh: with the names probed again) and fills the selects.
  function list(fresh) {
    if (fresh) probed = false;
    return grant().then(enumerate).then(probe).then(function (found) {
      devices = found;
      fill();
      return found;
    });
  }

  function fill() {
    Object.keys(KEYS).forEach(function (key) {
      var spec = KEYS[key];
      var select = $(spec.select);
      var def = systemDefault(devices, spec.kind);
      var defLabel = def ? cleanLabel(def.label) : '';
      var first = PageKit.el('option', '', defLabel ? DEFAULT_PREFIX + defLabel : DEFAULT_TEXT[spec.kind]);
      first.value = '';
      select.replaceChildren(first);
      listed(devices, spec.kind).forEach(function (d, i) {
        var o = PageKit.el('option', '', cleanLabel(d.label) || KIND_NAMES[spec.kind] + ' ' + (i + 1));
        o.value = d.deviceId;
        select.appendChild(o);
      });
      var stored = P.read(key) || '';
      var known = Array.prototype.some.call(select.options, function (o) { return o.value === stored; });
      select.value = known ? stored : '';
    });
    $('avs-spk').disabled = !canChooseOutput;
    $('avs-spk-badge').hidden = canChooseOutput;
  }

  // ---- opening and playing ----
  function stopTracks(stream) {
    if (stream && typeof stream.getTracks === 'function') {
      stream.getTracks().forEach(function (t) { try { t.stop(); } catch (e) { /* already ended */ } });
    }
  }

  // A stored device that is gone or refuses the constraints falls back to the default.
  function openStored(key, constraints) {
    var device = P.read(key) || '';
    return media.getUserMedia(constraints(device)).catch(function (e) {
      if (device && e && (e.name === 'OverconstrainedError' || e.name === 'NotFoundError')) {
        return media.getUserMedia(constraints(''));
      }
      throw e;
    });
  }

  // Sends a node to the chosen speaker: through the context itself where it can choose one, else
  // through a media element that can; the system output otherwise.
  function routeOutput(ctx, node) {
    var id = P.read('zomel_output_device') || '';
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

  window.AvsDevices = {
    KEYS: KEYS,
    DEFAULT_PREFIX: DEFAULT_PREFIX,
    media: media,
    AudioContext: Ctx,
    canChooseOutput: canChooseOutput,
    cleanLabel: cleanLabel,
    isVirtual: isVirtual,
    listed: listed,
    systemDefault: systemDefault,
    all: function () { return devices; },
    list: list,
    fill: fill,
    stopTracks: stopTracks,
    openStored: openStored,
    routeOutput: routeOutput,
  };
})();
