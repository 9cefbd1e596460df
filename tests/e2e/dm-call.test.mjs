// Direct calls in Chromium with fake devices against the test server, the pages under the policies
// the application serves them with: a real call between two call windows with the blur's
// segmentation running and its person mask, the microphone mark, hanging up on both sides; a
// call answered in one of two ringing windows; a tampered model refused with everything blurred; the
// blur's canvas path where the engine has no track processor.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { waitFor } from './support/desktop.mjs';
import { PEER_MEDIA_FLAGS } from './support/media-flags.mjs';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { withSegmenterMetadata } from '../../tools/segmenter-model.mjs';

const CODE = 'dm-demo-river';
const WAIT = { timeout: 30000 };
// With the blur on, the page draws every frame that goes out, on the thread that is setting up the
// segmenter's WebAssembly meanwhile: on a busy machine the first frame waits on that set-up.
const FIRST_BLURRED_FRAME = { timeout: 120000 };
const SEGMENTER_USAGE_LOG = 'https://odml.pa.googleapis.com/v1/log';
const VENDOR = ['/vendor/@mediapipe/tasks-vision/vision_bundle.mjs', '/vendor/@mediapipe/tasks-vision/wasm/vision_wasm_internal.js',
  '/vendor/@mediapipe/tasks-vision/wasm/vision_wasm_internal.wasm', '/vendor/@mediapipe/selfie_segmentation/selfie_segmentation.tflite'];

let h;
let refusals;
before(async () => {
  h = await startHarness({ chromiumArgs: PEER_MEDIA_FLAGS, openCreatedWindows: false });
  refusals = await h.servePagePolicies();
  // Every peer connection of a page, for looking at what it sends.
  await h.context.addInitScript(() => {
    const Base = window.RTCPeerConnection;
    if (!Base) return;
    window.__pcs = [];
    window.RTCPeerConnection = class extends Base { constructor(...a) { super(...a); window.__pcs.push(this); } };
  });
  // The page's call engines, for looking at the blur pipeline of their call.
  await h.context.addInitScript(() => {
    window.__dmCalls = [];
    Object.defineProperty(window, 'DmCall', {
      configurable: true,
      set(Engine) {
        const Kept = class extends Engine { constructor(...a) { super(...a); window.__dmCalls.push(this); } };
        Object.defineProperty(window, 'DmCall', { value: Kept, writable: true, configurable: true });
      },
    });
  });
});
after(() => h.close());
// A test that fails leaves its call windows open, with their call and their blur running: they are
// closed here, so that the next test starts with no call and no segmenter taking the processor.
afterEach(() => Promise.all([...h.pages.values()].map((p) => p.close().catch(() => {}))));

const callWindow = (label, user, { name, start = false, local = {} } = {}) => h.open({
  label, session: demoSession(h.chat, user), local,
  path: `index.html?popout=dmcall&code=${CODE}&name=${encodeURIComponent(name)}${start ? '&start=1' : ''}`,
});
const state = (page) => page.evaluate(() => document.querySelector('.dm-call-win')?.dataset.state || '');
const status = (page) => page.evaluate(() => document.querySelector('.dm-call-status')?.textContent || '');
const waitState = (page, s, what) => waitFor(async () => (await state(page)) === s, { ...WAIT, what });
const gone = (label) => waitFor(() => !h.hub.windows.has(label), { ...WAIT, what: `${label} closed` });

