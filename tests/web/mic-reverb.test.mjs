// The Sound Card effects engine over a recording audio graph: stored settings, the effective room,
// the operations and their flags, what a chain is set to, impulses and their cache, timing, live stamps.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { installDom, root } from './support/dom.mjs';
import { FakeAudioContext } from './support/fake-audio.mjs';

const script = fs.readFileSync(path.join(root, 'web', 'js', 'mic-reverb.js'), 'utf8');

// A fresh page with the engine loaded over the given local storage.
function engine(local = {}) {
  installDom({ html: '<!DOCTYPE html><html><body></body></html>' });
  for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
  new Function(script)();
  return window.MicReverb;
}
const source = (ctx) => ctx.createGain();
const attachFake = (MR, { rate = 48000, tag = 'test', fail } = {}) => {
  const ctx = new FakeAudioContext({ sampleRate: rate, fail });
  const input = source(ctx);
  const out = ctx.createGain();
  return { ctx, input, out, chain: MR.attach(ctx, input, out, tag) };
};

// The engine's live watch runs on an interval: every test runs on mocked timers.
const withTimers = () => mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
beforeEach(withTimers);
afterEach(() => mock.timers.reset());

test('stored settings are normalised: finite numbers clamped, known rooms, text scenes, else defaults', () => {
  const D = { scene: 'natural', rv: 'off', rvMix: 30, rvDecay: 100, rvPre: 100, rvDamp: 50, rvEarly: 100, echo: 0,
    echoMs: 280, echoRep: 30, bass: 0, mid: 0, treble: 0, polish: 0 };
  const cases = [
    [null, {}],
    ['not json', {}],
    ['[1,2]', {}],
    [{ rvMix: 150, rvDecay: 10, echoMs: 900, bass: -40, treble: 12.5 }, { rvMix: 100, rvDecay: 25, echoMs: 800, bass: -12, treble: 12 }],
    [{ rvMix: '50', echo: null, mid: Infinity, polish: NaN }, {}],
    [{ rv: 'hangar', scene: 'pop' }, { rv: 'hangar', scene: 'pop' }],
    [{ rv: 'toString', scene: 7 }, {}],
    [{ rv: 'nowhere', scene: 'custom', echo: 12.5 }, { scene: 'custom', echo: 12.5 }],
  ];
  for (const [stored, changed] of cases) {
    const local = stored === null ? {} : { zomel_sc: typeof stored === 'string' ? stored : JSON.stringify(stored) };
    assert.deepEqual(engine(local).get(), { ...D, ...changed }, JSON.stringify(stored));
  }
  const MR = engine({ zomel_soundcard: '1', zomel_mic_reverb: 'on', zomel_mic_reverb_mix: '40', zomel_sc_access: 'x' });
  assert.deepEqual(['zomel_soundcard', 'zomel_mic_reverb', 'zomel_mic_reverb_mix'].map((k) => localStorage.getItem(k)), [null, null, null]);
  assert.equal(MR.locked(), true, 'an unknown access text locks');
  MR.get().rvMix = 99;
  assert.equal(MR.get().rvMix, 30, 'get hands out a copy');
});

