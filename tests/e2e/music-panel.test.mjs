// The music pop-out in Chromium beside demo's Music Lounge pop-out, against the server's player page:
// the room window carries out the panel's Room actions (search, add, skip, mute, stop, goodbye), and
// the DJ booth plays privately through its own player page, replaces a refused upload and quiets the
// room's music while it plays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, demoSession } from './support/harness.mjs';
import { until } from './support/wait.mjs';

const FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];
const CODE = 'music';

async function world(t) {
  const h = await startHarness({ chromiumArgs: FLAGS, openCreatedWindows: false });
  t.after(() => h.close());
  const session = demoSession(h.chat, 'demo');
  const local = { quelvane_server_active: h.chat.url };
  const room = await h.open({ label: `room-${CODE}`, path: `index.html?popout=room&code=${CODE}`, session, local });
  await room.waitForFunction((c) => document.getElementById(`room-float-modal-${c}`)?.style.display === 'flex', CODE);
  await h.waitForLog((e) => e.event === 'voice-join' && h.chat.state.userByToken(e.auth?.token)?.username === 'demo', { what: 'the voice join' });
  const panel = await h.open({ label: `music-${CODE}`, path: `index.html?popout=music&code=${CODE}`, session, local });
  await panel.waitForSelector('#music-popout-view .rfm-tab-room');
  // The panel's greeting lights the room's queue button.
  await room.waitForFunction((c) => document.getElementById(`room-float-music-queue-btn-${c}`)?.classList.contains('active'), CODE);
  return { h, room, panel };
}

// The player waits: every 100 ms for up to 20 s.
const POLL = { timeoutMs: 20000, interval: 100 };
const player = (page) => page.frames().find((f) => f.url().includes('/dj-player.html'));
// What a page's player page is playing: { id, t, paused, muted, volume }, or null without one.
const playing = async (page) => {
  const f = player(page);
  return f ? f.evaluate(() => {
    const a = document.getElementById('a');
    return { id: (/\/(\w+)\.wav$/.exec(a.src) || [])[1] || '', t: a.currentTime, paused: a.paused, muted: a.muted, volume: a.volume };
  }) : null;
};
const text = (page, sel) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, sel);
const serverMusic = async (h) => (await fetch(`${h.chat.url}/__test/music/${CODE}`)).json();
const sent = (h, event) => h.chat.log.filter((e) => e.event === event);

async function find(panel, query, title) {
  await panel.fill('#music-popout-view .rfm-search-input', query);
  await panel.click('#music-popout-view .rfm-search-btn');
  const row = `#music-popout-view .rfm-result:has(.rfm-result-title:text-is("${title}"))`;
  await panel.waitForSelector(row);
  return row;
}

