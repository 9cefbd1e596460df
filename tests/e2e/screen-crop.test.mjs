// The screen-area crop in Chromium on a painted canvas capture: the area picker drawn with the mouse,
// and the cropped picture through both paths (track processor and the canvas fallback).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';
import { until } from './support/wait.mjs';

// A 1366 × 768 source: red left half, blue right half, kept changing so frames keep coming.
async function cropThrough(page, useProcessor) {
  await page.evaluate((processor) => {
    if (!processor) window.MediaStreamTrackProcessor = undefined;
    const c = document.createElement('canvas');
    c.width = 1366;
    c.height = 768;
    const ctx = c.getContext('2d');
    let n = 0;
    setInterval(() => {
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(0, 0, 683, 768);
      ctx.fillStyle = '#0000ff';
      ctx.fillRect(683, 0, 683, 768);
      ctx.fillStyle = n++ % 2 ? '#00ff00' : '#00ff01';
      ctx.fillRect(0, 0, 2, 2);
    }, 30);
    window.__choice = window.ScreenCrop.choose(c.captureStream(30));
  }, useProcessor);
  await page.waitForFunction(() => document.querySelector('.qv-crop-stage video')?.style.width);
  const box = await page.evaluate(() => {
    const v = document.querySelector('.qv-crop-stage video').getBoundingClientRect();
    return { x: v.left, y: v.top, w: v.width, h: v.height };
  });
  // From a quarter to three quarters across, over the whole height (the pointer is held inside the frame).
  await page.mouse.move(box.x + box.w * 0.25, box.y + 1);
  await page.mouse.down();
  await page.mouse.move(box.x + box.w * 0.5, box.y + box.h / 2, { steps: 4 });
  await page.mouse.move(box.x + box.w * 0.75, box.y + box.h + 10, { steps: 4 });
  await page.mouse.up();
  await page.click('.qv-crop-ok');
  await page.evaluate(async () => {
    const v = document.createElement('video');
    v.muted = true;
    v.srcObject = await window.__choice;
    document.body.append(v);
    await v.play();
    window.__cropped = v;
  });
  await until(() => page.evaluate(() => window.__cropped.videoWidth > 0), { what: 'a cropped frame', timeoutMs: 15000, interval: 50 });
  return page.evaluate(() => {
    const v = window.__cropped;
    const stream = v.srcObject;
    const c = document.createElement('canvas');
    c.width = v.videoWidth;
    c.height = v.videoHeight;
    const ctx = c.getContext('2d');
    ctx.drawImage(v, 0, 0);
    const at = (x, y) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return { width: v.videoWidth, height: v.videoHeight, left: at(Math.floor(c.width * 0.25), c.height / 2),
      right: at(Math.floor(c.width * 0.75), c.height / 2), hint: stream.getVideoTracks()[0].contentHint,
      settings: stream.getVideoTracks()[0].getSettings() };
  });
}

const near = (a, b) => Math.abs(a - b) <= 4;
const red = (p) => p[0] > 200 && p[2] < 60;
const blue = (p) => p[2] > 200 && p[0] < 60;

for (const [path, useProcessor] of [['track processor', true], ['canvas', false]]) {
  test(`the middle of a two-colour screen, cropped through the ${path}`, async (t) => {
    const h = await startHarness();
    t.after(() => h.close());
    const page = await h.open({ path: '__blank.html' });
    await page.addScriptTag({ url: '/js/screen-crop.js' });
    const out = await cropThrough(page, useProcessor);
    assert.ok(out.width % 2 === 0 && near(out.width, 684), `width ${out.width}`);
    assert.ok(near(out.height, 768), `height ${out.height}`);
    assert.ok(red(out.left), `left half red: ${out.left}`);
    assert.ok(blue(out.right), `right half blue: ${out.right}`);
    assert.equal(out.hint, 'detail');
    assert.equal(out.settings.width, out.width);
  });
}
