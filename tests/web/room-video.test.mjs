// The video side of the room voice engine over fake media and fake timers: bitrate, frame rate and
// hint rules, the screen resolution setting, camera swaps over failing opens, screen source changes,
// viewer connections and the kept camera.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { FakePeerConnection, FakeSender, FakeStream, FakeTrack, sdp } from './support/fake-rtc.mjs';
import { enableTimers, iceRoute, resetIce, user, voiceWorld } from './support/voice.mjs';
import {
  camConstraints, codecOrder, contentHintFor, frameRateFor, liveScreenResolution, maxBitrateFor, screenSize, storedCamResolution,
  storedFrameRate, storedScreenResolution, videoConnectionCount,
} from '../../web/native/voice/video-params.js';
import { flush, tick } from './support/wait.mjs';

beforeEach(() => {
  enableTimers();
  resetIce();
  iceRoute();
  globalThis.__zomelKeptCam = null;
});
afterEach(() => {
  mock.timers.reset();
  globalThis.__zomelKeptCam = null;
});

async function inVoice(ids = [2], options) {
  const w = voiceWorld(options);
  assert.equal(await w.v.join(w.code), true);
  w.server('voice-existing-users', { users: ids.map((id) => user(id)) });
  await flush();
  return w;
}

const quiet = () => mock.method(console, 'warn', () => {});
const videoSenders = (pc) => pc.getSenders().filter((s) => s.track?.kind === 'video');
const offers = (w) => w.sent('voice-offer').length;
const camCaptures = (w) => w.layer.camRequests.map((constraints) => ({ constraints }));

test('bitrate by table and share factor, frame rate and content hint', () => {
  const cases = [
    // kind, resolution, connections, expected maxBitrate
    ['cam', 720, 6, 900000],        // five peers and a viewer connection
    ['cam', 720, 1, 1500000],
    ['cam', 480, 3, 280000],
    ['cam', 480, 10, 250000],       // the camera floor
    ['cam', 360, 1, 350000],        // an unknown size reads the 480 entry
    ['screen', 1080, 2, 2400000],
    ['screen', 0, 8, 1350000],      // "source": 3 Mbit/s before the factor
    ['screen', 720, 7, 675000],
    ['screen', 720, 30, 675000],
    ['screen', 1440, 12, 1350000],  // an unknown size reads the 0 entry
  ];
  for (const [kind, resolution, connections, expected] of cases) {
    assert.equal(maxBitrateFor(kind, { resolution, connections }), expected, `${kind} ${resolution} × ${connections}`);
  }
  assert.equal(maxBitrateFor('screen', { resolution: 720, connections: 40, bitrate: 600000 }), 500000, 'the screen floor');
  assert.deepEqual([
    frameRateFor('cam', { camResolution: 720 }), frameRateFor('cam', { camResolution: 720, lowEnd: true }),
    frameRateFor('cam', { camResolution: 480 }), frameRateFor('screen', { screenFrameRate: 60 }), frameRateFor('screen', {}),
  ], [24, 15, 15, 60, 30]);
  assert.deepEqual([contentHintFor('screen', 60), contentHintFor('screen', 30), contentHintFor('screen', 49),
    contentHintFor('screen', 50), contentHintFor('cam', 15)], ['motion', 'detail', 'detail', 'motion', 'motion']);
  const connections = (peers, viewers) => videoConnectionCount({ peers: new Map(Array.from({ length: peers }, (_, i) => [i, {}])),
    ...(viewers === undefined ? {} : { viewerConnections: new Map(Array.from({ length: viewers }, (_, i) => [i, {}])) }) });
  assert.deepEqual([connections(1), connections(1, 0), connections(1, 2), connections(0, 3)], [1, 1, 3, 3], 'viewer connections count too');
  assert.deepEqual(codecOrder([{ mimeType: 'video/VP9' }, { mimeType: 'video/VP8' }, { mimeType: 'video/H264', n: 1 },
    { mimeType: 'video/rtx' }, { mimeType: 'video/h264', n: 2 }]).map((c) => c.mimeType),
  ['video/H264', 'video/h264', 'video/VP8', 'video/VP9', 'video/rtx']);
  assert.deepEqual(codecOrder(undefined), []);
});