test('operations: scenes, edits, presets, the power switch, monitor and access, with their flags', () => {
  const flags = (MR) => ({ scene: MR.get().scene, chosen: MR.chosen(), active: MR.active(), modified: MR.modified() });
  const cases = [
    ['a scene takes its values, the rest defaults', (MR) => MR.scene('pop'),
      (MR) => [MR.get().rv, MR.get().echoMs, MR.get().polish, MR.get().rvDecay], ['studio', 180, 55, 100]],
    ['editing Pop keeps the scene and marks it modified', (MR) => { MR.scene('pop'); MR.set({ echo: 40 }); },
      flags, { scene: 'pop', chosen: true, active: true, modified: true }],
    ['editing Natural makes it custom', (MR) => MR.set({ bass: 3 }),
      flags, { scene: 'custom', chosen: true, active: true, modified: false }],
    ['set ignores a scene name and unknown fields', (MR) => MR.set({ scene: 'radio', rv: 'cave', volume: 9 }),
      (MR) => [MR.get().scene, MR.get().rv, 'volume' in MR.get()], ['custom', 'cave', false]],
    ['an unknown scene changes nothing', (MR) => { MR.scene('karaoke'); MR.scene('disco'); }, (MR) => MR.get().scene, 'karaoke'],
    ['off and on restore the exact settings', (MR) => { MR.scene('ballad'); MR.set({ echoMs: 410, rv: 'cave' }); MR.off(); },
      (MR) => { const offState = flags(MR); MR.on(); return [offState, MR.get().scene, MR.get().echoMs, MR.get().rv]; },
      [{ scene: 'natural', chosen: false, active: false, modified: false }, 'ballad', 410, 'cave']],
    ['on with nothing kept selects Church', (MR) => MR.on(), (MR) => MR.get().scene, 'church'],
    ['off with nothing chosen keeps the earlier kept settings',
      (MR) => { MR.scene('radio'); MR.off(); MR.off(); MR.on(); }, (MR) => MR.get().scene, 'radio'],
    ['a saved preset loads with its scene and is not a modification',
      (MR) => { MR.scene('pop'); MR.set({ echo: 50, rvDecay: 150 }); MR.savePreset(); MR.reset(); MR.scene('pop'); },
      (MR) => [MR.get().echo, MR.get().rvDecay, MR.hasSaved('pop'), MR.modified()], [50, 150, true, false]],
    ['restoring the current scene reloads its own values',
      (MR) => { MR.scene('pop'); MR.set({ echo: 50 }); MR.savePreset('pop'); MR.restorePreset('pop'); },
      (MR) => [MR.get().echo, MR.hasSaved('pop'), MR.get().scene], [10, false, 'pop']],
    ['Natural and unknown scenes take no preset', (MR) => { MR.set({ echo: 20 }); MR.savePreset('natural'); MR.savePreset('custom'); },
      (MR) => [MR.hasSaved('natural'), localStorage.getItem('zomel_sc_presets')], [false, null]],
    ['monitor: volume rounded and clamped, off only for "0"', (MR) => { MR.scene('karaoke'); MR.setMonitor(undefined, 140.6); },
      (MR) => [MR.monitorOn(), MR.monitorVol(), MR.monitoring(), (MR.setMonitor(false, -3), [MR.monitorOn(), MR.monitorVol()])],
      [true, 100, true, [false, 0]]],
    ['locked access keeps the choice but nothing is active', (MR) => { MR.scene('karaoke'); MR.setAccess(false, false); },
      (MR) => [localStorage.getItem('zomel_sc_access'), MR.chosen(), MR.active(), MR.locked(), MR.hidden(), MR.monitoring()],
      ['0', true, false, true, false, false]],
    ['hidden access', (MR) => MR.setAccess(true, true),
      (MR) => [localStorage.getItem('zomel_sc_access'), MR.locked(), MR.hidden()], ['hidden', true, true]],
    ['allowed access is the default and is not written', (MR) => MR.setAccess(true, false),
      (MR) => [localStorage.getItem('zomel_sc_access'), MR.locked()], [null, false]],
  ];
  for (const [name, act, read, expected] of cases) {
    const MR = engine();
    act(MR);
    assert.deepEqual(read(MR), expected, name);
  }
});

