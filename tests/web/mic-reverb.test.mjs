// The Sound Card effects engine over a recording audio graph: stored settings, the effective room,
// the operations and their flags, what a chain is set to, impulses and their cache, timing, live stamps.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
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

// Settles the reverb's scheduled steps.
const settle = () => { for (let i = 0; i < 8; i++) mock.timers.tick(50); };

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
    settle();
    const n = chain.nodes;
    assert.ok(Math.abs(n.preDelay.delayTime.value - pre) < 1e-9, `${JSON.stringify(s)} pre-delay ${n.preDelay.delayTime.value}`);
    assert.ok(Math.abs(n.rvTone.frequency.value - tone) < 1e-9, `${JSON.stringify(s)} tone ${n.rvTone.frequency.value}`);
    assert.equal(n.convolver.buffer.length, Math.ceil(8000 * seconds * 1.15), JSON.stringify(s));
    assert.equal(ctx.buffers.length, 1);
  }
});

test('impulses: stereo, unit energy per channel on average, and the same samples every time', () => {
  const digests = [];
  for (let i = 0; i < 2; i++) {
    const MR = engine();
    const { chain } = attachFake(MR);
    MR.scene('karaoke');
    settle();
    const b = chain.nodes.convolver.buffer;
    assert.equal(b.length, Math.ceil(48000 * 1.5 * 1.15));
    assert.equal(b.numberOfChannels, 2);
    const [l, r] = [b.getChannelData(0), b.getChannelData(1)];
    let energy = 0;
    for (const ch of [l, r]) for (const v of ch) energy += v * v;
    assert.ok(Math.abs(energy - 2) < 1e-3, `energy ${energy}`);
    assert.notDeepEqual(l.slice(0, 64), r.slice(0, 64), 'the channels differ');
    assert.equal(l[0], 0, 'faded in from silence');
    digests.push(crypto.createHash('sha256').update(Buffer.from(l.buffer)).update(Buffer.from(r.buffer)).digest('hex'));
  }
  assert.equal(digests[0], digests[1]);
  // Pinned: a change here is a change of the sound every user hears.
  assert.equal(digests[0], 'e8664bf9a0dc606f981c59e4a200291164cad2bcb642dda653032ace39e14066');
});

test('the impulse cache holds 16 impulses and is emptied when a 17th is added', () => {
  const MR = engine();
  const { ctx } = attachFake(MR, { rate: 8000 });
  const pick = (decay) => { MR.set({ rv: 'living', rvDecay: decay }); settle(); };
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
  settle();
  const before = chain.nodes.convolver.buffer;
  const warn = mock.method(console, 'warn', () => {});
  ctx.fail.buffer = true;
  MR.set({ rv: 'stone' });
  settle();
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
