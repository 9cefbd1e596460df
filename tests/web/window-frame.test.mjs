// The frame of the small windows that draw their own (the audio and video settings, the Sound Card),
// and their toast.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { until, pageTracker } from './support/wait.mjs';
import { pageWithScripts, click, key } from './support/page-scripts.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { windowFrame } from '../../web/native/ui/window-frame.js';
import { pageToast } from '../../web/native/ui/page-toast.js';

const pages = pageTracker();
afterEach(() => pages.closeAll());

const FRAME = '<!DOCTYPE html><html><body><header id="t-titlebar"><h1>T</h1><select id="t-pick"></select>' +
  '<button id="t-min" hidden>–</button><button id="t-close">✕</button></header><input id="t-field"></body></html>';

async function page({ start, before } = {}) {
  const win = await pageWithScripts({ html: FRAME, start, before });
  pages.keep(win);
  return win;
}

test('the window frame: Escape unless taken, close then destroy, minimise and dragging, the close request on macOS', async () => {
  const open = async ({ framework = true, mac = false } = {}) => {
    let hub = null;
    const seen = { closeRequest: false };
    const stops = [];
    let frame = null;
    const win = await page({
      start: () => { frame = windowFrame({ prefix: 't', trafficKey: 'qv-mac-tl-y:test', stop: () => stops.push('stop') }); },
      before(w) {
        if (mac) Object.defineProperty(w.navigator, 'platform', { get: () => 'MacIntel' });
        if (framework) {
          const d = frameworkDouble({ label: 'avsettings-main' });
          const current = d.fw.window.getCurrentWindow;
          d.fw.window.getCurrentWindow = () => {
            const cw = current();
            const listen = cw.onCloseRequested.bind(cw);
            cw.onCloseRequested = (handler) => listen(handler).then((u) => { seen.closeRequest = true; return u; });
            return cw;
          };
          w.__FRAMEWORK__ = d.fw;
          hub = d.hub;
        }
      },
    });
    return { win, hub, seen, stops, frame, $: (id) => win.document.getElementById(id) };
  };
  const closes = (w) => w.hub.callsOf('plugin:window|close').length;

  const w = await open();
  assert.equal(w.$('t-min').hidden, false, 'minimise in the app');
  const taken = new w.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  w.$('t-field').addEventListener('keydown', (e) => e.preventDefault(), { once: true });
  w.$('t-field').dispatchEvent(taken);
  assert.deepEqual([w.stops.length, closes(w)], [0, 0], 'an Escape the page took closes nothing');
  key(w.win, w.win.document.body, 'Escape');
  await w.hub.waitForCall('plugin:window|close');
  assert.deepEqual(w.stops, ['stop'], 'stopped before closing');

  const stuck = await open();
  stuck.hub.command('plugin:window|close', () => { throw 'no'; });
  click(stuck.win, stuck.$('t-close'));
  await stuck.hub.waitForCall('plugin:window|destroy');

  const down = (w2, target, button = 0) => target.dispatchEvent(new w2.win.MouseEvent('mousedown', { bubbles: true, button }));
  down(w, w.$('t-pick'));
  down(w, w.$('t-close'));
  down(w, w.win.document.querySelector('h1'), 2);
  assert.equal(w.hub.callsOf('plugin:window|start_dragging').length, 0, 'controls and other buttons keep the pointer');
  down(w, w.win.document.querySelector('h1'));
  await w.hub.waitForCall('plugin:window|start_dragging');
  click(w.win, w.$('t-min'));
  await w.hub.waitForCall('plugin:window|minimize');
  w.win.dispatchEvent(new w.win.Event('pagehide'));
  assert.deepEqual(w.stops, ['stop', 'stop'], 'leaving the page stops');

  const mac = await open({ mac: true });
  assert.ok(mac.win.document.documentElement.classList.contains('mac-traffic-lights'));
  await until(() => mac.seen.closeRequest, 'the close-request listener');
  mac.hub.emit('framework://close-requested', null, { to: 'avsettings-main' });
  await mac.hub.waitForCall('plugin:window|destroy');
  assert.deepEqual(mac.stops, ['stop'], 'a close request stops first');

  const bare = await open({ framework: false });
  let closed = false;
  bare.win.close = () => { closed = true; };
  assert.equal(bare.$('t-min').hidden, true, 'no minimise outside the app');
  bare.frame.close();
  assert.deepEqual([bare.stops, closed], [['stop'], true]);
});

test('the toast shows its text for 1.6 s, a newer text starting the time again', async (t) => {
  const win = await page();
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const toast = win.document.createElement('div');
  pageToast(toast, 'Saved');
  assert.deepEqual([toast.textContent, toast.classList.contains('show')], ['Saved', true]);
  t.mock.timers.tick(1000);
  pageToast(toast, 'Saved again');
  t.mock.timers.tick(1000);
  assert.deepEqual([toast.textContent, toast.classList.contains('show')], ['Saved again', true]);
  t.mock.timers.tick(600);
  assert.equal(toast.classList.contains('show'), false);
  t.mock.timers.reset();
});