test('a chain follows the settings: dry while inactive, tone, compression, echo and the ear monitor', () => {
  const MR = engine();
  let hooked = 0;
  let heard = 0;
  MR.onChange(() => heard++);
  const { chain, input, out } = attachFake(MR, { tag: { onSoundCardChange: () => hooked++ } });
  const n = chain.nodes;
  const g = (node) => node.gain.value;
  assert.deepEqual([g(n.bypass), g(n.fxIn), g(n.monitor)], [1, 0, 0], 'inactive: dry only');
  assert.ok(input.outputs.has(n.bypass) && n.bypass.outputs.has(out) && n.fxOut.outputs.has(out));
  assert.ok(n.wetBus.outputs.has(n.monitor) && !n.voice.outputs.has(n.monitor), 'the monitor hears only the wet bus');
  assert.equal(n.bypass.gain.tc, 0.001, 'attach applies at once');

  MR.scene('radio');
  assert.deepEqual([g(n.bypass), g(n.fxIn), n.bass.gain.value, n.mid.gain.value, n.treble.gain.value], [0, 1, 4, 2, 2]);
  assert.equal(n.bypass.gain.tc, 0.04);
  // polish 75: threshold -26.5 dB, ratio 6.5; make-up 10^((-0.6·26.5·(1-1/6.5) + 6.75 + 3.15) / 20).
  assert.deepEqual([n.comp.threshold.value, n.comp.ratio.value, g(n.compIn), g(n.compBypass)], [-26.5, 6.5, 1, 0]);
  assert.ok(Math.abs(g(n.makeup) - 10 ** ((-0.6 * 26.5 * (1 - 1 / 6.5) + 6.75 + 3.15) / 20)) < 1e-12);
  assert.deepEqual([g(n.echoSend), g(n.echoWet)], [0, 0], 'no echo in Radio DJ');
  assert.equal(g(n.monitor), 0.3 * 1.4, 'monitor on by default at 30');

  MR.set({ echo: 40, echoMs: 500, echoRep: 50, polish: 0 });
  assert.deepEqual([g(n.echoSend), n.echoDelay.delayTime.value, n.echoDelay.delayTime.tc, g(n.echoFb)], [1, 0.5, 0.06, 0.36]);
  assert.ok(Math.abs(g(n.echoWet) - 0.3) < 1e-12);
  assert.deepEqual([g(n.compIn), g(n.compBypass)], [0, 1]);

  MR.muteMonitor(chain, true);
  assert.equal(g(n.monitor), 0, 'a muted chain monitor');
  MR.muteMonitor(chain, false);
  MR.setMonitor(false);
  assert.equal(g(n.monitor), 0);
  MR.setAccess(false, false);
  assert.deepEqual([g(n.bypass), g(n.fxIn)], [1, 0], 'locked: dry again');
  assert.deepEqual([hooked, heard], [4, 4], 'the voice hook and the listeners on every change but a chain\'s own mute');
});

test('attaching: a second chain of the same context and tag replaces the first; a failed build leaves the mic dry', () => {
  const MR = engine();
  const ctx = new FakeAudioContext();
  const input = ctx.createGain();
  const out = ctx.createGain();
  const first = MR.attach(ctx, input, out, 'avs-preview');
  const second = MR.attach(ctx, input, out, 'avs-preview');
  assert.equal(first.dead, true);
  assert.ok(!input.outputs.has(first.nodes.bypass) && input.outputs.has(second.nodes.bypass));
  const other = MR.attach(ctx, input, out, 'sound-card-preview');
  assert.equal(second.dead, false, 'another tag is another chain');
  MR.detach(other);
  assert.equal(input.outputs.has(other.nodes.fxIn), false);

  const warn = mock.method(console, 'warn', () => {});
  const broken = attachFake(MR, { fail: { convolver: true } });
  assert.equal(broken.chain, null);
  assert.ok(broken.input.outputs.has(broken.out), 'input straight to the destination');
  assert.equal(broken.input.outputs.size, 1, 'and nothing half built');
  assert.match(String(warn.mock.calls[0].arguments[0]), /^\[SoundCard\] attach failed, mic stays dry:/);
  warn.mock.restore();
});

// The mocked clock runs the reverb's impulse swap out (the fade, the gap, the load), 50 ms a step.
const reverbSwapped = () => { for (let i = 0; i < 8; i++) mock.timers.tick(50); };