test('a call with the blur running: live remote video, the mute mark, and hanging up on both sides', async () => {
  const river = await callWindow('dmcall-river', 'river', { name: 'Demo' });
  await waitFor(() => h.chat.log.some((e) => e.event === 'dm-call-signal' && e.payload?.kind === 'query'), { ...WAIT, what: "river's window listening" });
  const demo = await callWindow('dmcall-demo', 'demo', { name: 'River', start: true, local: { zomel_dm_cam_blur: '1' } });
  await waitState(river, 'incoming', 'the ring');
  assert.equal(await status(river), 'is calling you…');
  await river.evaluate(() => document.querySelector('.dm-call-accept').click());
  await waitState(demo, 'active', 'demo active');
  await waitState(river, 'active', 'river active');
  await waitFor(() => river.evaluate(() => document.querySelector('.dm-call-win').classList.contains('dm-call-show-remote')
    && document.querySelector('.dm-call-remote-video').videoWidth > 0), { ...FIRST_BLURRED_FRAME, what: 'remote video at river' });

  // Demo sends the pipeline's track, and its frames keep arriving.
  await waitFor(() => demo.evaluate(() => document.querySelector('.dm-call-switch-sub').textContent === 'On — on-device AI'), { ...WAIT, what: 'the segmenter' });
  assert.equal(await demo.evaluate(() => {
    const sender = window.__pcs.at(-1).getSenders().find((s) => s.track?.kind === 'video');
    return sender.track instanceof MediaStreamTrackGenerator && sender.track === document.querySelector('.dm-call-self-video').srcObject.getVideoTracks()[0];
  }), true);
  // The segmenter's person mask, at the camera's size, is what the frames are composed over.
  const [mask, camera] = await waitFor(() => demo.evaluate(() => {
    const call = window.__dmCalls.map((e) => e.call).find((c) => c?.blur);
    const sender = window.__pcs.at(-1).getSenders().find((s) => s.track?.kind === 'video');
    if (!call?.blur.mask || sender.track !== call.blur.output) return null;
    const { width, height } = call.camTrack.getSettings();
    return [[call.blur.mask.width, call.blur.mask.height], [width, height]];
  }), { ...WAIT, what: 'a person mask' });
  assert.ok(mask[0] > 0);
  assert.deepEqual(mask, camera);
  const frames = () => river.evaluate(() => document.querySelector('.dm-call-remote-video').getVideoPlaybackQuality().totalVideoFrames);
  const first = await frames();
  await waitFor(async () => (await frames()) > first + 20, { ...WAIT, what: 'frames keep coming' });
  assert.equal((await h.chat.commands.vendorFetches(VENDOR[3])), 1);
  // Once a minute the segmentation library posts a usage log to its own host: the policy refuses that, as it
  // refuses every address off this machine, and a call that runs long enough meets it. Nothing else is refused.
  assert.deepEqual(refusals.filter((r) => !r.includes(SEGMENTER_USAGE_LOG)), [], 'the call window runs its segmenter within its policy');

  // What the window's classes say is drawn: while river hears demo the equalisers move with the level,
  // and a muted microphone is a mark on the head's avatar and on the name tag over the video.
  const drawn = (page) => page.evaluate(() => {
    const seen = (sel) => {
      const el = document.querySelector(sel);
      const r = el?.getBoundingClientRect();
      return !!r && r.width > 0 && r.height > 0 && getComputedStyle(el).display !== 'none';
    };
    const win = document.querySelector('.dm-call-win');
    return { hearing: win.classList.contains('dm-call-hearing'), muted: win.classList.contains('dm-call-remote-muted'),
      headEq: seen('.dm-call-head-avatar .dm-call-eq'), tagEq: seen('.dm-call-tag .dm-call-eq'),
      headMark: seen('.dm-call-head-avatar .dm-call-muted-mark'), tagMark: seen('.dm-call-tag .dm-call-muted-mark'),
      level: Number(getComputedStyle(document.querySelector('.dm-call-head-avatar')).getPropertyValue('--dmc-lvl')) };
  });
  const heard = await waitFor(async () => { const d = await drawn(river); return d.hearing && d; }, { ...WAIT, what: 'river hearing demo' });
  assert.deepEqual([heard.headEq, heard.tagEq, heard.headMark, heard.tagMark], [true, true, false, false]);
  assert.ok(heard.level > 0, `the level reaches the style (${heard.level})`);
  await demo.evaluate(() => document.querySelector('.dm-call-mic').click());
  await waitFor(() => river.evaluate(() => document.querySelector('.dm-call-win').classList.contains('dm-call-remote-muted')), { ...WAIT, what: 'the mute mark' });
  const muted = await drawn(river);
  assert.deepEqual([muted.headMark, muted.tagMark, muted.tagEq], [true, true, false], 'the remote mute shows as marks');
  assert.equal(await demo.evaluate(() => document.querySelector('.dm-call-mic').getAttribute('aria-pressed')), 'true');

  await demo.evaluate(() => document.querySelector('.dm-call-end').click());
  for (const page of [demo, river]) {
    await waitState(page, 'ended', 'the ended screen');
    assert.match(await status(page), /^Call ended · \d+:\d\d$/);
  }
  await gone('dmcall-demo');
  await gone('dmcall-river');
});