test('the room window carries out the panel\'s Room actions: search, add, skip, mute, stop and goodbye', async (t) => {
  const { h, room, panel } = await world(t);
  await panel.click('#music-popout-view .rfm-tab-room');
  const harbour = await find(panel, 'harbour', 'Harbour Lights');
  assert.deepEqual(sent(h, 'music-search').at(-1).payload, { query: 'harbour', offset: 0, code: CODE }, 'the room asked the server');
  await panel.click(`${harbour} .rfm-add-btn`);
  await panel.click(`${await find(panel, 'remix', 'Harbour Lights (Club Remix)')} .rfm-add-btn`);
  await room.waitForFunction((c) => document.getElementById(`room-float-music-label-${c}`)?.textContent === 'Harbour Lights', CODE);
  await until(async () => { const a = await playing(room); return a?.id === 'qvHarbour01' && a.t > 0.5 && !a.paused; }, { ...POLL, what: 'the room playing' });
  await until(async () => (await text(panel, '#music-popout-view .rfm-now-title')) === 'Harbour Lights'
    && (await text(panel, '#music-popout-view .rfm-upnext-count')) === '1 song', { ...POLL, what: 'the panel showing the room' });

  await panel.click('#music-popout-view .rfm-skip-btn');
  await until(async () => (await serverMusic(h)).active?.videoId === 'qvHarbourRx', { ...POLL, what: 'skipped on the server' });
  await until(async () => (await playing(room))?.id === 'qvHarbourRx', { ...POLL, what: 'the room playing the next track' });
  await until(async () => (await text(panel, '#music-popout-view .rfm-now-title')) === 'Harbour Lights (Club Remix)', { ...POLL, what: 'the panel following' });

  await panel.click('#music-popout-view .rfm-mute-btn');
  await until(async () => (await playing(room))?.muted === true, { ...POLL, what: 'the room muted' });
  await panel.waitForFunction(() => document.querySelector('#music-popout-view .rfm-mute-btn').title === 'Unmute music');
  await panel.click('#music-popout-view .rfm-mute-btn');
  await until(async () => { const a = await playing(room); return a?.muted === false && a.volume > 0; }, { ...POLL, what: 'the room heard again' });

  await panel.click('#music-popout-view .rfm-stop-btn');
  await until(async () => (await serverMusic(h)).active === null, { ...POLL, what: 'stopped on the server' });
  await room.waitForFunction((c) => document.getElementById(`room-float-music-bar-${c}`)?.style.display !== 'flex', CODE);
  await panel.waitForFunction(() => document.querySelector('#music-popout-view .rfm-now-title').textContent === 'Nothing playing yet');

  await panel.click('#music-popout-view .rfm-close-btn');
  await room.waitForFunction((c) => !document.getElementById(`room-float-music-queue-btn-${c}`).classList.contains('active'), CODE);
  assert.deepEqual(h.errors, []);
});

test('the DJ booth plays privately through its own player page, replaces a refused upload, and quiets the room', async (t) => {
  const { h, room, panel } = await world(t);
  await room.click(`#room-float-input-${CODE}`);
  await room.keyboard.type('/play https://youtu.be/qvHarbour01');
  await room.keyboard.press('Enter');
  await until(async () => { const a = await playing(room); return a?.id === 'qvHarbour01' && a.t > 0.5 && !a.muted; }, { ...POLL, what: 'the room playing' });
  const shares = sent(h, 'music-share').length;

  await panel.click(`${await find(panel, 'drive', 'Eight Minute Drive')} .rfm-add-btn`);
  await panel.click(`${await find(panel, 'blocked', 'Blocked Tune')} .rfm-add-btn`);
  await until(async () => { const a = await playing(panel); return a?.id === 'qvEightZero' && a.t > 0.5 && !a.paused; }, { ...POLL, what: 'the booth playing' });
  await until(async () => { const a = await playing(room); return a.muted && a.volume === 0; }, { ...POLL, what: 'the room quiet while the booth plays' });
  assert.equal(await text(panel, '#music-popout-view .rfm-eyebrow'), 'DJ MODE — LOCAL');
  assert.equal(await text(panel, '#music-popout-view .rfm-upnext-count'), '1 song');

  // Next: the blocked upload is refused, the first replacement too, the second plays.
  await panel.click('#music-popout-view .rfm-next-btn');
  await until(async () => { const a = await playing(panel); return a?.id === 'qvAltGood01' && a.t > 0.5 && !a.paused; }, { ...POLL, what: 'the replacement playing' });
  assert.equal(await text(panel, '#music-popout-view .rfm-now-title'), 'Blocked Tune');
  assert.equal(await text(panel, '#music-popout-view .rfm-now-sub'), '1 song played');
  assert.equal(sent(h, 'dj-alternatives').length, 1);
  assert.equal(sent(h, 'music-share').length, shares, 'nothing of the booth reached the room');
  assert.equal((await serverMusic(h)).active?.videoId, 'qvHarbour01');

  await panel.click('#music-popout-view .rfm-djstop-btn');
  await until(async () => !player(panel), { ...POLL, what: "the booth's player gone" });
  await until(async () => { const a = await playing(room); return !a.muted && a.volume > 0 && !a.paused; }, { ...POLL, what: 'the room heard again' });
  assert.deepEqual(h.errors, []);
});
