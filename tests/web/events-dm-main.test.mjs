// The main window's share of direct messages, driven by the server's events on its socket: an arrival
// or a buzz sounds and opens the conversation behind, offline messages sound, and with pop-ups off the
// unread count rises instead.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { flush, until } from './support/wait.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { startDms } from '../../web/native/dm/dm-start.js';

installDom();
const { fw, hub } = frameworkDouble({ label: 'main' });
useFramework(fw);
startDms();

const CODE = 'dm-demo-river';
// A second conversation, whose window no earlier test opened.
const ASH = 'dm-demo-ash';
let socket;
let played;
const push = (event, payload) => socket.fire(event, payload);
// The conversation windows asked for: [label, focused, its query].
const dmWindows = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options)
  .filter((o) => o.label.startsWith('dm-')).map((o) => [o.label, o.focus, new URL(o.url, 'http://x/').searchParams]);
const said = () => notifications.list.map((n) => n.message).reverse();
const line = (extra = {}) => ({ channelCode: CODE, message: { id: 9, user_id: 2, username: 'river', content: 'hi', ...extra } });

beforeEach(() => {
  resetClientState();
  resetNotifications();
  localStorage.clear();
  clientState.me = { id: 1, username: 'demo' };
  clientState.channels = [{ code: CODE, is_dm: true, unreadCount: 0, dm_target: { id: 2, username: 'river' } },
    { code: ASH, is_dm: true, unreadCount: 0, dm_target: { id: 3, username: 'ash' } }];
  for (const c of clientState.channels) clientState.dmCodes.add(c.code);
  socket = serverSocket();
  hub.calls.length = 0;
  played = [];
  globalThis.ZomelSFX = { play: (name) => { played.push(name); return true; } };
});
afterEach(() => { delete globalThis.ZomelSFX; });

test('"new-message" in a conversation sounds and opens its window behind; my own or a room\'s does neither', async () => {
  push('new-message', line({ user_id: 1, username: 'demo' }));
  push('new-message', { channelCode: 'lobby', message: { id: 3, user_id: 2, content: 'in a room' } });
  await flush();
  assert.deepEqual([played, dmWindows()], [[], []]);
  push('new-message', line());
  await until(() => dmWindows().length === 1, 'the conversation opened');
  assert.deepEqual(dmWindows().map(([label, focus]) => [label, focus]), [[`dm-${CODE}`, false]]);
  assert.deepEqual(played, ['dm']);
});

test('with pop-ups off an arrival counts as unread instead of opening', async () => {
  clientState.serverSettings = { dm_auto_popup: 'false' };
  push('new-message', line());
  push('new-message', line({ id: 10 }));
  await flush();
  assert.equal(clientState.channels[0].unreadCount, 2);
  assert.deepEqual([played, dmWindows()], [['dm', 'dm'], []]);
});

test('"dm-buzz" sounds, opens the conversation behind with the buzz, and tells who buzzed', async () => {
  push('dm-buzz', { channelCode: ASH, fromUserId: 1, fromUsername: 'demo' });
  push('dm-buzz', { channelCode: ASH, fromUserId: 3, fromUsername: 'ash' });
  await until(() => said().length === 1, 'the notice');
  assert.deepEqual(said(), ['ash buzzed you!']);
  assert.deepEqual(played, ['dm']);
  const [[label, focus, query]] = dmWindows();
  assert.deepEqual([label, focus, query.get('buzz'), query.get('buzzUser')], [`dm-${ASH}`, false, '1', 'ash']);
});

test('"offline-dms" sounds once for waiting messages, not for none', async () => {
  push('offline-dms', { threads: [] });
  assert.deepEqual(played, []);
  push('offline-dms', { threads: [{ code: CODE, dm_target: { username: 'river' } }, { code: 'dm-demo-sky' }] });
  assert.deepEqual(played, ['dm']);
  assert.ok(clientState.dmCodes.has('dm-demo-sky'));
});
