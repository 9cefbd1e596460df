// The real application from the build tree under Xvfb: the tray's "New Login Window" starts a
// further instance; on a desktop with no tray host the signed-in main window's close asks to quit,
// staying leaves the window minimised, a second start brings it back, and a tray host that appears
// later gets the icon; a start while the copy quits is a copy of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import {
  appBinary, attach, exitedWithin, invokeExpr, launchApp, onlyWindow, processesOf, run, slotHeld, startDisplay, stopProcesses,
  tempHome, visibleWindows, waitFor,
} from './support/desktop.mjs';
import { signIn } from './support/chat-app.mjs';
import { answerQuit, chooseNewLoginWindow, printWindows, startTray, xdotool } from './support/tray.mjs';

const WAIT = { timeout: 30000 };

// Whether the window is iconic: minimised to the desktop's window list.
async function minimised(display, id) {
  return (await run('xprop', ['-id', id, 'WM_STATE'], { DISPLAY: display })).stdout.includes('Iconic');
}

test('"New Login Window" starts a further instance of the build tree\'s executable, in slot 1', async () => {
  const display = await startDisplay();
  const tray = await startTray(display.display);
  const home = tempHome();
  const app = await launchApp({ display: display.display, home });
  try {
    await attach(app.port);
    await waitFor(() => slotHeld(home, 0), WAIT);
    assert.equal(await slotHeld(home, 1), false);
    await chooseNewLoginWindow(display.display, tray, () => slotHeld(home, 1));
    const further = await processesOf(appBinary, { home });
    assert.equal(further.length, 2, 'this copy and the one it started');
    await waitFor(async () => (await visibleWindows(display.display, 'Quelvane')).length === 2,
      { ...WAIT, what: 'the new sign-in window' });
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    stopProcesses(await processesOf(appBinary, { home }));
    await tray.stop();
    await display.stop();
  }
});

test('with no tray host the close asks to quit, staying minimises the window, a second start brings it back, ' +
  'and a tray host that appears later gets the icon', async () => {
  const server = await startServer({ port: 0 });
  const display = await startDisplay();
  const home = tempHome();
  let tray;
  const app = await launchApp({ display: display.display, home, server: server.url });
  try {
    const main = await signIn(app, 'demo', 'demo1234');
    assert.equal(await main.evaluate('window.__FRAMEWORK__.app.isTrayAvailable()'), false);
    const id = await onlyWindow(display.display, 'Quelvane');

    // The user closes the window as the window manager offers it.
    await xdotool(display.display, 'windowactivate', '--sync', id);
    await xdotool(display.display, 'key', '--clearmodifiers', 'alt+F4');
    const dialog = await onlyWindow(display.display, 'Quit Quelvane');
    await xdotool(display.display, 'windowactivate', '--sync', dialog);
    await xdotool(display.display, 'key', '--clearmodifiers', 'Escape');
    await waitFor(() => minimised(display.display, id), { ...WAIT, what: 'the main window minimised' });
    assert.equal((await main.evaluate(invokeExpr('plugin:window|is_minimized'))).value, true);
    assert.ok(!server.log.some((e) => e.kind === 'http' && e.path === '/api/auth/logout'), 'still signed in');

    // A second start of the program is a reopen of this copy: it brings the window back.
    const again = await launchApp({ display: display.display, home, server: server.url });
    assert.equal(await exitedWithin(again, 15000), 0);
    await waitFor(async () => !(await minimised(display.display, id))
      && (await visibleWindows(display.display, 'Quelvane')).includes(id), { ...WAIT, what: 'the main window back' });
    assert.equal(await slotHeld(home, 1), false, 'no further instance');

    tray = await startTray(display.display);
    await waitFor(() => tray.icon(), { ...WAIT, what: 'the tray icon in the tray that came' });
    await waitFor(() => main.evaluate('window.__FRAMEWORK__.app.isTrayAvailable()'), { ...WAIT, what: 'the page told' });
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    if (tray) await tray.stop();
    await display.stop();
    await server.close();
  }
});

test('once the user chose Quit, a second start is a copy of its own in slot 1, not a reopen of the copy that is going', async () => {
  const display = await startDisplay();
  const home = tempHome();
  const app = await launchApp({ display: display.display, home });
  let again;
  try {
    const page = await attach(app.port);
    await waitFor(() => slotHeld(home, 0), WAIT);
    // The quit begins with the answer; the page's clean-up, which would end the process, is not
    // run here, so the copy stays in that moment for as long as the test needs.
    const asked = page.evaluate(invokeExpr('confirm_quit'));
    await answerQuit(display.display, await onlyWindow(display.display, 'Quit Quelvane'));
    assert.deepEqual(await asked, { ok: true, value: true });

    again = await launchApp({ display: display.display, home });
    await waitFor(() => slotHeld(home, 1), { ...WAIT, what: 'a copy in slot 1' });
    assert.equal(again.proc.exitCode, null, 'the start itself runs on in slot 1');
    assert.equal((await processesOf(appBinary, { home })).length, 2, 'and nothing else was started');
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    if (again) await again.stop();
    await display.stop();
  }
});
