// The audio and video settings window in jsdom: device lists and their labels, saving and its
// confirmations, the tabs and what runs on each, the microphone and camera tests, mirror, upload
// estimates, diagnostics, the drop-down lists, the Sound Card card, and changes from other windows.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root } from './support/dom.mjs';
import { until, pageTracker } from './support/wait.mjs';
import { pageWithScripts, scriptsOf, click, key } from './support/page-scripts.mjs';
import { FakeAudioContext } from './support/fake-audio.mjs';
import { installMedia, device, fakeStream, fakeTrack } from './support/fake-media.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { startAvSettings } from '../../web/native/avsettings/av-settings.js';

const html = fs.readFileSync(path.join(root, 'web', 'av-settings.html'), 'utf8');
// The page's classic scripts (theme, camera effects, the Sound Card engine) run as written; its own
// script, the last, is the bundle of startAvSettings.
const SCRIPTS = scriptsOf(html);
const CLASSIC = SCRIPTS.slice(0, -1);
const pages = pageTracker();
afterEach(() => pages.closeAll());
const plain = (v) => JSON.parse(JSON.stringify(v));

const DEVICES = [
  device('audioinput', 'default', 'Default - USB Mic (0a1b:2c3d)', 'g1'),
  device('audioinput', 'communications', 'Communications - USB Mic (0a1b:2c3d)', 'g1'),
  device('audioinput', 'mic-usb', 'USB Mic (0a1b:2c3d)', 'g1'),
  device('audioinput', 'mic-2', '', 'g2'),
  device('audioinput', 'mic-vb', 'CABLE Output (VB-Audio Virtual Cable)', 'g3'),
  device('audiooutput', 'spk-1', 'Speakers', 'g4'),
  device('videoinput', 'cam-obs', 'OBS Virtual Camera', 'g5'),
  device('videoinput', 'cam-hd', 'HD Webcam', 'g6'),
];

async function open({ local = {}, media = { devices: DEVICES }, framework = true, hash = '', before } = {}) {
  let mediaFake = null;
  let hub = null;
  const win = await pageWithScripts({
    html,
    url: `http://127.0.0.1/av-settings.html${hash}`,
    scripts: CLASSIC,
    start: startAvSettings,
    local,
    before(w) {
      w.AudioContext = FakeAudioContext;
      FakeAudioContext.made = [];
      // What jsdom leaves out.
      w.HTMLMediaElement.prototype.play = () => Promise.resolve();
      w.HTMLMediaElement.prototype.pause = () => {};
      w.Element.prototype.scrollIntoView = () => {};
      if (media !== false) mediaFake = installMedia(w, media);
      if (framework) {
        const d = frameworkDouble({ label: 'avsettings-main' });
        w.__FRAMEWORK__ = d.fw;
        hub = d.hub;
      }
      before?.(w);
    },
  });
  pages.keep(win);
  const $ = (id) => win.document.getElementById(id);
  await until(() => $('avs-mic').options.length > 0, 'the device lists');
  const w = { win, $, text: (id) => $(id).textContent, media: mediaFake, hub,
    options: (id) => [...$(id).options].map((o) => [o.value, o.textContent]),
    toast: () => $('avs-toast').textContent,
    choose: (id, value) => { $(id).value = value; $(id).dispatchEvent(new win.Event('change')); },
    store: (k, v) => {
      if (v === null) win.localStorage.removeItem(k); else win.localStorage.setItem(k, v);
      win.dispatchEvent(new win.StorageEvent('storage', { key: k, newValue: v, storageArea: win.localStorage }));
    },
  };
  return w;
}
const listening = (w) => until(() => w.text('avs-mic-badge') === 'Listening', 'the microphone test');

test('device lists: the default entry names the system device, the rest by label or kind and place', async () => {
  assert.equal(SCRIPTS.at(-1), 'js/av-settings.js', 'the page\'s own script comes after the scripts it uses');
  const w = await open({ local: { zomel_input_device: 'mic-2', zomel_cam_device: 'unplugged' } });
  await listening(w);
  assert.deepEqual(w.options('avs-mic'), [['', 'System default — USB Mic'], ['mic-usb', 'USB Mic'], ['mic-2', 'Microphone 2'],
    ['mic-vb', 'CABLE Output (VB-Audio Virtual Cable)']]);
  assert.deepEqual(w.options('avs-spk'), [['', 'System default speaker'], ['spk-1', 'Speakers']]);
  assert.deepEqual(w.options('avs-cam'), [['', 'System default camera'], ['cam-obs', 'OBS Virtual Camera'], ['cam-hd', 'HD Webcam']]);
  assert.deepEqual([w.$('avs-mic').value, w.$('avs-cam').value], ['mic-2', ''], 'an unknown stored camera leaves the default');
  assert.deepEqual(plain(w.media.calls.map((c) => Object.keys(c))), [['audio']], 'labels known: only the test opens the mic');
  assert.deepEqual(plain(w.hub.callsOf('grant_media_permissions')[0].args), { origin: 'http://127.0.0.1' });

  const cases = [
    ['Default - USB Mic (0a1b:2c3d)', 'System default — USB Mic'],
    ['Default-Studio', 'System default — Studio'],
    ['default -   Headset (AB12:cd34)', 'System default — Headset'],
    ['My Default - Mic', 'System default — My Default - Mic'],
    ['Mic (0a1b:2c3)', 'System default — Mic (0a1b:2c3)'],
    ['', 'System default microphone'],
  ];
  for (const [label, first] of cases) {
    const p = await open({ media: { devices: [device('audioinput', 'default', label)] } });
    await listening(p);
    assert.equal(p.options('avs-mic')[0][1], first, label);
  }
});

