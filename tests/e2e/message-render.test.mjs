// Rendered messages in Chromium, in the live main page: hostile text never runs and stays text; an
// uploaded picture opens in the viewer (reduced when very large) and its menu saves and copies it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, demoSession } from './support/harness.mjs';
import { HOSTILE_CASES, HOSTILE_EMOJI, allowListViolations } from '../web/fixtures/hostile-messages.mjs';

const MODULES = ['net/server-picker.js', 'messages/renderer.js', 'messages/emoji.js', 'messages/message-media.js',
  'messages/upload.js', 'state/client-state.js', 'ui/image-viewer.js'];

// The main page, with the renderer's modules at hand as window.t and a message list to draw into.
async function renderPage(h) {
  const page = await h.open({ path: 'index.html' });
  await page.setViewportSize({ width: 1280, height: 4000 });
  const { zomel_token: token } = demoSession(h.chat);
  await page.evaluate(async ({ modules, base, token: t }) => {
    const [picker, renderer, emoji, media, upload, state, viewer] = await Promise.all(modules.map((m) => import(`/__src/${m}`)));
    picker.ServerPicker.base = base;
    sessionStorage.setItem('zomel_token', t);
    const sent = [];
    state.clientState.socket = { emit: (event, payload) => sent.push([event, payload]) };
    const list = document.createElement('div');
    list.id = 't-list';
    list.className = 'room-float-messages';
    // Where a floating room window would be: over the sign-in screen, under the viewer.
    Object.assign(list.style, { position: 'fixed', inset: '0', overflow: 'auto', zIndex: '10000000' });
    document.body.appendChild(list);
    media.wireMessageMedia(list);
    const add = (label, text) => {
      const cell = document.createElement('div');
      cell.className = 'message-content';
      cell.dataset.label = label;
      renderer.renderMessageBody(cell, text);
      list.appendChild(cell);
      return cell;
    };
    window.t = { renderer, emoji, upload, viewer, sent, list, add };
  }, { modules: MODULES, base: h.chat.url, token });
  return page;
}

test('hostile messages render only allow-listed markup, keep their text and run nothing', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await renderPage(h);
  await page.addStyleTag({ content: '#t-list img { max-height: 16px; }' });
  await page.evaluate(({ emoji, cases }) => {
    window.t.emoji.setCustomEmoji(emoji);
    for (const [label, text] of cases) window.t.add(label, text);
  }, { emoji: HOSTILE_EMOJI, cases: HOSTILE_CASES });
  // Every picture has loaded or failed, so any handler it carried would have run by now.
  await page.waitForFunction(() => {
    const pictures = [...document.querySelectorAll('#t-list img')];
    return pictures.length > 0 && pictures.every((i) => i.complete);
  });
  await page.evaluate(() => {
    for (const el of document.querySelectorAll('#t-list *')) {
      for (const type of ['mouseover', 'mouseenter', 'focus', 'animationstart']) el.dispatchEvent(new Event(type, { bubbles: true }));
    }
  });
  const violations = await page.evaluate(`[...document.querySelectorAll('#t-list .message-content')]
    .flatMap((cell) => (${allowListViolations})(cell))`);
  assert.deepEqual(violations, []);
  const texts = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#t-list .message-content')]
    .map((c) => [c.dataset.label, c.textContent])));
  for (const [label, , visible] of HOSTILE_CASES) {
    for (const v of visible) assert.ok(texts[label].includes(v), `${label}: keeps ${JSON.stringify(v)}`);
  }
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(h.errors, []);
});

// A JPEG of the given size made by the page, uploaded by the real upload path under the given name.
const uploadPicture = (page, name, type) => page.evaluate(async ({ name: n, type: ty }) => {
  const canvas = document.createElement('canvas');
  canvas.width = 4000;
  canvas.height = 2000;
  const g = canvas.getContext('2d');
  g.fillStyle = '#3080c0';
  g.fillRect(0, 0, 4000, 2000);
  const jpeg = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.8));
  return window.t.upload.uploadAttachment(new File([jpeg], n, { type: ty }), 'lobby');
}, { name, type });

const shown = (page) => page.evaluate(async () => {
  const img = document.getElementById('lightbox-img');
  await img.decode();
  return { blob: img.src.startsWith('blob:'), width: img.naturalWidth, height: img.naturalHeight };
});

test('an uploaded 4000 × 2000 picture opens reduced to 3000 × 1500; a GIF of that size stays whole', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await renderPage(h);
  const url = await uploadPicture(page, 'big.jpg', 'image/jpeg');
  assert.match(url, /^\/uploads\/.+\.jpg$/);
  assert.deepEqual(await page.evaluate(() => window.t.sent), [['send-message', { code: 'lobby', content: url }]]);

  // The message shows the picture; a click on it opens the viewer with the reduced copy.
  await page.evaluate((u) => window.t.add('upload', u), url);
  const reduced = page.evaluate(() => new Promise((resolve) => {
    const img = document.getElementById('lightbox-img');
    new MutationObserver(() => { if (img.src.startsWith('blob:')) resolve(true); }).observe(img, { attributes: true });
  }));
  await page.click('#t-list img.chat-image');
  await reduced;
  assert.deepEqual(await shown(page), { blob: true, width: 3000, height: 1500 });
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('image-lightbox').style.display), 'none');

  const gif = await uploadPicture(page, 'big.gif', 'image/gif');
  assert.match(gif, /\.gif$/);
  assert.equal(await page.evaluate((u) => window.t.viewer.openImageViewer(u), `${h.chat.url}${gif}`), false);
  assert.deepEqual(await shown(page), { blob: false, width: 4000, height: 2000 });
  assert.deepEqual(h.errors, []);
});

test('the image menu of a message picture saves through the shell and copies it as PNG', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await renderPage(h);
  const url = await uploadPicture(page, 'copy.jpg', 'image/jpeg');
  await page.evaluate((u) => window.t.add('upload', u), url);
  const absolute = `${h.chat.url}${url}`;

  await page.click('#t-list img.chat-image', { button: 'right' });
  await page.click('.image-context-menu >> text=Save Image');
  const call = await h.hub.waitForCall('save_image_to_downloads');
  assert.deepEqual(call.args, { url: absolute });
  assert.equal(await page.locator('.image-context-menu').count(), 0, 'choosing closes the menu');

  await page.evaluate(() => {
    window.t.copied = null;
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { write: async ([item]) => {
      const png = await item.getType('image/png');
      const bitmap = await createImageBitmap(png);
      window.t.copied = { types: item.types, type: png.type, width: bitmap.width };
    } } });
  });
  await page.click('#t-list img.chat-image', { button: 'right' });
  await page.click('.image-context-menu >> text=Copy Image');
  await page.waitForFunction(() => window.t.copied !== null);
  assert.deepEqual(await page.evaluate(() => window.t.copied), { types: ['image/png'], type: 'image/png', width: 4000 });
  assert.deepEqual(h.errors, []);
});