test('two ringing windows: answering in one ends the other with "Answered on another device"', async () => {
  const queries = () => h.chat.log.filter((e) => e.event === 'dm-call-signal' && e.payload?.kind === 'query').length;
  const before = queries();
  const r1 = await callWindow('dmcall-river-1', 'river', { name: 'Demo' });
  const r2 = await callWindow('dmcall-river-2', 'river', { name: 'Demo' });
  await waitFor(() => queries() >= before + 2, { ...WAIT, what: 'both listening' });
  const demo = await callWindow('dmcall-demo-2', 'demo', { name: 'River', start: true });
  await waitState(r1, 'incoming', 'ring 1');
  await waitState(r2, 'incoming', 'ring 2');
  await r1.evaluate(() => document.querySelector('.dm-call-accept').click());
  await waitState(r2, 'ended', 'the other window ended');
  assert.equal(await status(r2), 'Answered on another device');
  await waitState(demo, 'active', 'the caller connected');
  await waitState(r1, 'active', 'the answering window connected');
  await r1.evaluate(() => document.querySelector('.dm-call-end').click());
  await waitState(demo, 'ended', 'hung up');
  for (const l of ['dmcall-river-1', 'dmcall-river-2', 'dmcall-demo-2']) await gone(l);
});

test('declined: the caller reads it and its window closes; the callee opened no camera, microphone or connection', async () => {
  const queries = () => h.chat.log.filter((e) => e.event === 'dm-call-signal' && e.payload?.kind === 'query').length;
  const before = queries();
  const river = await callWindow('dmcall-river-4', 'river', { name: 'Demo' });
  await waitFor(() => queries() > before, { ...WAIT, what: "river's window listening" });
  await river.evaluate(() => {
    const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    window.__opened = 0;
    navigator.mediaDevices.getUserMedia = (...a) => { window.__opened += 1; return open(...a); };
  });
  const demo = await callWindow('dmcall-demo-4', 'demo', { name: 'River', start: true });
  await waitState(river, 'incoming', 'the ring');
  await waitState(demo, 'outgoing', 'demo ringing');
  await river.evaluate(() => document.querySelector('.dm-call-decline').click());
  await waitState(demo, 'ended', "demo's window ended");
  assert.equal(await status(demo), 'River declined the call');
  assert.equal(await status(river), 'Call declined');
  assert.ok(h.chat.log.some((e) => e.event === 'dm-call-signal' && e.payload?.kind === 'decline'), 'the decline went to the server');
  assert.deepEqual(await river.evaluate(() => [window.__opened, window.__pcs.length]), [0, 0]);
  await gone('dmcall-demo-4');
  await gone('dmcall-river-4');
});

test('an effect turned on pulses the self-view; one turned off does not', async () => {
  // Performance mode (on unless switched off) stills every animation.
  const demo = await callWindow('dmcall-demo-5', 'demo', { name: 'River', start: true, local: { zomel_perf_mode: 'false' } });
  await waitFor(() => demo.evaluate(() => document.querySelector('.dm-call-win')?.classList.contains('dm-call-show-local')),
    { ...WAIT, what: 'the self-view shown' });
  // The press and the look in one turn: the pulse is short, and a later look could miss it.
  const pressed = (button) => demo.evaluate((b) => {
    document.querySelector(b).click();
    return document.querySelector('.dm-call-self').getAnimations().some((a) => a.animationName === 'dm-call-fx-pop');
  }, button);
  assert.equal(await pressed('.dm-call-fx-mirror-btn'), false, 'mirror off');
  assert.equal(await pressed('.dm-call-fx-mirror-btn'), true, 'mirror on');
  await demo.evaluate(() => document.querySelector('.dm-call-end').click());
  await gone('dmcall-demo-5');
});

