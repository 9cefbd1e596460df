// The microphone test of the audio and video settings page (AvsMicTest): the stored microphone with
// the sound mode's processing, its level meter and readout, and hearing oneself through the Sound Card.
(function () {
  'use strict';

  var READOUT_MS = 120;
  var PEAK_HOLD_MS = 1400;
  var P = window.AvsPage;
  var D = window.AvsDevices;
  var $ = P.$;

  var mic = null;     // {id, ctx, stream, analyser, monitor, chain, output, buf, level, peak, peakAt, frame, readout}
  var starts = 0;

  function constraints(device) {
    var voice = P.choice('zomel_audio_processing') === 'voice';
    var c = { echoCancellation: voice, noiseSuppression: voice, autoGainControl: voice, channelCount: voice ? 1 : 2 };
    if (device) c.deviceId = { exact: device };
    return { audio: c };
  }

  function start() {
    stop();
    if (!D.media || !D.AudioContext) {
      P.badge('avs-mic-badge', 'Not supported', 'bad');
      return;
    }
    var id = ++starts;
    P.badge('avs-mic-badge', 'Starting…');
    D.openStored('zomel_input_device', constraints).then(function (stream) {
      if (id !== starts) { D.stopTracks(stream); return; }
      build(id, stream);
    }, function (e) {
      if (id !== starts) return;
      P.badge('avs-mic-badge', e && e.name === 'NotAllowedError' ? 'Access blocked' : 'Unavailable', 'bad');
    });
  }

  function build(id, stream) {
    var ctx = new D.AudioContext();
    var source = ctx.createMediaStreamSource(stream);
    var analyser = ctx.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0;
    source.connect(analyser);
    var monitor = ctx.createGain();
    monitor.gain.value = 0;
    var sc = P.soundCard();
    var chain = sc && typeof sc.attach === 'function' ? sc.attach(ctx, source, monitor, 'avs-preview') : null;
    if (!sc) source.connect(monitor);
    mic = { id: id, ctx: ctx, stream: stream, analyser: analyser, monitor: monitor, chain: chain,
      output: D.routeOutput(ctx, monitor), buf: new Float32Array(analyser.fftSize), level: -60, peak: -60, peakAt: 0,
      frame: 0, readout: 0 };
    applyHear();
    renderChips(stream, ctx);
    P.badge('avs-mic-badge', 'Listening', 'good');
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
    box.replaceChildren.apply(box, chips.map(function (text) { return PageKit.el('span', 'avs-chip', text); }));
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
    var sc = P.soundCard();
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
    P.badge('avs-mic-badge', mic.level > -42 ? 'Picking up sound' : 'Listening', 'good');
  }

  function stop() {
    starts++;
    var m = mic;
    mic = null;
    if (m) {
      cancelAnimationFrame(m.frame);
      clearInterval(m.readout);
      var sc = P.soundCard();
      if (m.chain && sc) sc.detach(m.chain);
      m.output.close();
      D.stopTracks(m.stream);
      m.ctx.close().catch(function () { /* already closed */ });
    }
    $('avs-meter-fill').style.width = '0%';
    $('avs-meter-peak').classList.remove('show');
    $('avs-db').textContent = '–∞';
    if (D.media && D.AudioContext) P.badge('avs-mic-badge', 'Idle');
  }

  // A speaker chosen meanwhile takes over the monitor at once.
  function followOutput() {
    if (mic && mic.output) mic.output.set(P.read('zomel_output_device') || '');
  }

  window.AvsMicTest = {
    start: start,
    stop: stop,
    running: function () { return !!mic; },
    applyHear: applyHear,
    followOutput: followOutput,
    bind: function () { $('avs-hear').addEventListener('change', applyHear); },
  };
})();
