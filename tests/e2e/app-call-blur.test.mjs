// Background blur in a direct call between two running instances, each with its own HOME: demo's
// camera reaches River sharp, demo turns the blur on in the call window, and the frames River
// receives lose their sharp edges.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { answeredCall } from './support/call-apps.mjs';
import { waitFor, withDesktop } from './support/desktop.mjs';

const WAIT = { timeout: 60000 };
// The segmenter's WebAssembly is compiled in the page, once for each delegate it tries (the GPU one
// first, which a display without WebGL refuses): on a busy machine its answer comes after a minute.
const SEGMENTER = { timeout: 120000 };

// The largest brightness step between two neighbouring pixels of the remote video's current frame:
// the fake camera's drawing has steps of about 100, the blurred background none above a few.
const sharpestStep = (p) => p.evaluate(`(() => {
  const v = document.querySelector('.dm-call-remote-video');
  if (!v || !v.videoWidth) return -1;
  const c = document.createElement('canvas');
  c.width = v.videoWidth;
  c.height = v.videoHeight;
  const g = c.getContext('2d');
  g.drawImage(v, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  const luma = (i) => 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
  let most = 0;
  for (let y = 0; y < c.height; y++) {
    for (let x = 1; x < c.width; x++) {
      const i = (y * c.width + x) * 4;
      most = Math.max(most, Math.abs(luma(i) - luma(i - 4)));
    }
  }
  return most;
})()`);

test('two instances: blur turned on mid-call blurs what the other side receives', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const { demoMain, riverMain, dm, demoCall, riverCall } = await answeredCall(open, server);
      assert.equal(await demoCall.evaluate(`document.querySelector('.dm-call-switch-sub').textContent`), 'Keeps you sharp, softens your room');
      // The camera as it is first: River's frames show its sharp drawing.
      await waitFor(async () => (await sharpestStep(riverCall)) > 40, { ...WAIT, what: "demo's sharp camera at River" });

      // The segmenter needs WebGL, which a software-rasterised display (this one under Xvfb) leaves out:
      // there the whole picture is blurred instead.
      const webgl = await demoCall.evaluate(`!!document.createElement('canvas').getContext('webgl2')`);
      const blurState = webgl ? 'On — on-device AI' : 'AI unavailable — blurring everything';
      await demoCall.evaluate(`document.querySelector('.dm-call-fx-blur-btn').click()`);
      // A call that ends meanwhile (a processor so busy that the connection drops) ends the wait with its reason.
      await waitFor(async () => {
        const now = await demoCall.evaluate(`({ state: document.querySelector('.dm-call-win').dataset.state,
          status: document.querySelector('.dm-call-status').textContent, sub: document.querySelector('.dm-call-switch-sub').textContent })`);
        if (now.state !== 'active') throw Object.assign(new Error(`the call ended as the blur started: "${now.status}"`), { callEnded: true });
        return now.sub === blurState;
      }, { ...SEGMENTER, what: `the blur's state "${blurState}"`, stopOn: (e) => e.callEnded });
      assert.equal(await demoCall.evaluate(`document.querySelector('.dm-call-self-video').srcObject.getVideoTracks()[0] instanceof MediaStreamTrackGenerator`),
        true, 'the self-view shows the blurred track');
      await waitFor(async () => { const step = await sharpestStep(riverCall); return step >= 0 && step < 20; },
        { ...WAIT, what: 'blurred frames at River' });
      const frames = () => riverCall.evaluate(`document.querySelector('.dm-call-remote-video').getVideoPlaybackQuality().totalVideoFrames`);
      const first = await frames();
      await waitFor(async () => (await frames()) > first + 20, { ...WAIT, what: 'the blurred frames keep coming' });
      assert.ok((await sharpestStep(riverCall)) < 20, 'and stay blurred');

      await demoCall.evaluate(`document.querySelector('.dm-call-end').click()`);
      for (const p of [dm, demoMain, riverMain]) await p.close();
    });
  } finally {
    await server.close();
  }
});
