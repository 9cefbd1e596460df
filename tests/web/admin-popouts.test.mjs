// The administration feature in the members window, started as the entry script starts that kind: the
// window has no settings form, and late server settings refill nothing there.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { flush } from './support/wait.mjs';
import { FORM } from '../../web/native/admin/panel-form.js';
import { SWITCHES } from '../../web/native/admin/panel-switches.js';
import { clientState, setMe } from '../../web/native/state/client-state.js';

// One kind per process: a module graph starts once. The window's timers (keepalive, refreshes) stay on a
// clock of the test's, which never moves, so that the process ends with the test.
mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
installDom({ url: 'http://127.0.0.1/index.html?popout=members&code=self' });
window.__FRAMEWORK__ = frameworkDouble({ label: 'members-self' }).fw;
await import('../../web/native/calls/page.js');
globalThis.DmCall = window.DmCall;
const { startClient } = await import('../../web/native/client.js');
await startClient();
await flush();

test('the members window: server settings that arrive late look up none of the settings form\'s fields', () => {
  assert.equal(document.getElementById('native-settings-modal'), null, 'the kind drops the settings form');
  setMe({ id: 3, username: 'admin', isAdmin: true, effectiveLevel: 100, permissions: ['*'] });
  const socket = serverSocket();
  const fields = new Set([...FORM, ...SWITCHES].map((f) => f.id).concat(['server-icon-preview', 'default-theme-nord-option']));
  const looked = [];
  const lookUp = document.getElementById.bind(document);
  document.getElementById = (id) => { looked.push(id); return lookUp(id); };
  try {
    socket.fire('server-settings', { server_name: 'Hub', max_upload_mb: '40', voice_global_enabled: 'false' });
  } finally {
    delete document.getElementById;
  }
  assert.equal(clientState.serverSettings.server_name, 'Hub', 'the settings were taken');
  assert.deepEqual(looked.filter((id) => fields.has(id)), []);
});
