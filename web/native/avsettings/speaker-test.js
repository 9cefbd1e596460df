// The speaker test of the audio and video settings page: three rising notes on the left, the right or
// both sides, on the chosen speaker.
const PLAYING_MS = 950;
const NOTES = [[523.25, 0], [659.25, 0.16], [783.99, 0.32]];

export function speakerTest(page, devices) {
  let speaker = null;

  function play(button, pan) {
    if (speaker) speaker.stop();
    try {
      const ctx = new devices.AudioContext();
      let panner;
      if (typeof ctx.createStereoPanner === 'function') {
        panner = ctx.createStereoPanner();
        panner.pan.value = pan;
      } else {
        panner = ctx.createGain();
      }
      const output = devices.routeOutput(ctx, panner);
      const t0 = ctx.currentTime + 0.05;
      for (const [frequency, at] of NOTES) {
        const osc = ctx.createOscillator();
        const g = ctx.createGain();
        const t = t0 + at;
        osc.type = 'sine';
        osc.frequency.value = frequency;
        g.gain.setValueAtTime(0.0001, t);
        g.gain.exponentialRampToValueAtTime(0.22, t + 0.02);
        g.gain.exponentialRampToValueAtTime(0.0001, t + 0.5);
        osc.connect(g);
        g.connect(panner);
        osc.start(t);
        osc.stop(t + 0.55);
      }
      button.classList.add('playing');
      const current = {
        stop() {
          clearTimeout(done);
          button.classList.remove('playing');
          output.close();
          ctx.close().catch(() => {});
          if (speaker === current) speaker = null;
        },
      };
      const done = setTimeout(() => current.stop(), PLAYING_MS);
      speaker = current;
    } catch (e) {
      console.warn('[AVSettings] Speaker test failed:', e);
    }
  }

  return {
    bind() {
      for (const b of page.doc.querySelectorAll('[data-pan]')) {
        b.addEventListener('click', () => { if (devices.AudioContext) play(b, Number(b.dataset.pan)); });
      }
    },
    stop: () => { if (speaker) speaker.stop(); },
  };
}
