// The Sound Card window in jsdom over the real engine: what it shows in each state, its actions and
// toasts, value labels, the microphone preview (never while a room microphone carries the effect) and its frame.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root } from './support/dom.mjs';
import { until, pageTracker } from './support/wait.mjs';
import { pageWithScripts, scriptsOf, click, key } from './support/page-scripts.mjs';
import { FakeAudioContext } from './support/fake-audio.mjs';
import { installMedia } from './support/fake-media.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { startSoundCard } from '../../web/native/soundcard/sound-card-window.js';

const html = fs.readFileSync(path.join(root, 'web', 'sound-card.html'), 'utf8');
// The page's classic scripts (the theme, the engine) run as written; its own script, the last, is the
// bundle of startSoundCard.
const SCRIPTS = scriptsOf(html);
const CLASSIC = SCRIPTS.slice(0, -1);
const pages = pageTracker();
afterEach(() => pages.closeAll());

// Objects of the page's realm, made comparable.
const plain = (v) => JSON.parse(JSON.stringify(v));
const scene = (id, extra = {}) => JSON.stringify({ scene: id, ...extra });
const KARAOKE = JSON.stringify({ scene: 'karaoke', rv: 'ktv', rvMix: 30, echo: 22, echoMs: 280, echoRep: 35, bass: 2, mid: 1, treble: 3, polish: 40 });

// A Sound Card window: local storage, media (installMedia options or false for none), framework double or not,
// and what else the page's window needs before the scripts run.
async function open({ local = {}, media = {}, framework = false, withEngine = true, before: alsoBefore } = {}) {
  let mediaFake = null;
  let hub = null;
  const win = await pageWithScripts({
    html,
    url: 'http://127.0.0.1/sound-card.html',
    scripts: withEngine ? CLASSIC : CLASSIC.filter((s) => s !== 'js/mic-reverb.js'),
    start: startSoundCard,
    local,
    before(w) {
      w.AudioContext = FakeAudioContext;
      FakeAudioContext.made = [];
      if (media !== false) mediaFake = installMedia(w, media);
      if (framework) {
        const d = frameworkDouble({ label: 'avsettings-soundcard' });
        w.__FRAMEWORK__ = d.fw;
        hub = d.hub;
      }
      alsoBefore?.(w);
    },
  });
  pages.keep(win);
  const $ = (id) => win.document.getElementById(id);
  const text = (id) => $(id).textContent;
  const buttons = (box) => [...$(box).querySelectorAll('button')];
  const byName = (box, name) => buttons(box).find((b) => b.querySelector('.scw-choice-name').textContent === name);
  return { win, $, text, buttons, byName, media: mediaFake, hub, SC: win.MicReverb };
}

const view = (w) => ({
  power: w.$('scw-power').checked,
  off: w.win.document.body.classList.contains('scw-off'),
  locked: w.win.document.body.classList.contains('scw-locked'),
  badge: w.text('scw-badge'),
  scenes: w.buttons('scw-scenes').filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.querySelector('.scw-choice-name').textContent),
  room: w.buttons('scw-rooms').filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.querySelector('.scw-choice-name').textContent),
  save: w.$('scw-savebar').hidden ? null : [w.text('scw-save-text'), w.text('scw-save')],
  saved: w.$('scw-savedbar').hidden ? null : w.text('scw-saved-text'),
  disabled: [...w.win.document.querySelectorAll('#scw-body input[type="range"]')].filter((i) => i.disabled).map((i) => i.dataset.key),
  status: w.text('scw-status'),
  bad: w.$('scw-status').classList.contains('bad'),
});

