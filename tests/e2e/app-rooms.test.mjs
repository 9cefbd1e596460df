// Rooms between two real instances under Xvfb with openbox, each with its own HOME: demo opens Lobby
// and Music Lounge from the room list, messages pushed into Lobby (hostile ones stay text), river
// sends a picture and a file with markup in its name through the composer, demo views the picture
// and saves it into Downloads, a ban with a hostile reason, and a room pop-out asked twice to close.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { allowedOrigins, attach, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { js, openLobby, signIn, signedInApp, xdo, xInput, xWindow } from './support/chat-app.mjs';
import { allowListViolations, HOSTILE_CASES } from '../web/fixtures/hostile-messages.mjs';

const WAIT = { timeout: 30000 };
// A file name cannot hold a slash, so no closing tags.
const PDF_NAME = '<img src=x onerror="window.__pwned=1"><b>Q3 & report.pdf';
const REASON = '<img src=x onerror="window.__pwned=2"><script>window.__pwned=3</script>Flooding';
const PDF = '%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n' +
  'trailer << /Root 1 0 R >>\n%%EOF\n';

const roomPage = (app, code) => attach(app.port, new RegExp(`popout=room&code=${code}(&|$)`), WAIT);
const gone = (app, code) => waitFor(async () => !(await targets(app.port)).some((t) => t.url.includes(`popout=room&code=${code}`)),
  { ...WAIT, what: `the ${code} pop-out gone` });
const joined = (room, code) => waitFor(() => room.evaluate(js((c) => {
  const el = document.getElementById(`room-float-modal-${c}`);
  return !!el && el.style.display === 'flex' && !document.querySelector(`#room-float-messages-${c}:empty`);
}, code)), { ...WAIT, what: `${code} open` });
const socketEvents = (server, event, user) => server.log.filter((e) => e.kind === 'socket' && e.event === event
  && server.state.userByToken(e.auth?.token)?.username === user);

// The room list pop-out, opened with the home's button, once its last row is there; l: real input into it.
async function roomList(display, app, main) {
  const m = xInput(display, main, await xWindow(display, app.proc.pid, '^Quelvane$', main));
  await m.click('#home-open-rooms-btn');
  const list = await attach(app.port, /popout=rooms/, WAIT);
  await waitFor(() => list.evaluate(`!!document.querySelector('#home-room-items .room-list-item[data-code="music"]')`),
    { ...WAIT, what: 'the rows' });
  return { list, l: xInput(display, list, await xWindow(display, app.proc.pid, '^Available Rooms$', list)) };
}

// The rail entries of a room window that stick out of the rail or out of themselves, and the rail's
// scroll width against its width.
const railFit = (room, code) => room.evaluate(js((c) => {
  const rail = document.querySelector(`#room-float-modal-${c} .room-cmdbar`);
  const box = rail.getBoundingClientRect();
  const offenders = [...rail.querySelectorAll('button')].filter((b) => b.getClientRects().length).map((b) => {
    const r = b.getBoundingClientRect();
    const inside = r.left >= box.left && r.right <= box.right;
    return inside && b.scrollWidth <= b.clientWidth ? null : `${b.id || b.className} "${b.textContent.trim()}"`;
  }).filter(Boolean);
  return { scrollWidth: rail.scrollWidth, width: rail.clientWidth, offenders };
}, code));

// A file from river's disk into the composer's file input, as the file chooser would hand it over,
// then Enter: the one pending file goes up and out as a message.
async function sendFile(server, room, r, file) {
  const before = server.commands.messagesOf('lobby').length;
  const { root } = await room.client.DOM.getDocument();
  const { nodeId } = await room.client.DOM.querySelector({ nodeId: root.nodeId, selector: '#room-float-file-input-lobby' });
  await room.client.DOM.setFileInputFiles({ nodeId, files: [file] });
  await waitFor(() => room.evaluate(`document.getElementById('room-float-file-queue-bar-lobby').style.display === ''`),
    { what: 'the file bar' });
  await r.click('#room-float-input-lobby');
  await r.key('Return');
  return waitFor(() => server.commands.messagesOf('lobby').slice(before).find((m) => m.username === 'river'),
    { ...WAIT, what: `river's ${path.basename(file)} on the server` });
}

