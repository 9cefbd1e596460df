// The real application under Xvfb with a system tray: the tray's "Quit", answered in the quit
// dialog, tells the page "quit-requested" and the process ends with status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { attach, exitedWithin, launchApp, startDisplay, tempHome, waitFor } from './support/desktop.mjs';
import { answerQuit, openTrayQuitDialog, printWindows, startTray } from './support/tray.mjs';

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

    const dialog = await openTrayQuitDialog(display.display, tray);
    assert.deepEqual(seen, [], 'nothing is sent before the answer');
    await answerQuit(display.display, dialog);

    await waitFor(() => seen.length > 0, { what: 'quit-requested in the page' });
    assert.deepEqual(seen, ['null']);
    const code = await exitedWithin(app, 15000);
    assert.equal(code, 0);
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    await tray.stop();
    await display.stop();
  }
});