test('hidden device names: the mic and camera are opened once per scan, then the list is read again', async () => {
  const hidden = DEVICES.map((d) => ({ ...d, label: '' }));
  const w = await open({ media: { devices: hidden } });
  await listening(w);
  assert.deepEqual(plain(w.media.calls.slice(0, 2)), [{ audio: true }, { video: true }]);
  assert.ok(w.media.streams.slice(0, 2).every((s) => s.tracks[0].stopped), 'the probes are stopped');
  assert.equal(w.$('avs-names-hidden').hidden, false);
  const n = w.media.calls.length;
  click(w.win, w.$('avs-tab-devices'));
  await until(() => w.text('avs-list-mics').includes('Hidden device'), 'the hidden names');
  assert.deepEqual([...w.$('avs-list-mics').querySelectorAll('.avs-dev > span:first-child')].map((e) => e.textContent),
    ['Hidden device 1', 'Hidden device 2', 'Hidden device 3']);
  click(w.win, w.$('avs-rescan'));
  await until(() => w.toast() === 'Found 3 mics · 1 speakers · 2 cameras', 'the rescan count');
  assert.equal(w.media.calls.length, n + 2, 'a rescan probes again');
});

test('saving: only real changes are written, each with its confirmation, and the tests restart', async () => {
  const w = await open();
  await listening(w);
  const group = (k) => w.win.document.querySelector(`[data-key="${k}"]`);
  const option = (k, v) => group(k).querySelector(`[data-value="${v}"]`);
  const checked = (k) => [...group(k).querySelectorAll('[data-value]')].filter((b) => b.getAttribute('aria-checked') === 'true').map((b) => b.dataset.value);
  assert.deepEqual(['zomel_audio_processing', 'zomel_cam_res', 'zomel_screen_res', 'zomel_screen_fps'].map(checked),
    [['music'], ['480'], ['720'], ['30']]);

  click(w.win, option('zomel_audio_processing', 'music'));
  assert.deepEqual([w.win.localStorage.getItem('zomel_audio_processing'), w.toast()], [null, ''], 'the chosen mode saves nothing');
  const before = w.media.calls.length;
  click(w.win, option('zomel_audio_processing', 'voice'));
  assert.deepEqual([w.win.localStorage.getItem('zomel_audio_processing'), w.toast(), checked('zomel_audio_processing')],
    ['voice', 'Sound mode — applied to your rooms', ['voice']]);
  await until(() => w.media.calls.length === before + 1, 'the test restarted');
  assert.deepEqual(plain(w.media.calls.at(-1)), { audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true, channelCount: 1 } });
  assert.equal(w.media.streams.at(-2).tracks[0].stopped, true, 'the previous test stopped');

  w.choose('avs-mic', 'mic-usb');
  assert.deepEqual([w.win.localStorage.getItem('zomel_input_device'), w.toast()], ['mic-usb', 'Microphone changed — applied to your rooms']);
  await until(() => plain(w.media.calls.at(-1)).audio.deviceId?.exact === 'mic-usb', 'the test on the new mic');

  const cases = [['zomel_cam_res', '720', 'Camera quality'], ['zomel_screen_res', '1080', 'Screen resolution'], ['zomel_screen_fps', '60', 'Screen frame rate']];
  for (const [k, v, label] of cases) {
    click(w.win, option(k, v));
    assert.deepEqual([w.win.localStorage.getItem(k), w.toast()], [v, `${label} — applied to your rooms`]);
  }
  w.choose('avs-cam', 'cam-hd');
  assert.equal(w.toast(), 'Camera changed — applied to your rooms');

  // Another window's choice re-marks this one.
  w.store('zomel_audio_processing', 'music');
  assert.deepEqual(checked('zomel_audio_processing'), ['music']);
});

test('the microphone test: constraints, the fallback for an unplugged mic, the meter and readout, failures', async () => {
  const w = await open({ local: { zomel_input_device: 'unplugged' },
    media: { devices: DEVICES, capture: (c) => (c.audio?.deviceId ? 'OverconstrainedError' : undefined) } });
  await listening(w);
  assert.deepEqual(plain(w.media.calls), [
    { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 2, deviceId: { exact: 'unplugged' } } },
    { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 2 } }]);
  assert.equal(w.$('avs-mic').value, '', 'the select shows the default');
  const [ctx] = FakeAudioContext.made;
  const analyser = ctx.of('analyser')[0];
  assert.deepEqual([analyser.fftSize, analyser.smoothingTimeConstant], [2048, 0]);
  assert.deepEqual([...w.$('avs-chips').children].map((c) => c.textContent), ['48 kHz', 'Stereo', 'Noise cut off', 'Echo cancel off']);

  analyser.samples = new Float32Array(2048).fill(0.1);
  await until(() => w.text('avs-db') === '-20', 'the readout at -20 dBFS');
  await until(() => w.text('avs-mic-badge') === 'Picking up sound', 'the badge');
  assert.equal(w.$('avs-meter-fill').style.width, `${((-20 + 60) / 60 * 100).toFixed(1)}%`);
  assert.ok(w.$('avs-meter-peak').classList.contains('show'));
  analyser.samples = new Float32Array(2048);
  await until(() => w.text('avs-db') === '–∞', 'the fall to silence, 1.2 dB a frame');
  assert.equal(w.text('avs-mic-badge'), 'Listening');

  click(w.win, w.$('avs-tab-screen'));
  assert.deepEqual([ctx.state, w.text('avs-mic-badge'), w.text('avs-db'), w.media.streams[0].tracks[0].stopped], ['closed', 'Idle', '–∞', true]);

  for (const [error, badge] of [['NotAllowedError', 'Access blocked'], ['NotReadableError', 'Unavailable']]) {
    const f = await open({ media: { devices: DEVICES, capture: (c) => (c.audio ? error : undefined) } });
    await until(() => f.text('avs-mic-badge') === badge, badge);
    assert.ok(f.$('avs-mic-badge').classList.contains('bad'));
  }
  const none = await open({ media: false });
  assert.deepEqual([none.text('avs-mic-badge'), none.text('avs-cam-msg')], ['Not supported', 'This browser cannot access cameras here.']);
});

