// The main window's "Video calls" switch follows the call preference the server holds: the session's
// record and a change of the privacy setting, each through the event table on the window's socket.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState } from '../../web/native/state/client-state.js';
import { DmCall } from '../../web/native/calls/dm-call.js';
import { startDmCallBindings } from '../../web/native/windows/dm-call-bindings.js';

installDom();
window.CSS = window.CSS || { escape: (s) => s };
globalThis.CSS = window.CSS;
useFramework(frameworkDouble({ label: 'main' }).fw);
clientState.me = { id: 1, username: 'demo' };
await startDmCallBindings(DmCall);

const socket = serverSocket();
const push = (event, payload) => socket.fire(event, payload);
const sub = () => document.querySelector('#call-pref .call-pref-sub').textContent;
const on = () => document.querySelector('#call-pref .call-pref-switch').getAttribute('aria-checked');

test('"session-info" and "user-privacy-setting-updated" set the switch; other keys leave it', () => {
  assert.deepEqual([sub(), on()], ['Ringing allowed', 'true']);
  push('session-info', { id: 1, dmCallsOff: true });
  assert.deepEqual([sub(), on()], ['Auto-declining', 'false']);
  push('user-privacy-setting-updated', { key: 'profile_private', value: false });
  assert.equal(sub(), 'Auto-declining');
  push('user-privacy-setting-updated', { key: 'dm_calls_off', value: false });
  assert.deepEqual([sub(), on()], ['Ringing allowed', 'true']);
});