test('a tampered model is refused: everything is blurred, and each file is fetched once', async () => {
  const before = Object.fromEntries(VENDOR.map((p) => [p, h.chat.commands.vendorFetches(p)]));
  h.chat.state.script.segmenterTamper.add(VENDOR[3]);
  const demo = await callWindow('dmcall-demo-3', 'demo', { name: 'River', start: true, local: { zomel_dm_cam_blur: '1' } });
  await waitFor(() => demo.evaluate(() => document.querySelector('.dm-call-switch-sub')?.textContent === 'AI unavailable — blurring everything'),
    { ...WAIT, what: 'the refusal' });
  assert.match(await demo.evaluate(() => window.dmCallTrace()), /digest mismatch/);
  assert.equal(await demo.evaluate(() => document.querySelector('.dm-call-self-video').srcObject.getVideoTracks()[0] instanceof MediaStreamTrackGenerator), true,
    'the blurred picture is still what goes out');
  // Off and on again: nothing is fetched a second time.
  await demo.evaluate(() => document.querySelector('.dm-call-fx-blur-btn').click());
  await demo.evaluate(() => document.querySelector('.dm-call-fx-blur-btn').click());
  await waitFor(() => demo.evaluate(() => document.querySelector('.dm-call-switch-sub')?.textContent === 'AI unavailable — blurring everything'),
    { ...WAIT, what: 'refused again' });
  // A new window fetches once for itself.
  for (const p of VENDOR) assert.ok(h.chat.commands.vendorFetches(p) - before[p] <= 1, p);
  assert.equal(h.chat.commands.vendorFetches(VENDOR[3]) - before[VENDOR[3]], 1);
  h.chat.state.script.segmenterTamper.clear();
  await demo.evaluate(() => document.querySelector('.dm-call-end').click());
  await gone('dmcall-demo-3');
});

test('without a track processor the blur runs through a canvas: the person segmented, frames flowing', async () => {
  const files = Object.fromEntries(['module', 'loader', 'wasm', 'model'].map((k, i) => {
    const rel = VENDOR[i].replace('/vendor/', '');
    let bytes = fs.readFileSync(new URL(`../../node_modules/${rel}`, import.meta.url));
    if (k === 'model') bytes = withSegmenterMetadata(bytes);
    return [k, { path: VENDOR[i].slice(1), sha256: crypto.createHash('sha256').update(bytes).digest('hex') }];
  }));
  const page = await h.open({ label: 'blur-canvas', path: '__blank.html', framework: false });
  const result = await page.evaluate(async ({ base, files: f }) => {
    delete window.MediaStreamTrackProcessor;
    delete window.MediaStreamTrackGenerator;
    const { startBlurPipeline } = await import('/__src/calls/blur-pipeline.js');
    const cam = (await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 } })).getVideoTracks()[0];
    const p = startBlurPipeline(cam, { segmenterConfig: { base, files: f } });
    window.__pipeline = p;
    const v = document.createElement('video');
    v.muted = true;
    v.srcObject = new MediaStream([p.output]);
    document.body.append(v);
    await v.play();
    window.__out = v;
    return { generator: p.output instanceof (window.MediaStreamTrackGenerator || class {}), kind: p.output.kind, live: p.output.readyState };
  }, { base: `${h.chat.url}/`, files });
  assert.deepEqual(result, { generator: false, kind: 'video', live: 'live' });
  await waitFor(() => page.evaluate(() => window.__pipeline.ready && !window.__pipeline.failed && !!window.__pipeline.mask), { ...WAIT, what: 'segmenting' });
  const frames = () => page.evaluate(() => window.__out.getVideoPlaybackQuality().totalVideoFrames);
  const first = await frames();
  await waitFor(async () => (await frames()) > first + 15, { ...WAIT, what: 'frames from the canvas' });
  await page.evaluate(() => window.__pipeline.stop());
  assert.equal(await page.evaluate(() => window.__pipeline.output.readyState), 'ended');
  await page.close();
});