test('the stored screen size reads back on start; chosen while running, "source" means no size', async () => {
  const table = [[null, 720], ['source', 1080], ['0', 1080], ['abc', 1080], ['1440', 1080], ['720', 720], ['1080', 1080],
    ['480', 480]];
  for (const [stored, expected] of table) assert.equal(storedScreenResolution(stored), expected, String(stored));
  assert.deepEqual(['source', '1080', 'x', null].map(liveScreenResolution), [0, 1080, 720, 720]);
  assert.deepEqual([null, undefined, '', '0', '-5', 'many', 'Infinity', '60', '15'].map(storedFrameRate), [30, 30, 30, 30, 30, 30, 30, 60, 15]);
  assert.deepEqual(['720', 720, '1080', null].map(storedCamResolution), [720, 720, 480, 480]);
  assert.deepEqual([720, 1080, 1440, 480, 0].map(screenSize), [
    { width: { ideal: 1280 }, height: { ideal: 720 } }, { width: { ideal: 1920 }, height: { ideal: 1080 } },
    { width: { ideal: 2560 }, height: { ideal: 1440 } }, { width: { ideal: 1920 }, height: { ideal: 480 } }, {}]);
  const small = { width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 15, max: 20 } };
  assert.deepEqual([camConstraints(480, false), camConstraints(720, true), camConstraints(720, false)],
    [small, small, { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 24, max: 30 } }]);

  const w = await inVoice([2, 3], { local: { zomel_screen_res: 'source', zomel_screen_fps: 'many' } });
  localStorage.setItem('zomel_low_end_active', 'true');
  assert.deepEqual(camConstraints(720), small, 'the low-end setting as stored');
  localStorage.removeItem('zomel_low_end_active');
  assert.equal(w.v.screenResolution, 1080);
  assert.equal(w.v.screenFrameRate, 30);
  assert.equal(await w.v.shareScreen(), true);
  const asked = w.layer.displayCaptures[0];
  assert.equal(asked.video.width.ideal, 1920);
  assert.equal(asked.video.height.ideal, 1080);
  assert.equal(asked.video.cursor, 'always');
  assert.equal(asked.audio, true);
  await w.v.setScreenResolution(0);
  assert.equal(localStorage.getItem('zomel_screen_res'), 'source');
  const track = w.v.screenStream.getVideoTracks()[0];
  assert.equal(track.constraints.at(-1).width, undefined, 'no size constraint for the source size');
  await flush();
  const pc = w.v.peers.get(2).connection;
  assert.equal(videoSenders(pc)[0].params.encodings[0].maxBitrate, 2400000, '3 Mbit/s × 0.8 for two peers');
  assert.equal(track.contentHint, 'detail');
  await w.v.setScreenFrameRate(60);
  await flush();
  assert.equal(track.contentHint, 'motion');
  assert.equal(videoSenders(pc)[0].params.encodings[0].maxFramerate, 60);
});

test('a 720 camera with five peers and a viewer connection is sent at 900 kbit/s and 24 fps; H.264 first', async () => {
  const w = await inVoice([2, 3, 4, 5, 6], { local: { zomel_cam_res: '720' } });
  assert.equal(await w.v.startWebcam(), true);
  assert.deepEqual(camCaptures(w).at(-1).constraints.video.frameRate, { ideal: 24, max: 30 });
  w.server('stream-window-request', { fromSocketId: 'popout-1', kind: 'cam' });
  await tick(1300);
  for (const peer of w.v.peers.values()) {
    const [sender] = videoSenders(peer.connection);
    assert.equal(sender.params.encodings[0].maxBitrate, 900000);
    assert.equal(sender.params.encodings[0].maxFramerate, 24);
    const prefs = peer.connection.getTransceivers().find((t) => t.sender === sender).preferences;
    assert.deepEqual(prefs.map((c) => c.mimeType), ['video/H264', 'video/H264', 'video/VP8', 'video/VP9', 'video/rtx']);
  }
  assert.deepEqual(w.sent('webcam-started').map((e) => e.payload), [{ code: 'lobby' }]);

  // A browser that refuses the frame rate still gets the bitrate.
  const late = await inVoice([2]);
  FakeSender.refuse = 'framerate';
  assert.equal(await late.v.startWebcam(), true);
  await flush();
  const [sender] = videoSenders(late.v.peers.get(2).connection);
  assert.deepEqual(sender.params.encodings[0], { maxBitrate: 350000 });
});

