// The real application on a screen scaled to 200 % (Qt's scale factor under Xvfb): the page measures
// the screen in points, and a remote pointer sent to the centre of those points lands on the centre
// of the screen's device pixels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { attach, invokeExpr, launchApp, run, startDisplay, tempHome } from './support/desktop.mjs';

test('a remote pointer at the logical centre of a 2x screen lands at its device centre', async () => {
  const display = await startDisplay({ width: 1600, height: 1000 });
  const app = await launchApp({ display: display.display, home: tempHome(), env: { QT_SCALE_FACTOR: '2' } });
  try {
    const page = await attach(app.port);
    const screen = await page.evaluate('({ width: screen.width, height: screen.height })');
    assert.deepEqual(screen, { width: 800, height: 500 }, 'the page measures points');
    const moved = await page.evaluate(invokeExpr('inject_input_event',
      { event: { kind: 'move', x: screen.width / 2, y: screen.height / 2 } }));
    assert.deepEqual(moved, { ok: true, value: null });
    const at = (await run('xdotool', ['getmouselocation', '--shell'], { DISPLAY: display.display })).stdout;
    assert.match(at, /^X=800$/m);
    assert.match(at, /^Y=500$/m);
  } finally {
    await app.stop();
    await display.stop();
  }
});
