// The services pop-out redraws on every channel list the server sends: a room of mine that arrives
// with it gives the shop its Room tab.
import { test, before, after, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG, http, signInEconomy, startEconomyWorld, stopEconomyTimers } from './support/economy.mjs';
import { DEMO, until } from './support/people.mjs';

before(() => startEconomyWorld({ url: 'http://127.0.0.1/index.html?popout=services&code=self&room=music&tab=user' }));
after(async () => {
  mock.timers.reset();
  http.answers = {};
  await stopEconomyTimers();
});

const tabs = () => [...document.querySelectorAll('.svc-type-tab')].map((t) => t.dataset.tab);

test('"channels-list" redraws the open shop of the services pop-out', async () => {
  http.answers['/api/services'] = { body: structuredClone(CATALOG) };
  const { push } = await signInEconomy(DEMO);
  push('channels-list', [{ id: 11, code: 'music', name: 'Music Lounge', created_by: 9 }]);
  await until(() => tabs().length > 0, 'the shop drawn');
  assert.ok(!tabs().includes('room'), 'not my room');
  mock.timers.enable({ apis: ['setTimeout'] });
  push('channels-list', [{ id: 11, code: 'music', name: 'Music Lounge', created_by: 1 }]);
  mock.timers.tick(50);
  assert.ok(tabs().includes('room'), 'my room now: its services are offered');
});
