// The speaker test of the audio and video settings page (AvsSpeakerTest): three rising notes on the
// left, the right or both sides, on the chosen speaker.
(function () {
  'use strict';

  var PLAYING_MS = 950;
  var D = window.AvsDevices;
  var speaker = null;

  function play(button, pan) {
    if (speaker) speaker.stop();
    try {
      var ctx = new D.AudioContext();
      var panner;
      if (typeof ctx.createStereoPanner === 'function') {
        panner = ctx.createStereoPanner();
        panner.pan.value = pan;
      } else {
        panner = ctx.createGain();
      }
      var output = D.routeOutput(ctx, panner);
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

  window.AvsSpeakerTest = {
    bind: function () {
      Array.prototype.forEach.call(document.querySelectorAll('[data-pan]'), function (b) {
        b.addEventListener('click', function () { if (D.AudioContext) play(b, Number(b.dataset.pan)); });
      });
    },
    stop: function () { if (speaker) speaker.stop(); },
  };
})();
