// The video call button of an open conversation follows the server's camera and voice switches: the
// settings and a single changed setting, each through the event table on the pop-out's socket.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { CODE, dmTestHooks, open, page, part } from './support/dm.mjs';
import { seams } from '../../web/native/core/seams.js';
import { registerEventTable } from '../../web/native/net/events/table.js';
import { clientState } from '../../web/native/state/client-state.js';
import { DmCall } from '../../web/native/calls/dm-call.js';
import { startDmCallBindings } from '../../web/native/windows/dm-call-bindings.js';
import { keepSeams } from './support/seams.mjs';

window.CSS = window.CSS || { escape: (s) => s };
globalThis.CSS = window.CSS;
dmTestHooks();
// Every test starts with the call engine and the conversation's seams as the pop-out starts them.
await startDmCallBindings(DmCall);
keepSeams();
beforeEach(() => registerEventTable(page.socket));

const push = (event, payload) => page.socket.fire(event, payload);
const shown = () => part('call-btn').style.display !== 'none';

// [event, payload that switches calls off, payload that switches them on]
const ROWS = [
  ['server-settings', { camera_global_enabled: 'true', voice_global_enabled: 'false' }, { camera_global_enabled: 'true', voice_global_enabled: 'true' }],
  ['server-setting-changed', { key: 'camera_global_enabled', value: 'false' }, { key: 'camera_global_enabled', value: 'true' }],
];

for (const [event, off, on] of ROWS) {
  test(`"${event}" hides and shows the conversation's call button`, async () => {
    await open();
    clientState.serverSettings = {};
    seams.refreshDmCallButton(CODE);
    assert.equal(shown(), true);
    push(event, off);
    assert.equal(shown(), false);
    push(event, on);
    assert.equal(shown(), true);
  });
}
