// The audio and video settings window and the Sound Card window in the real application: both pages
// come from the embedded assets, load without a script error, reach the fake devices, and open with
// their titles and sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { attach, createWindowExpr, run, tempHome, visibleWindows, waitFor, withDesktop } from './support/desktop.mjs';

const WINDOWS = [
  ['avsettings-main', { url: 'av-settings.html', title: 'Audio & Video Settings', width: 780, height: 560, minWidth: 520, minHeight: 420 }],
  ['avsettings-soundcard', { url: 'sound-card.html', title: 'Sound Card', width: 440, height: 680, minWidth: 340, minHeight: 420 }],
];
const FRAME = { decorations: false, transparent: false, shadow: true, resizable: true, center: true, focus: true };

// The size of the visible window with this title, once the display reports one.
async function sizeOf(display, title) {
  for (const id of await visibleWindows(display, title)) {
    const r = await run('xdotool', ['getwindowgeometry', '--shell', id], { DISPLAY: display });
    const v = Object.fromEntries(r.stdout.trim().split('\n').map((l) => l.split('=')));
    if (Number(v.WIDTH) > 0 && Number(v.HEIGHT) > 0) return [Number(v.WIDTH), Number(v.HEIGHT)];
  }
  return null;
}

// Attaches to a page and loads it again with the exception and console listeners on, so that errors
// of its start are seen too.
async function watched(port, match) {
  const page = await attach(port, match);
  const problems = [];
  page.client.Runtime.exceptionThrown(({ exceptionDetails: d }) => problems.push(d.exception?.description || d.text));
  page.client.Runtime.consoleAPICalled(({ type, args }) => {
    if (type === 'error') problems.push(args.map((a) => a.value ?? a.description).join(' '));
  });
  await page.client.Page.enable();
  await page.client.Page.reload();
  await waitFor(() => page.evaluate('document.readyState === "complete"'), { what: 'the page loaded again' });
  return { page, problems };
}

test('both settings pages open in the app, start without errors and reach the fake devices', async () => {
  await withDesktop(async ({ display, open }) => {
    const app = await open(tempHome());
    const main = await attach(app.port);
    for (const [label, options] of WINDOWS) {
      assert.equal(await main.evaluate(createWindowExpr(label, { ...options, ...FRAME })), 'created', label);
      const size = await waitFor(() => sizeOf(display, options.title), { what: `the window "${options.title}"` });
      assert.deepEqual(size, [options.width, options.height], label);
    }

    const avs = await watched(app.port, /^app:\/\/localhost\/av-settings\.html/);
    await waitFor(() => avs.page.evaluate(`['Listening', 'Picking up sound'].includes(document.getElementById('avs-mic-badge').textContent)`),
      { what: 'the microphone test on the fake device' });
    assert.ok(await avs.page.evaluate(`document.getElementById('avs-mic').options.length >= 2`), 'the fake microphones listed');
    assert.equal(await avs.page.evaluate(`typeof window.MicReverb.attach`), 'function');

    const sc = await watched(app.port, /^app:\/\/localhost\/sound-card\.html/);
    await waitFor(() => sc.page.evaluate(`document.querySelectorAll('#scw-body input[type="range"]').length === 13`),
      { what: 'the Sound Card controls' });
    assert.equal(await sc.page.evaluate(`document.getElementById('scw-status').textContent`), 'Off — turn it on and pick a scene');
    await sc.page.evaluate(`document.getElementById('scw-power').click()`);
    await waitFor(() => sc.page.evaluate(`document.getElementById('scw-status').textContent.startsWith('🎧')`),
      { what: 'the Sound Card preview on the fake microphone' });
    // The settings window follows the other window's change.
    await waitFor(() => avs.page.evaluate(`document.getElementById('avs-sc-badge').textContent === 'Church'`),
      { what: 'the Sound Card state in the settings window' });

    assert.deepEqual([avs.problems, sc.problems], [[], []]);
    // Clicked after the answer: the window may be gone before a reply could travel.
    await sc.page.evaluate(`setTimeout(() => document.getElementById('scw-close').click(), 0)`);
    await waitFor(async () => (await visibleWindows(display, 'Sound Card')).length === 0, { what: 'the Sound Card closed' });
    for (const p of [sc.page, avs.page, main]) await p.close().catch(() => {});
  });
});