test('render matrix: power, badge, pressed scene and room, save bars, disabled sliders and status by state', async () => {
  const REVERB = ['rvDecay', 'rvPre', 'rvDamp', 'rvEarly'];
  const ALL = ['rvMix', 'rvDecay', 'rvPre', 'rvDamp', 'rvEarly', 'echo', 'echoMs', 'echoRep', 'bass', 'mid', 'treble', 'polish', 'monitorVol'];
  const cases = [
    ['nothing chosen', {}, { power: false, off: true, locked: false, badge: 'Off', scenes: [], room: ['Off'], save: null, saved: null,
      disabled: [...REVERB, 'echoMs', 'echoRep'], status: 'Off — turn it on and pick a scene', bad: false }],
    ['a scene, live in a room', { zomel_sc: KARAOKE, zomel_sc_live: 'now' }, { power: true, off: false, locked: false, badge: 'Karaoke',
      scenes: ['Karaoke'], room: ['KTV'], save: null, saved: null, disabled: [], status: '🎙️ Live on your mic — sing to hear it', bad: false }],
    ['live, monitor off', { zomel_sc: KARAOKE, zomel_sc_live: 'now', zomel_mic_monitor: '0' }, { power: true, off: false, locked: false,
      badge: 'Karaoke', scenes: ['Karaoke'], room: ['KTV'], save: null, saved: null, disabled: ['monitorVol'],
      status: '🎙️ Live on your mic — the room hears the effect', bad: false }],
    ['an edited scene', { zomel_sc: JSON.stringify({ ...JSON.parse(KARAOKE), echo: 50 }), zomel_sc_live: 'now' },
      { power: true, off: false, locked: false, badge: 'Karaoke · edited', scenes: ['Karaoke'], room: ['KTV'],
        save: ['You changed Karaoke', 'Save to Karaoke'], saved: null, disabled: [], status: '🎙️ Live on your mic — sing to hear it', bad: false }],
    ['a saved scene', { zomel_sc: JSON.stringify({ ...JSON.parse(KARAOKE), echo: 50 }), zomel_sc_live: 'now',
      zomel_sc_presets: JSON.stringify({ karaoke: { ...JSON.parse(KARAOKE), echo: 50 } }) },
    { power: true, off: false, locked: false, badge: 'Karaoke', scenes: ['Karaoke'], room: ['KTV'], save: null,
      saved: '★ Karaoke uses your saved settings', disabled: [], status: '🎙️ Live on your mic — sing to hear it', bad: false }],
    ['custom without reverb or echo, monitor off', { zomel_sc: scene('custom', { bass: 4 }), zomel_mic_monitor: '0' },
      { power: true, off: false, locked: false, badge: 'Custom', scenes: [], room: ['Off'], save: null, saved: null,
        disabled: [...REVERB, 'echoMs', 'echoRep', 'monitorVol'], status: 'Ear monitor is off — turn it on to hear the effect', bad: false }],
    ['locked with a scene', { zomel_sc: KARAOKE, zomel_sc_access: '0' }, { power: false, off: true, locked: true, badge: 'Off',
      scenes: [], room: ['KTV'], save: null, saved: null, disabled: ALL, status: '🔒 Sound FX needs a plan — get it in Services ▸ 🎚️ Sound FX', bad: true }],
  ];
  assert.equal(SCRIPTS.at(-1), 'js/sound-card.js', 'the page\'s own script comes after the engine');
  for (const [name, local, expected] of cases) {
    const stored = { ...local };
    if (stored.zomel_sc_live === 'now') stored.zomel_sc_live = String(Date.now());
    const w = await open({ local: stored });
    assert.deepEqual(view(w), expected, name);
    if (name === 'locked with a scene') {
      const enabled = [...w.win.document.querySelectorAll('#scw-body button, #scw-body input')].filter((el) => !el.disabled);
      assert.deepEqual(enabled.map((el) => el.id), ['scw-power'], 'only the power switch stays usable');
    }
    if (name === 'a saved scene') {
      const mine = w.byName('scw-scenes', 'Karaoke');
      assert.deepEqual([mine.classList.contains('scw-mine'), mine.querySelector('.scw-choice-desc').textContent], [true, '★ My setting']);
    }
  }
});

