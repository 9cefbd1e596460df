// The room hooks of the voice settings: settings buttons open the settings window, the FX buttons
// beside them (states, late room windows, clicks), and the relay of choices made in other windows.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { until, pageTracker } from './support/wait.mjs';
import { pageWithScripts, click } from './support/page-scripts.mjs';

const ROOM = (code, classes = 'room-float-sb-btn active') =>
  `<div id="room-float-modal-${code}"><div class="bar"><button id="room-float-sb-settings-${code}" class="${classes}"><span>⚙️</span></button></div></div>`;
const pages = pageTracker();
afterEach(() => pages.closeAll());

// hooks: the main client's functions this script calls, recorded in `calls`.
async function open({ local = {}, body = ROOM('lobby'), engine = true, hooks = {} } = {}) {
  const calls = [];
  const win = await pageWithScripts({
    html: `<!DOCTYPE html><html><body>${body}<button id="voice-settings-toggle" class="vsx-btn">⚙️</button></body></html>`,
    scripts: engine ? ['js/mic-reverb.js', 'js/voice-settings.js'] : ['js/voice-settings.js'],
    local,
    before(w) {
      for (const name of ['__openAvSettingsWindow', '__openSoundCardWindow', '__avSettingsApply', '__openSoundFxServices']) {
        w[name] = (...args) => { calls.push([name, ...args]); return name in hooks ? hooks[name] : true; };
      }
    },
  });
  pages.keep(win);
  return { win, calls, fx: () => [...win.document.querySelectorAll('.sc-fx-btn')], SC: win.MicReverb };
}

test('a settings button opens the settings window and goes no further; other clicks pass', async () => {
  const p = await open();
  const reached = [];
  p.win.document.body.addEventListener('click', (e) => reached.push(e.target.id || e.target.tagName));
  click(p.win, p.win.document.querySelector('#room-float-sb-settings-lobby span'));
  click(p.win, p.win.document.getElementById('voice-settings-toggle'));
  click(p.win, p.win.document.querySelector('.bar'));
  assert.deepEqual(p.calls, [['__openAvSettingsWindow'], ['__openAvSettingsWindow']]);
  assert.deepEqual(reached, ['DIV']);

  // Without the window constructor the opener answers false: the page keeps the click.
  const bare = await open({ hooks: { __openAvSettingsWindow: false } });
  let seen = 0;
  bare.win.document.body.addEventListener('click', () => seen++);
  click(bare.win, bare.win.document.getElementById('voice-settings-toggle'));
  assert.equal(seen, 1);
});

test('FX buttons: one beside each settings button, painted from the Sound Card state', async () => {
  const p = await open();
  const [roomFx, panelFx] = p.fx();
  assert.equal(p.fx().length, 2);
  assert.equal(roomFx.previousElementSibling.id, 'room-float-sb-settings-lobby');
  assert.deepEqual([...roomFx.classList], ['room-float-sb-btn', 'sc-fx-btn'], 'the settings classes without "active"');
  assert.deepEqual([roomFx.textContent, roomFx.title, roomFx.getAttribute('aria-label'), roomFx.getAttribute('aria-pressed')],
    ['🎚️ FX', 'Sound card — reverb & vocal effects', 'Sound card: reverb and vocal effects', 'false']);
  assert.ok(panelFx.classList.contains('vsx-btn'));

  p.SC.scene('karaoke');
  assert.deepEqual([roomFx.classList.contains('sc-on'), roomFx.getAttribute('aria-pressed')], [true, 'true']);
  p.SC.setAccess(false, false);
  assert.deepEqual([roomFx.textContent, roomFx.title, roomFx.classList.contains('sc-locked'), roomFx.classList.contains('sc-on')],
    ['🔒 FX', 'Sound FX needs a plan — get it in Services', true, false]);
  p.SC.setAccess(true, false);
  assert.deepEqual([roomFx.textContent, roomFx.classList.contains('sc-locked')], ['🎚️ FX', false]);
  p.SC.setAccess(false, true);
  assert.equal(p.fx().length, 0, 'hidden access removes them');
  p.SC.setAccess(true, false);
  assert.equal(p.fx().length, 2, 'and they come back');

  const none = await open({ engine: false });
  assert.equal(none.fx().length, 0, 'no engine, no FX');
});

test('room windows that appear later get their FX button once', async () => {
  const p = await open({ body: '' });
  assert.equal(p.fx().length, 1);
  p.win.document.body.insertAdjacentHTML('beforeend', ROOM('jazz', 'room-float-sb-btn'));
  await until(() => p.fx().length === 2, 'the FX button of the new room');
  assert.equal(p.fx()[1].previousElementSibling.id, 'room-float-sb-settings-jazz');
  p.win.document.body.insertAdjacentHTML('beforeend', '<p>chatter</p>');
  p.SC.scene('pop');
  p.win.document.body.insertAdjacentHTML('beforeend', ROOM('rock', 'room-float-sb-btn'));
  await until(() => p.fx().length === 3, 'the FX button of the third room');
  const settings = [...p.win.document.querySelectorAll('[id^="room-float-sb-settings-"], #voice-settings-toggle')];
  assert.ok(settings.every((s) => s.nextElementSibling.classList.contains('sc-fx-btn') &&
    !s.nextElementSibling.nextElementSibling?.classList.contains('sc-fx-btn')), 'one each, never twice');

  // A layout that moves a settings button away from its FX button does not get it a second one.
  const jazz = p.win.document.getElementById('room-float-sb-settings-jazz');
  p.win.document.getElementById('room-float-modal-jazz').appendChild(jazz);
  p.win.document.body.insertAdjacentHTML('beforeend', ROOM('blues', 'room-float-sb-btn'));
  await until(() => p.fx().length === 4, 'the FX button of the fourth room');
  assert.equal(p.fx().filter((b) => b.dataset.fxFor === 'room-float-sb-settings-jazz').length, 1);
});

test('an FX click opens the Sound Card, or the services shop while locked', async () => {
  const p = await open();
  const [fx] = p.fx();
  let woke = 0;
  p.SC.wake = () => woke++;
  click(p.win, fx);
  assert.deepEqual([p.calls, woke], [[['__openSoundCardWindow']], 1]);

  p.calls.length = 0;
  p.SC.setAccess(false, false);
  click(p.win, fx);
  assert.deepEqual(p.calls, [['__openSoundFxServices']], 'the shop opened, nothing else');

  const noShop = await open({ local: { zomel_sc_access: '0' }, hooks: { __openSoundFxServices: false } });
  click(noShop.win, noShop.fx()[0]);
  assert.deepEqual(noShop.calls, [['__openSoundFxServices'], ['__openSoundCardWindow']], 'no shop: the Sound Card after all');
  assert.equal(typeof noShop.win.__openSoundCard, 'function');
});

test('device and quality keys changed in another window are applied to this window\'s rooms', async () => {
  const p = await open();
  const storage = (key, newValue) => p.win.dispatchEvent(new p.win.StorageEvent('storage', { key, newValue }));
  storage('zomel_input_device', 'usb-2');
  storage('zomel_output_device', null);
  storage('zomel_screen_fps', '60');
  storage('zomel_theme', 'nord');
  storage('zomel_cam_mirror', '0');
  assert.deepEqual(p.calls, [['__avSettingsApply', 'zomel_input_device', 'usb-2'], ['__avSettingsApply', 'zomel_output_device', ''],
    ['__avSettingsApply', 'zomel_screen_fps', '60']]);
});
