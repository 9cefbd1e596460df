// Room music in Chromium against the server's player page: two members in step, server commands not
// echoed, the embed when the page is too old or silent, foreign frames' messages, and replacement
// uploads: the first that works plays in step, and the error is shown only once all are refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, demoSession } from './support/harness.mjs';
import { keepPageSockets, pageRoundTrip } from './support/page-socket.mjs';
import { until } from './support/wait.mjs';

const FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];
const HARBOUR = 'https://music.youtube.com/watch?v=qvHarbour01';

async function world(t, { users = ['demo', 'river'], djPlayer } = {}) {
  const h = await startHarness({ chromiumArgs: FLAGS });
  t.after(() => h.close());
  if (djPlayer) h.chat.state.script.djPlayer = djPlayer;
  await keepPageSockets(h.context);
  const pages = {};
  for (const username of users) {
    const page = await h.open({ label: username === 'demo' ? 'room-music' : `room-music-${username}`,
      path: 'index.html?popout=room&code=music', session: demoSession(h.chat, username), local: { quelvane_server_active: h.chat.url } });
    await page.waitForFunction(() => document.getElementById('room-float-modal-music')?.style.display === 'flex');
    await h.waitForLog((e) => e.event === 'voice-join' && h.chat.state.userByToken(e.auth?.token)?.username === username,
      { what: `${username}'s voice join` });
    pages[username] = page;
  }
  return { h, ...pages };
}

async function share(page, text) {
  await page.click('#room-float-input-music');
  await page.keyboard.type(`/play ${text}`);
  await page.keyboard.press('Enter');
}

const djFrame = (page) => page.frames().find((f) => f.url().includes('/dj-player.html'));
const frameAudio = async (page) => {
  const f = djFrame(page);
  return f ? f.evaluate(() => { const a = document.getElementById('a'); return { t: a.currentTime, paused: a.paused, src: a.src }; }) : null;
};
// The player waits: every 100 ms for up to 20 s; a frame that goes away between two looks throws and
// is looked at again.
const POLL = { timeoutMs: 20000, interval: 100 };
// The player messages a page's window has dispatched since this was called: the page's own player
// listened before this listener, so it has had each of them once it is counted here.
const countPlayerMessages = (page) => page.evaluate(() => {
  window.__playerMessages = [];
  window.addEventListener('message', (e) => { if (e.data?.type === 'dj-player') window.__playerMessages.push(e.data); });
});
const playerMessageSeen = (page, d) => until(() => page.evaluate((x) => window.__playerMessages
  .some((m) => Object.entries(x).every(([k, v]) => m[k] === v)), d), { ...POLL, what: `the player message ${JSON.stringify(d)}` });
const serverMusic = async (h) => (await fetch(`${h.chat.url}/__test/music/music`)).json();

test('a shared track plays for both members within 1.5 s of the server; a pause by river stops both without echo; a seek names its member', async (t) => {
  const { h, demo, river } = await world(t);
  await share(demo, HARBOUR);
  for (const page of [demo, river]) {
    await page.waitForFunction(() => document.getElementById('room-float-music-bar-music')?.style.display === 'flex');
    assert.equal(await page.textContent('#room-float-music-label-music'), 'Harbour Lights');
    await until(async () => (await frameAudio(page))?.t > 0.5 && !(await frameAudio(page)).paused, { ...POLL, what: 'the tone playing' });
  }
  // Both in step with the server.
  for (const page of [demo, river]) {
    const [audio, s] = await Promise.all([frameAudio(page), serverMusic(h)]);
    assert.ok(Math.abs(audio.t - s.positionSeconds) < 1.5, `${audio.t} vs ${s.positionSeconds}`);
  }
  const before = h.chat.log.length;
  for (const page of [demo, river]) await countPlayerMessages(page);
  await fetch(`${h.chat.url}/__test/music/music/control`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ action: 'pause', username: 'river' }) });
  await demo.waitForFunction(() => document.getElementById('room-float-music-hint-music')?.textContent === 'river paused playback.');
  await until(async () => (await frameAudio(demo))?.paused, { ...POLL, what: "demo's player paused" });
  await until(async () => (await frameAudio(river))?.paused, { ...POLL, what: "river's player paused" });
  assert.equal(await demo.textContent('#room-float-music-playpause-btn-music'), '▶');
  // Each player's pause, reported to its page, is where an echo would start from.
  for (const page of [demo, river]) {
    await playerMessageSeen(page, { event: 'state', state: 2 });
    await pageRoundTrip(page);
  }
  const echoes = h.chat.log.slice(before).filter((e) => e.event === 'music-control');
  assert.deepEqual(echoes, [], 'a server command is not reported back');

  // demo drags the slider three quarters in: the others see who moved the track, and where to.
  const box = await demo.locator('#room-float-music-seek-music').boundingBox();
  await demo.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
  await river.waitForFunction(() => document.getElementById('room-float-music-hint-music')?.textContent === 'demo seeked.');
  const [{ positionSeconds }, heard] = await Promise.all([serverMusic(h), frameAudio(river)]);
  assert.ok(positionSeconds > 35 && Math.abs(heard.t - positionSeconds) < 1.5, `river at ${heard.t}, the room at ${positionSeconds}`);
});