test('hear myself and the Sound Card: the effects chain feeds the monitor, whose own ear monitor steps aside', async () => {
  const w = await open({ local: { zomel_sc: JSON.stringify({ scene: 'karaoke', rv: 'ktv', echo: 22 }) } });
  await listening(w);
  const [ctx] = FakeAudioContext.made;
  const source = ctx.of('source')[0];
  const chain = [...source.outputs].find((n) => n.kind === 'gain');
  assert.ok(chain, 'the source feeds the Sound Card chain');
  // The test's own monitor is the one moved with a 0.03 s time constant; it starts silent.
  const monitor = ctx.of('gain').find((g) => g.outputs.has(ctx.destination) && g.gain.tc === 0.03);
  assert.ok(monitor && monitor.gain.value === 0, 'the monitor gain starts at 0 on the output');
  assert.ok([...chain.outputs].includes(monitor) || ctx.of('gain').some((g) => g.outputs.has(monitor)), 'the chain leads to it');
  const scMonitor = () => ctx.of('gain').find((g) => g !== monitor && g.outputs.has(ctx.destination));
  assert.ok(scMonitor().gain.value > 0, 'the ear monitor plays the effect while not hearing oneself');
  w.$('avs-hear').checked = true;
  w.$('avs-hear').dispatchEvent(new w.win.Event('change'));
  assert.deepEqual([monitor.gain.value, monitor.gain.tc, scMonitor().gain.value], [1, 0.03, 0]);
  assert.equal(w.text('avs-sc-badge'), 'Karaoke');
  w.win.MicReverb.off();
  assert.equal(w.text('avs-sc-badge'), 'Off');
  w.win.MicReverb.set({ bass: 2 });
  assert.equal(w.text('avs-sc-badge'), 'Custom');
  w.win.MicReverb.setAccess(false, true);
  assert.equal(w.$('avs-sc-card').hidden, true, 'hidden access hides the card');
});

test('the speaker choice: disabled without a way to choose an output, else routed through a media element', async () => {
  const fixed = await open();
  await listening(fixed);
  assert.deepEqual([fixed.$('avs-spk').disabled, fixed.$('avs-spk-badge').hidden, fixed.text('avs-perm-spk')], [true, false, 'System output only']);

  const sinks = [];
  const w = await open({ local: { zomel_output_device: 'spk-1' }, before(win) {
    win.HTMLMediaElement.prototype.setSinkId = function (id) { sinks.push(id); return Promise.resolve(); };
  } });
  await listening(w);
  assert.deepEqual([w.$('avs-spk').disabled, w.$('avs-spk-badge').hidden, w.$('avs-spk').value], [false, true, 'spk-1']);
  await until(() => sinks.length === 1, 'the test on the chosen speaker');
  w.choose('avs-spk', '');
  await until(() => sinks.length === 2, 'the output follows');
  assert.deepEqual(sinks, ['spk-1', '']);

  const button = w.win.document.querySelector('[data-pan="-1"]');
  click(w.win, button);
  const ctx = FakeAudioContext.made.at(-1);
  assert.deepEqual([ctx.of('panner')[0].pan.value, ctx.of('oscillator').map((o) => o.frequency.value)], [-1, [523.25, 659.25, 783.99]]);
  assert.ok(button.classList.contains('playing'));
  await until(() => !button.classList.contains('playing') && ctx.state === 'closed', 'the end of the test tone');
});

test('tabs: the start tab, arrow keys wrapping, and only the visible tab\'s test runs', async () => {
  const starts = [['#video', {}, 'video'], ['', { qv_avs_tab: 'screen' }, 'screen'], ['#nowhere', {}, 'voice'], ['', { qv_avs_tab: 'x' }, 'voice']];
  for (const [hash, local, tab] of starts) {
    const w = await open({ hash, local });
    await until(() => w.$(`avs-page-${tab}`).hidden === false, `the ${tab} tab`);
    assert.equal(w.$(`avs-tab-${tab}`).getAttribute('aria-selected'), 'true');
  }
  const w = await open();
  await listening(w);
  key(w.win, w.$('avs-tab-voice'), 'ArrowUp');
  assert.deepEqual([w.win.localStorage.getItem('qv_avs_tab'), w.win.document.activeElement.id], ['devices', 'avs-tab-devices']);
  key(w.win, w.$('avs-tab-devices'), 'ArrowDown');
  key(w.win, w.$('avs-tab-voice'), 'ArrowDown');
  assert.equal(w.win.localStorage.getItem('qv_avs_tab'), 'video');
  await until(() => w.text('avs-cam-res') === '640 × 480', 'the camera preview');
  assert.equal(w.media.streams[0].tracks[0].stopped, true, 'the mic test stopped on leaving the voice tab');
  Object.defineProperty(w.win.document, 'visibilityState', { value: 'hidden', configurable: true });
  w.win.document.dispatchEvent(new w.win.Event('visibilitychange'));
  assert.equal(w.media.streams.at(-1).tracks[0].stopped, true, 'a hidden page stops the preview');
});

