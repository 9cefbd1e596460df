// The real application under Xvfb with a system tray: the tray's "Quit", answered in the quit
// dialog, tells the page "quit-requested" and the process ends with status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { attach, launchApp, run, startDisplay, tempHome, visibleWindows, waitFor } from './support/desktop.mjs';

const xdotool = (display, ...args) => run('xdotool', args, { DISPLAY: display });
const ids = async (display, ...search) =>
  (await xdotool(display, 'search', ...search)).stdout.split('\n').filter(Boolean);
async function geometry(display, id) {
  const g = (await xdotool(display, 'getwindowgeometry', '--shell', id)).stdout;
  const v = Object.fromEntries(g.split('\n').filter(Boolean).map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}

// An XEmbed system tray on the display, so that the application's tray icon has a home.
async function startTray(display) {
  const tray = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'],
    { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  return {
    // Where the embedded icon is: the centre of the tray panel once it holds one.
    async icon() {
      for (const id of await ids(display, '--class', 'trayer')) {
        const g = await geometry(display, id);
        if (g.width >= 16 && g.height >= 16) return { x: g.x + (g.width >> 1), y: g.y + (g.height >> 1) };
      }
      return null;
    },
    async stop() {
      if (tray.exitCode !== null) return;
      tray.kill('SIGTERM');
      await new Promise((r) => { tray.once('exit', r); setTimeout(r, 2000); });
    },
  };
}

test('the tray quit asks, tells the page "quit-requested" and ends the process with status 0', async () => {
  const display = await startDisplay();
  const tray = await startTray(display.display);
  const app = await launchApp({ display: display.display, home: tempHome() });
  try {
    const page = await attach(app.port);
    const seen = [];
    page.client.Runtime.bindingCalled(({ name, payload }) => { if (name === '__qvQuitSeen') seen.push(payload); });
    await page.client.Runtime.addBinding({ name: '__qvQuitSeen' });
    await page.evaluate(`window.__FRAMEWORK__.event.listen('quit-requested',
      (e) => window.__qvQuitSeen(JSON.stringify(e.payload))).then(() => true)`);

    const d = display.display;
    // The page shows and focuses its window early on, and a popup menu closes when another
    // window takes focus: open the menu only once the main window is on screen and active.
    await waitFor(async () => {
      const [main] = await visibleWindows(d, 'Quelvane');
      return main && (await xdotool(d, 'getactivewindow')).stdout.trim() === main;
    }, { what: 'the main window on screen and active' });
    // A right click on the icon opens the menu, a new window of ours (the icon's tooltip is one
    // too, but a single row high); its last row is "Quit". A popup that has only just been
    // mapped may let a click close it unused, so the two steps repeat until the dialog shows.
    const icon = await waitFor(() => tray.icon(), { what: 'the tray icon' });
    const before = await ids(d, '--onlyvisible', '--class', 'quelvane');
    const openMenu = async () => {
      for (const id of await ids(d, '--onlyvisible', '--class', 'quelvane')) {
        if (before.includes(id)) continue;
        const g = await geometry(d, id);
        if (g.height >= 60) return g;
      }
      return null;
    };
    const [dialog] = await waitFor(async () => {
      const shown = await ids(d, '--onlyvisible', '--name', '^Quit Quelvane$');
      if (shown.length) return shown;
      const m = await openMenu();
      if (!m) await xdotool(d, 'mousemove', String(icon.x), String(icon.y), 'click', '3');
      else await xdotool(d, 'mousemove', String(m.x + (m.width >> 1)), String(m.y + m.height - Math.round(m.height / 6)), 'click', '1');
      return null;
    }, { what: 'the quit dialog', interval: 500 });
    assert.deepEqual(seen, [], 'nothing is sent before the answer');
    await xdotool(d, 'windowactivate', '--sync', dialog);
    await xdotool(d, 'key', '--clearmodifiers', 'Return');  // "Quit" is the default button

    await waitFor(() => seen.length > 0, { what: 'quit-requested in the page' });
    assert.deepEqual(seen, ['null']);
    const code = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
    assert.equal(code, 0);
  } catch (e) {
    const tree = await run('xwininfo', ['-root', '-tree'], { DISPLAY: display.display });
    console.log('windows on the display:', tree.stdout.split('\n').filter((l) => l.includes('"')).join('\n'));
    throw e;
  } finally {
    await app.stop();
    await tray.stop();
    await display.stop();
  }
});