test('a saved camera that fails falls back to the default; a failure keeps its error for the message', async () => {
  const w = await inVoice([2], { local: { zomel_cam_device: 'gone-cam' } });
  const warn = quiet();
  w.layer.camAnswers.push(Object.assign(new Error('gone'), { name: 'OverconstrainedError' }));
  assert.equal(await w.v.startWebcam(), true);
  assert.deepEqual(camCaptures(w).map((c) => c.constraints.video.deviceId?.exact), ['gone-cam', undefined]);
  assert.equal(localStorage.getItem('zomel_cam_device'), null);
  assert.match(warn.mock.calls[0].arguments[0], /Saved camera device failed, falling back to default/);
  w.v.stopWebcam();
  assert.deepEqual(w.sent('webcam-stopped').map((e) => e.payload), [{ code: 'lobby' }]);

  w.layer.camAnswers.push(Object.assign(new Error('busy'), { name: 'NotReadableError' }));
  assert.equal(await w.v.startWebcam(), false);
  assert.equal(w.v.lastCamError.name, 'NotReadableError');
  assert.equal(w.v.isWebcamActive, false);
  warn.mock.restore();
});

test('swapping cameras over failing opens keeps, restores or stops the camera', async () => {
  const fail = () => Object.assign(new Error('no'), { name: 'NotReadableError' });
  const cases = [
    { name: 'opens at once', answers: [], result: true, on: true, device: 'cam-b', renegotiated: false },
    { name: 'opens once the old one let go', answers: [fail()], result: true, on: true, device: 'cam-b', oldStoppedFirst: true },
    { name: 'falls back to the previous camera', answers: [fail(), fail()], result: false, on: true, device: 'cam-a' },
    { name: 'no camera at all', answers: [fail(), fail(), fail()], result: false, on: false },
  ];
  for (const c of cases) {
    const w = await inVoice([2], { local: { zomel_cam_device: 'cam-a' } });
    assert.equal(await w.v.startWebcam(), true, c.name);
    await flush();
    const oldTrack = w.v.webcamStream.getVideoTracks()[0];
    const before = offers(w);
    w.layer.camAnswers.push(...c.answers);
    const stoppedAt = [];
    const origStop = oldTrack.stop.bind(oldTrack);
    oldTrack.stop = () => { stoppedAt.push(camCaptures(w).length); origStop(); };
    assert.equal(await w.v.swapWebcam('cam-b'), c.result, c.name);
    await flush();
    assert.equal(w.v.isWebcamActive, c.on, c.name);
    assert.equal(oldTrack.readyState, 'ended', `${c.name}: the old camera is let go`);
    if (c.oldStoppedFirst) assert.equal(stoppedAt[0], 2, 'the old camera stops before the second try');
    if (c.on) {
      const track = w.v.webcamStream.getVideoTracks()[0];
      assert.equal(track.getSettings().deviceId, c.device, c.name);
      const senders = videoSenders(w.v.peers.get(2).connection);
      assert.deepEqual(senders.map((s) => s.track), [track], `${c.name}: the sender carries the new camera`);
      assert.equal(offers(w), before, `${c.name}: a replaced track needs no renegotiation`);
    } else {
      assert.equal(videoSenders(w.v.peers.get(2).connection).length, 0);
      assert.equal(w.sent('webcam-stopped').length, 1);
    }
  }

  // A sender that refuses the new track is replaced by a new one, and the peer renegotiated.
  const w = await inVoice([2]);
  await w.v.startWebcam();
  await flush();
  const before = offers(w);
  videoSenders(w.v.peers.get(2).connection)[0].failReplace = true;
  assert.equal(await w.v.swapWebcam('cam-c'), true);
  await flush();
  const senders = videoSenders(w.v.peers.get(2).connection);
  assert.equal(senders.length, 1);
  assert.equal(senders[0].track.getSettings().deviceId, 'cam-c');
  assert.equal(offers(w), before + 1);

  // Leaving while the new camera opens: the opened camera is stopped, the result is false.
  const s = await inVoice([2]);
  await s.v.startWebcam();
  let release;
  let opened;
  s.layer.camAnswers.push(() => { opened = new FakeStream([new FakeTrack('video')]); return opened; });
  const gate = new Promise((r) => { release = r; });
  const open = s.layer.getUserMedia;
  s.layer.getUserMedia = async (c) => { await gate; return open(c); };
  const swap = s.v.swapWebcam('cam-d');
  s.v.leave();
  release();
  assert.equal(await swap, false);
  assert.equal(opened.getVideoTracks()[0].readyState, 'ended');
});