test('the camera preview: name and type, quality, stats, its errors and pause; mirror stored without the camera effects', async () => {
  const w = await open({ hash: '#video', local: { zomel_cam_device: 'cam-obs', zomel_cam_res: '720', qv_avs_mirror: '0' } });
  await until(() => w.text('avs-cam-res') === '640 × 480', 'the preview stats');
  assert.deepEqual(plain(w.media.calls.at(-1)), { video: { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 }, deviceId: { exact: 'cam-obs' } } });
  assert.deepEqual(['avs-cam-name', 'avs-cam-type', 'avs-cam-fps', 'avs-cam-aspect', 'avs-cam-stats'].map(w.text),
    ['OBS Virtual Camera', 'Virtual', '30 fps', '4:3', '480p · 30 fps']);
  assert.deepEqual([w.win.localStorage.getItem('zomel_cam_mirror'), w.win.localStorage.getItem('qv_avs_mirror')], ['0', null], 'the old mirror key moved');
  assert.equal(w.$('avs-video').classList.contains('mirrored'), false);

  click(w.win, w.$('avs-mirror-tool'));
  assert.deepEqual([w.win.localStorage.getItem('zomel_cam_mirror'), w.toast(), w.$('avs-mirror').checked, w.$('avs-video').classList.contains('mirrored')],
    ['1', 'Mirrored self view', true, true]);
  w.store('zomel_cam_mirror', '0');
  assert.equal(w.$('avs-mirror-tool').getAttribute('aria-pressed'), 'false', 'another window\'s mirror');

  w.media.streams.at(-1).tracks[0].fire('ended');
  assert.equal(w.text('avs-cam-msg'), 'The camera stopped (unplugged or taken by another app).');
  click(w.win, w.$('avs-pause'));
  assert.deepEqual([w.text('avs-cam-msg'), w.$('avs-pause').title, w.$('avs-pause').getAttribute('aria-pressed')], ['Preview paused', 'Resume preview', 'true']);
  assert.equal(w.media.streams.at(-1).tracks[0].stopped, true);

  const errors = [['NotAllowedError', 'Camera access is blocked. Allow it in your browser / system privacy settings.'],
    ['NotReadableError', 'This camera is busy in another app (close it there, or start its virtual camera).'],
    ['NotFoundError', 'No camera found. Plug one in or start a virtual camera, then press Rescan.'],
    ['AbortError', 'Could not start this camera.']];
  for (const [name, message] of errors) {
    const f = await open({ hash: '#video', media: { devices: DEVICES, capture: (c) => (c.video ? name : undefined) } });
    await until(() => f.text('avs-cam-msg') === message, name);
    assert.ok(f.$('avs-cam-msg').classList.contains('error'));
  }
});

test('upload estimates by resolution and frame rate', async () => {
  const w = await open({ hash: '#screen' });
  const FAST = 'Needs a fast, stable upload. If viewers see stutter, drop to 30 fps or 720p.';
  const GOOD = 'Good for most home connections. Per viewer, peak usage is higher during fast motion.';
  const LIGHT = 'Light on bandwidth — works well even on mobile data.';
  const cases = [['720', '15', '≈ 1.2 Mbps', '18%', LIGHT], ['720', '60', '≈ 3.2 Mbps', '49%', GOOD],
    ['1080', '30', '≈ 3.5 Mbps', '54%', GOOD], ['1080', '60', '≈ 6.0 Mbps', '92%', FAST], ['1080', '15', '≈ 2.0 Mbps', '31%', LIGHT]];
  for (const [res, fps, text, bar, hint] of cases) {
    for (const [k, v] of [['zomel_screen_res', res], ['zomel_screen_fps', fps]]) {
      const b = w.win.document.querySelector(`[data-key="${k}"] [data-value="${v}"]`);
      if (b.getAttribute('aria-checked') !== 'true') click(w.win, b);
    }
    assert.deepEqual([w.text('avs-upload'), w.$('avs-upload-bar').style.width, w.text('avs-upload-hint')], [text, bar, hint], `${res}p ${fps}`);
  }
  w.store('zomel_screen_res', 'source');
  assert.equal(w.text('avs-upload'), '≈ 1.2 Mbps', 'an unknown stored resolution reads as 720p');
});

