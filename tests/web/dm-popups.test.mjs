// The popups of a conversation pop-out, each opened as a user opens it (a right click on a line, the
// React item, the gift button): one open at a time, inside the window, closed by a press outside and by
// Escape, their listeners gone; and Escape on a popup leaves the conversation open.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { press } from './support/dom.mjs';
import { CODE, dmTestHooks, history, lines, msg, open, part } from './support/dm.mjs';
import { checkLifecycle, fakeRects, POPUP } from './support/popups.mjs';
import { dms } from '../../web/native/dm/dm-registry.js';
import { showDmWindow } from '../../web/native/dm/dm-window.js';
import { clientState } from '../../web/native/state/client-state.js';

dmTestHooks();

// The conversation shown (an earlier test's Escape may have closed it) with a line from each side.
async function setUp() {
  await open();
  showDmWindow(clientState.channels[0], null);
  await history([msg(1), msg(2, { user_id: 1, username: 'demo' })]);
  mock.timers.enable({ apis: ['setTimeout'] });
  fakeRects(window, [['.dm-msg-ctx, .dm-quick-reactions, .dm-gift-menu', POPUP],
    [`#dm-float-gift-btn-${CODE}`, { left: 500, top: 400, width: 30, height: 30 }]]);
}

const corner = () => ({ button: 2, clientX: window.innerWidth - 20, clientY: window.innerHeight - 10 });
const insideCorner = () => [window.innerWidth - POPUP.width - 8, window.innerHeight - POPUP.height - 8];
const rightClickLine = () => press(lines()[0].querySelector('.dm-float-msg-bubble') || lines()[0], corner());
const byClass = (cls) => () => document.querySelector(`.${cls}`);

const CASES = [
  { name: 'the message menu', open: rightClickLine, popup: byClass('dm-msg-ctx'), place: insideCorner(), armMs: 10 },
  { name: 'the reaction bar', open: () => {
    rightClickLine();
    press([...document.querySelectorAll('.dm-msg-ctx-item')].find((b) => b.textContent === 'React'));
  }, popup: byClass('dm-quick-reactions'), place: insideCorner() },
  // Right-aligned with the gift button, 6 px above it.
  { name: 'the gift menu', open: () => press(part('gift-btn')), toggles: true, popup: byClass('dm-gift-menu'),
    place: [530 - POPUP.width, 400 - 6 - POPUP.height] },
];

test('every popup of a conversation: one at a time, inside the window, a press outside and Escape close it, no listener left', async () => {
  await setUp();
  for (const c of CASES) checkLifecycle(c);
});

test('Escape on an open popup closes the popup, not the conversation', async () => {
  await setUp();
  const shownWindow = () => dms.windows.get(CODE)?.style.display !== 'none';
  assert.ok(shownWindow());
  for (const c of CASES) {
    c.open();
    mock.timers.tick(10);
    document.body.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    assert.equal(c.popup(), null, c.name);
    assert.ok(shownWindow(), `${c.name}: the conversation stays`);
  }
  document.body.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  assert.equal(shownWindow(), false, 'with no popup open, Escape closes the conversation');
});
