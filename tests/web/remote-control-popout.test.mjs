// Remote control in a room pop-out: its socket's remote-control events are left to the main window,
// and the user menu's request goes to the main window as a window event.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { until } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { seams } from '../../web/native/core/seams.js';
import { hasFeature } from '../../web/native/net/events/features.js';
import { startRemoteControl } from '../../web/native/remote/remote-control.js';

test('a pop-out handles no remote-control event and hands the request to the main window', async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
  const { fw, hub } = frameworkDouble({ label: 'room-lobby' });
  useFramework(fw);
  startRemoteControl();
  for (const event of ['remote-control-request', 'remote-control-response', 'remote-offer', 'remote-answer',
    'remote-ice-candidate', 'remote-control-end']) assert.equal(hasFeature(event), false, event);
  seams.requestRemoteControl(2, 'lobby', 'river');
  await until(() => hub.events.some((e) => e.name === 'remote-control-ask'), 'the window event');
  const sent = hub.events.find((e) => e.name === 'remote-control-ask');
  assert.deepEqual([sent.to, sent.payload], ['main', { userId: 2, code: 'lobby', name: 'river' }]);
  assert.equal(document.querySelector('[class^="remote-control"]'), null);
});