test('diagnostics: counts, permissions and device tags', async () => {
  const w = await open({ hash: '#devices', local: { zomel_cam_device: 'cam-hd' }, before(win) {
    const states = { microphone: 'granted', camera: 'prompt' };
    Object.defineProperty(win.navigator, 'permissions', { value: { query: ({ name }) => Promise.resolve({ state: states[name] }) } });
  } });
  await until(() => w.text('avs-perm-cam') === 'Will ask', 'the permission answers');
  assert.deepEqual(['avs-n-mics', 'avs-n-spks', 'avs-n-cams', 'avs-n-virtual', 'avs-perm-mic'].map(w.text), ['3', '1', '2', '2', 'Allowed']);
  const rows = (id) => [...w.$(id).querySelectorAll('.avs-dev')].map((r) => [...r.children].map((c) => c.textContent));
  assert.deepEqual(rows('avs-list-mics'), [['USB Mic', 'In use', 'System default'], ['Device 2'],
    ['CABLE Output (VB-Audio Virtual Cable)', 'Virtual']]);
  assert.deepEqual(rows('avs-list-spks'), [['Speakers', 'In use']], 'no default known: the first');
  assert.deepEqual(rows('avs-list-cams'), [['OBS Virtual Camera', 'Virtual'], ['HD Webcam', 'In use']]);
  assert.equal(w.$('avs-names-hidden').hidden, true);

  const empty = await open({ hash: '#devices', media: { devices: [] } });
  await until(() => empty.text('avs-list-cams') === 'None detected', 'the empty lists');
});

test('drop-down lists: opened by the mouse or keys, moved and chosen by keys, closed by Escape or outside', async () => {
  const w = await open();
  await listening(w);
  const select = w.$('avs-mic');
  const list = () => w.win.document.querySelector('.avs-dd');
  select.dispatchEvent(new w.win.MouseEvent('mousedown', { button: 0, bubbles: true, cancelable: true }));
  assert.deepEqual([...list().children].map((o) => o.textContent), ['System default — USB Mic', 'USB Mic', 'Microphone 2', 'CABLE Output (VB-Audio Virtual Cable)']);
  assert.equal(list().getAttribute('role'), 'listbox');
  key(w.win, select, 'End');
  key(w.win, select, 'ArrowUp');
  key(w.win, select, 'Enter');
  assert.equal(list(), null);
  assert.deepEqual([select.value, w.win.localStorage.getItem('zomel_input_device'), w.win.document.activeElement], ['mic-2', 'mic-2', select]);

  key(w.win, select, 'F4');
  assert.ok(list());
  key(w.win, select, 'Escape');
  assert.equal(list(), null, 'Escape closes the list');
  assert.equal(w.hub.callsOf('plugin:window|close').length, 0, 'and not the window');
  key(w.win, select, ' ');
  click(w.win, list().children[1]);
  assert.equal(select.value, 'mic-usb');
  key(w.win, select, 'ArrowDown', { altKey: true });
  w.win.document.body.dispatchEvent(new w.win.MouseEvent('mousedown', { button: 0, bubbles: true }));
  assert.equal(list(), null, 'a press outside closes it');

  // A touch keeps the system list.
  const touch = new w.win.Event('pointerdown', { bubbles: true });
  touch.pointerType = 'touch';
  select.dispatchEvent(touch);
  select.dispatchEvent(new w.win.MouseEvent('mousedown', { button: 0, bubbles: true, cancelable: true }));
  assert.equal(list(), null);
});

test('the window: Escape closes after stopping the tests; Open Sound Card focuses or creates its window', async () => {
  const w = await open();
  await listening(w);
  click(w.win, w.$('avs-sc-open'));
  const created = await w.hub.waitForCall('plugin:webview|create_webview_window');
  assert.deepEqual(plain(created.args.options), { url: 'sound-card.html', title: 'Sound Card', width: 440, height: 680, minWidth: 340,
    minHeight: 420, decorations: false, transparent: false, shadow: true, resizable: true, center: true, focus: true, label: 'avsettings-soundcard' });
  await w.hub.waitFor(() => w.hub.windows.has('avsettings-soundcard'), { what: 'the Sound Card window' });
  click(w.win, w.$('avs-sc-open'));
  await w.hub.waitForCall('plugin:window|set_focus');
  assert.equal(w.hub.callsOf('plugin:webview|create_webview_window').length, 1);

  key(w.win, w.win.document.body, 'Escape');
  await w.hub.waitForCall('plugin:window|close');
  assert.equal(w.media.streams[0].tracks[0].stopped, true);

  // A window that cannot close is destroyed.
  const stuck = await open();
  stuck.hub.command('plugin:window|close', () => { throw 'no'; });
  click(stuck.win, stuck.$('avs-close'));
  await stuck.hub.waitForCall('plugin:window|destroy');
});

// An open page with the microphone test running, and its first select's drop-down list.
async function withList() {
  const w = await open();
  await listening(w);
  const select = w.$('avs-mic');
  const list = () => w.win.document.querySelector('.avs-dd');
  const press = (target, button = 0) => target.dispatchEvent(new w.win.MouseEvent('mousedown', { button, bubbles: true, cancelable: true }));
  const lit = () => [...list().children].findIndex((o) => o.classList.contains('highlight'));
  return { w, select, list, press, lit };
}

