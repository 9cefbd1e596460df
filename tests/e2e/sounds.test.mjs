// The sound effects in Chromium, rendered offline: every one of the 29 sounds is audible and finite;
// a repeat within 70 ms is dropped; volume 0.5 plays at level 0.4; the built-in synthesiser steps in
// when the engine declines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';

// Every context the page makes renders offline, and the nodes made in it are counted.
function instrument() {
  const seen = { contexts: [], oscillators: 0, frequencies: [], peaks: [] };
  const gains = new WeakSet();
  const proto = BaseAudioContext.prototype;
  const createGain = proto.createGain;
  proto.createGain = function () {
    const g = createGain.call(this);
    gains.add(g.gain);
    return g;
  };
  const createOscillator = proto.createOscillator;
  proto.createOscillator = function () {
    seen.oscillators += 1;
    const o = createOscillator.call(this);
    const set = o.frequency.setValueAtTime.bind(o.frequency);
    o.frequency.setValueAtTime = (v, t) => { seen.frequencies.push(Math.round(v)); return set(v, t); };
    return o;
  };
  const linear = AudioParam.prototype.linearRampToValueAtTime;
  AudioParam.prototype.linearRampToValueAtTime = function (v, t) {
    if (gains.has(this)) seen.peaks.push(v);
    return linear.call(this, v, t);
  };
  window.AudioContext = class extends OfflineAudioContext {
    constructor() {
      super(2, 44100 * 4, 44100);
      seen.contexts.push(this);
    }
  };
  window.__seen = seen;
  // Loudest sample and whether every sample is a finite number.
  window.__render = async (ctx) => {
    const buf = await ctx.startRendering();
    let peak = 0;
    let finite = true;
    for (let c = 0; c < buf.numberOfChannels; c++) {
      for (const v of buf.getChannelData(c)) {
        if (!Number.isFinite(v)) finite = false;
        else if (Math.abs(v) > peak) peak = Math.abs(v);
      }
    }
    return { peak, finite };
  };
}

async function soundPage(h) {
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.evaluate(instrument);
  await page.addScriptTag({ url: '/js/sound-fx.js' });
  return page;
}

test('all 29 sounds render audible and finite, each in a fresh context', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await soundPage(h);
  const results = await page.evaluate(async () => {
    const out = {};
    for (const name of window.ZomelSFX.names) {
      const handled = window.ZomelSFX.play(name, 1);
      const ctx = window.__seen.contexts.at(-1);
      out[name] = { handled, ...(await window.__render(ctx)), contexts: window.__seen.contexts.length };
    }
    return out;
  });
  assert.equal(Object.keys(results).length, 29);
  Object.values(results).forEach((r, i) => assert.equal(r.contexts, i + 1, 'a rendered context is replaced'));
  for (const [name, r] of Object.entries(results)) {
    assert.equal(r.handled, true, name);
    assert.equal(r.finite, true, `${name} has only finite samples`);
    assert.ok(r.peak > 0.01, `${name} is audible (peak ${r.peak})`);
    assert.ok(r.peak <= 1.5, `${name} stays in range (peak ${r.peak})`);
  }
});

test('a repeat within 70 ms is dropped, another sound is not; volume 0.5 plays at level 0.4', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await soundPage(h);
  const r = await page.evaluate(() => {
    const s = window.__seen;
    const count = () => s.oscillators;
    // The engine's clock, held still between the calls.
    let now = 1_000_000;
    Date.now = () => now;
    const first = window.ZomelSFX.play('ping', 1);
    const afterFirst = count();
    now += 69;
    const again = window.ZomelSFX.play('ping', 1);
    const afterAgain = count();
    const other = window.ZomelSFX.play('chime', 1);
    const afterOther = count();
    now += 1;
    window.ZomelSFX.play('ping', 1);
    const later = count();
    // glass: its loudest voice has g 0.3, so its attack peaks at 0.3 x level.
    s.peaks.length = 0;
    window.ZomelSFX.play('glass', 0.5);
    const half = Math.max(...s.peaks);
    s.peaks.length = 0;
    window.ZomelSFX.play('boing', 1);
    const full = Math.max(...s.peaks);
    return { first, afterFirst, again, afterAgain, other, afterOther, later, half, full };
  });
  assert.equal(r.first, true);
  assert.ok(r.afterFirst > 0);
  assert.equal(r.again, true, 'a repeat is handled');
  assert.equal(r.afterAgain, r.afterFirst, 'and makes no sound');
  assert.equal(r.other, true);
  assert.ok(r.afterOther > r.afterAgain, 'a different sound plays at once');
  assert.ok(r.later > r.afterOther, 'the same sound plays again 70 ms later');
  assert.ok(Math.abs(r.half - 0.3 * 0.4) < 1e-6, `level at volume 0.5: ${r.half / 0.3}`);
  assert.ok(Math.abs(r.full - 0.45 * 1.6) < 1e-6, `level at volume 1: ${r.full / 0.45}`);
});

test('when the engine declines, the built-in synthesiser plays the fallback entry', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.evaluate(instrument);
  const r = await page.evaluate(async () => {
    const asked = [];
    window.ZomelSFX = { play: (name, volume) => { asked.push([name, volume]); return false; } };
    const sounds = await import('/__src/notify/notification-sounds.js');
    localStorage.setItem('zomel_notif_mention_volume', '0.8');
    sounds.playNotificationSound('mention', 'zomel_notif_mention_volume');
    const frequencies = [...window.__seen.frequencies];
    const rendered = await window.__render(window.__seen.contexts.at(-1));
    // A name the fallback table lacks plays nothing, and nothing breaks.
    localStorage.setItem('zomel_notif_msg_sound', 'sparkle');
    sounds.playNotificationSound('msg');
    return { asked, frequencies, rendered, after: window.__seen.oscillators };
  });
  assert.deepEqual(r.asked, [['bell', 0.8], ['sparkle', 0.5]]);
  assert.deepEqual(r.frequencies, [1568]);
  assert.equal(r.rendered.finite, true);
  assert.ok(r.rendered.peak > 0.01, `the fallback bell is audible (peak ${r.rendered.peak})`);
  assert.equal(r.after, 1);
});
