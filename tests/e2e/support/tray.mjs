// The system tray of whole-app tests: an XEmbed tray on the display, and rows of the tray menu
// chosen as a user does ("Quit" until its native dialog shows, "New Login Window").
import { spawn } from 'node:child_process';
import { run, visibleWindows, waitFor } from './desktop.mjs';

export const xdotool = (display, ...args) => run('xdotool', args, { DISPLAY: display });
const ids = async (display, ...search) => (await xdotool(display, 'search', ...search)).stdout.split('\n').filter(Boolean);

async function geometry(display, id) {
  const g = (await xdotool(display, 'getwindowgeometry', '--shell', id)).stdout;
  const v = Object.fromEntries(g.split('\n').filter(Boolean).map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}

// An XEmbed system tray on the display, so that the application's tray icon has a home.
export async function startTray(display) {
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
      await new Promise((r) => { const t = setTimeout(r, 2000); tray.once('exit', () => { clearTimeout(t); r(); }); });
    },
  };
}

// Opens the tray menu and clicks the row at `rowY(menu geometry)` until `done()` holds (a popup
// that has only just been mapped may let a click close it unused); done's value. After a click on
// the open menu, `settleMs` go to done() before the menu is tried again, so that an item that
// takes a while to show its effect is not chosen twice.
export async function chooseTrayRow(display, tray, rowY, done, what, { settleMs = 0 } = {}) {
  // The page shows and focuses its window early on, and a popup menu closes when another
  // window takes focus: open the menu only once the main window is on screen and active.
  // Another window of ours (a room) may hold the focus: the main window is brought forward first.
  await waitFor(async () => {
    const [main] = await visibleWindows(display, 'Quelvane');
    if (!main) return false;
    if ((await xdotool(display, 'getactivewindow')).stdout.trim() === main) return true;
    await xdotool(display, 'windowactivate', main);
    return false;
  }, { what: 'the main window on screen and active' });
  // A right click on the icon opens the menu, a new window of ours (the icon's tooltip is one
  // too, but a single row high).
  const icon = await waitFor(() => tray.icon(), { what: 'the tray icon' });
  const before = await ids(display, '--onlyvisible', '--class', 'quelvane');
  const openMenu = async () => {
    for (const id of await ids(display, '--onlyvisible', '--class', 'quelvane')) {
      if (before.includes(id)) continue;
      const g = await geometry(display, id);
      if (g.height >= 60) return g;
    }
    return null;
  };
  return waitFor(async () => {
    const result = await done();
    if (result) return result;
    const m = await openMenu();
    if (!m) {
      await xdotool(display, 'mousemove', String(icon.x), String(icon.y), 'click', '3');
      return null;
    }
    await xdotool(display, 'mousemove', String(m.x + (m.width >> 1)), String(rowY(m)), 'click', '1');
    return settleMs ? waitFor(done, { timeout: settleMs, what }).catch(() => null) : null;
  }, { what, interval: 500, timeout: 60000 });
}

// Chooses the menu's last row, "Quit", until the quit dialog shows; its window id. The row is
// clicked just above the menu's lower edge (each open window adds a row, so a share of the
// height can land on the row above).
export async function openTrayQuitDialog(display, tray) {
  const [dialog] = await chooseTrayRow(display, tray, (m) => m.y + m.height - 8, async () => {
    const shown = await ids(display, '--onlyvisible', '--name', '^Quit Quelvane$');
    return shown.length ? shown : null;
  }, 'the quit dialog');
  return dialog;
}

// With only the main window open the menu has three rows of one height ("Open Quelvane", "New
// Login Window", "Quit"): the middle one starts a further instance, until `started()` holds.
export function chooseNewLoginWindow(display, tray, started) {
  return chooseTrayRow(display, tray, (m) => m.y + (m.height >> 1), started, 'a new instance from "New Login Window"',
    { settleMs: 20000 });
}

// "Quit" is the dialog's default button. On a loaded machine a key sent just as the dialog takes
// the focus can be lost, so Return is pressed again until the dialog has gone (a window that has
// gone is never activated: `--sync` would wait for it for ever).
export function answerQuit(display, dialog) {
  const gone = async () => !(await visibleWindows(display, 'Quit Quelvane')).includes(dialog);
  return waitFor(async () => {
    if (await gone()) return true;
    await xdotool(display, 'windowactivate', '--sync', dialog);
    await xdotool(display, 'key', '--clearmodifiers', 'Return');
    return waitFor(gone, { timeout: 3000, what: 'the quit dialog answered' }).catch(() => false);
  }, { what: 'the quit dialog answered', interval: 200, timeout: 30000 });
}

// What is on the display, for a failing test's output.
export async function printWindows(display) {
  const tree = await run('xwininfo', ['-root', '-tree'], { DISPLAY: display });
  console.log('windows on the display:', tree.stdout.split('\n').filter((l) => l.includes('"')).join('\n'));
}