test('drop-down lists: the press that opened one closes it; another button or a disabled select opens nothing', async () => {
  const { w, select, list, press, lit } = await withList();
  press(select);
  assert.deepEqual([...list().children].map((o) => o.getAttribute('aria-selected')), ['true', 'false', 'false', 'false']);
  assert.equal(lit(), 0, 'the chosen entry is lit');
  press(select);
  assert.equal(list(), null);
  press(select, 2);
  assert.equal(list(), null, 'a right press');
  // No way to choose a speaker here: its select is disabled, for the mouse and the keys.
  assert.equal(w.$('avs-spk').disabled, true);
  press(w.$('avs-spk'));
  assert.equal(list(), null, 'a disabled select pressed');
  key(w.win, w.$('avs-spk'), 'Enter');
  assert.equal(list(), null, 'a disabled select\'s key');
  // The keys that open the list, and look-alikes that do not.
  const keys = [[' ', {}, true], ['Enter', {}, true], ['F4', {}, true], ['ArrowDown', { altKey: true }, true], ['ArrowUp', { altKey: true }, true],
    ['ArrowDown', {}, false], ['ArrowUp', {}, false], ['a', {}, false], ['a', { altKey: true }, false]];
  for (const [k, extra, opens] of keys) {
    key(w.win, select, k, extra);
    assert.equal(Boolean(list()), opens, `${extra.altKey ? 'Alt+' : ''}${k}`);
    if (list()) key(w.win, select, 'Escape');
  }
  // Only a mouse opens the page's list; touch and pen keep the system's.
  for (const [pointerType, opens] of [['mouse', true], ['touch', false], ['pen', false], ['', true]]) {
    const down = new w.win.Event('pointerdown', { bubbles: true });
    down.pointerType = pointerType;
    select.dispatchEvent(down);
    press(select);
    assert.equal(Boolean(list()), opens, `a ${pointerType || 'typeless'} pointer`);
    if (list()) press(select);
  }
});

test('drop-down lists: keys move the light within the list, the pointer too, and Space chooses', async () => {
  const { w, select, list, lit } = await withList();
  key(w.win, select, 'Enter');
  // jsdom lays out nothing, so a page is five entries.
  const moves = [['PageDown', 3], ['ArrowDown', 3], ['PageUp', 0], ['ArrowUp', 0], ['End', 3], ['Home', 0], ['ArrowDown', 1]];
  for (const [k, at] of moves) {
    // Taken by the list, so the select itself does not move too.
    assert.equal(key(w.win, select, k), false, `${k} is taken`);
    assert.equal(lit(), at, k);
  }
  list().children[2].dispatchEvent(new w.win.Event('pointermove', { bubbles: true }));
  assert.equal(lit(), 2);
  assert.equal(key(w.win, select, ' '), false, 'Space is taken');
  assert.deepEqual([list(), select.value, w.toast()], [null, 'mic-2', 'Microphone changed — applied to your rooms']);
  // Opened again, the chosen entry is lit; an opening key or a letter while open changes nothing.
  key(w.win, select, 'F4');
  assert.deepEqual([lit(), [...list().children].map((o) => o.getAttribute('role'))], [2, ['option', 'option', 'option', 'option']]);
  key(w.win, select, 'ArrowUp');
  key(w.win, select, 'F4');
  key(w.win, select, 'm');
  assert.equal(lit(), 1, 'still open where it was');
  key(w.win, select, 'Escape');
  assert.deepEqual([list(), select.value], [null, 'mic-2'], 'Escape chooses nothing');
});

test('drop-down lists: PageDown and PageUp move by as many entries as the list shows', async () => {
  const mics = Array.from({ length: 9 }, (_, i) => device('audioinput', `mic-${i}`, `Mic ${i}`));
  // [the list's height in px, where PageDown, PageDown, PageUp land]
  const rows = [[90, [3, 6, 3]], [0, [5, 9, 4]], [20, [5, 9, 4]], [300, [9, 9, 0]]];
  const w = await open({ media: { devices: mics } });
  await listening(w);
  const select = w.$('avs-mic');
  const list = () => w.win.document.querySelector('.avs-dd');
  for (const [height, lands] of rows) {
    key(w.win, select, 'Enter');
    Object.defineProperty(list(), 'clientHeight', { value: height });
    const seen = ['PageDown', 'PageDown', 'PageUp'].map((k) => {
      key(w.win, select, k);
      return [...list().children].findIndex((o) => o.classList.contains('highlight'));
    });
    assert.deepEqual(seen, lands, `${height} px`);
    key(w.win, select, 'Escape');
  }
});

test('drop-down lists: the mouse opens the page\'s list instead of the system\'s, and an entry pressed keeps the list until its click chooses', async () => {
  const { w, select, list, press } = await withList();
  w.win.document.body.focus();
  assert.equal(press(select), false, 'the system list is not opened');
  assert.equal(w.win.document.activeElement, select);
  const entry = list().children[1];
  assert.equal(entry.dispatchEvent(new w.win.MouseEvent('mousedown', { button: 0, bubbles: true, cancelable: true })), false,
    'the press keeps the focus on the select');
  assert.ok(list(), 'a press inside the list leaves it open');
  click(w.win, entry);
  assert.deepEqual([list(), select.value, w.win.document.activeElement], [null, 'mic-usb', select]);
});

test('drop-down lists: Tab, a resize, a lost focus or a scroll closes an open list without choosing', async () => {
  const { w, select, list, press } = await withList();
  const closers = [['Tab', () => key(w.win, select, 'Tab')], ['a resize', () => w.win.dispatchEvent(new w.win.Event('resize'))],
    ['the window losing focus', () => w.win.dispatchEvent(new w.win.Event('blur'))],
    ['the content scrolled', () => w.$('avs-content').dispatchEvent(new w.win.Event('scroll'))],
    ['the window scrolled', () => w.win.dispatchEvent(new w.win.Event('scroll'))]];
  for (const [how, close] of closers) {
    press(select);
    key(w.win, select, 'ArrowDown');
    close();
    assert.deepEqual([list(), select.value], [null, ''], how);
  }
});