test('effective room: decay, pre-delay, damping and the impulse length', () => {
  const cases = [
    // settings, pre-delay s, tone Hz, impulse seconds
    [{ rv: 'hangar', rvDecay: 250 }, 0.05, 6500, 8],
    [{ rv: 'living', rvDecay: 25, rvPre: 300 }, 0.009, 6000, 0.125],
    [{ rv: 'bathroom', rvDamp: 0 }, 0.004, 16000, 1.4],
    [{ rv: 'hall', rvDamp: 100, rvPre: 0 }, 0, 4000, 2.6],
    [{ rv: 'underwater', rvDamp: 100 }, 0.007, 800, 1.5],
  ];
  for (const [s, pre, tone, seconds] of cases) {
    const MR = engine();
    const { chain, ctx } = attachFake(MR, { rate: 8000 });
    MR.set(s);
    reverbSwapped();
    const n = chain.nodes;
    assert.ok(Math.abs(n.preDelay.delayTime.value - pre) < 1e-9, `${JSON.stringify(s)} pre-delay ${n.preDelay.delayTime.value}`);
    assert.ok(Math.abs(n.rvTone.frequency.value - tone) < 1e-9, `${JSON.stringify(s)} tone ${n.rvTone.frequency.value}`);
    assert.equal(n.convolver.buffer.length, Math.ceil(8000 * seconds * 1.15), JSON.stringify(s));
    assert.equal(ctx.buffers.length, 1);
  }
});

// Two rooms of the published table (duration s, brightness, attack ms, early reflections ms).
const ROOMS = {
  ktv: { dur: 1.5, bright: 0.65, attack: 10, reflections: [9, 15, 23, 33] },
  studio: { dur: 1.9, bright: 0.9, attack: 2, reflections: [] },
};
const BANDS = [[125, 0.45, 1.1], [250, 0.75, 1.05], [500, 1, 1], [1000, 1, 1], [2000, 0.95, 0.85], [4000, 0.8, 0.65], [8000, 0.55, 0.45]];

// Marsaglia's 32-bit xorshift (13, 17, 5) as numbers in -1..1.
function whiteNoise(seed) {
  const x = new Uint32Array([seed]);
  return () => {
    x[0] ^= x[0] << 13;
    x[0] ^= x[0] >>> 17;
    x[0] ^= x[0] << 5;
    return (x[0] / 0xffffffff) * 2 - 1;
  };
}

