// The stage script over a room window the rooms module built and fills: in the desk layout the
// header's room icon sits in the rail tile, once, through header refills, and goes back with the layout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fillRoomHeader } from '../../web/native/rooms/room-header.js';
import { startRoomStage } from '../../web/native/rooms/room-stage.js';
import { clientState } from '../../web/native/state/client-state.js';
import { part, roomWorld } from './support/room-manage.mjs';
import { timersFired } from './support/wait.mjs';

test('desk mode: the room icon moves into the rail tile and stays one icon; leaving the stage puts it back', async () => {
  const w = roomWorld({ open: false, url: 'http://127.0.0.1/index.html?popout=room&code=lobby', globals: ['MutationObserver'] });
  startRoomStage();
  document.documentElement.setAttribute('data-room-design', 'stage');
  const { showRoomWindow } = await import('../../web/native/rooms/room-window.js');
  const win = showRoomWindow(clientState.channels[0], []);
  await timersFired();
  const tile = win.querySelector('.rs-rail-tile');
  assert.ok(win.classList.contains('rs-stage-on'), 'the pop-out takes the desk layout');
  const icons = () => [...win.querySelectorAll('.room-float-icon')].map((i) => [i.parentElement.className, i.textContent]);
  assert.deepEqual(icons(), [['rs-rail-tile', '🔊']], 'the icon, not the category badge, is in the tile');
  assert.ok(part('lobby', 'catbadge').closest('.room-float-header'), 'the badge stays in the header');

  clientState.channels[0].voice_enabled = 0;
  fillRoomHeader('lobby');
  w.fire('channel-avatar-changed', { code: 'lobby', avatar: '' });
  await timersFired();
  assert.deepEqual(icons(), [['rs-rail-tile', '#']], 'a refill redraws the one icon where it is');

  document.documentElement.setAttribute('data-room-design', 'studio');
  await timersFired();
  assert.equal(tile.children.length, 0);
  assert.equal(part('lobby', 'name').previousElementSibling?.className, 'room-float-icon', 'back before the name');
  assert.equal(win.querySelectorAll('.room-float-icon').length, 1);
});
