// Music and games between two running instances (own HOMEs) under Xvfb, against the local test server:
// demo queues Harbour Lights from the music panel and both bars play it in step; river's pause stops both;
// the end starts the next track once; Name That Tune keeps the title from river until river names it;
// trivia scores river's "Mars" on both scoreboards; karaoke's watch window has no bridge and closes with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import fs from 'node:fs';
import path from 'node:path';
import { clickControl as click, frameEval, js, press, roomPopout, signIn, signedInApp } from './support/chat-app.mjs';
import { callEverything, refusal } from './support/hostile.mjs';
import { attach, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';

const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

async function openMusicRoom(app, main) {
  const room = await roomPopout(app, main, 'music', 'Music Lounge');
  await waitFor(() => room.evaluate(`document.getElementById('room-float-modal-music')?.style.display === 'flex'
    && !!document.querySelector('#room-float-fmt-toolbar-music [data-cmd="bold"]')`), { timeout: 30000, what: 'Music Lounge joined' });
  return room;
}

async function say(room, words) {
  await room.evaluate(`document.getElementById('room-float-input-music').focus()`);
  await room.client.Input.insertText({ text: words });
  for (const type of ['keyDown', 'keyUp']) {
    await room.client.Input.dispatchKeyEvent({ type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  }
}

const audioOf = (app, room) => frameEval(app, room, '/dj-player.html',
  `(() => { const a = document.getElementById('a'); return a && a.src ? { t: a.currentTime, paused: a.paused, src: a.src } : null; })()`);
const serverMusic = async (server) => (await fetch(`${server.url}/__test/music/music`)).json();
const control = (server, body) => fetch(`${server.url}/__test/music/music/control`, { method: 'POST',
  headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

test('music, Name That Tune and trivia between demo and river in Music Lounge', async () => {
  const server = await startServer({ port: 0 });
  // The room's toolbar shows the game buttons to its creator and from level 30: demo made the room.
  server.state.channels.find((c) => c.code === 'music').created_by = server.state.users.get('demo').id;
  server.state.users.get('river').effectiveLevel = 30;
  try {
    await withDesktop(async ({ open }) => {
      const d = await signedInApp(open, server, 'demo', 'demo1234');
      const r = await signedInApp(open, server, 'river', 'river1234');
      const demo = await openMusicRoom(d.app, d.main);
      const river = await openMusicRoom(r.app, r.main);
      await waitFor(() => server.commands.voiceMembers('music').length === 2, { timeout: 30000, what: 'both in voice' });

      // demo's music panel: the Room tab, a search, Harbour Lights added to the room queue.
      await waitFor(() => click(demo, '#room-float-tb-ytmusic-music'), { what: 'the music button' });
      const panel = await attach(d.app.port, /popout=music/);
      await waitFor(() => panel.evaluate(`!!document.querySelector('#music-popout-view .rfm-tab-room')`), { timeout: 30000, what: 'the panel' });
      // The panel shows before it listens; the room lights its queue button at the panel's hello,
      // which comes once it does. The room answers a search only for a panel it has heard from.
      await waitFor(() => demo.evaluate(`!!document.querySelector('#room-float-music-queue-btn-music.active')`),
        { timeout: 30000, what: 'the panel heard by its room' });
      await press(panel, '#music-popout-view .rfm-tab-room');
      await panel.evaluate(js(() => {
        const f = document.querySelector('#music-popout-view .rfm-search-input');
        f.value = 'harbour';
        document.querySelector('#music-popout-view .rfm-search-btn').click();
      }));
      await waitFor(() => panel.evaluate(`[...document.querySelectorAll('#music-popout-view .rfm-result')]
        .some((r) => r.querySelector('.rfm-result-title').textContent === 'Harbour Lights')`), { what: 'Harbour Lights found' });
      await panel.evaluate(`[...document.querySelectorAll('#music-popout-view .rfm-result')]
        .find((r) => r.querySelector('.rfm-result-title').textContent === 'Harbour Lights').querySelector('.rfm-add-btn').click()`);

      for (const [app, room] of [[d.app, demo], [r.app, river]]) {
        await waitFor(async () => (await text(room, '#room-float-music-label-music')) === 'Harbour Lights', { what: 'the bar' });
        await waitFor(async () => { const a = await audioOf(app, room); return a && !a.paused && a.t > 1; },
          { timeout: 30000, what: 'the tone playing' });
        const [a, s] = await Promise.all([audioOf(app, room), serverMusic(server)]);
        assert.ok(Math.abs(a.t - s.positionSeconds) < 1.5, `in step: ${a.t} vs ${s.positionSeconds}`);
      }
      await waitFor(() => panel.evaluate(`document.querySelector('#music-popout-view .rfm-now-title').textContent === 'Harbour Lights'`),
        { what: 'the panel shows the shared track' });

      await control(server, { action: 'pause', username: 'river' });
      for (const [app, room] of [[d.app, demo], [r.app, river]]) {
        await waitFor(async () => (await text(room, '#room-float-music-hint-music')) === 'river paused playback.', { what: 'the hint' });
        await waitFor(async () => (await audioOf(app, room))?.paused, { what: 'paused' });
      }

      // The next track is queued; the current one is moved to its last seconds and ends on both.
      await say(demo, '/play https://youtu.be/qvNeonTide1');
      await waitFor(async () => (await serverMusic(server)).queue.length === 1, { what: 'the second track queued' });
      await control(server, { action: 'play', username: 'demo' });
      await fetch(`${server.url}/__test/music/music/control`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ action: 'seek', username: 'demo', positionSeconds: 57 }) });
      await waitFor(async () => (await serverMusic(server)).active?.videoId === 'qvNeonTide1', { timeout: 20000, what: 'the next track' });
      await waitFor(async () => (await text(river, '#room-float-music-label-music'))?.endsWith('Neon Tide'), { what: 'the next title' });
      await new Promise((res) => setTimeout(res, 1500));
      assert.equal(server.log.filter((e) => e.kind === 'socket' && e.event === 'music-finished').length >= 1, true);
      assert.equal((await serverMusic(server)).active?.videoId, 'qvNeonTide1', 'advanced once, not twice');

      // Name That Tune: demo is the Game Master.
      await press(demo, '#room-float-tb-ntt-music');
      const ntt = await attach(d.app.port, /popout=ntt/);
      await waitFor(() => ntt.evaluate(`!!document.querySelector('#game-popout-view .ntt-search-input')`), { timeout: 30000, what: 'the NTT panel' });
      await ntt.evaluate(js(() => {
        document.querySelector('#game-popout-view .ntt-search-input').value = 'harbour lights';
        document.querySelector('#game-popout-view .ntt-search-panel .ntt-search-btn').click();
      }));
      await waitFor(() => ntt.evaluate(`[...document.querySelectorAll('#game-popout-view .ntt-search-panel .ntt-result-title')]
        .some((e) => e.textContent === 'Harbour Lights')`), { what: 'the NTT results' });
      assert.equal(await ntt.evaluate(`[...document.querySelectorAll('#game-popout-view .ntt-search-panel .ntt-result-title')]
        .some((e) => /remix/i.test(e.textContent))`), false, 'remixes are dropped');
      await ntt.evaluate(`[...document.querySelectorAll('#game-popout-view .ntt-search-panel .ntt-result')]
        .find((r) => r.querySelector('.ntt-result-title').textContent === 'Harbour Lights').querySelector('.ntt-select-btn').click()`);
      await press(ntt, '#game-popout-view .ntt-ready-panel .ntt-start-btn');
      await waitFor(async () => (await text(ntt, '#game-popout-view .ntt-answer-title')) === 'Harbour Lights', { what: "the Game Master's answer" });
      await waitFor(async () => (await serverMusic(server)).active?.videoId === 'qvHarbour01', { what: 'the NTT song plays' });
      await waitFor(async () => (await text(river, '#room-float-music-label-music')) === '', { what: "river's bar without the title" });
      await new Promise((res) => setTimeout(res, 500));
      for (const page of [river, r.main]) {
        assert.equal(await page.evaluate(`document.documentElement.outerHTML.includes('Harbour Lights')`), false, 'no title for river');
      }
      await say(river, 'harbour lights');
      await waitFor(() => demo.evaluate(`[...document.querySelectorAll('#room-float-messages-music .ntt-announcement-msg')]
        .some((e) => e.textContent.includes('named that tune'))`), { what: 'the win line' });
      await waitFor(async () => (await text(ntt, '#game-popout-view .ntt-score-row .ntt-name')) === 'river', { what: "river's point" });
      await say(river, 'that was easy');
      await waitFor(() => demo.evaluate(`(() => {
        const lines = [...document.querySelectorAll('#room-float-messages-music .message[data-user-id="2"]')];
        const last = lines.at(-1);
        return !!last && last.textContent.includes('that was easy') && !!last.querySelector('.ntt-award-btn');
      })()`), { what: "the ✓ on river's later line" });
      await ntt.evaluate(`document.querySelector('#game-popout-view .ntt-end-btn').click()`);
      await waitFor(() => ntt.evaluate(`!!document.querySelector('#native-dialog-ok')`), { what: 'the end dialog' });
      await ntt.evaluate(`document.getElementById('native-dialog-ok').click()`);
      await waitFor(() => !server.state.ntt.has('music'), { what: 'NTT ended' });

      // Trivia: demo starts, river answers "Mars", both scoreboards show river 1 pt.
      await press(demo, '#room-float-tb-trivia-music');
      await press(river, '#room-float-tb-trivia-music');
      const tD = await attach(d.app.port, /popout=trivia/);
      const tR = await attach(r.app.port, /popout=trivia/);
      for (const p of [tD, tR]) {
        await waitFor(() => p.evaluate(`!!document.querySelector('#game-popout-view .trivia-start-btn')`), { timeout: 30000, what: 'the trivia panel' });
      }
      // The panel shows before it listens; a room forwards the game's events to its pop-out from the pop-out's
      // hello on, which lights the room's trivia button.
      for (const room of [demo, river]) {
        await waitFor(() => room.evaluate(`!!document.querySelector('#room-float-tb-trivia-music.active')`),
          { timeout: 30000, what: 'the trivia pop-out heard by its room' });
      }
      await press(tD, '#game-popout-view .trivia-start-btn');
      for (const p of [tD, tR]) {
        await waitFor(async () => (await text(p, '#game-popout-view .trivia-question')) === 'Which planet is known as the Red Planet?',
          { what: 'the first question' });
      }
      await say(river, 'Mars');
      for (const p of [tD, tR]) {
        await waitFor(() => p.evaluate(`(() => { const row = document.querySelector('#game-popout-view .trivia-score-row.first');
          return !!row && row.querySelector('.trivia-name').textContent === 'river' && row.querySelector('.trivia-score').textContent === '1 pt'; })()`),
        { what: 'river 1 pt' });
      }
      for (const p of [tD, tR, ntt, panel, demo, river, d.main, r.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});

test("the room's own search after the music panel's and the game's; the game locks the music button and colours its scoreboard", async () => {
  const server = await startServer({ port: 0 });
  server.state.channels.find((c) => c.code === 'music').created_by = server.state.users.get('demo').id;
  server.state.users.get('demo').subColor = '#2e86de';
  try {
    await withDesktop(async ({ open }) => {
      const d = await signedInApp(open, server, 'demo', 'demo1234');
      const demo = await openMusicRoom(d.app, d.main);
      await waitFor(() => server.commands.voiceMembers('music').length === 1, { timeout: 30000, what: 'in voice' });
      // A search in a pop-out, until Harbour Lights is among its results.
      const searchThere = async (page, view, { field, go, title }, query) => {
        await waitFor(() => page.evaluate(`!!document.querySelector(${JSON.stringify(`${view} ${field}`)})`), { timeout: 30000, what: view });
        await page.evaluate(js((v, f, g, q) => {
          document.querySelector(`${v} ${f}`).value = q;
          document.querySelector(`${v} ${g}`).click();
        }, view, field, go, query));
        await waitFor(() => page.evaluate(js((v, t) => [...document.querySelectorAll(`${v} ${t}`)].some((e) => e.textContent === 'Harbour Lights'),
          view, title)), { what: `the results in ${view}` });
      };
      const pickerShows = async (what) => {
        await say(demo, '/play neon');
        await waitFor(async () => (await text(demo, '#room-float-music-search-picker-music .music-search-picker-name'))?.endsWith('Neon Tide'),
          { what: `the room's picker after ${what}` });
        await press(demo, '#room-float-music-search-picker-music .music-search-picker-close');
      };

      await waitFor(() => click(demo, '#room-float-tb-ytmusic-music'), { what: 'the music button' });
      const panel = await attach(d.app.port, /popout=music/);
      await searchThere(panel, '#music-popout-view', { field: '.rfm-search-input', go: '.rfm-search-btn', title: '.rfm-result-title' }, 'harbour');
      await pickerShows("the panel's search");

      await press(demo, '#room-float-tb-ntt-music');
      const ntt = await attach(d.app.port, /popout=ntt/);
      await searchThere(ntt, '#game-popout-view .ntt-search-panel', { field: '.ntt-search-input', go: '.ntt-search-btn', title: '.ntt-result-title' },
        'harbour lights');
      await pickerShows("the game's search");

      // The game runs: the music button is locked in the page's own style; demo awards himself a point.
      await ntt.evaluate(`[...document.querySelectorAll('#game-popout-view .ntt-search-panel .ntt-result')]
        .find((r) => r.querySelector('.ntt-result-title').textContent === 'Harbour Lights').querySelector('.ntt-select-btn').click()`);
      await press(ntt, '#game-popout-view .ntt-ready-panel .ntt-start-btn');
      await waitFor(() => demo.evaluate(`(() => { const b = document.getElementById('room-float-tb-ytmusic-music');
        return b.classList.contains('ntt-locked') && getComputedStyle(b).opacity === '0.45'; })()`), { what: 'the music button locked' });
      await say(demo, 'my own guess');
      await waitFor(() => demo.evaluate(`(() => {
        const line = [...document.querySelectorAll('#room-float-messages-music .message')].find((m) => m.textContent.includes('my own guess'));
        const award = line?.querySelector('.ntt-award-btn');
        if (award) award.click();
        return !!award;
      })()`), { what: 'the ✓ on his line' });
      await waitFor(() => click(demo, '#native-dialog-ok'), { what: 'the award dialog' });
      await waitFor(() => ntt.evaluate(`(() => { const n = document.querySelector('#game-popout-view .ntt-score-row .ntt-name');
        return !!n && n.textContent === 'demo' && n.style.color === 'rgb(46, 134, 222)'; })()`), { what: "demo's name in his colour" });
      await ntt.evaluate(`document.querySelector('#game-popout-view .ntt-end-btn').click()`);
      await waitFor(() => click(ntt, '#native-dialog-ok'), { what: 'the end dialog' });
      await waitFor(() => !server.state.ntt.has('music'), { what: 'NTT ended' });
      await waitFor(() => demo.evaluate(`!document.getElementById('room-float-tb-ytmusic-music').classList.contains('ntt-locked')`),
        { what: 'the music button free again' });
      for (const p of [ntt, panel, demo, d.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});

test('a karaoke song that plays only on the service opens a watch window without the bridge, closed with karaoke', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const d = await signedInApp(open, server, 'demo', 'demo1234');
      const demo = await openMusicRoom(d.app, d.main);
      await waitFor(() => click(demo, '#room-float-tb-karaoke-music'), { what: 'the karaoke button' });
      const k = await attach(d.app.port, /popout=karaoke/);
      await waitFor(() => k.evaluate(`!!document.querySelector('#karaoke-popout-view .karaoke-result-play')`), { timeout: 30000, what: 'suggestions' });
      await k.evaluate(`[...document.querySelectorAll('#karaoke-popout-view .karaoke-result')]
        .find((r) => r.dataset.videoId === 'qvSingAlong').querySelector('.karaoke-result-play').click()`);
      const watch = await attach(d.app.port, /\/__media\/watch\?v=qvSingAlong/);
      // No global interface; what the page can reach of the channel is refused, whatever it calls.
      assert.equal(await watch.evaluate('typeof window.__FRAMEWORK__'), 'undefined');
      for (const r of await callEverything(watch, ['set_window_pinned', 'plugin:window|close', 'plugin:app|version'])) {
        if (r.reached) assert.deepEqual({ ok: r.reply?.ok, value: r.reply?.value }, { ok: false, value: refusal(r.cmd) }, r.cmd);
      }
      assert.equal(await text(k, '#karaoke-popout-view .karaoke-watch-title'), 'Playing in the YouTube window');
      await watch.close();
      await press(k, '#karaoke-popout-view .karaoke-close-btn');
      await waitFor(async () => !(await targets(d.app.port)).some((t) => /__media\/watch/.test(t.url) || /popout=karaoke/.test(t.url)),
        { what: 'the karaoke and watch windows gone' });
      for (const p of [demo, d.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});

test("the trivia template link saves trivia-template.csv into the user's folder", async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ open }) => {
      const home = tempHome();
      const app = await open(home, { server: server.url });
      const main = await signIn(app, 'admin', 'admin1234');
      const room = await openMusicRoom(app, main);
      await press(room, '#room-float-tb-trivia-music');
      const trivia = await attach(app.port, /popout=trivia/);
      await waitFor(() => click(trivia, '#game-popout-view .trivia-manage-btn'), { timeout: 30000, what: 'Manage' });
      await press(trivia, '#game-popout-view .trivia-template-link');
      const file = path.join(home, 'trivia-template.csv');
      await waitFor(() => fs.existsSync(file) && fs.readFileSync(file, 'utf8').includes('Name two primary colors'), { what: 'the template saved' });
      assert.equal(fs.readFileSync(file, 'utf8').split('\n')[0], 'question,answers,hint,category');
      for (const p of [trivia, room, main]) await p.close();
    });
  } finally {
    await server.close();
  }
});