test('a seek during playback tells the others only who seeked: the player playing on after it is not reported', async (t) => {
  const { h, demo, river } = await world(t);
  await share(demo, HARBOUR);
  // Two seconds into the track, the start's own sync (which holds the player's events back for 1.5 s)
  // is over on both.
  for (const page of [demo, river]) {
    await until(async () => (await frameAudio(page))?.t > 2 && !(await frameAudio(page)).paused, { ...POLL, what: 'the tone playing' });
  }
  const before = h.chat.log.length;
  await countPlayerMessages(demo);
  await river.evaluate(() => {
    window.__hints = [];
    const hint = document.getElementById('room-float-music-hint-music');
    new MutationObserver(() => window.__hints.push(hint.textContent)).observe(hint, { childList: true, characterData: true, subtree: true });
  });
  const box = await demo.locator('#room-float-music-seek-music').boundingBox();
  await demo.mouse.click(box.x + box.width * 0.6, box.y + box.height / 2);
  await river.waitForFunction(() => document.getElementById('room-float-music-hint-music')?.textContent === 'demo seeked.');
  // demo's player buffers at the new place and plays on: what it says then is where a report starts from.
  await playerMessageSeen(demo, { event: 'state', state: 3 });
  await playerMessageSeen(demo, { event: 'state', state: 1 });
  await pageRoundTrip(demo);
  const fromDemo = h.chat.log.slice(before).filter((e) => ['music-control', 'music-seek'].includes(e.event)).map((e) => e.event);
  assert.deepEqual(fromDemo, ['music-seek'], 'the server heard the seek alone');
  await pageRoundTrip(river);
  assert.deepEqual(await river.evaluate(() => window.__hints.filter(Boolean)), ['demo seeked.'], 'what river was shown');
  assert.equal((await frameAudio(demo)).paused, false, 'demo plays on');
});

test('a page too old for volume and time, or one that never answers, gives way to the embed off the app origin', async (t) => {
  for (const mode of ['ver1', 'silent']) {
    const { h, demo } = await world(t, { users: ['demo'], djPlayer: { mode } });
    await share(demo, HARBOUR);
    await h.waitForLog((e) => e.kind === 'http' && e.path === '/__media/embed/qvHarbour01', { what: `the embed (${mode})`, timeoutMs: 20000 });
    const embed = await until(() => demo.frames().find((f) => f.url().includes('/__media/embed/')), { ...POLL, what: 'the embed frame' });
    assert.ok(embed.url().startsWith(h.chat.url));
    assert.equal(await embed.evaluate(() => typeof window.__FRAMEWORK__), 'undefined');
    assert.equal(djFrame(demo), undefined, 'the page frame is gone');
  }
});