test('drop-down lists: one opens below unless less than 160 px are left there and more above', async () => {
  const { w, select, list, press } = await withList();
  const height = w.win.innerHeight;
  // [space below, space above, opens upwards, its height]
  const rows = [[159, 400, true, 280], [160, 400, false, 152], [159, 159, false, 151], [100, 200, true, 192], [60, 40, false, 120]];
  for (const [below, above, up, max] of rows) {
    select.getBoundingClientRect = () => ({ left: 30, width: 220, top: above, bottom: height - below });
    press(select);
    const s = list().style;
    const where = `${below} below, ${above} above`;
    assert.deepEqual([s.left, s.width, s.maxHeight], ['30px', '220px', `${max}px`], where);
    assert.deepEqual([s.top, s.bottom], up ? ['', `${height - above + 2}px`] : [`${height - below + 2}px`, ''], where);
    press(select);
  }
});

test('devices plugged in while the window is open reach its lists; another window\'s device choice moves this one\'s test', async () => {
  const w = await open({ hash: '#voice' });
  await listening(w);
  w.media.devices = [...DEVICES, device('audioinput', 'mic-new', 'Desk Mic')];
  w.media.fire('devicechange');
  await until(() => w.options('avs-mic').some(([id]) => id === 'mic-new'), 'the new microphone listed');
  assert.equal(w.text('avs-n-mics'), '4', 'the diagnostics count it too');

  // Another window stores a microphone: this one shows it and tests it, without a confirmation of its own.
  const calls = w.media.calls.length;
  w.store('zomel_input_device', 'mic-usb');
  assert.deepEqual([w.$('avs-mic').value, w.toast()], ['mic-usb', '']);
  await until(() => w.media.calls.length === calls + 1, 'the test on that microphone');
  assert.equal(plain(w.media.calls.at(-1)).audio.deviceId.exact, 'mic-usb');
  // A camera stored elsewhere is shown but not opened while the camera's tab is not shown.
  w.store('zomel_cam_device', 'cam-hd');
  assert.equal(w.$('avs-cam').value, 'cam-hd');
  await until(() => w.text('avs-mic-badge') === 'Listening', 'the microphone test again');
  assert.ok(w.media.calls.every((c) => !c.video), 'no camera opened');
  // Storage cleared elsewhere (no key): everything is read again, back to the defaults.
  w.win.localStorage.clear();
  w.win.dispatchEvent(new w.win.StorageEvent('storage', { key: null, storageArea: w.win.localStorage }));
  assert.deepEqual([w.$('avs-mic').value, w.$('avs-cam').value], ['', '']);
  await until(() => w.media.calls.length === calls + 2 && !plain(w.media.calls.at(-1)).audio.deviceId, 'the test on the default microphone');
});

test('Open Sound Card on macOS: the window\'s buttons go where it last put them, within 12 to 64 px, else at 28', async () => {
  // [stored place, where the buttons go]
  const rows = [[null, 28], ['11', 28], ['12', 12], ['64', 64], ['65', 28], ['x', 28]];
  for (const [stored, y] of rows) {
    const w = await open({ local: stored === null ? {} : { 'qv-mac-tl-y:soundcard': stored },
      before: (win) => Object.defineProperty(win.navigator, 'platform', { get: () => 'MacIntel' }) });
    click(w.win, w.$('avs-sc-open'));
    const o = (await w.hub.waitForCall('plugin:webview|create_webview_window')).args.options;
    assert.deepEqual(plain([o.decorations, o.titleBarStyle, o.hiddenTitle, o.trafficLightPosition]), [true, 'overlay', true, { x: 16, y }], String(stored));
  }
});

test('status badges carry one tone at a time: good while the test listens, none when idle or off, bad on a failure', async () => {
  const tone = (w, id) => ['good', 'bad'].filter((c) => w.$(id).classList.contains(c));
  const w = await open({ local: { zomel_sc: JSON.stringify({ scene: 'karaoke', rv: 'ktv', echo: 22 }) } });
  await listening(w);
  assert.deepEqual([tone(w, 'avs-mic-badge'), w.text('avs-sc-badge'), tone(w, 'avs-sc-badge')], [['good'], 'Karaoke', ['good']]);
  click(w.win, w.$('avs-tab-screen'));
  assert.deepEqual([w.text('avs-mic-badge'), tone(w, 'avs-mic-badge')], ['Idle', []]);
  w.win.MicReverb.off();
  assert.deepEqual([w.text('avs-sc-badge'), tone(w, 'avs-sc-badge')], ['Off', []]);

  const failed = await open({ media: { devices: DEVICES, capture: (c) => (c.audio ? 'NotAllowedError' : undefined) } });
  await until(() => failed.text('avs-mic-badge') === 'Access blocked', 'the refusal');
  assert.deepEqual(tone(failed, 'avs-mic-badge'), ['bad']);
  click(failed.win, failed.$('avs-tab-video'));
  assert.deepEqual([failed.text('avs-mic-badge'), tone(failed, 'avs-mic-badge')], ['Idle', []], 'the failure\'s tone goes with it');
});

