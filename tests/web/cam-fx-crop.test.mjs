// Camera mirror and screen-area crop in jsdom: the mirror rules, the area picker's drawing (minimum
// box, a click draws none, keys), the crop arithmetic of the track-processor path, and changing the
// area of cropped and uncropped shares.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { pageModule, pageWithScripts } from './support/page-scripts.mjs';
import { flush } from './support/wait.mjs';

// Media stand-ins: tracks with events, streams, and the track processor path.
function mediaFakes(win, { stage = [2732, 1536], processor = true } = {}) {
  class Track extends win.EventTarget {
    constructor(kind, settings = {}) {
      super();
      Object.assign(this, { kind, settings, readyState: 'live', contentHint: '' });
    }

    getSettings() { return { ...this.settings }; }
    stop() { this.readyState = 'ended'; }
    end() { this.readyState = 'ended'; this.dispatchEvent(new win.Event('ended')); }
    clone() { const t = new Track(this.kind, this.settings); t.cloned = true; return t; }
    async applyConstraints(c) { this.constraints = c; }
  }
  class Stream {
    constructor(tracks = []) { this.tracks = tracks; }
    getTracks() { return [...this.tracks]; }
    getVideoTracks() { return this.tracks.filter((t) => t.kind === 'video'); }
    getAudioTracks() { return this.tracks.filter((t) => t.kind === 'audio'); }
  }
  const frames = { out: [], controller: null };
  win.MediaStream = Stream;
  win.TransformStream = globalThis.TransformStream;
  if (processor) {
    win.MediaStreamTrackProcessor = class { constructor() { this.readable = new ReadableStream({ start: (c) => { frames.controller = c; } }); } };
    win.MediaStreamTrackGenerator = class extends Track {
      constructor() {
        super('video');
        this.writable = new WritableStream({ write: (f) => { frames.out.push(f); } });
      }
    };
    win.VideoFrame = class {
      constructor(frame, init) { Object.assign(this, { source: frame, init, visibleRect: init.visibleRect }); }
      close() {}
    };
  }
  for (const [name, value] of [['clientWidth', stage[0]], ['clientHeight', stage[1]]]) {
    Object.defineProperty(win.HTMLElement.prototype, name, { configurable: true,
      get() { return this.classList.contains('qv-crop-stage') ? value : 0; } });
  }
  return { Track, Stream, frames };
}

const screen = (f, settings = { width: 1366, height: 768, displaySurface: 'window', frameRate: 30 }) =>
  new f.Stream([new f.Track('video', settings), new f.Track('audio')]);