test('rooms from the list, a picture and a file from river, the viewer and saving, a ban, a doubled close', async () => {
  const server = await startServer({ port: 0 });
  const files = tempHome('qv-files-');
  const demoHome = tempHome('qv-demo-');
  const png = solidPng(64, 48, [200, 40, 90]);
  const pngFile = path.join(files, 'sunset.png');
  const pdfFile = path.join(files, PDF_NAME);
  fs.writeFileSync(pngFile, png);
  fs.writeFileSync(pdfFile, PDF);
  try {
    await withDesktop(async ({ display, open }) => {
      fs.mkdirSync(path.join(demoHome, '.config'));
      fs.writeFileSync(path.join(demoHome, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
      // The shell downloads the picture itself, from the address the page was built for: only the
      // engine maps that onto the test server, so the shell's own requests go there as to a proxy.
      const demoApp = await open(demoHome, { server: server.url, env: { http_proxy: server.url } });
      const main = await signIn(demoApp, 'demo', 'demo1234');

      // The room list in its pop-out; a double-click on a row opens that room in a pop-out of its own.
      const { list, l } = await roomList(display, demoApp, main);
      assert.deepEqual(await list.evaluate(`[...document.querySelectorAll('#home-room-items .room-list-item')]
        .map((r) => [r.dataset.code, r.querySelector('.room-list-name').textContent])`), [['lobby', 'Lobby'], ['music', 'Music Lounge']]);
      await l.place(0, 0);
      await l.doubleClick('#home-room-items .room-list-item[data-code="lobby"]');
      const lobby = await roomPage(demoApp, 'lobby');
      await joined(lobby, 'lobby');
      await l.doubleClick('#home-room-items .room-list-item[data-code="music"]');
      const music = await roomPage(demoApp, 'music');
      await joined(music, 'music');
      // Lobby's record says demo is a member; Music Lounge needs the join first.
      assert.deepEqual(socketEvents(server, 'join-channel', 'demo').map((e) => e.payload), [{ code: 'music' }]);
      assert.deepEqual(server.commands.openRoomsOf('demo').sort(), ['lobby', 'music']);
      assert.equal(await music.evaluate(`document.getElementById('room-float-name-music').textContent`), 'Music Lounge');

      // Messages pushed into Lobby appear, hostile ones as text: only what the renderer makes, the text readable.
      const pushed = HOSTILE_CASES.map(([, text]) => server.commands.say('river', 'lobby', text));
      await waitFor(() => lobby.evaluate(`!!document.querySelector('#room-float-messages-lobby [data-id="${pushed.at(-1).id}"]')`),
        { ...WAIT, what: 'the pushed messages' });
      const bodies = await lobby.evaluate(`${JSON.stringify(pushed.map((m) => m.id))}.map((id) => {
        const el = document.querySelector('#room-float-messages-lobby [data-id="' + id + '"] .message-body');
        for (const e of el.querySelectorAll('*')) for (const type of ['mouseover', 'mouseenter']) e.dispatchEvent(new Event(type, { bubbles: true }));
        return el && { text: el.textContent, bad: (${allowListViolations})(el) };
      })`);
      HOSTILE_CASES.forEach(([label, , kept], i) => {
        assert.deepEqual(bodies[i].bad, [], label);
        for (const k of kept) assert.ok(bodies[i].text.includes(k), `${label}: "${k}" in "${bodies[i].text}"`);
      });
      assert.equal(await lobby.evaluate('window.__pwned ?? null'), null);

      // river sends a picture and a PDF whose name is markup.
      const river = await signedInApp(open, server, 'river', 'river1234');
      const roomR = await openLobby(river.app, river.main);
      const r = xInput(display, roomR, await xWindow(display, river.app.proc.pid, '^Lobby', roomR));
      await r.place(820, 0);
      const picture = await sendFile(server, roomR, r, pngFile);
      assert.match(picture.content, /^\/uploads\/[\w.-]+\.png$/);
      const card = await sendFile(server, roomR, r, pdfFile);
      assert.match(card.content, /^\[file:.*\]\(\/uploads\/[\w.-]+\.pdf\|\d+ B\)$/);

      // demo sees both: the picture, and the card with the name as text.
      const d = xInput(display, lobby, await xWindow(display, demoApp.proc.pid, '^Lobby', lobby));
      await d.place(0, 0);
      const pictureAt = `#room-float-messages-lobby [data-id="${picture.id}"] img.chat-image`;
      // The page knows the server by the origin it was built for, which the engine maps onto the test server.
      const pictureUrl = await waitFor(() => lobby.evaluate(js((s) => {
        const img = document.querySelector(s);
        return !!img && img.complete && img.naturalWidth === 64 && img.src;
      }, pictureAt)), { ...WAIT, what: 'the picture for demo' });
      const base = new URL(pictureUrl).origin;
      assert.ok(allowedOrigins().includes(base), `${pictureUrl} is on an allowed origin`);
      assert.equal(pictureUrl, `${base}${picture.content}`);
      const shownCard = await waitFor(() => lobby.evaluate(js((id) => {
        const a = document.querySelector(`#room-float-messages-lobby [data-id="${id}"] .message-body a.file-attachment-link`);
        return a && { name: a.querySelector('.file-attachment-name').textContent, icon: a.querySelector('.file-attachment-icon').textContent,
          download: a.getAttribute('download'), href: a.getAttribute('href'), size: a.querySelector('.file-attachment-size').textContent,
          tags: [...a.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()) };
      }, card.id)), { ...WAIT, what: 'the file card for demo' });
      assert.deepEqual(shownCard, { name: PDF_NAME, icon: '📄', download: PDF_NAME, href: `${base}${/\((\S+)\|/.exec(card.content)[1]}`,
        size: `${Buffer.byteLength(PDF)} B`, tags: ['span', 'div', 'span', 'span'] });

      // The viewer opens on a click and closes with Escape; the picture's menu saves it into Downloads.
      await d.click(pictureAt);
      await waitFor(() => lobby.evaluate(js((url) => document.getElementById('image-lightbox').style.display === 'flex'
        && document.getElementById('lightbox-img').src === url, pictureUrl)), { what: 'the viewer' });
      await d.key('Escape');
      await waitFor(() => lobby.evaluate(`document.getElementById('image-lightbox').style.display === 'none'`), { what: 'the viewer closed' });
      await d.click(pictureAt, 3);
      await waitFor(() => lobby.evaluate(`document.querySelectorAll('.image-context-menu button').length === 3`), { what: 'the image menu' });
      await d.click('.image-context-menu button:first-child');
      const downloads = path.join(demoHome, 'Downloads');
      // The name is taken (created) before the bytes go in: the file is read once it is whole.
      const saved = await waitFor(() => {
        const names = fs.existsSync(downloads) ? fs.readdirSync(downloads) : [];
        return names.length === 1 && fs.statSync(path.join(downloads, names[0])).size >= png.length && names[0];
      }, { ...WAIT, what: 'the picture in Downloads' });
      assert.equal(saved, path.basename(picture.content));
      assert.ok(fs.readFileSync(path.join(downloads, saved)).equals(png), 'the saved bytes are the picture');

      assert.equal(await lobby.evaluate('window.__pwned ?? null'), null);

      // A ban with a hostile reason: the room goes at once, the reason shows as text, OK closes the window.
      server.commands.push('demo', 'room:user_banned', { channelCode: 'lobby', userId: 1, reason: REASON });
      const notice = await waitFor(() => lobby.evaluate(`(() => {
        const n = document.getElementById('room-access-denied-modal');
        return n && { lines: [...n.querySelectorAll('*')].filter((e) => !e.children.length).map((e) => e.textContent),
          markup: n.querySelectorAll('img, script, b').length, room: document.getElementById('room-float-modal-lobby').style.display,
          pwned: window.__pwned ?? null };
      })()`), { what: 'the ban notice' });
      assert.deepEqual(notice, { lines: ['🔨', 'You have been banned from this room.', '# Lobby', `Reason: ${REASON}`, 'OK'], markup: 0, room: 'none',
        pwned: null });
      await d.click('#room-access-denied-modal button');
      await gone(demoApp, 'lobby');
      assert.equal(await music.evaluate(`document.getElementById('room-float-modal-music').style.display`), 'flex', 'the other room stays');

      // Two close requests while the server has not answered the first: one "leave-room-modal".
      server.commands.silence('leave-room-modal');
      await music.evaluate(`window.__FRAMEWORK__.window.getCurrentWindow().listen('framework://close-requested', () => {
        localStorage.setItem('qv_test_close_requests', String(Number(localStorage.getItem('qv_test_close_requests') || 0) + 1));
      })`);
      const mu = xInput(display, music, await xWindow(display, demoApp.proc.pid, '^Music Lounge', music));
      await mu.key('alt+F4', 'alt+F4');
      await gone(demoApp, 'music');
      // The store reaches the main window a moment later: both requests did arrive at the pop-out.
      await waitFor(() => main.evaluate(`localStorage.getItem('qv_test_close_requests') === '2'`), { what: 'two close requests' });
      assert.deepEqual(socketEvents(server, 'leave-room-modal', 'demo').map((e) => e.payload), [{ code: 'music' }]);

      for (const p of [main, list, roomR, river.main]) assert.equal(await p.evaluate('window.__pwned ?? null'), null);
      for (const p of [main, list, lobby, music, roomR, river.main]) await p.close().catch(() => {});
    });
  } finally {
    await server.close();
    for (const dir of [files, demoHome]) fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a room pop-out opened from the list and made as small as it goes shows every rail entry whole; ▬ shrinks it further', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ display, open }) => {
      const app = await open(tempHome(), { server: server.url });
      const main = await signIn(app, 'demo', 'demo1234');
      const { list, l } = await roomList(display, app, main);
      await l.doubleClick('#home-room-items .room-list-item[data-code="lobby"]');
      const lobby = await roomPage(app, 'lobby');
      await joined(lobby, 'lobby');

      // Dragged down to its minimum, the way a user shrinks it; the rail has its camera label and Services by then.
      await xdo(display, 'windowsize', await xWindow(display, app.proc.pid, '^Lobby', lobby), 715, 600);
      await waitFor(() => lobby.evaluate(`innerWidth === 715 && innerHeight === 600
        && document.getElementById('room-float-modal-lobby').classList.contains('rs-stage-on')
        && !!document.querySelector('#room-float-tb-cam-lobby .room-toolbar-label')
        && !!document.querySelector('#room-float-modal-lobby .rs-rail-cmds [data-action="open-services"]')`),
      { ...WAIT, what: 'the Lobby pop-out at 715 × 600 with its rail' });
      // The camera's label as it reads when off, starting and on.
      for (const label of ['Camera', 'Starting…', 'Stop Camera']) {
        await lobby.evaluate(js((t) => { document.querySelector('#room-float-tb-cam-lobby .room-toolbar-label').textContent = t; }, label));
        const fit = await railFit(lobby, 'lobby');
        assert.deepEqual(fit.offenders, [], `${label}: every entry inside the rail`);
        assert.ok(fit.scrollWidth <= fit.width, `${label}: no sideways scrolling (${fit.scrollWidth} > ${fit.width})`);
      }

      // ▬ makes the X window 573 × 538, below the minimum it opened with; ▭ gives it its room size back.
      const id = await xWindow(display, app.proc.pid, '^Lobby', lobby);
      const geometry = async () => {
        const g = (await xdo(display, 'getwindowgeometry', '--shell', id)).stdout;
        return [Number(/WIDTH=(\d+)/.exec(g)[1]), Number(/HEIGHT=(\d+)/.exec(g)[1])];
      };
      const sized = (w, h) => waitFor(async () => String(await geometry()) === `${w},${h}`, { ...WAIT, what: `the Lobby window at ${w} × ${h}` });
      const lb = xInput(display, lobby, id);
      await lb.click('#room-float-size-compact-btn-lobby');
      await sized(573, 538);
      assert.ok(await lobby.evaluate(`document.getElementById('room-float-modal-lobby').classList.contains('room-float-size-compact')`));
      // The room size is the one the user last gave a room pop-out, else the default 716 × 672.
      const saved = JSON.parse(await lobby.evaluate(`localStorage.getItem('zomel_room_window_size') || 'null'`));
      await lb.click('#room-float-size-default-btn-lobby');
      await sized(saved?.width ?? 716, saved?.height ?? 672);
      for (const p of [main, list, lobby]) await p.close().catch(() => {});
    });
  } finally {
    await server.close();
  }
});
