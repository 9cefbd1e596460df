// A game pop-out started as its window starts it: it says hello to the room window before anything it
// asks the room window to send, so the answer to its first question has somewhere to go.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startGames } from '../../web/native/games/games.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { openOwnView } from '../../web/native/windows/popout-views.js';
import { until } from './support/wait.mjs';

test('the Name That Tune pop-out says hello first, then asks for the state through the room window', async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=ntt&code=music' });
  const { fw, hub } = frameworkDouble({ label: 'ntt-music' });
  useFramework(fw);
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ id: 11, code: 'music', name: 'Music Lounge', is_member: true }];
  provide({ loadChannelsHttp: async () => 'loaded' });
  startGames();
  await openOwnView('ntt');
  const actions = () => hub.events.filter((e) => e.name === 'game-panel-action')
    .map((e) => [e.payload.code, e.payload.action, e.payload.event ?? null]);
  await until(() => actions().some(([, , event]) => event === 'ntt-get-state'), { what: 'the state asked for' });
  assert.deepEqual(actions().slice(0, 2), [['music', 'hello', null], ['music', 'emit', 'ntt-get-state']]);
  useFramework(null);
});