const pointer = (win, el, type, x, y) => el.dispatchEvent(new win.MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
const keyDown = (win, key) => win.document.dispatchEvent(new win.KeyboardEvent('keydown', { key, bubbles: true }));
const overlay = (win) => win.document.querySelector('.qv-crop-overlay');
const stageOf = (win) => overlay(win).querySelector('.qv-crop-stage');
function drag(win, from, to) {
  const stage = stageOf(win);
  pointer(win, stage, 'pointerdown', ...from);
  pointer(win, stage, 'pointermove', ...to);
  pointer(win, stage, 'pointerup', ...to);
}
// Values made in the page's realm, compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

// A page with the media stand-ins (as its globals too) and the crop script's ScreenCrop, a copy of
// its own.
async function cropPage(options) {
  const win = installDom({ html: '<!DOCTYPE html><html><body></body></html>' });
  const f = mediaFakes(win, options);
  for (const name of ['MediaStream', 'MediaStreamTrackProcessor', 'MediaStreamTrackGenerator', 'VideoFrame']) globalThis[name] = win[name];
  win.ScreenCrop = (await pageModule('media/screen-crop.js')).ScreenCrop;
  return { win, f };
}

test('a 10 × 10 box drawn by dragging grows to 64 × 64; a click draws none; Escape cancels and stops the capture', async () => {
  const { win, f } = await cropPage({ stage: [683, 384] });
  const capture = screen(f);
  const chosen = win.ScreenCrop.choose(capture);
  const o = overlay(win);
  assert.equal(o.getAttribute('aria-label'), 'Choose the area to share');
  assert.equal(o.querySelector('.qv-crop-title').textContent, 'Select the area to share');
  assert.equal(o.querySelector('.qv-crop-full').textContent, 'Share Whole Window');
  assert.equal(o.querySelector('.qv-crop-ok').disabled, true);
  drag(win, [100, 100], [105, 105]);
  assert.equal(o.querySelector('.qv-crop-size').textContent, '64 × 64');
  keyDown(win, 'Enter');
  const stream = await chosen;
  assert.notEqual(stream, capture);
  const [video] = stream.getVideoTracks();
  assert.deepEqual([video.getSettings().width, video.getSettings().height], [64, 64]);
  assert.equal(stream.getAudioTracks()[0], capture.getAudioTracks()[0], 'the capture\'s audio comes along');
  assert.equal(video.contentHint, 'detail');
  assert.equal(win.ScreenCrop.isCropped(stream), true);

  const second = screen(f);
  const cancelled = win.ScreenCrop.choose(second);
  drag(win, [200, 200], [201, 201]);
  assert.equal(overlay(win).querySelector('.qv-crop-box').style.display, 'none', 'a click draws no box');
  keyDown(win, 'Enter');
  assert.ok(overlay(win), 'Enter without a box does nothing');
  keyDown(win, 'Escape');
  await assert.rejects(cancelled, (e) => e.name === 'AbortError' && e.message === 'Screen area selection cancelled');
  assert.ok(second.getTracks().every((t) => t.readyState === 'ended'));
  assert.equal(overlay(win), null);

  // The full area gives the stream back unchanged; a capture without a live video passes through.
  const third = screen(f);
  const full = win.ScreenCrop.choose(third);
  overlay(win).querySelector('.qv-crop-full').click();
  assert.equal(await full, third);
  const audioOnly = new f.Stream([new f.Track('audio')]);
  assert.equal(await win.ScreenCrop.choose(audioOnly), audioOnly);
});

test('frames are cut to even rectangles: x 0.25, w 0.5 of 1366 pixels is 684 wide at 342', async () => {
  const { win, f } = await cropPage();
  const chosen = win.ScreenCrop.choose(screen(f));
  // The stage shows the 1366 × 768 frame at twice its size.
  drag(win, [683, 0], [2049, 768]);
  overlay(win).querySelector('.qv-crop-ok').click();
  const stream = await chosen;
  const closed = [];
  const frame = (x, width, height) => ({ visibleRect: { x, y: 0, width, height }, codedWidth: width, codedHeight: height,
    close() { closed.push(this); } });
  f.frames.controller.enqueue(frame(0, 1366, 768));
  f.frames.controller.enqueue(frame(0, 1365, 767));
  for (let i = 0; i < 10 && f.frames.out.length < 2; i++) await flush();
  const [a, b] = f.frames.out.map((o) => plain(o.init));
  assert.deepEqual(a.visibleRect, { x: 342, y: 0, width: 684, height: 384 });
  assert.deepEqual([a.displayWidth, a.displayHeight], [684, 384]);
  assert.deepEqual(b.visibleRect, { x: 342, y: 0, width: 682, height: 384 }, 'odd sizes round to even pixels, kept inside');
  assert.equal(closed.length, 2, 'the incoming frames are closed');
  assert.deepEqual([stream.getVideoTracks()[0].getSettings().width, stream.getVideoTracks()[0].getSettings().height], [682, 384]);
});

test('changing the area: a cropped share changes in place, an uncropped one gets a new stream of clones', async () => {
  const { win, f } = await cropPage();
  const capture = screen(f);
  const chosen = win.ScreenCrop.choose(capture);
  drag(win, [0, 0], [1366, 768]);
  keyDown(win, 'Enter');
  const cropped = await chosen;
  const track = cropped.getVideoTracks()[0];
  const again = win.ScreenCrop.reselect(cropped);
  assert.equal(overlay(win).querySelector('.qv-crop-title').textContent, 'Change the shared area');
  assert.equal(overlay(win).querySelector('.qv-crop-ok').textContent, 'Use This Area');
  assert.equal(overlay(win).querySelector('.qv-crop-ok').disabled, false, 'the current area is drawn');
  drag(win, [0, 0], [683, 384]);
  keyDown(win, 'Enter');
  assert.equal(await again, true);
  assert.equal(cropped.getVideoTracks()[0], track, 'the same track');
  assert.equal(track.getSettings().width, 342);

  const plain = screen(f);
  const picked = win.ScreenCrop.reselect(plain);
  drag(win, [0, 0], [1366, 768]);
  keyDown(win, 'Enter');
  const next = await picked;
  assert.notEqual(next, plain);
  assert.equal(win.ScreenCrop.isCropped(next), true);
  assert.equal(next.getAudioTracks()[0].cloned, true);
  const full = win.ScreenCrop.reselect(screen(f));
  overlay(win).querySelector('.qv-crop-full').click();
  assert.equal(await full, null, 'the full area of an uncropped share changes nothing');

  // The source's end stops the crop and ends the cropped track; then there is nothing to change.
  let ended = false;
  track.addEventListener('ended', () => { ended = true; });
  capture.getVideoTracks()[0].end();
  assert.equal(ended, true);
  assert.equal(track.readyState, 'ended');
  assert.equal(await win.ScreenCrop.reselect(cropped), null);
});

test('mirroring: own camera previews flip unless off or facing the environment; other videos get neither', async () => {
  const win = await pageWithScripts({ html: '<!DOCTYPE html><html><body><video id="a"></video><video id="b"></video></body></html>',
    scripts: ['js/cam-fx.js'], local: { zomel_cam_blur: '1' } });
  const track = (facingMode) => ({ kind: 'video', readyState: 'live', getSettings: () => ({ facingMode }) });
  const stream = (t) => ({ getVideoTracks: () => [t] });
  const show = (id, s) => {
    const el = win.document.getElementById(id);
    Object.defineProperty(el, 'srcObject', { value: s, configurable: true });
    el.dispatchEvent(new win.Event('play'));
    return [el.classList.contains('qv-cam-mirror'), el.classList.contains('qv-cam-plain')];
  };
  assert.equal(win.localStorage.getItem('zomel_cam_blur'), null, 'the obsolete key goes');
  const own = track('user');
  assert.equal(win.CamFx.wrap(stream(own)).getVideoTracks()[0], own);
  assert.deepEqual(show('a', stream(own)), [true, false]);
  assert.deepEqual(show('b', stream(track('user'))), [false, false], 'what others send is never touched');
  const seen = [];
  const off = win.CamFx.onChange((s) => seen.push(s.mirror));
  win.CamFx.set('mirror', false);
  assert.equal(win.localStorage.getItem('zomel_cam_mirror'), '0');
  assert.deepEqual(show('a', stream(own)), [false, true]);
  win.CamFx.set('mirror', true);
  off();
  win.CamFx.set('mirror', false);
  assert.deepEqual(seen, [false, true]);
  win.CamFx.set('mirror', true);
  const back = track('environment');
  win.CamFx.wrap(stream(back));
  assert.deepEqual(show('a', stream(back)), [false, true], 'a camera facing the environment is never mirrored');
  assert.deepEqual(plain(win.CamFx.status()), { mirror: true });
});