test('changing the shared screen adds or removes the audio sender and renegotiates only then', async () => {
  const w = await inVoice([2]);
  w.layer.displayAnswers.push({ audio: true });
  assert.equal(await w.v.shareScreen(), true);
  assert.deepEqual(w.sent('screen-share-started').map((e) => e.payload), [{ code: 'lobby', hasAudio: true }]);
  const pc = w.v.peers.get(2).connection;
  const kinds = () => pc.getSenders().filter((s) => w.v.peers.get(2).screenSenders.includes(s)).map((s) => s.track.kind).sort();
  assert.deepEqual(kinds(), ['audio', 'video']);
  const shared = w.v.screenStream;
  const cases = [
    { audio: false, kinds: ['video'], renegotiated: true, hasAudio: false },
    { audio: false, kinds: ['video'], renegotiated: false, hasAudio: false },
    { audio: true, kinds: ['audio', 'video'], renegotiated: true, hasAudio: true },
  ];
  for (const c of cases) {
    const old = shared.getTracks();
    const before = offers(w);
    w.layer.displayAnswers.push({ audio: c.audio });
    assert.equal(await w.v.changeScreenSource(), true);
    await flush();
    assert.equal(w.v.screenStream, shared, 'the shared stream stays the same object');
    assert.deepEqual(kinds(), c.kinds);
    assert.equal(offers(w) > before, c.renegotiated, JSON.stringify(c));
    assert.equal(w.v.screenHasAudio, c.hasAudio);
    assert.ok(old.every((t) => t.readyState === 'ended'), 'the old tracks stop');
  }
  // The old video track's end no longer stops the share; the new one's does.
  w.v.stopScreenShare();
  assert.deepEqual(w.sent('screen-share-stopped').map((e) => e.payload), [{ code: 'lobby' }]);
  assert.equal(pc.getSenders().filter((s) => s.track?.kind === 'video').length, 0);
});

test('viewer connections: offered on request, answered, candidates queued, closed with the camera', async () => {
  const w = await inVoice([2]);
  w.server('stream-window-request', { fromSocketId: 'popout-9', kind: 'cam' });
  await flush();
  assert.equal(w.sent('stream-window-offer').length, 0, 'no camera, no offer');
  await w.v.startWebcam();
  w.server('stream-window-request', { fromSocketId: 'popout-9', kind: 'cam' });
  await flush();
  const [offer] = w.sent('stream-window-offer');
  assert.equal(offer.payload.toSocketId, 'popout-9');
  assert.equal(offer.payload.code, 'lobby');
  const pc = w.v.viewerConnections.get('popout-9').connection;
  w.server('stream-window-ice', { fromSocketId: 'popout-9', candidate: { candidate: 'early' } });
  w.server('stream-window-ice', { fromSocketId: 'someone-else', candidate: { candidate: 'stray' } });
  w.server('stream-window-answer', { fromSocketId: 'popout-9', answer: { type: 'answer', sdp: 'v=0\r\no=- 9 1 IN IP4 0.0.0.0\r\n' } });
  await flush();
  assert.deepEqual(pc.candidates, [{ candidate: 'early' }]);
  pc.onicecandidate({ candidate: { candidate: 'mine', toJSON() { return { candidate: 'mine' }; } } });
  assert.deepEqual(w.sent('stream-window-ice').map((e) => e.payload), [{ code: 'lobby', toSocketId: 'popout-9', candidate: { candidate: 'mine' } }]);
  // A second request from the same socket replaces the connection.
  w.server('stream-window-request', { fromSocketId: 'popout-9', kind: 'cam' });
  await flush();
  assert.equal(pc.closed, true);
  w.v.stopWebcam();
  assert.deepEqual(w.sent('stream-window-closed').map((e) => e.payload), [{ code: 'lobby', toSocketId: 'popout-9' }]);
  assert.equal(w.v.viewerConnections.size, 0);
});