test("another frame's player messages change nothing; an embedding refusal tries both replacements, then tells", async (t) => {
  const { h, demo } = await world(t, { users: ['demo'], djPlayer: { errors: { qvAltGood01: 150 } } });
  await share(demo, HARBOUR);
  await until(async () => (await frameAudio(demo))?.t > 0.3, { ...POLL, what: 'the tone playing' });
  // A second frame of the server's origin and the page itself pretend to be the player.
  await demo.evaluate((url) => new Promise((resolve) => {
    const f = document.createElement('iframe');
    f.src = `${url}/__media/watch?v=qvHarbour01`;
    f.onload = resolve;
    document.body.append(f);
  }), h.chat.url);
  const other = demo.frames().find((f) => f.url().includes('/__media/watch'));
  await countPlayerMessages(demo);
  await other.evaluate(() => window.parent.postMessage({ type: 'dj-player', event: 'error', code: 150 }, '*'));
  await demo.evaluate(() => window.postMessage({ type: 'dj-player', event: 'state', state: 2 }, '*'));
  await playerMessageSeen(demo, { event: 'error', code: 150 });
  await playerMessageSeen(demo, { event: 'state', state: 2 });
  await pageRoundTrip(demo);
  assert.equal(await demo.textContent('#room-float-music-hint-music'), '');
  assert.equal(await demo.textContent('#room-float-music-playpause-btn-music'), '⏸');
  assert.equal(h.chat.log.filter((e) => e.event === 'dj-alternatives').length, 0);

  await share(demo, 'https://youtu.be/qvBlocked01');
  await demo.waitForFunction(() => document.getElementById('room-float-music-upnext-music')?.textContent === 'Up next: Blocked Tune');
  const msg = 'Couldn’t play “Blocked Tune” — YouTube error 150 (embedding disabled by owner)';
  // Harbour Lights is still current: skip to the blocked track.
  await demo.click('#room-float-music-next-btn-music');
  await demo.waitForFunction((m) => document.getElementById('room-float-music-hint-music')?.textContent === m, msg, { timeout: 20000 });
  assert.equal(h.chat.log.filter((e) => e.event === 'dj-alternatives').length, 1);
  const loads = h.chat.log.filter((e) => e.kind === 'http' && e.path.startsWith('/__media/tone/')).map((e) => e.path);
  assert.ok(!loads.some((p) => p.includes('qvAltGood01')), 'the refused replacement never played');
});

test('an embedding refusal plays the first replacement that works, in step with the server', async (t) => {
  const { h, demo } = await world(t, { users: ['demo'] });
  // The answer is held long enough that a replacement starting from 0 would be seconds behind the room.
  h.chat.state.script.alternativesDelayMs = 4000;
  await share(demo, 'https://youtu.be/qvBlocked01');
  await until(async () => (await frameAudio(demo))?.src.endsWith('/qvAltGood01.wav'), { ...POLL, what: 'the working replacement loaded' });
  await until(async () => { const a = await frameAudio(demo); return a.t > 1 && !a.paused; }, { ...POLL, what: 'the replacement playing' });
  // The replacement may start before its first sync; it has to come in step with the room, which a
  // replacement left at its own start never does (it stays seconds behind).
  let last = null;
  await until(async () => {
    const [audio, s] = await Promise.all([frameAudio(demo), serverMusic(h)]);
    last = { t: audio.t, room: s.positionSeconds };
    return s.positionSeconds > 4 && Math.abs(audio.t - s.positionSeconds) < 1.5;
  }, { ...POLL, what: 'the replacement in step with the room' }).catch((e) => {
    throw new Error(`${e.message}: re-synced? ${last?.t} vs ${last?.room}`);
  });
  assert.equal(await demo.textContent('#room-float-music-hint-music'), '', 'no error is shown');
  assert.equal(await demo.textContent('#room-float-music-playpause-btn-music'), '⏸');
  assert.equal(h.chat.log.filter((e) => e.event === 'dj-alternatives').length, 1);
  const tones = h.chat.log.filter((e) => e.kind === 'http' && e.path.startsWith('/__media/tone/')).map((e) => e.path);
  assert.deepEqual(tones, ['/__media/tone/qvAltGood01.wav'], 'the refused ones never played');
});

test('hostile titles and channels stay text in the picker, the bar and the up-next line', async (t) => {
  const { demo } = await world(t, { users: ['demo'] });
  await share(demo, 'neon');
  await demo.waitForSelector('#room-float-music-search-picker-music .music-search-picker-item');
  const picker = await demo.evaluate(() => {
    const p = document.getElementById('room-float-music-search-picker-music');
    return { title: p.querySelector('.music-search-picker-name').textContent, channel: p.querySelector('.music-search-picker-channel').textContent,
      markup: !!p.querySelector('.music-search-picker-list img:not(.music-search-picker-thumb), .music-search-picker-list b') };
  });
  assert.deepEqual(picker, { title: '<img src=x onerror=window.__pwned=1>Neon Tide', channel: '<b>Loud</b>', markup: false });
  await demo.click('#room-float-music-search-picker-music .music-search-picker-play');
  await demo.waitForFunction(() => document.getElementById('room-float-music-label-music')?.textContent.endsWith('Neon Tide'));
  await share(demo, 'https://youtu.be/qvNeonTide1');
  await demo.waitForFunction(() => document.getElementById('room-float-music-upnext-music')?.textContent.includes('onerror'));
  assert.equal(await demo.evaluate(() => [window.__pwned, document.querySelectorAll('#room-float-music-bar-music img, #room-float-music-bar-music b').length]
    .join()), ',0');
});
