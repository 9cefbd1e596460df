// The Sound Card effects rendered by Chromium's own audio engine, offline: an inactive chain passes
// its input through untouched, the echo comes back after its delay, and the ear monitor carries no dry voice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';

let h;
let page;
before(async () => {
  h = await startHarness();
  page = await h.open({ path: '__blank.html', framework: false });
});
after(() => h.close());

// Renders a 20 ms tone burst at 50 ms through a chain with the given stored settings; returns the
// RMS of 10 ms windows of what reached the chain's destination and of what the monitor played.
function render(local) {
  return page.evaluate(async (storage) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    delete window.MicReverb;
    delete window.SoundCard;
    await new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = `js/mic-reverb.js?${Math.random()}`;
      s.onload = resolve;
      s.onerror = reject;
      document.head.appendChild(s);
    });
    const rate = 48000;
    const burst = (ctx) => {
      const b = ctx.createBuffer(1, rate, rate);
      const d = b.getChannelData(0);
      for (let i = 0; i < 0.02 * rate; i++) d[Math.round(0.05 * rate) + i] = 0.5 * Math.sin(2 * Math.PI * 1000 * i / rate);
      const src = ctx.createBufferSource();
      src.buffer = b;
      return src;
    };
    const windows = (buffer) => {
      const d = buffer.getChannelData(0);
      const out = [];
      for (let w = 0; w < d.length / 480; w++) {
        let sum = 0;
        for (let i = w * 480; i < (w + 1) * 480; i++) sum += d[i] * d[i];
        out.push(Math.sqrt(sum / 480));
      }
      return out;
    };
    // Chain output to the context, or the monitor alone (the destination leads nowhere).
    const run = async (monitorOnly) => {
      const ctx = new OfflineAudioContext(2, rate, rate);
      const src = burst(ctx);
      const sink = ctx.createGain();
      if (!monitorOnly) sink.connect(ctx.destination);
      const chain = window.MicReverb.attach(ctx, src, sink, 'offline-test');
      if (!monitorOnly) window.MicReverb.muteMonitor(chain, true);
      src.start();
      const rendered = await ctx.startRendering();
      window.MicReverb.detach(chain);
      return { rendered, ok: chain !== null };
    };
    const direct = new OfflineAudioContext(2, rate, rate);
    const src = burst(direct);
    src.connect(direct.destination);
    src.start();
    const dry = await direct.startRendering();
    const out = await run(false);
    const mon = await run(true);
    let maxDiff = 0;
    const a = dry.getChannelData(0);
    const b = out.rendered.getChannelData(0);
    for (let i = 0; i < a.length; i++) maxDiff = Math.max(maxDiff, Math.abs(a[i] - b[i]));
    return { attached: out.ok, maxDiff, out: windows(out.rendered), monitor: windows(mon.rendered), active: window.MicReverb.active() };
  }, local);
}

// The burst sits in the windows 5 and 6 (50..70 ms).
const peak = (w, from, to) => Math.max(...w.slice(from, to));

test('an inactive chain gives back its input sample for sample, and its monitor is silent', async () => {
  const r = await render({});
  assert.deepEqual([r.attached, r.active], [true, false]);
  assert.ok(r.maxDiff < 1e-6, `largest difference ${r.maxDiff}`);
  assert.ok(peak(r.monitor, 0, 100) < 1e-6);
});

test('the echo returns after echoMs, and the monitor plays it without the dry voice', async () => {
  const settings = JSON.stringify({ scene: 'custom', rv: 'off', echo: 80, echoMs: 300, echoRep: 0 });
  const r = await render({ zomel_sc: settings, zomel_mic_monitor: '1', zomel_mic_monitor_vol: '100' });
  assert.equal(r.active, true);
  const voice = peak(r.out, 5, 7);
  const gap = peak(r.out, 9, 34);
  const echo = peak(r.out, 35, 38);
  const after = peak(r.out, 40, 100);
  assert.ok(voice > 0.2, `the voice through the effect path (${voice})`);
  assert.ok(echo > 0.1 && echo < voice, `the echo at 350 ms (${echo})`);
  assert.ok(gap < 0.01 && after < 0.01, `silence between and after: no repeats at 0 % (${gap}, ${after})`);

  assert.ok(peak(r.monitor, 5, 7) < 1e-4, `no dry voice in the monitor (${peak(r.monitor, 5, 7)})`);
  assert.ok(peak(r.monitor, 35, 38) > 0.1, 'the echo in the monitor');
});
