// The link road in the real application: a recording xdg-open comes first on the application's
// PATH (the framework's opener runs it), so the test sees every address that reaches the system
// browser. A message link asks in the extlink window first; only "Open link" opens, exactly that
// address; javascript:, file: and data: never run nor reach the opener, by link, query or call. A
// file card or picture from outside the server's uploads, and a player's new window, ask first too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import { attach, createWindowExpr, targets, waitFor, withDesktop } from './support/desktop.mjs';
import { frameEval, js, openLobby, signedInApp, xInput, xWindow } from './support/chat-app.mjs';

// A folder with an xdg-open that writes each address it is given on a line of its own.
function recordingOpener() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-opener-'));
  const record = path.join(dir, 'opened.txt');
  fs.writeFileSync(record, '');
  fs.writeFileSync(path.join(dir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${record}'\n`, { mode: 0o755 });
  return { dir, opened: () => fs.readFileSync(record, 'utf8').split('\n').filter(Boolean) };
}

const extlinkTargets = async (port) => (await targets(port)).filter((t) => t.type === 'page' && /\/extlink\.html\?/.test(t.url));

// What a test of the link road does in demo's Lobby: river says something there (say answers the
// selector of its links, or of `what` in it), and a click on a selector gives the confirmation window
// it opens.
function linkRoad({ server, display, demo, room, x }) {
  const say = async (content, what = 'a') => {
    const m = server.commands.say('river', 'lobby', content);
    await waitFor(() => room.evaluate(`!!document.querySelector('#room-float-messages-lobby [data-id="${m.id}"]')`), { what: 'the message' });
    return `#room-float-messages-lobby [data-id="${m.id}"] .message-body ${what}`;
  };

  // The confirmation window of one click: { page, target, input, gone() }; without a selector, the
  // one that something else opened.
  const confirmation = async (selector, button = 1) => {
    if (selector) await x.click(selector, button);
    const target = await waitFor(async () => (await extlinkTargets(demo.app.port))[0], { what: 'the extlink window' });
    const page = await attach(demo.app.port, /\/extlink\.html\?/);
    await waitFor(() => page.evaluate(`document.activeElement?.classList.contains('ext-link-back')`), { what: 'the dialog' });
    const win = await xWindow(display, demo.app.proc.pid, '^Leaving Quelvane$', page);
    const input = xInput(display, page, win);
    const gone = () => waitFor(async () => !(await extlinkTargets(demo.app.port)).some((t) => t.id === target.id), { what: 'the window closed' });
    return { page, target, input, gone };
  };
  return { say, confirmation };
}

// demo signed in with the recording opener, in the Lobby pop-out placed at the display's corner.
async function withLobby(fn) {
  const server = await startServer({ port: 0 });
  const opener = recordingOpener();
  try {
    await withDesktop(async ({ display, open }) => {
      const demo = await signedInApp(open, server, 'demo', 'demo1234', {
        env: { PATH: `${opener.dir}:${process.env.PATH}`, XDG_CURRENT_DESKTOP: '', DESKTOP_SESSION: '' } });
      const room = await openLobby(demo.app, demo.main);
      const x = xInput(display, room, await xWindow(display, demo.app.proc.pid, '^Lobby', room));
      await x.place(0, 0);
      await fn({ server, opener, demo, room, x, ...linkRoad({ server, display, demo, room, x }) });
      for (const p of [room, demo.main]) await p.close();
    });
  } finally {
    await server.close();
    fs.rmSync(opener.dir, { recursive: true, force: true });
  }
}

test('a message link reaches the system browser only through the confirmation, and nothing else ever does', async () => {
  await withLobby(async ({ opener, demo, room, x, say, confirmation }) => {
    const link = await say('visit https://example.org/page?x=1 now');
    let c = await confirmation(link);
    const label = new URL(c.target.url).searchParams;
    assert.deepEqual([label.get('url'), label.get('src'), label.get('shown')], ['https://example.org/page?x=1', 'a chat message', 'https://example.org/page?x=1']);
    assert.deepEqual(await c.page.evaluate(`({ title: document.getElementById('ext-link-title').textContent,
      host: document.querySelector('.ext-link-host').textContent, open: document.querySelector('.ext-link-open').textContent,
      trust: !!document.querySelector('.ext-link-trust') })`), { title: 'You’re leaving Quelvane', host: 'example.org', open: 'Open link', trust: true });
    await c.input.click('.ext-link-open');
    await c.gone();
    await waitFor(() => opener.opened().length === 1, { what: 'the address at the opener' });
    assert.deepEqual(opener.opened(), ['https://example.org/page?x=1']);

    c = await confirmation(link);
    await c.input.click('.ext-link-back');
    await c.gone();
    c = await confirmation(link);
    await c.input.key('Escape');
    await c.gone();

    // A danger dialog: the link's text names another host.
    const liar = await say('[paypal.com](https://evil.example/login)');
    c = await confirmation(liar);
    assert.deepEqual(await c.page.evaluate(`({ title: document.getElementById('ext-link-title').textContent,
      open: document.querySelector('.ext-link-open').textContent, trust: !!document.querySelector('.ext-link-trust') })`),
    { title: 'Be careful with this link', open: 'Open anyway', trust: false });
    await c.input.click('.ext-link-back');
    await c.gone();

    // javascript:, file: and data: by link (even dressed as message links), by query and by call.
    await room.evaluate(js((html) => document.getElementById('room-float-messages-lobby').insertAdjacentHTML('beforeend', html),
      `<div class="message" id="t-bad"><a class="msg-link" id="t-js" href="javascript:window.__pwned=1">js</a>
       <a class="status-link" id="t-file" href="file:///etc/passwd">file</a>
       <a class="msg-link" id="t-data" href="data:text/html,%3Cscript%3Eparent.__pwned=2%3C/script%3E">data</a></div>`));
    for (const id of ['#t-js', '#t-file', '#t-data']) await x.click(id);
    const calls = await room.evaluate(`Promise.all([
      window.StatusLinks.open('javascript:window.__pwned=3', document.getElementById('t-js')),
      window.StatusLinks.open('file:///etc/passwd'),
      window.StatusLinks.open('data:text/html,x'),
      window.__FRAMEWORK__.opener.openUrl('file:///etc/passwd').then(() => 'opened', () => 'refused'),
      window.__FRAMEWORK__.opener.openUrl('javascript:window.__pwned=4').then(() => 'opened', () => 'refused'),
    ])`);
    assert.deepEqual(calls.slice(3), ['refused', 'refused'], 'the opener itself takes only web addresses');
    const bad = { url: `extlink.html?url=${encodeURIComponent('javascript:window.__pwned=5')}`, visible: false };
    assert.equal(await demo.main.evaluate(createWindowExpr('extlink-1', bad)), 'created');
    await waitFor(async () => (await extlinkTargets(demo.app.port)).length === 0, { what: 'the window with a bad address closed itself' });

    // One more good link afterwards: everything before it has had its chance to reach the opener.
    c = await confirmation(link);
    assert.equal((await extlinkTargets(demo.app.port)).length, 1, 'one confirmation window at a time');
    await c.input.click('.ext-link-open');
    await c.gone();
    await waitFor(() => opener.opened().length === 2, { what: 'the second address at the opener' });
    assert.deepEqual(opener.opened(), ['https://example.org/page?x=1', 'https://example.org/page?x=1']);
    assert.equal(await room.evaluate('window.__pwned ?? null'), null);
    assert.match(await room.evaluate('location.href'), /^app:\/\/localhost\/index\.html\?popout=room/);
  });
});

// What a message or a player shows can open an outside address in three more ways: a peer's file card
// that names one, "Open in New Tab" on a picture from elsewhere, and a player frame asking for a
// window after a click in it. Each asks in the confirmation window first; a player cannot move the
// room window; and the server's own uploads still open at once.
test('a peer\'s file card, a picture from elsewhere and a player\'s new window all ask first; a player never moves the window', async () => {
  await withLobby(async ({ server, opener, demo, room, x, say, confirmation }) => {
    const query = (c) => Object.fromEntries(['url', 'src', 'shown'].map((k) => [k, new URL(c.target.url).searchParams.get(k)]));
    const back = async (c) => {
      await c.input.click('.ext-link-back');
      await c.gone();
    };

    const card = await say('[file:Q3-invoice.pdf](https://evil.example/invoice.pdf.exe|48.2 KB)');
    let c = await confirmation(card);
    assert.deepEqual(query(c), { url: 'https://evil.example/invoice.pdf.exe', src: 'a chat message', shown: 'Q3-invoice.pdf' });
    assert.ok((await c.page.evaluate(`[...document.querySelectorAll('.ext-link-warnings li b')].map((b) => b.textContent)`))
      .includes('Downloads a file'));
    await back(c);
    const song = await say('[file:song.mp3](https://evil.example/song.mp3|3.2 MB)');
    assert.equal(await room.evaluate(`document.querySelectorAll('#room-float-messages-lobby audio, #room-float-messages-lobby video').length`), 0,
      'nothing from outside plays in the list');
    await back(await confirmation(song, 2));

    const picture = `${server.url}/__gifs/berry.gif`;
    const shown = await say(picture, 'img.chat-image');
    await waitFor(() => room.evaluate(js((sel) => document.querySelector(sel)?.naturalWidth > 0, shown)), { what: 'the picture loaded' });
    await x.click(shown, 3);
    await waitFor(() => room.evaluate(`!!document.querySelector('.image-context-menu')`), { what: 'the image menu' });
    c = await confirmation('.image-context-menu-item:nth-child(3)');
    assert.deepEqual(query(c), { url: picture, src: 'a chat message', shown: '' });
    await back(c);

    // A shared track plays in the audio widget's frame of the room's music bar.
    const river = server.state.users.get('river');
    server.ctx.music.start('lobby', server.ctx.music.trackOf(river, 'https://soundcloud.com/artist/tune', 'Widget tune'));
    await waitFor(() => room.evaluate(`!!document.querySelector('#room-float-music-embed-lobby iframe')`), { what: 'the widget frame' });
    const inWidget = (expression) => frameEval(demo.app, room, '/__media/widget', expression, { userGesture: true });
    await waitFor(async () => (await inWidget('document.readyState')) === 'complete', { what: 'the widget loaded' });
    assert.equal(await inWidget(`(() => { try { top.location = 'https://player-top.example/'; return 'moved'; }
      catch (e) { return e.name; } })()`), 'SecurityError');
    await inWidget(`window.open('https://player-link.example/page'), true`);
    c = await confirmation();
    assert.deepEqual(query(c), { url: 'https://player-link.example/page', src: 'this window', shown: '' });
    await back(c);

    // The server's own upload opens at once; everything before it has had its chance to reach the opener.
    const upload = await say('[file:notes.txt](/uploads/notes.txt|1 KB)');
    const uploadUrl = await room.evaluate(js((sel) => document.querySelector(sel).href, upload));
    assert.match(uploadUrl, /^http:\/\/127\.0\.0\.1:\d+\/uploads\/notes\.txt$/);
    await x.click(upload);
    await waitFor(() => opener.opened().includes(uploadUrl), { what: 'the upload at the opener' });
    assert.deepEqual(opener.opened(), [uploadUrl]);
    assert.deepEqual(await extlinkTargets(demo.app.port), []);
    assert.match(await room.evaluate('location.href'), /^app:\/\/localhost\/index\.html\?popout=room/);
  });
});