test('value labels follow the room; a hangar at full decay reads the 8 s it really lasts', async () => {
  const w = await open({ local: { zomel_sc: scene('custom', { rv: 'hall', rvDecay: 150, rvPre: 50, bass: 5, mid: -3, echoMs: 420 }), zomel_sc_live: String(Date.now()) } });
  const value = (k) => w.win.document.querySelector(`input[data-key="${k}"]`).parentElement.querySelector('.pw-slider-value').textContent;
  assert.deepEqual(['rvMix', 'rvDecay', 'rvPre', 'bass', 'mid', 'treble', 'echoMs', 'monitorVol'].map(value),
    ['30%', '3.90 s', '14 ms', '+5 dB', '-3 dB', '0 dB', '420 ms', '30%']);
  w.SC.set({ rv: 'hangar', rvDecay: 250 });
  assert.equal(value('rvDecay'), '8.00 s');
  w.SC.set({ rv: 'off' });
  assert.deepEqual([value('rvDecay'), value('rvPre')], ['250%', '50%']);
  const fill = w.win.document.querySelector('input[data-key="bass"]').style.getPropertyValue('--fill');
  assert.equal(fill, `${((5 + 12) / 24 * 100).toFixed(1)}%`);
});

test('actions: power, scenes, rooms, reset, save, undo, restore, monitor, sliders, with their toasts', async () => {
  const w = await open({ local: { zomel_sc_live: String(Date.now()) } });
  const toast = () => w.text('scw-toast');
  const power = () => { w.$('scw-power').checked = !w.$('scw-power').checked; w.$('scw-power').dispatchEvent(new w.win.Event('change')); };

  power();
  assert.deepEqual([w.SC.get().scene, toast()], ['church', 'Effects on — applied to your mic']);
  click(w.win, w.byName('scw-scenes', 'Pop'));
  assert.deepEqual([w.SC.get().scene, w.SC.get().rv, toast()], ['pop', 'studio', 'Scene: Pop']);
  click(w.win, w.byName('scw-rooms', 'Cave'));
  assert.deepEqual([w.SC.get().scene, w.SC.get().rv, w.SC.modified()], ['pop', 'cave', true]);
  click(w.win, w.$('scw-undo'));
  assert.equal(w.SC.get().rv, 'studio', 'undo loads the scene again');
  click(w.win, w.byName('scw-rooms', 'Cave'));
  click(w.win, w.$('scw-save'));
  assert.deepEqual([w.SC.hasSaved('pop'), toast()], [true, 'Saved to Pop — it loads every time you pick it']);
  click(w.win, w.$('scw-restore'));
  assert.deepEqual([w.SC.hasSaved('pop'), w.SC.get().rv, toast()], [false, 'studio', 'Pop is back to its default']);
  power();
  assert.deepEqual([w.SC.active(), toast()], [false, 'Effects off']);
  power();
  assert.deepEqual([w.SC.get().scene, w.SC.get().rv], ['pop', 'studio'], 'on again brings Pop back');
  click(w.win, w.$('scw-reset'));
  assert.deepEqual([w.SC.get().scene, toast()], ['natural', 'Effects off']);

  const slider = (k) => w.win.document.querySelector(`input[data-key="${k}"]`);
  const drag = (k, v) => { slider(k).value = String(v); slider(k).dispatchEvent(new w.win.Event('input')); };
  drag('rvMix', 55);
  assert.deepEqual([w.SC.get().rv, w.SC.get().rvMix, w.SC.get().scene], ['hall', 55, 'custom'], 'the amount alone picks a hall');
  drag('echoMs', 510);
  w.SC.set({ bass: 3 });
  assert.equal(slider('echoMs').value, '510', 'the dragged slider keeps its place');
  slider('echoMs').dispatchEvent(new w.win.MouseEvent('dblclick'));
  slider('rvMix').dispatchEvent(new w.win.MouseEvent('dblclick'));
  assert.deepEqual([w.SC.get().echoMs, w.SC.get().rvMix], [280, 30]);
  drag('monitorVol', 77);
  assert.equal(w.SC.monitorVol(), 77);
  slider('monitorVol').dispatchEvent(new w.win.MouseEvent('dblclick'));
  assert.equal(w.SC.monitorVol(), 30, 'the monitor volume\'s own default');

  w.$('scw-monitor').checked = false;
  w.$('scw-monitor').dispatchEvent(new w.win.Event('change'));
  assert.deepEqual([w.SC.monitorOn(), toast(), slider('monitorVol').disabled], [false, 'Ear monitor off', true]);
  w.$('scw-monitor').checked = true;
  w.$('scw-monitor').dispatchEvent(new w.win.Event('change'));
  assert.equal(toast(), 'Ear monitor on — use headphones');

  w.SC.setAccess(false, false);
  power();
  assert.deepEqual([w.$('scw-power').checked, toast()], [false, 'Sound FX needs a plan — Services ▸ 🎚️ Sound FX']);
  assert.equal(w.SC.get().scene, 'custom', 'locked: the power switch changes nothing');
});