test('a camera kept across a leave: taken back within 20 s without a start, stopped after', async () => {
  const w = await inVoice([2]);
  await w.v.startWebcam();
  w.server('stream-window-request', { fromSocketId: 'popout-1', kind: 'cam' });
  await flush();
  const stream = w.v.webcamStream;
  w.v.leave({ keepCamera: true });
  assert.deepEqual(w.sent('voice-leave').map((e) => e.payload), [{ code: 'lobby', keepHand: false, keepCamera: true }]);
  assert.equal(w.sent('webcam-stopped').length, 0);
  assert.equal(stream.getVideoTracks()[0].readyState, 'live');
  await tick(15000);
  assert.equal(await w.v.join('lobby'), true);
  w.server('voice-existing-users', { users: [user(3)] });
  await flush();
  assert.equal(w.v.isWebcamActive, true);
  assert.equal(w.v.webcamStream, stream);
  assert.equal(w.v.viewerConnections.has('popout-1'), true, 'the viewer connection is taken over');
  assert.equal(videoSenders(w.v.peers.get(3).connection)[0].track, stream.getVideoTracks()[0], 'new peers get the camera');
  assert.equal(w.sent('webcam-started').length, 1, 'only the first start');
  await tick(21000);
  assert.equal(w.sent('webcam-stopped').length, 0);

  // Without a rejoin, the kept camera ends after 20 s with its viewers.
  w.v.leave({ keepCamera: true });
  await tick(19900);
  assert.equal(w.sent('webcam-stopped').length, 0);
  await tick(1100);
  assert.deepEqual(w.sent('webcam-stopped').map((e) => e.payload), [{ code: 'lobby' }]);
  assert.equal(stream.getVideoTracks()[0].readyState, 'ended');
  assert.deepEqual(w.sent('stream-window-closed').map((e) => e.payload), [{ code: 'lobby', toSocketId: 'popout-1' }]);
  assert.equal(globalThis.__zomelKeptCam, null);
  // A leave without the camera on keeps nothing.
  const off = await inVoice([2]);
  off.v.leave({ keepCamera: true });
  assert.equal(off.sent('voice-leave')[0].payload.keepCamera, false);
});

test('the server asks for a missing camera or screen on one connection', async () => {
  const w = await inVoice([2, 3]);
  await w.v.startWebcam();
  await w.v.shareScreen();
  await flush();
  const peer = w.v.peers.get(3);
  peer.connection.removeTrack(peer.webcamSender);
  for (const s of peer.screenSenders) peer.connection.removeTrack(s);
  const before = offers(w);
  w.server('renegotiate-webcam', { targetUserId: 3 });
  w.server('renegotiate-screen', { targetUserId: 3 });
  w.server('renegotiate-webcam', { targetUserId: 2 });
  await flush();
  assert.equal(videoSenders(peer.connection).length, 2);
  assert.equal(offers(w) - before, 2, 'only the connection that lacked them');
  assert.equal(FakePeerConnection.all.length >= 2, true);
});

test('a peer joining rebalances the camera and screen already sent, 1.2 s after the last change', async () => {
  const w = await inVoice([2], { local: { zomel_cam_res: '480', zomel_screen_res: '720' } });
  assert.equal(await w.v.startWebcam(), true);
  assert.equal(await w.v.shareScreen(), true);
  await tick(1300);
  const pc = w.v.peers.get(2).connection;
  const limits = () => videoSenders(pc).map((s) => s.params.encodings[0].maxBitrate).sort((a, b) => a - b);
  assert.deepEqual(limits(), [350000, 1500000], 'one connection: each by its own size in the table');
  w.server('voice-user-joined', { user: user(3) });
  w.server('voice-offer', { from: { id: 3, username: 'user3' }, offer: { type: 'offer', sdp: sdp('333') } });
  await flush();
  assert.equal(w.v.peers.size, 2);
  await tick(1199);
  assert.deepEqual(limits(), [350000, 1500000], 'not before 1.2 s');
  await tick(1);
  assert.deepEqual(limits(), [280000, 1200000], 'two connections: 0.8 of it');
});
