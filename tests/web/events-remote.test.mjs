// Remote control in the main window, both roles driven by the server's events on the window's socket:
// the question, the offer, the answer and the candidates each reach the session they belong to.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakePeerConnection, FakeStream, FakeTrack, sdp } from './support/fake-rtc.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { resetNotifications } from '../../web/native/state/notifications.js';
import { endControlling } from '../../web/native/remote/controlling.js';
import { endAllControlled } from '../../web/native/remote/controlled.js';
import { startRemoteControl } from '../../web/native/remote/remote-control.js';
import { flush } from './support/wait.mjs';

// The remote-control peers also open and receive a data channel, and ask for a video to receive.
class RemotePeer extends FakePeerConnection {
  createDataChannel(label) {
    const channel = { label, readyState: 'connecting', send() {}, close() { this.readyState = 'closed'; } };
    (this.channels ||= []).push(channel);
    return channel;
  }

  addTransceiver(kind, init) { (this.wanted ||= []).push({ kind, ...init }); }
}

installDom();
useFramework(frameworkDouble().fw);
startRemoteControl();
const provided = { requestRemoteControl: seams.requestRemoteControl };

let socket;
const RIVER = { id: 2, username: 'river' };
const push = (event, payload) => socket.fire(event, payload);
const sent = (event) => socket.emitted.filter((e) => e.event === event);
const button = (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent === label);

beforeEach(() => {
  const win = installDom();
  Object.defineProperty(win.screen, 'width', { value: 1600, configurable: true });
  Object.defineProperty(win.screen, 'height', { value: 1000, configurable: true });
  Object.defineProperty(win.navigator, 'mediaDevices', { configurable: true, value: {
    getDisplayMedia: async () => new FakeStream([new FakeTrack('video')]),
  } });
  globalThis.navigator = win.navigator;
  globalThis.RTCPeerConnection = RemotePeer;
  FakePeerConnection.all.length = 0;
  const { fw, hub } = frameworkDouble();
  hub.command('accessibility_trusted', true);
  hub.command('inject_input_event', null);
  useFramework(fw);
  resetClientState();
  resetNotifications();
  clientState.me = { id: 1, username: 'demo' };
  socket = serverSocket();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
});
afterEach(() => {
  endControlling({ tell: false });
  endAllControlled({ tell: false });
  mock.timers.reset();
});

test('controlled: the question, then the accepted controller\'s offer answered and its candidates taken', async () => {
  push('remote-control-request', { requestId: 'r1', code: 'lobby', ttlMs: 10000, from: RIVER });
  const question = document.querySelector('.remote-control-request-modal');
  assert.equal(question.querySelector('.remote-control-card-title').textContent, 'river wants to control your screen');
  button(question, 'Accept').click();
  assert.deepEqual(sent('remote-control-response').map((e) => e.payload), [{ requestId: 'r1', accepted: true }]);
  await flush();

  push('remote-offer', { sessionId: 's1', offer: { type: 'offer', sdp: sdp('77') }, from: RIVER });
  await flush();
  assert.deepEqual(sent('remote-answer').map((e) => e.payload.sessionId), ['s1']);
  const [pc] = FakePeerConnection.all;
  push('remote-ice-candidate', { sessionId: 'other', candidate: { candidate: 'not ours' } });
  push('remote-ice-candidate', { sessionId: 's1', candidate: { candidate: 'ours' } });
  await flush();
  assert.deepEqual(pc.candidates, [{ candidate: 'ours' }]);
});

test('controlling: the acceptance opens the session, its answer and candidates reach the connection', async () => {
  const asking = provided.requestRemoteControl(2, 'lobby', 'river');
  sent('remote-control-request').at(-1).ack({ ok: true });
  await asking;
  push('remote-control-response', { accepted: true, timedOut: false, sessionId: 's2', from: RIVER });
  await flush();
  assert.equal(document.querySelector('.remote-control-modal-title').textContent, 'Controlling river’s screen');
  assert.deepEqual(sent('remote-offer').map((e) => e.payload.sessionId), ['s2']);
  const [pc] = FakePeerConnection.all;
  push('remote-answer', { sessionId: 's2', answer: { type: 'answer', sdp: sdp('88') } });
  await flush();
  assert.equal(pc.remoteDescription?.type, 'answer');
  push('remote-ice-candidate', { sessionId: 's2', candidate: { candidate: 'theirs' } });
  await flush();
  assert.deepEqual(pc.candidates, [{ candidate: 'theirs' }]);
});