test('the preview opens only while wanted and never while a room microphone carries the effect', async () => {
  const w = await open({ framework: true, local: { zomel_sc: KARAOKE, zomel_sc_live: String(Date.now()), zomel_input_device: 'usb-1' } });
  assert.equal(w.media.calls.length, 0, 'live in a room: no preview of its own');
  assert.equal(w.$('scw-meter').hidden, true);

  w.win.localStorage.setItem('zomel_sc_live', String(Date.now() - 6000));
  w.SC.refresh();
  await until(() => w.text('scw-status') === '🎧 Mic preview — sing to hear it (use headphones)', 'the preview');
  assert.deepEqual(plain(w.media.calls[0]), { audio: { echoCancellation: false, noiseSuppression: true, autoGainControl: true, deviceId: { exact: 'usb-1' } } });
  assert.ok(w.hub.callsOf('grant_media_permissions').length === 1, 'permission asked first');
  assert.deepEqual(plain(w.hub.callsOf('grant_media_permissions')[0].args), { origin: 'http://127.0.0.1' });
  const [ctx] = FakeAudioContext.made;
  assert.equal(ctx.options.latencyHint, 'interactive');
  assert.equal(ctx.of('analyser')[0].fftSize, 1024);
  assert.equal(w.$('scw-meter').hidden, false);
  ctx.of('analyser')[0].samples = new Float32Array(1024).fill(0.1);
  await until(() => w.$('scw-meter-fill').style.width === `${((20 * Math.log10(0.1) + 60) / 60 * 100).toFixed(1)}%`, 'the meter at -20 dB');

  w.win.localStorage.setItem('zomel_sc_live', String(Date.now()));
  w.SC.refresh();
  assert.equal(w.text('scw-status'), '🎙️ Live on your mic — sing to hear it');
  assert.deepEqual([w.media.streams[0].tracks[0].stopped, ctx.state, w.$('scw-meter').hidden, w.$('scw-meter-fill').style.width],
    [true, 'closed', true, '0%'], 'stopped once the room went live');

  // Turning the monitor off ends it too; a capture that arrives after that is dropped.
  w.win.localStorage.setItem('zomel_sc_live', '0');
  let release;
  const late = new Promise((r) => { release = r; });
  w.media.calls.length = 0;
  const lateStream = { tracks: [{ stopped: false, stop() { this.stopped = true; } }] };
  lateStream.getTracks = () => lateStream.tracks;
  const capture = w.media.getUserMedia;
  w.media.getUserMedia = (c) => { w.media.calls.push(c); return late; };
  w.SC.refresh();
  await until(() => w.media.calls.length === 1, 'a second start');
  w.SC.setMonitor(false);
  release(lateStream);
  await until(() => lateStream.tracks[0].stopped, 'the late capture stopped');
  assert.equal(FakeAudioContext.made.length, 1, 'no context for it');
  w.media.getUserMedia = capture;
});

test('preview failures: a missing saved device falls back, a refusal and no media support are told', async () => {
  const fallback = await open({ local: { zomel_sc: KARAOKE, zomel_input_device: 'gone' },
    media: { capture: (c) => (c.audio.deviceId ? 'OverconstrainedError' : undefined) } });
  await until(() => fallback.text('scw-status').startsWith('🎧'), 'the preview on the default device');
  assert.equal(fallback.media.calls[1].audio.deviceId, undefined);

  const refused = await open({ local: { zomel_sc: KARAOKE }, media: { capture: () => 'NotAllowedError' } });
  await until(() => refused.text('scw-status') === 'Allow the microphone to hear the effect', 'the refusal');
  assert.ok(refused.$('scw-status').classList.contains('bad'));

  const none = await open({ local: { zomel_sc: KARAOKE }, media: false });
  assert.equal(none.text('scw-status'), 'Your browser cannot open the mic here');

  const noEngine = await open({ withEngine: false });
  assert.equal(noEngine.text('scw-status'), 'Effects are not available in this browser');
  assert.deepEqual([...noEngine.win.document.querySelectorAll('#scw-body button, #scw-body input')].map((el) => [el.id, el.disabled]),
    [['scw-power', true], ['scw-reset', true], ['scw-undo', true], ['scw-save', true], ['scw-restore', true], ['scw-monitor', true]]);
});

