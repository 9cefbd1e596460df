// The server choice over a fake fetch and fake commands: the base it settles on, what it stores
// and the order of its probes.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { chooseServer, KEY_SERVER_ACTIVE, KEY_SERVER_URL } from '../../web/native/net/server-picker.js';

const A = 'https://one.example';
const B = 'https://two.example';
const C = 'https://elsewhere.example';
const allowed = [A, B];

function memoryStorage(init = {}) {
  const m = new Map(Object.entries(init));
  return { map: m, get: (k) => (m.has(k) ? m.get(k) : null), set: (k, v) => { m.set(k, String(v)); return true; } };
}

// servers: origin -> { ok, body } | 'down' | 'hang'
function fakeFetch(servers) {
  const probes = [];
  const fetch = (url, init) => {
    const origin = url.replace(/\/api\/version$/, '');
    probes.push(origin);
    assert.equal(init.cache, 'no-store');
    const s = servers[origin] || 'down';
    if (s === 'down') return Promise.reject(new TypeError('Failed to fetch'));
    if (s === 'hang') {
      return new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new Error('aborted'))));
    }
    return Promise.resolve({ ok: s.ok !== false, json: async () => s.body || {} });
  };
  return { fetch, probes };
}

const up = (body) => ({ ok: true, body });

const cases = [
  { name: 'a stored server outside the allowed ones counts for nothing',
    stored: { [KEY_SERVER_URL]: `${C}/` }, native: A, servers: { [A]: up(), [C]: up() }, base: A, probes: [A], active: A },
  { name: 'a stored plain-http twin of an allowed origin never wins, as explicit or last good server',
    stored: { [KEY_SERVER_URL]: 'http://two.example', [KEY_SERVER_ACTIVE]: 'http://two.example' }, native: A,
    servers: { [A]: up() }, base: A, probes: [A], active: A },
  { name: 'first run with the first origin down takes the second and stores it',
    stored: {}, native: A, servers: { [B]: up() }, base: B, probes: [A, B], active: B },
  { name: 'an allowed preferred server that answers wins',
    stored: {}, native: A, servers: { [A]: up({ preferredServer: `${B}//` }), [B]: up() }, base: B, probes: [A, B], active: B },
  { name: 'an allowed preferred server that is down is ignored',
    stored: {}, native: A, servers: { [A]: up({ preferredServer: B }) }, base: A, probes: [A, B], active: A },
  { name: 'a preferred server outside the allowed ones is ignored',
    stored: {}, native: A, servers: { [A]: up({ preferredServer: C }), [C]: up() }, base: A, probes: [A], active: A },
  { name: 'a non-OK answer moves on to the next origin',
    stored: {}, native: A, servers: { [A]: { ok: false }, [B]: up() }, base: B, probes: [A, B], active: B },
  { name: 'all down: the start candidate wins',
    stored: { [KEY_SERVER_ACTIVE]: B }, native: A, servers: {}, base: B, probes: [B, A], active: B },
  { name: 'the last good origin is probed first',
    stored: { [KEY_SERVER_ACTIVE]: B }, native: A, servers: { [A]: up(), [B]: up() }, base: B, probes: [B], active: B },
  { name: 'an allowed explicit server is the start candidate',
    stored: { [KEY_SERVER_URL]: `${B}/`, [KEY_SERVER_ACTIVE]: A }, native: A, servers: { [B]: up() }, base: B, probes: [B], active: B },
  { name: 'a pop-out takes the last good origin without probing',
    popout: true, stored: { [KEY_SERVER_ACTIVE]: B }, native: A, servers: { [A]: up() }, base: B, probes: [], active: B },
  { name: 'a pop-out without a good origin takes the native default',
    popout: true, stored: { [KEY_SERVER_ACTIVE]: C }, native: `${A}/`, servers: {}, base: A, probes: [], active: C },
  { name: 'a native default outside the allowed ones is used without a probe',
    stored: {}, native: C, servers: { [A]: up() }, base: C, probes: [], active: undefined },
  { name: 'an empty native default stands for the first allowed origin',
    stored: {}, native: '', servers: { [A]: up() }, base: A, probes: [A], active: A },
  { name: 'a failing default_server_url leaves the first guess',
    stored: { [KEY_SERVER_ACTIVE]: `${B}/` }, native: new Error('boom'), servers: { [A]: up() }, base: B, probes: [], active: `${B}/` },
  { name: 'without the framework the first guess stays',
    stored: {}, noFramework: true, servers: { [A]: up() }, base: A, probes: [], active: undefined },
  { name: 'the first guess passes over a stored server outside the allowed ones',
    stored: { [KEY_SERVER_URL]: C, [KEY_SERVER_ACTIVE]: B }, noFramework: true, servers: {}, base: B, probes: [], active: B },
];

test('server choice', async (t) => {
  for (const c of cases) {
    await t.test(c.name, async () => {
      const storage = memoryStorage(c.stored);
      const { fetch, probes } = fakeFetch(c.servers);
      const invoke = async (cmd) => {
        assert.equal(cmd, 'default_server_url');
        if (c.native instanceof Error) throw c.native.message;
        return c.native;
      };
      const r = await chooseServer({ allowed, storage, invoke: c.noFramework ? null : invoke, fetch, popout: !!c.popout });
      assert.equal(r.base, c.base);
      assert.deepEqual(probes, c.probes);
      assert.equal(storage.map.get(KEY_SERVER_ACTIVE), c.active);
    });
  }
});

test('a hanging origin is abandoned after 4 s', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const { fetch, probes } = fakeFetch({ [A]: 'hang', [B]: up() });
    const storage = memoryStorage();
    let settled = null;
    const p = chooseServer({ allowed, storage, invoke: async () => A, fetch }).then((r) => { settled = r; });
    await new Promise(setImmediate);
    mock.timers.tick(3999);
    await new Promise(setImmediate);
    assert.equal(settled, null, 'still waiting on the first origin');
    assert.deepEqual(probes, [A]);
    mock.timers.tick(1);
    await p;
    assert.equal(settled.base, B);
    assert.deepEqual(probes, [A, B]);
  } finally {
    mock.timers.reset();
  }
});
