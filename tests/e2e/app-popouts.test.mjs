// A room pop-out in the real application under Xvfb with openbox: it opens with its label, title
// and size, a drag region moves it, and a resize handle resizes it, driven by real pointer input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { attach, run, tempHome, visibleWindows, waitFor, withDesktop } from './support/desktop.mjs';
import { openPopout } from './support/chat-app.mjs';
import { roomWindowSize } from '../../web/native/windows/popout-options.js';

async function geometry(display, id) {
  const r = await run('xdotool', ['getwindowgeometry', '--shell', id], { DISPLAY: display });
  const v = Object.fromEntries(r.stdout.trim().split('\n').map((l) => l.split('=')).map(([k, x]) => [k, Number(x)]));
  return { x: v.X, y: v.Y, width: v.WIDTH, height: v.HEIGHT };
}

const xdo = (display, ...args) => run('xdotool', args.map(String), { DISPLAY: display });

// Counts, in the page, each press that the frame has taken as held: a move follows the pointer once
// the frame listens to it again after the hold, a resize once the window's resize has started.
// The pointer may move only then; how long that takes depends on the machine, not on the 100 ms.
const watchHolds = `(() => {
  window.__qvHeld = 0;
  let released = false;
  const add = window.addEventListener;
  const remove = window.removeEventListener;
  add.call(window, 'pointerdown', () => { released = false; }, true);
  window.removeEventListener = function (type, ...rest) {
    if (type === 'pointermove') released = true;
    return remove.call(this, type, ...rest);
  };
  window.addEventListener = function (type, ...rest) {
    if (type === 'pointermove' && released) { released = false; window.__qvHeld += 1; }
    return add.call(this, type, ...rest);
  };
  let proto = Object.getPrototypeOf(window.__FRAMEWORK__.window.getCurrentWindow());
  while (!Object.prototype.hasOwnProperty.call(proto, 'startResizeDragging')) proto = Object.getPrototypeOf(proto);
  const resize = proto.startResizeDragging;
  proto.startResizeDragging = function (...a) {
    return resize.apply(this, a).finally(() => { released = false; window.__qvHeld += 1; });
  };
  return true;
})()`;

async function pressHoldMove(display, page, from, by) {
  const held = await page.evaluate('window.__qvHeld');
  await xdo(display, 'mousemove', from.x, from.y);
  await xdo(display, 'mousedown', 1);
  await waitFor(() => page.evaluate(`window.__qvHeld > ${held}`), { what: 'the press taken as held' });
  for (let i = 1; i <= 4; i++) await xdo(display, 'mousemove', from.x + Math.round((by.x * i) / 4), from.y + Math.round((by.y * i) / 4));
  await xdo(display, 'mouseup', 1);
}

test('a room pop-out opens at its size, moves by its drag region and grows by its corner handle', async () => {
  await withDesktop(async ({ display, open }) => {
    const app = await open(tempHome());
    const main = await attach(app.port);
    await openPopout(main, 'room-lobby', 'room', 'lobby', { title: 'Lobby', size: roomWindowSize(null) });
    const [id] = await waitFor(() => visibleWindows(display, 'Lobby'), { what: 'the room pop-out' });
    assert.deepEqual(await main.evaluate(`window.__FRAMEWORK__.webviewWindow.getByLabel('room-lobby').then((w) => !!w)`), true);
    const start = await geometry(display, id);
    assert.deepEqual([start.width, start.height], [716, 672]);

    // The room view comes with a later feature; a plain drag region stands in for its header.
    const room = await attach(app.port, /popout=room/);
    await waitFor(() => room.evaluate(`document.readyState === 'complete' && document.querySelectorAll('.win-resize-handle').length === 8`),
      { what: 'the frame of the pop-out' });
    await room.evaluate(`document.body.insertAdjacentHTML('afterbegin',
      '<div id="test-drag" data-framework-drag-region style="position:fixed;top:20px;left:20px;right:20px;height:40px;z-index:10"></div>')`);
    await room.evaluate(watchHolds);

    // Left of the centred main window, which may cover the middle of the pop-out.
    await pressHoldMove(display, room, { x: start.x + 60, y: start.y + 40 }, { x: 120, y: 80 });
    const moved = await waitFor(async () => {
      const g = await geometry(display, id);
      return Math.abs(g.x - start.x - 120) <= 2 && Math.abs(g.y - start.y - 80) <= 2 ? g : null;
    }, { what: 'the window moved with the pointer' });
    assert.deepEqual([moved.width, moved.height], [716, 672], 'moving keeps the size');

    await pressHoldMove(display, room, { x: moved.x + moved.width - 4, y: moved.y + moved.height - 4 }, { x: 100, y: 60 });
    const grown = await waitFor(async () => {
      const g = await geometry(display, id);
      return g.width >= 716 + 90 && g.height >= 672 + 50 ? g : null;
    }, { what: 'the window resized by its corner' });
    assert.ok(Math.abs(grown.x - moved.x) <= 2 && Math.abs(grown.y - moved.y) <= 2, 'the top-left corner stays');

    // A quick click on the drag region is no drag: nothing moves.
    await xdo(display, 'mousemove', grown.x + 60, grown.y + 40);
    await xdo(display, 'click', 1);
    assert.deepEqual(await geometry(display, id), grown);
    for (const p of [room, main]) await p.close();
  });
});