test('the preview plays on the saved speaker: through a media element where the context cannot choose one', async () => {
  // The context of this engine has no setSinkId; the media elements have.
  const cases = [
    ['saved, element sink only', 'spk-1', { element: true }, 'element'],
    ['saved, context sink', 'spk-1', { element: true, context: true }, 'context'],
    ['nothing saved', '', { element: true }, 'destination'],
    ['saved, no way to choose', 'spk-1', {}, 'destination'],
  ];
  for (const [name, saved, can, route] of cases) {
    const sinks = [];
    const played = [];
    const w = await open({ local: { zomel_sc: KARAOKE, ...(saved ? { zomel_output_device: saved } : {}) }, before(win) {
      if (can.element) win.HTMLMediaElement.prototype.setSinkId = function (id) { sinks.push(['element', id]); return Promise.resolve(); };
      win.HTMLMediaElement.prototype.play = function () { played.push(this); return Promise.resolve(); };
      win.HTMLMediaElement.prototype.pause = function () {};
      if (can.context) FakeAudioContext.prototype.setSinkId = function (id) { sinks.push(['context', id]); return Promise.resolve(); };
    } });
    try {
      await until(() => w.text('scw-status').startsWith('🎧'), `${name}: the preview`);
      const ctx = FakeAudioContext.made.at(-1);
      const monitor = ctx.of('gain').find((g) => g.outputs.has(ctx.destination) || [...g.outputs].some((o) => o.kind === 'stream-destination'));
      assert.ok(monitor, `${name}: the ear monitor is wired`);
      const [dest] = ctx.of('stream-destination');
      if (route === 'element') {
        await until(() => played.length === 1, `${name}: the element plays`);
        assert.deepEqual([monitor.outputs.has(dest), played[0].srcObject === dest.stream, sinks], [true, true, [['element', 'spk-1']]], name);
        w.SC.setMonitor(false);
        assert.equal(played[0].srcObject, null, `${name}: let go with the preview`);
      } else {
        assert.deepEqual([monitor.outputs.has(ctx.destination), dest, played.length, sinks],
          [true, undefined, 0, route === 'context' ? [['context', 'spk-1']] : []], name);
      }
    } finally {
      delete FakeAudioContext.prototype.setSinkId;
    }
  }
});

test('a preview refused by a busy microphone opens at a later check once the microphone is free', async () => {
  let busy = true;
  const w = await open({ local: { zomel_sc: KARAOKE }, media: { capture: () => (busy ? 'NotReadableError' : undefined) } });
  await until(() => w.text('scw-status') === 'Allow the microphone to hear the effect', 'the failure');
  busy = false;
  await until(() => w.text('scw-status') === '🎧 Mic preview — sing to hear it (use headphones)', 'the preview at a later check');
  assert.equal(w.$('scw-status').classList.contains('bad'), false);
});

test('the frame: Escape or close stops the preview and closes; hidden access closes the window', async () => {
  const w = await open({ framework: true, local: { zomel_sc: KARAOKE } });
  await until(() => w.text('scw-status').startsWith('🎧'), 'the preview');
  assert.equal(w.$('scw-min').hidden, false, 'minimise in the app');
  key(w.win, w.win.document.body, 'Escape');
  await w.hub.waitForCall('plugin:window|close');
  assert.equal(w.media.streams[0].tracks[0].stopped, true);

  const h = await open({ framework: true, local: { zomel_sc: KARAOKE } });
  h.win.localStorage.setItem('zomel_sc_access', 'hidden');
  h.win.dispatchEvent(new h.win.StorageEvent('storage', { key: 'zomel_sc_access', newValue: 'hidden', storageArea: h.win.localStorage }));
  await h.hub.waitForCall('plugin:window|close');
  assert.equal((await open()).$('scw-min').hidden, true, 'no minimise outside the app');
});