// A room's impulse written out from the generator rule, in double precision: seven decaying noise
// bands through the Web Audio band-pass biquad, the early-reflection bursts, then unit energy.
function ruleImpulse(id, rate, { rvDecay = 100, rvDamp = 50, rvEarly = 100 } = {}) {
  const room = ROOMS[id];
  const dur = Math.min(8, (room.dur * rvDecay) / 100);
  const bright = Math.min(1.2, Math.max(0, room.bright + 0.5 * ((50 - rvDamp) / 50)));
  const early = rvEarly / 100;
  const len = Math.ceil(rate * dur * 1.15);
  const hf = 0.6 + 0.5 * bright;
  const v = Math.max(1, (rate * room.attack) / 1000);
  const channels = [0, 1].map((c) => {
    const noise = whiteNoise(2654435761 + c * 7919 + id.length * 131);
    const white = Float64Array.from({ length: len }, noise);
    const out = new Float64Array(len);
    for (const [f, level, factor] of BANDS) {
      if (f >= rate / 2.2) continue;
      const R = dur * factor * (f >= 2000 ? hf : 1);
      const amp = level * (f >= 4000 ? hf : 1);
      const w0 = (2 * Math.PI * f) / rate;
      const alpha = Math.sin(w0) / (2 * 1.2);
      const [b0, b2, a0, a1, a2] = [alpha, -alpha, 1 + alpha, -2 * Math.cos(w0), 1 - alpha];
      let [x1, x2, y1, y2] = [0, 0, 0, 0];
      for (let n = 0; n < len; n++) {
        const y = (b0 * white[n] + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        [x2, x1, y2, y1] = [x1, white[n], y1, y];
        const fade = n < v ? 0.5 - 0.5 * Math.cos((Math.PI * n) / v) : 1;
        out[n] += y * amp * Math.exp((-6.9078 * n) / (R * rate)) * fade;
      }
    }
    const tail = out.subarray(Math.floor(v), Math.floor(v) + Math.round(0.05 * rate));
    const E = Math.sqrt(tail.reduce((a, y) => a + y * y, 0) / tail.length) || 0.05;
    const burst = Math.round(0.0015 * rate);
    room.reflections.forEach((ms, b) => {
      const start = Math.round(((ms + (c === 1 ? 1.3 : -0.9) * (b % 2 ? -1 : 1)) / 1000) * rate);
      let smooth = 0;
      for (let k = 0; k < burst; k++) {
        smooth += 0.35 * (noise() - smooth);
        out[start + k] += smooth * E * 1.6 * early * 0.8 ** b * Math.sin((Math.PI * k) / burst);
      }
    });
    return out;
  });
  const energy = channels.reduce((a, ch) => a + ch.reduce((e, y) => e + y * y, 0), 0);
  return channels.map((ch) => ch.map((y) => y / Math.sqrt(energy / 2)));
}

test('impulses: every sample as the generator rule makes it, at each rate and room; the channels differ', () => {
  const cases = [
    ['the karaoke scene', (MR) => MR.scene('karaoke'), 'ktv', 48000, {}],
    ['a shorter, undamped studio at a low rate', (MR) => MR.set({ rv: 'studio', rvDecay: 60, rvDamp: 0 }), 'studio', 22050,
      { rvDecay: 60, rvDamp: 0 }],
    ['half the early reflections', (MR) => MR.set({ rv: 'ktv', rvEarly: 50 }), 'ktv', 16000, { rvEarly: 50 }],
  ];
  for (const [label, choose, id, rate, settings] of cases) {
    const MR = engine();
    const { chain } = attachFake(MR, { rate });
    choose(MR);
    reverbSwapped();
    const b = chain.nodes.convolver.buffer;
    const expected = ruleImpulse(id, rate, settings);
    assert.deepEqual([b.numberOfChannels, b.length], [2, expected[0].length], label);
    for (const c of [0, 1]) {
      const got = b.getChannelData(c);
      let worst = 0;
      for (let n = 0; n < got.length; n++) worst = Math.max(worst, Math.abs(got[n] - expected[c][n]));
      assert.ok(worst < 1e-6, `${label}, channel ${c}: off by ${worst}`);
    }
    assert.notDeepEqual(b.getChannelData(0).slice(0, 64), b.getChannelData(1).slice(0, 64), `${label}: the channels differ`);
  }
});

test('the impulse cache holds 16 impulses and is emptied when a 17th is added', () => {
  const MR = engine();
  const { ctx } = attachFake(MR, { rate: 8000 });
  const pick = (decay) => { MR.set({ rv: 'living', rvDecay: decay }); reverbSwapped(); };
  for (let i = 0; i < 16; i++) pick(25 + i * 5);
  assert.equal(ctx.buffers.length, 16);
  pick(25);
  assert.equal(ctx.buffers.length, 16, 'a cached impulse is reused');
  pick(200);
  assert.equal(ctx.buffers.length, 17);
  pick(30);
  assert.equal(ctx.buffers.length, 18, 'the 17th emptied the cache');
  pick(200);
  assert.equal(ctx.buffers.length, 18, 'the 17th itself stays');
});

test('reverb timing: first room at once, another room after 90 ms, new parameters after 140 + 50 ms, off unwires', () => {
  const MR = engine();
  const { chain } = attachFake(MR, { rate: 8000 });
  const n = chain.nodes;
  MR.set({ rv: 'room', rvMix: 50 });
  assert.ok(n.voice.outputs.has(n.preDelay), 'wired at once');
  assert.equal(n.convolver.buffer, null);
  mock.timers.tick(0);
  const roomImpulse = n.convolver.buffer;
  assert.ok(roomImpulse);
  assert.ok(Math.abs(n.rvWet.gain.value - 0.5 * 0.9 * 0.9) < 1e-12);

  MR.set({ rvMix: 80 });
  assert.ok(Math.abs(n.rvWet.gain.value - 0.8 * 0.9 * 0.9) < 1e-12, 'the same impulse only moves the wet level');

  MR.set({ rv: 'cave' });
  assert.equal(n.rvWet.gain.value, 0, 'a new room falls silent first');
  mock.timers.tick(89);
  assert.equal(n.convolver.buffer, roomImpulse);
  mock.timers.tick(1);
  const caveImpulse = n.convolver.buffer;
  assert.notEqual(caveImpulse, roomImpulse);
  assert.ok(n.rvWet.gain.value > 0);

  MR.set({ rvDecay: 120 });
  MR.set({ rvDecay: 140 });
  mock.timers.tick(139);
  assert.ok(n.rvWet.gain.value > 0, 'dragging keeps the old impulse sounding');
  mock.timers.tick(1);
  assert.equal(n.rvWet.gain.value, 0);
  assert.equal(n.convolver.buffer, caveImpulse);
  mock.timers.tick(50);
  assert.equal(n.convolver.buffer.length, Math.ceil(8000 * 3 * 1.4 * 1.15), 'only the last step is built');

  MR.set({ rv: 'off' });
  assert.equal(n.rvWet.gain.value, 0);
  mock.timers.tick(249);
  assert.ok(n.voice.outputs.has(n.preDelay));
  mock.timers.tick(1);
  assert.equal(n.voice.outputs.has(n.preDelay), false, 'unwired 250 ms after going off');

  MR.set({ rv: 'cave', rvMix: 0 });
  assert.equal(n.voice.outputs.has(n.preDelay), false, 'a zero amount is off too');
});

test('an impulse that fails keeps the previous one', () => {
  const MR = engine();
  const { chain, ctx } = attachFake(MR, { rate: 8000 });
  MR.set({ rv: 'room' });
  reverbSwapped();
  const before = chain.nodes.convolver.buffer;
  const warn = mock.method(console, 'warn', () => {});
  ctx.fail.buffer = true;
  MR.set({ rv: 'stone' });
  reverbSwapped();
  assert.equal(chain.nodes.convolver.buffer, before);
  assert.match(String(warn.mock.calls[0].arguments[0]), /^\[SoundCard\] impulse failed:/);
  warn.mock.restore();
});

test('live: an engine with an open gate stamps at once and every 2 s; the stamp counts for 5 s elsewhere', () => {
  const MR = engine();
  const tag = { open: false, isMicGateOpen() { return this.open; } };
  const { chain } = attachFake(MR, { tag });
  assert.deepEqual([MR.live(), localStorage.getItem('zomel_sc_live')], [false, null]);
  tag.open = true;
  assert.equal(MR.live(), true);
  mock.timers.tick(2000);
  assert.equal(localStorage.getItem('zomel_sc_live'), String(1_002_000));
  MR.detach(chain);
  assert.deepEqual([MR.live(), MR.liveAnywhere()], [false, true]);
  mock.timers.tick(4999);
  assert.equal(MR.liveAnywhere(), true);
  mock.timers.tick(1);
  assert.equal(MR.liveAnywhere(), false, 'older than 5 s');

  // Without a gate report the engine's open or active microphone counts; a text tag never does.
  attachFake(MR, { tag: { isMicActive: true } });
  assert.equal(localStorage.getItem('zomel_sc_live'), String(Date.now()), 'stamped at attach');
  const MR2 = engine();
  attachFake(MR2, { tag: 'sound-card-preview' });
  assert.equal(MR2.live(), false);
});

test('another window\'s changes reach this one: settings reload, the other keys re-apply', () => {
  const MR = engine();
  const { chain } = attachFake(MR);
  let heard = 0;
  MR.onChange(() => heard++);
  const other = JSON.stringify({ scene: 'custom', rv: 'off', echo: 60 });
  localStorage.setItem('zomel_sc', other);
  window.dispatchEvent(new window.StorageEvent('storage', { key: 'zomel_sc', newValue: other, storageArea: localStorage }));
  assert.equal(MR.get().echo, 60);
  assert.ok(Math.abs(chain.nodes.echoWet.gain.value - 0.45) < 1e-12);
  localStorage.setItem('zomel_sc_access', '0');
  window.dispatchEvent(new window.StorageEvent('storage', { key: 'zomel_sc_access', newValue: '0', storageArea: localStorage }));
  assert.equal(chain.nodes.bypass.gain.value, 1);
  window.dispatchEvent(new window.StorageEvent('storage', { key: 'zomel_theme', newValue: 'nord', storageArea: localStorage }));
  assert.equal(heard, 2);
});
