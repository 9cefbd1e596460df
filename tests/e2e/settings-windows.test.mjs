// The audio and video settings window and the Sound Card window in Chromium, on fake devices and under
// the policy the application serves their pages with (no inline code, nothing reached outside the
// page): devices listed, the mic test hearing the fake microphone,
// the camera preview playing, the Sound Card opened from the settings window with its own preview.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';
import { until } from './support/wait.mjs';

let h;
let violations;

before(async () => {
  h = await startHarness({ chromiumArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  violations = await h.servePagePolicies();
});
after(() => h.close());

const wait = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: 15000 });

test('the settings window lists the fake devices, hears the microphone and previews the camera', async () => {
  const page = await h.open({ label: 'avsettings-main', path: 'av-settings.html' });
  await wait(page, () => ['Listening', 'Picking up sound'].includes(document.getElementById('avs-mic-badge').textContent));
  const voice = await page.evaluate(() => ({
    mics: document.getElementById('avs-mic').options.length,
    chips: [...document.querySelectorAll('#avs-chips .avs-chip')].map((c) => c.textContent),
    card: document.getElementById('avs-sc-card').hidden,
  }));
  assert.ok(voice.mics >= 2, `the default and the fake microphones (${voice.mics})`);
  assert.deepEqual([voice.chips.length, voice.chips[1], voice.card], [4, 'Stereo', false]);
  // The fake microphone beeps: the meter rises above silence at some point.
  await wait(page, () => document.getElementById('avs-db').textContent !== '–∞');

  // The page's own drop-down list stands in for the system one.
  await page.click('#avs-mic');
  await wait(page, () => document.querySelectorAll('.avs-dd [role="option"]').length >= 2);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await wait(page, () => document.querySelector('.avs-dd') === null && document.getElementById('avs-mic').value !== '');
  assert.equal(await page.textContent('#avs-toast'), 'Microphone changed — applied to your rooms');
  await wait(page, () => document.getElementById('avs-mic-badge').textContent !== 'Starting…' &&
    document.getElementById('avs-mic-badge').textContent !== 'Idle');

  await page.click('#avs-tab-video');
  await wait(page, () => /^\d+ × \d+$/.test(document.getElementById('avs-cam-res').textContent) &&
    /fps$/.test(document.getElementById('avs-cam-fps').textContent));
  assert.equal(await page.evaluate(() => document.getElementById('avs-video').readyState >= 2), true, 'the preview plays');
  assert.equal(await page.evaluate(() => document.getElementById('avs-mic-badge').textContent), 'Idle', 'the mic test stopped');

  // A choice made here reaches another window of the app through the shared store.
  const other = await h.open({ label: 'other', path: '__blank.html', framework: false });
  await other.evaluate(() => { window.seen = []; window.addEventListener('storage', (e) => window.seen.push([e.key, e.newValue])); });
  await page.click('[data-key="zomel_cam_res"] [data-value="720"]');
  await wait(other, () => window.seen.some(([k, v]) => k === 'zomel_cam_res' && v === '720'));
  await wait(page, () => document.getElementById('avs-cam-res').textContent !== '—');
  assert.equal(await page.textContent('#avs-toast'), 'Camera quality — applied to your rooms');
  await other.close();
  assert.deepEqual([h.errors, violations], [[], []]);

  // The policy is in force: inline code is refused here.
  const ran = await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.inlineRan = true';
    document.head.appendChild(s);
    return window.inlineRan === true;
  });
  assert.equal(ran, false);
  await until(() => violations.length > 0, { timeoutMs: 10000, interval: 20, what: 'the refusal reported' });
  assert.equal(violations.length, 1, 'the refusal was reported');
  await page.close();
  violations.length = 0;
});

test('the Sound Card opens from the settings window, previews the effect, and both close by their frames', async () => {
  const page = await h.open({ label: 'avsettings-main', path: 'av-settings.html', local: { qv_avs_tab: 'voice' } });
  await wait(page, () => !document.getElementById('avs-sc-card').hidden && document.getElementById('avs-mic').options.length > 0);
  await page.click('#avs-sc-open');
  const created = await h.hub.waitForCall('plugin:webview|create_webview_window');
  assert.equal(created.args.options.label, 'avsettings-soundcard');
  const card = await until(() => h.pages.get('avsettings-soundcard'), { timeoutMs: 15000, interval: 50, what: 'the Sound Card window' });
  assert.ok(card, 'the Sound Card window opened');
  await wait(card, () => document.querySelectorAll('#scw-sliders-reverb input').length === 5);
  assert.equal(await card.textContent('#scw-status'), 'Off — turn it on and pick a scene');

  await card.click('.scw-power-switch');
  await wait(card, () => document.getElementById('scw-status').textContent === '🎧 Mic preview — sing to hear it (use headphones)');
  assert.deepEqual(await card.evaluate(() => [document.getElementById('scw-badge').textContent, document.getElementById('scw-meter').hidden]),
    ['Church', false]);
  await wait(page, () => document.getElementById('avs-sc-badge').textContent === 'Church');

  // The click closes the page it lands on, which can end before the click's own bookkeeping does:
  // the window leaving the hub is what proves it.
  await card.click('#scw-close').catch((e) => { if (!/has been closed/.test(e.message)) throw e; });
  await h.hub.waitFor(() => !h.hub.windows.has('avsettings-soundcard'), { what: 'the Sound Card closed' });
  await until(() => card.isClosed(), { timeoutMs: 15000, interval: 20, what: 'the Sound Card page gone' });
  assert.equal(page.isClosed(), false, 'the settings window outlives the Sound Card');
  assert.ok(h.hub.windows.has('avsettings-main'), 'the settings window is still open');
  // The window closes on the key's way down and its page goes with it, so there is no page left to
  // take the key back up: a whole press would fail whenever the close beats the key-up.
  await page.keyboard.down('Escape');
  await h.hub.waitFor(() => !h.hub.windows.has('avsettings-main'), { what: 'the settings window closed' });
  await until(() => page.isClosed(), { timeoutMs: 15000, interval: 20, what: 'the settings page gone' });
  assert.deepEqual(h.hub.callsOf('plugin:window|close').map((c) => c.args.label), ['avsettings-soundcard', 'avsettings-main'],
    'each frame closed its own window');
  assert.deepEqual([h.errors, violations], [[], []]);
});