test('what each card shows: the slider names in order, and a button for every scene but Natural', async () => {
  const w = await open();
  const names = (card) => [...w.$(`scw-sliders-${card}`).querySelectorAll('.pw-slider-name')].map((e) => e.textContent);
  assert.deepEqual(
    { reverb: names('reverb'), echo: names('echo'), tone: names('tone'), monitor: names('monitor') },
    { reverb: ['Amount', 'Decay time', 'Pre-delay', 'HF damping', 'Reflections'], echo: ['Amount', 'Delay', 'Repeats'],
      tone: ['Bass', 'Mid', 'Treble', 'Vocal polish'], monitor: ['Monitor volume'] });
  const shown = w.buttons('scw-scenes').map((b) => b.querySelector('.scw-choice-name').textContent);
  assert.deepEqual(shown, plain(w.SC.scenes.filter((s) => s.id !== 'natural').map((s) => s.name)));
  assert.ok(w.SC.scenes.some((s) => s.id === 'natural'), 'the engine has a Natural scene the window leaves out');
});

test('a slider held by the pointer keeps its place until let go; the amount leaves a chosen room alone', async () => {
  const w = await open({ local: { zomel_sc: scene('custom', { rv: 'cave', rvMix: 20, echo: 30, echoMs: 300 }) } });
  const slider = (k) => w.win.document.querySelector(`input[data-key="${k}"]`);

  // Pressed, not yet moved: a change from elsewhere does not pull it from under the pointer.
  slider('echoMs').dispatchEvent(new w.win.Event('pointerdown'));
  w.SC.set({ echoMs: 450 });
  assert.equal(slider('echoMs').value, '300');
  // Let go: it shows the engine's value again, and follows the next change.
  slider('echoMs').dispatchEvent(new w.win.Event('change'));
  assert.equal(slider('echoMs').value, '450');
  w.SC.set({ echoMs: 200 });
  assert.equal(slider('echoMs').value, '200');

  slider('rvMix').value = '60';
  slider('rvMix').dispatchEvent(new w.win.Event('input'));
  assert.deepEqual([w.SC.get().rv, w.SC.get().rvMix], ['cave', 60], 'only reverb off picks a hall');
  w.SC.set({ rv: 'off' });
  slider('echo').value = '45';
  slider('echo').dispatchEvent(new w.win.Event('input'));
  assert.deepEqual([w.SC.get().rv, w.SC.get().echo], ['off', 45], 'and only the reverb amount');
});

test('the preview: "Opening your mic…" while the capture is asked, a silent microphone reads an empty meter, a suspended context is resumed', async () => {
  let release;
  const w = await open({
    local: { zomel_sc: KARAOKE },
    before(win) {
      win.AudioContext = class extends FakeAudioContext {
        constructor(o) { super(o); this.state = 'suspended'; }
      };
    },
  });
  const capture = w.media.getUserMedia;
  w.media.getUserMedia = (c) => new Promise((r) => { release = () => r(capture(c)); });
  w.SC.setMonitor(false);
  w.SC.setMonitor(true);
  await until(() => release, 'the capture asked');
  assert.equal(w.text('scw-status'), 'Opening your mic…');
  release();
  await until(() => w.text('scw-status') === '🎧 Mic preview — sing to hear it (use headphones)', 'the preview');
  const ctx = FakeAudioContext.made.at(-1);
  assert.equal(ctx.state, 'running', 'resumed');
  const width = () => parseFloat(w.$('scw-meter-fill').style.width);
  ctx.of('analyser')[0].samples = new Float32Array(1024).fill(0.1);
  await until(() => width() > 60, 'the meter at -20 dB');
  ctx.of('analyser')[0].samples = new Float32Array(1024);
  await until(() => width() === 0, 'the meter at silence');
});
