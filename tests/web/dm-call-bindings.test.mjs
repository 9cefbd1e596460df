// The direct-call engine's bindings against a stand-in engine: host and relay options, the host
// callbacks, the call preference and the window events between the call window and the others.
import { test, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { installFakeIo } from './support/fake-socket.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { connect } from '../../web/native/net/socket.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { refreshCallButtons, setCallPref, startDmCallBindings } from '../../web/native/windows/dm-call-bindings.js';
import { keepSeams } from './support/seams.mjs';

class StandIn {
  constructor(options) {
    this.options = options;
    this.calls = [];
    StandIn.last = this;
  }
}
for (const m of ['bindSocket', 'mountCallPref', 'setCallPref', 'command', 'republish', 'setRemoteState', 'refreshButton']) {
  StandIn.prototype[m] = function (...args) { this.calls.push([m, ...args]); };
}

const defaults = keepSeams();
let hub;

async function windowAt(query = '', label = 'main') {
  installDom({ url: `http://127.0.0.1/index.html${query}` });
  resetClientState();
  resetNotifications();
  provide(defaults);
  ServerPicker.base = 'http://server';
  const d = frameworkDouble({ label });
  hub = d.hub;
  useFramework(d.fw);
  clientState.me = { id: 1, username: 'demo', displayName: '', avatar: 'u/1.png', isAdmin: false };
  clientState.channels = [{ code: 'dm-1-2', is_dm: true, dm_target: { id: 2, username: 'river', display_name: 'River', avatar: '/a/2.png' } }];
  const engine = await startDmCallBindings(StandIn);
  return engine;
}

afterEach(() => { useFramework(undefined); mock.restoreAll(); });
const messages = () => notifications.list.map((n) => `${n.title}: ${n.message}`);

test('a relay engine in the main window: who is who, who may call, and what it asks of the windows', async () => {
  const engine = await windowAt();
  const o = engine.options;
  assert.deepEqual([o.mode, o.hostEl, o.notify, o.publish], ['relay', null, true, undefined]);
  assert.equal(o.getSelfId(), 1);
  assert.equal(o.getSelfName(), 'demo', 'the user name when there is no display name');
  assert.deepEqual(o.getSelfAvatar(), { url: 'http://server/u/1.png', color: 'var(--text-muted)' }, 'no colour of its own: the muted one');
  assert.equal(o.getPartnerName('dm-1-2'), 'River');
  localStorage.setItem('zomel_nicknames', JSON.stringify({ 2: 'Riv' }));
  assert.equal(o.getPartnerName('dm-1-2'), 'Riv');
  assert.deepEqual(o.getPartnerAvatar('dm-1-2'), { url: 'http://server/a/2.png', color: 'var(--text-muted)' });
  assert.equal(o.resolveAvatarUrl('https://cdn.example/x.png'), 'https://cdn.example/x.png');

  assert.equal(o.callLockReason('dm-1-2'), 'Riv only accepts video calls from friends');
  clientState.friends = [{ friend_id: 2, status: 'pending' }];
  assert.notEqual(o.callLockReason('dm-1-2'), '', 'a pending request is not a friend');
  clientState.friends = [{ friend_id: 2, status: 'accepted' }];
  assert.equal(o.callLockReason('dm-1-2'), '');
  assert.equal(o.callLockReason('unknown'), '');

  const canCall = [[{}, false, true], [{ camera_global_enabled: 'false' }, false, false], [{ voice_global_enabled: 'false' }, false, false],
    [{ voice_global_enabled: 'false' }, true, true], [{ camera_global_enabled: 'true' }, false, true]];
  for (const [settings, admin, expected] of canCall) {
    clientState.serverSettings = settings;
    clientState.me.isAdmin = admin;
    assert.equal(o.canCall(), expected, JSON.stringify(settings) + admin);
    assert.equal(o.isAdmin(), admin);
  }

  await o.sendCommand('dm-1-2', 'hangup');
  assert.deepEqual(hub.events.find((e) => e.name === 'dmcall-cmd').payload, { code: 'dm-1-2', cmd: 'hangup' });
  assert.deepEqual(hub.events.find((e) => e.name === 'dmcall-state-req').payload, {}, 'asked the call window for its state');

  o.note('dm-1-2', 'River declined the call');
  assert.deepEqual(messages(), ['Notice: declined the call']);
  provide({ dmSystemNote: (code, text) => code === 'dm-1-2' && !!text });
  o.note('dm-1-2', 'River hung up');
  assert.equal(notifications.list.length, 1, 'the DM window shows it instead');

  await o.setPinned(true);
  assert.deepEqual(hub.callsOf('set_window_pinned').map((c) => c.args), [{ pinned: true }]);
  assert.deepEqual(hub.callsOf('plugin:window|set_always_on_top').map((c) => c.args.value), [true]);
  hub.command('set_window_pinned', reject('current webview is not a WebviewWindow'));
  const errors = mock.method(console, 'error', () => {});
  await o.setPinned(false);
  assert.equal(errors.mock.calls[0].arguments[0], 'set_window_pinned failed');
});

test('the call preference, the socket and the remote state reach the engine', async () => {
  const engine = await windowAt();
  const [mount] = engine.calls.filter((c) => c[0] === 'mountCallPref');
  assert.equal(mount[1].id, 'call-pref');
  const emitted = [];
  clientState.socket = { emit: (e, p) => emitted.push([e, p]) };
  mount[2](true);
  assert.equal(JSON.parse(sessionStorage.getItem('zomel_user')).dmCallsOff, true);
  assert.deepEqual(emitted, [['update-user-privacy-setting', { key: 'dm_calls_off', value: true }]]);
  setCallPref(false);
  provide({ openDmCodes: () => ['dm-1-2', 'dm-1-3'] });
  refreshCallButtons();

  hub.emit('dmcall-state', { code: 'dm-1-2', snap: { state: 'active' } });
  hub.emit('dmcall-state', { snap: {} });
  hub.emit('dmcall-note', { code: 'dm-9', text: 'Ann missed your call' });
  hub.windows.set('dm-dm-1-2', { label: 'dm-dm-1-2' });
  hub.emit('dmcall-note', { code: 'dm-1-2', text: 'River missed your call' });
  await new Promise(setImmediate);
  await new Promise(setImmediate);
  assert.deepEqual(messages(), ['Notice: missed your call'], 'not when that conversation has a window of its own');

  clientState.socket = null;
  sessionStorage.setItem('zomel_token', 'tok');
  const sockets = installFakeIo();
  await connect();
  assert.deepEqual(engine.calls.filter((c) => c[0] !== 'mountCallPref').map((c) => c[0] === 'bindSocket' ? [c[0], c[1] === sockets[0]] : c),
    [['setCallPref', false], ['refreshButton', 'dm-1-2'], ['refreshButton', 'dm-1-3'], ['setRemoteState', 'dm-1-2', { state: 'active' }],
      ['bindSocket', true]]);
  delete globalThis.io;
});

test('the call window hosts the call: its own query, publishing, commands for its code only', async () => {
  const engine = await windowAt('?popout=dmcall&code=dm-1-2&name=%3Cb%3ERiver&avatar=%2Fa.png&color=red%3Bbackground%3Aurl(x)', 'dmcall-dm-1-2');
  const o = engine.options;
  assert.equal(o.mode, 'host');
  assert.equal(o.hostEl.id, 'dmcall-popout-view');
  assert.equal(o.notify, false);
  assert.equal(o.getPartnerName('dm-1-2'), '<b>River', 'the query name, as text');
  assert.deepEqual(o.getPartnerAvatar('dm-1-2'), { url: 'http://server/a.png', color: null }, 'a colour that is not one is dropped');
  assert.equal(engine.calls.some((c) => c[0] === 'mountCallPref'), false);

  await o.publish('dm-1-2', { state: 'active' });
  o.note('dm-1-2', 'River left');
  hub.emit('dmcall-cmd', { code: 'dm-1-3', cmd: 'mute' });
  hub.emit('dmcall-cmd', { code: 'dm-1-2', cmd: 'mute' });
  hub.emit('dmcall-state-req', {});
  await new Promise(setImmediate);
  assert.deepEqual(engine.calls, [['command', 'dm-1-2', 'mute'], ['republish']]);
  assert.deepEqual(hub.events.filter((e) => e.name.startsWith('dmcall-') && e.from === 'dmcall-dm-1-2').map((e) => [e.name, e.payload]),
    [['dmcall-state', { code: 'dm-1-2', snap: { state: 'active' } }], ['dmcall-note', { code: 'dm-1-2', text: 'River left' }]]);
  assert.equal(messages().length, 0);
});

test('panel pop-outs follow no call state; without the engine script nothing is bound', async () => {
  const engine = await windowAt('?popout=settings&code=self', 'settings-self');
  hub.emit('dmcall-state', { code: 'dm-1-2', snap: {} });
  assert.deepEqual(engine.calls, []);
  assert.equal(hub.events.some((e) => e.name === 'dmcall-state-req'), false);
  assert.equal(await startDmCallBindings(undefined), null);
});

test('ICE servers come from the server with the account token, else none', async () => {
  const engine = await windowAt();
  const requests = [];
  const answers = [async () => ({ ok: true, json: async () => ({ iceServers: [{ urls: 'stun:x' }] }) }),
    async () => ({ ok: false, json: async () => ({}) }), async () => { throw new TypeError('offline'); }];
  mock.method(globalThis, 'fetch', async (url, init) => { requests.push([url, init.headers.Authorization]); return answers.shift()(); });
  assert.equal(await engine.options.fetchIceServers(), null, 'no token, no request');
  sessionStorage.setItem('zomel_token', 'tok');
  assert.deepEqual(await engine.options.fetchIceServers(), [{ urls: 'stun:x' }]);
  assert.equal(await engine.options.fetchIceServers(), null);
  assert.equal(await engine.options.fetchIceServers(), null);
  assert.deepEqual(requests[0], ['http://server/api/ice-servers', 'Bearer tok']);
  assert.equal(requests.length, 3);
});