test('the microphone readout: its limits for "Picking up sound" (above -42 dB), the peak mark (above -58 dB) and silence (-59.5 dB and below)', async () => {
  const w = await open();
  await listening(w);
  const analyser = FakeAudioContext.made[0].of('analyser')[0];
  // A steady level of `db` dBFS. A rising level is taken at once, a falling one 1.2 dB a frame, and the
  // peak mark holds 1.4 s: each row waits for the whole state it names.
  const at = (db) => { analyser.samples = new Float32Array(2048).fill(10 ** (db / 20)); };
  const peakShown = () => w.$('avs-meter-peak').classList.contains('show');
  const width = () => parseFloat(w.$('avs-meter-fill').style.width);
  // [level, readout, badge, peak mark shown], rising from silence, then falling.
  const rows = [[-58.4, '-58', 'Listening', false], [-57.6, '-58', 'Listening', true], [-42.4, '-42', 'Listening', true],
    [-41.6, '-42', 'Picking up sound', true], [-59.4, '-59', 'Listening', false], [-59.6, '–∞', 'Listening', false]];
  for (const [db, readout, badge, peak] of rows) {
    at(db);
    const meter = Number(((db + 60) / 60 * 100).toFixed(1));
    await until(() => width() === meter && w.text('avs-db') === readout && w.text('avs-mic-badge') === badge && peakShown() === peak,
      `${db} dB: ${readout}, ${badge}, peak mark ${peak ? 'shown' : 'hidden'}`);
  }

  // A drop to silence: the meter falls through the levels between, while the peak mark stays where it was.
  at(-20);
  await until(() => width() === 66.7, 'the meter at -20 dB');
  assert.equal(w.$('avs-meter-peak').style.left, 'calc(66.7% - 2px)', 'a rise takes the peak mark along in the same frame');
  const seen = new Set();
  at(-200);
  await until(() => { seen.add(width()); return width() === 0; }, 'the meter at silence');
  assert.ok([...seen].some((x) => x > 0 && x < 60), `the fall passes between: ${[...seen].join(' ')}`);
  assert.ok(peakShown(), 'the peak mark holds');
  await until(() => !peakShown(), 'the peak mark gone after its hold');
});

test('the camera\'s aspect: a known ratio within 0.03 of its value, else the ratio itself', async () => {
  // [frame width, height, aspect shown]
  const rows = [[1920, 1088, '16:9'], [13633, 10000, '4:3'], [13640, 10000, '1.36:1'], [1029, 1000, '1:1'], [1031, 1000, '1.03:1']];
  for (const [width, height, aspect] of rows) {
    const capture = (c) => (c.video ? fakeStream([fakeTrack('video', { width, height, frameRate: 29.97 })]) : undefined);
    const w = await open({ hash: '#video', media: { devices: DEVICES, capture } });
    await until(() => w.text('avs-cam-aspect') !== '—', 'the preview stats');
    assert.deepEqual(['avs-cam-res', 'avs-cam-aspect', 'avs-cam-stats'].map(w.text), [`${width} × ${height}`, aspect, `${height}p · 30 fps`],
      `${width} × ${height}`);
    await pages.closeAll();
  }
});

test('a stored microphone that is gone or refuses its constraints falls back to the default; other refusals do not', async () => {
  // [stored device, the refusal of a capture that names a device (or of every capture), captures asked, badge]
  const rows = [['unplugged', 'NotFoundError', 2, 'Listening'], ['unplugged', 'OverconstrainedError', 2, 'Listening'],
    ['unplugged', 'NotAllowedError', 1, 'Access blocked'], ['unplugged', 'NotReadableError', 1, 'Unavailable'],
    ['', 'NotFoundError', 1, 'Unavailable']];
  for (const [stored, error, asked, badge] of rows) {
    const capture = (c) => (c.audio && (c.audio.deviceId || !stored) ? error : undefined);
    const w = await open({ local: stored ? { zomel_input_device: stored } : {}, media: { devices: DEVICES, capture } });
    await until(() => w.text('avs-mic-badge') === badge, `${error} for "${stored}": ${badge}`);
    assert.equal(w.media.calls.filter((c) => c.audio).length, asked, `${error} for "${stored}": captures`);
    await pages.closeAll();
  }
});

test('the speaker choice where the audio context itself can choose an output: the tests play there, not through a media element', async () => {
  const sinks = [];
  const w = await open({ local: { zomel_output_device: 'spk-1' }, before(win) {
    win.AudioContext = class extends FakeAudioContext { setSinkId(id) { sinks.push(id); return Promise.resolve(); } };
    // Media elements could choose too: the context is preferred.
    win.HTMLMediaElement.prototype.setSinkId = function (id) { sinks.push(`element ${id}`); return Promise.resolve(); };
  } });
  await listening(w);
  assert.deepEqual([w.$('avs-spk').disabled, w.$('avs-spk-badge').hidden, w.text('avs-perm-spk')], [false, true, 'Supported']);
  const ctx = FakeAudioContext.made[0];
  assert.ok(ctx.of('gain').some((g) => g.outputs.has(ctx.destination)), 'the monitor plays on the context\'s own output');
  await until(() => sinks.length === 1, 'the chosen speaker');
  w.choose('avs-spk', '');
  await until(() => sinks.length === 2, 'the output follows');
  assert.deepEqual(sinks, ['spk-1', '']);
  // The speaker test: on the system output while none is chosen, else on the chosen one.
  click(w.win, w.win.document.querySelector('[data-pan="1"]'));
  assert.equal(FakeAudioContext.made.at(-1).of('panner')[0].pan.value, 1);
  w.choose('avs-spk', 'spk-1');
  click(w.win, w.win.document.querySelector('[data-pan="0"]'));
  await until(() => sinks.length === 4, 'the speaker test on the chosen speaker');
  assert.deepEqual(sinks, ['spk-1', '', 'spk-1', 'spk-1']);
  assert.ok(FakeAudioContext.made.at(-1).of('panner')[0].outputs.has(FakeAudioContext.made.at(-1).destination));
});
