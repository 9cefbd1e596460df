// The main window's share of starting conversations: a request handed over by a pop-out is this
// user's own, so the server's answer opens its window focused; other answers open in the background.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { until } from '../e2e/support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { serverSocket } from './support/server-events.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startDms } from '../../web/native/dm/dm-start.js';

installDom();
const { fw, hub } = frameworkDouble({ label: 'main' });
useFramework(fw);
startDms();

let socket;
beforeEach(() => {
  resetClientState();
  clientState.me = { id: 1, username: 'demo' };
  socket = serverSocket();
  hub.calls.length = 0;
});

const dmWindows = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options)
  .filter((o) => o.label.startsWith('dm-')).map((o) => [o.label, o.focus, o.alwaysOnTop]);
const opened = (code, partnerId, extra = {}) => socket.fire('dm-opened', { code, name: code, is_dm: true, dm_target: { id: partnerId }, ...extra });

test('a start handed over by a pop-out asks the server, and its answer opens focused; another answer opens behind', async () => {
  hub.emit('quelvane-start-dm', { targetUserId: 3 });
  await until(() => socket.emitted.some((e) => e.event === 'start-dm'));
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'start-dm').map((e) => e.payload), [{ targetUserId: 3 }]);
  opened('dm-river-sky', 4);
  opened('dm-demo-admin', 3);
  await until(() => dmWindows().length === 2);
  assert.deepEqual(dmWindows().sort(), [['dm-dm-demo-admin', true, false], ['dm-dm-river-sky', false, true]]);
});

test('a conversation that exists opens focused at once; a malformed hand-over does nothing', async () => {
  clientState.channels = [{ code: 'dm-demo-river', is_dm: true, dm_target: { id: 2, display_name: 'River' } }];
  hub.emit('quelvane-start-dm', null);
  hub.emit('quelvane-start-dm', { targetUserId: 2 });
  await until(() => dmWindows().length === 1);
  assert.deepEqual(dmWindows(), [['dm-dm-demo-river', true, false]]);
  assert.equal(socket.emitted.filter((e) => e.event === 'start-dm').length, 0);
});
