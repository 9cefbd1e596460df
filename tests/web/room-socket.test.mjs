// RoomSocket over a fake shared socket: what each room's view hears, the argument shapes it passes
// on, and a cleanup that leaves other listeners alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FakeSocket } from './support/fake-socket.mjs';
import { RoomSocket } from '../../web/native/rooms/room-socket.js';

function twoRooms() {
  const shared = new FakeSocket('http://127.0.0.1', {});
  const views = { abc: new RoomSocket(shared, 'abc'), xyz: new RoomSocket(shared, 'xyz') };
  const heard = [];
  for (const [code, view] of Object.entries(views)) {
    for (const event of ['voice-users-update', 'disconnect', 'error-msg', 'ping-check']) {
      view.on(event, (...args) => heard.push({ code, event, args }));
    }
  }
  return { shared, views, heard };
}

test('each view hears the payloads that name its room, and the roomless events whatever they carry', () => {
  const { shared, heard } = twoRooms();
  const cases = [
    ['voice-users-update', { channelCode: 'abc' }, ['abc']],
    ['voice-users-update', { code: 'abc' }, ['abc']],
    ['voice-users-update', { channelCode: 'xyz', users: [] }, ['xyz']],
    ['voice-users-update', { channelCode: 'ABC' }, []],
    ['voice-users-update', { room: 'abc' }, []],
    ['voice-users-update', 'abc', []],
    ['voice-users-update', null, []],
    ['voice-users-update', undefined, []],
    ['disconnect', 'transport close', ['abc', 'xyz']],
    ['disconnect', undefined, ['abc', 'xyz']],
    ['error-msg', 'Muted', ['abc', 'xyz']],
    ['ping-check', { channelCode: 'other' }, ['abc', 'xyz']],
  ];
  for (const [event, payload, expected] of cases) {
    heard.length = 0;
    shared.fire(event, payload);
    assert.deepEqual(heard.map((h) => h.code), expected, `${event} ${JSON.stringify(payload)}`);
    for (const h of heard) assert.deepEqual(h.args, [payload], 'the handler gets the payload itself');
  }
});

test('emit passes straight through with the shapes it was given, adding nothing', () => {
  const shared = new FakeSocket('http://127.0.0.1', {});
  const view = new RoomSocket(shared, 'abc');
  const ack = () => {};
  const data = { code: 'abc', x: 1 };
  const cases = [
    [['voice-join', data], { event: 'voice-join', payload: data, ack: null }],
    [['voice-join', data, ack], { event: 'voice-join', payload: data, ack }],
    [['ping-check', ack], { event: 'ping-check', payload: undefined, ack }],
    [['voice-join', data, 'not a function'], { event: 'voice-join', payload: data, ack: null }],
  ];
  for (const [args, expected] of cases) {
    shared.emitted.length = 0;
    view.emit(...args);
    assert.deepEqual(shared.emitted, [expected]);
    assert.equal(shared.emitted[0].payload, expected.payload, 'the same object, no room code added');
  }
});

test('cleanup removes only the view\'s own listeners, and the view can listen again afterwards', () => {
  const { shared, views, heard } = twoRooms();
  const others = [];
  shared.on('voice-users-update', (p) => others.push(p));
  shared.on('disconnect', (r) => others.push(r));

  views.abc.cleanup();
  assert.deepEqual(views.abc.listeners, []);
  shared.fire('voice-users-update', { channelCode: 'abc' });
  shared.fire('voice-users-update', { channelCode: 'xyz' });
  shared.fire('disconnect', 'ping timeout');
  assert.deepEqual(heard.map((h) => `${h.code}:${h.event}`), ['xyz:voice-users-update', 'xyz:disconnect']);
  assert.deepEqual(others, [{ channelCode: 'abc' }, { channelCode: 'xyz' }, 'ping timeout'], 'listeners of other features stay');

  const again = [];
  views.abc.on('voice-users-update', (p) => again.push(p));
  shared.fire('voice-users-update', { channelCode: 'abc' });
  assert.deepEqual(again, [{ channelCode: 'abc' }]);
  views.abc.cleanup();
  views.abc.cleanup();
  assert.equal(shared.listeners('voice-users-update').length, 2, 'xyz and the other feature');
});

test('connected follows the shared socket, which the view never connects or disconnects', () => {
  const shared = new FakeSocket('http://127.0.0.1', {});
  const view = new RoomSocket(shared, 'abc');
  assert.equal(view.connected, false);
  shared.serverConnect();
  assert.equal(view.connected, true);
  view.cleanup();
  assert.equal(shared.connected, true);
  assert.equal(shared.connectCalls + shared.disconnectCalls, 0);
  assert.equal(view.code, 'abc');
});
