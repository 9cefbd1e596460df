// Room voice between two users in Chromium, each in their own room pop-out, over the local test
// server with real WebRTC on host candidates and fake devices: the mic owner is heard, crossing
// offers and the first answerer's renegotiation keep their connections, a dropped connection
// resumes or, after 30 s, leaves silently and joins again, and the owner's user menu invites to the
// mic and removes from it while the snatch button follows the room's switch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hearsNow, silentFor, SOUND_LEVEL } from './support/audio-probe.mjs';
import { startHarness, demoSession } from './support/harness.mjs';
import { PEER_MEDIA_FLAGS } from './support/media-flags.mjs';
import { peerAs } from '../web/support/chat-client.mjs';

// The peers' media, and autoplay as the shell grants it.
const MEDIA_FLAGS = [...PEER_MEDIA_FLAGS, '--autoplay-policy=no-user-gesture-required'];

// Every peer connection a page makes, for the test to look at.
function recordPeerConnections() {
  const Native = window.RTCPeerConnection;
  window.__pcs = [];
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      window.__pcs.push(this);
    }
  };
}

// beforeConnected runs once river's page has joined, before either connection is waited for.
async function voiceWorld(t, { settings = {}, beforeConnected } = {}) {
  const h = await startHarness({ chromiumArgs: MEDIA_FLAGS });
  t.after(() => h.close());
  Object.assign(h.chat.state.settings, settings);
  await h.context.addInitScript(recordPeerConnections);
  const open = async (username, label) => {
    const page = await h.open({ label, path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat, username),
      local: { quelvane_server_active: h.chat.url } });
    await page.waitForFunction(() => document.getElementById('room-float-modal-lobby')?.style.display === 'flex');
    return page;
  };
  const demo = await open('demo', 'room-lobby');
  await h.waitForLog((e) => e.event === 'voice-join' && e.auth?.token && h.chat.state.userByToken(e.auth.token)?.username === 'demo',
    { what: "demo's voice join" });
  const river = await open('river', 'room-lobby-river');
  await beforeConnected?.({ h, demo, river });
  await connected(demo);
  await connected(river);
  return { h, demo, river };
}

const connected = (page) => page.waitForFunction(() => window.__pcs.filter((pc) => pc.connectionState !== 'closed').length === 1 &&
  window.__pcs.some((pc) => pc.connectionState === 'connected' && pc.signalingState === 'stable'), null, { timeout: 20000 });

const hears = (page, id) => page.waitForFunction(hearsNow, { id, level: SOUND_LEVEL }, { polling: 30, timeout: 20000 });
const silent = (page, id) => page.waitForFunction(silentFor, { id, level: SOUND_LEVEL, quietMs: 2000 }, { polling: 30, timeout: 20000 });

const byUser = (h, username) => (e) => e.kind === 'socket' && h.chat.state.userByToken(e.auth?.token)?.username === username;

// The ICE credentials each side uses agree with what the other side was told.
const iceUfrags = (page) => page.evaluate(() => {
  const pc = window.__pcs.find((x) => x.connectionState !== 'closed');
  const ufrag = (d) => /a=ice-ufrag:(\S+)/.exec(d?.sdp || '')?.[1] || null;
  return { local: ufrag(pc.currentLocalDescription), remote: ufrag(pc.currentRemoteDescription), state: pc.signalingState };
});

async function failOwnConnection(page) {
  await page.evaluate(() => {
    const pc = window.__pcs.find((x) => x.connectionState !== 'closed');
    Object.defineProperty(pc, 'connectionState', { get: () => 'failed', configurable: true });
    pc.dispatchEvent(new Event('connectionstatechange'));
    delete pc.connectionState;
  });
}

test('the mic owner is heard; crossing restarts and the first answerer\'s renegotiation keep both connections', async (t) => {
  const { h, demo, river } = await voiceWorld(t);
  await demo.click('#room-float-sb-lock-lobby');
  await river.waitForFunction(() => document.querySelector('#room-float-voice-users-lobby .pod-host .voice-name')?.textContent === 'Demo');
  assert.equal(await river.textContent('#room-float-voice-users-lobby .pod-host .pod-tag'), 'Host');
  assert.equal(await demo.textContent('#room-float-sb-jump-lobby'), 'Release Mic');
  await hears(river, 'voice-audio-lobby-1');
  await h.waitForLog((e) => byUser(h, 'river')(e) && e.event === 'performance_update' && e.payload?.metrics?.ping < 999,
    { what: "river's statistics with a measured round trip" });

  // demo answered river's offer; its own later offer renegotiates and replaces nothing.
  await failOwnConnection(demo);
  await h.waitForLog((e) => byUser(h, 'demo')(e) && e.event === 'voice-offer', { what: "demo's renegotiation" });
  await connected(river);
  await river.waitForFunction(() => window.__pcs.length === 1);
  await demo.waitForFunction(() => window.__pcs.length === 1);

  // Both restart at once and the server delivers the two offers crosswise: one side gives way.
  const answersBefore = h.chat.log.filter((e) => e.event === 'voice-answer').length;
  h.chat.commands.holdOffers(2);
  await Promise.all([failOwnConnection(demo), failOwnConnection(river)]);
  await h.waitForLog(() => h.chat.state.voice.holdCount === 0, { what: 'both offers delivered' });
  for (const page of [demo, river]) await page.waitForFunction(() => window.__pcs.every((pc) => pc.signalingState === 'stable'));
  const [d, r] = [await iceUfrags(demo), await iceUfrags(river)];
  assert.deepEqual([d.remote, r.remote], [r.local, d.local], 'each side uses the credentials the other was answered with');
  assert.equal(h.chat.log.filter((e) => e.event === 'voice-answer').length - answersBefore, 1, 'one answer for the two offers');
  await connected(demo);
  await connected(river);
  assert.deepEqual([await demo.evaluate(() => window.__pcs.length), await river.evaluate(() => window.__pcs.length)], [1, 1]);
  await river.evaluate(() => { window.__probes = {}; });
  await hears(river, 'voice-audio-lobby-1');

  // Released: silence, the stage waits for a new owner, and river's lock button is free to take it.
  const lock = (page) => page.evaluate(() => {
    const b = document.getElementById('room-float-sb-lock-lobby');
    return [b.textContent, b.disabled];
  });
  assert.deepEqual(await lock(river), ['MIC USED', true]);
  await demo.click('#room-float-sb-jump-lobby');
  await river.waitForFunction(() => document.getElementById('room-float-voice-users-lobby').textContent === 'Lock on Mic to use Voice');
  await river.waitForFunction(() => !document.getElementById('room-float-sb-lock-lobby').disabled);
  assert.deepEqual(await lock(river), ['🎙️ LOCK', false]);
  await silent(river, 'voice-audio-lobby-1');
  assert.deepEqual(h.errors, []);
});

test('a camera turned on while a newcomer\'s first offer is on its way still reaches the newcomer', async (t) => {
  const { h, river } = await voiceWorld(t, {
    async beforeConnected({ h: world, demo, river: newcomer }) {
      // River's offer and candidates reach demo only after demo's camera is on; demo answers and offers the
      // camera at once, and river is still taking the answer in when that offer comes.
      for (const event of ['voice-offer', 'voice-ice-candidate']) world.chat.commands.delay(event, 2500);
      await newcomer.evaluate(() => {
        const apply = RTCPeerConnection.prototype.setRemoteDescription;
        RTCPeerConnection.prototype.setRemoteDescription = function (d) {
          if (d?.type !== 'answer') return apply.call(this, d);
          return new Promise((r) => { setTimeout(r, 500); }).then(() => apply.call(this, d));
        };
      });
      await world.waitForLog((e) => byUser(world, 'river')(e) && e.event === 'voice-join', { what: "river's voice join" });
      await demo.click('#room-float-tb-cam-lobby');
      await world.waitForLog((e) => byUser(world, 'demo')(e) && e.event === 'webcam-started', { what: "demo's camera on" });
      world.chat.commands.answerNormally();
    },
  });
  await river.waitForFunction(() => window.__pcs.some((pc) => pc.getTransceivers().some((tr) => tr.receiver.track.kind === 'video'
    && /recv/.test(tr.currentDirection || ''))), null, { timeout: 20000 });
  assert.ok(h.chat.log.some((e) => byUser(h, 'demo')(e) && e.event === 'voice-offer'), 'demo offered the camera itself');
  assert.deepEqual(h.errors, []);
});

test('a drop under 30 s resumes without leaving; after 30 s offline voice leaves silently and joins again', async (t) => {
  const { h, demo, river } = await voiceWorld(t);
  h.chat.state.script.voiceGraceMs = 90000;
  await demo.click('#room-float-sb-lock-lobby');
  await hears(river, 'voice-audio-lobby-1');
  const river$ = byUser(h, 'river');
  const mark = () => h.chat.log.length;

  let from = mark();
  h.chat.commands.dropUser('river');
  await h.waitForLog((e) => h.chat.log.indexOf(e) > from && river$(e) && e.event === 'voice-resume', { timeoutMs: 20000, what: 'the resume' });
  await h.waitForLog((e) => h.chat.log.indexOf(e) > from && river$(e) && e.event === 'request-voice-users',
    { timeoutMs: 10000, what: 'the roster asked again' });
  assert.equal(h.chat.log.filter((e) => river$(e) && e.event === 'voice-leave').length, 0);
  assert.equal(await river.evaluate(() => window.__pcs.length), 1, 'the connection was kept');
  await connected(river);
  await river.evaluate(() => { window.__probes = {}; });
  await hears(river, 'voice-audio-lobby-1');

  from = mark();
  h.chat.commands.refuse('Server busy');
  h.chat.commands.dropUser('river');
  await river.waitForFunction(() => !document.getElementById('voice-audio-lobby-1'), null, { timeout: 45000 });
  assert.equal(h.chat.log.filter((e) => h.chat.log.indexOf(e) > from && river$(e) && e.event === 'voice-join').length, 0);
  h.chat.commands.refuse(null);
  await river.evaluate(() => window.dispatchEvent(new Event('online')));
  await h.waitForLog((e) => h.chat.log.indexOf(e) > from && river$(e) && e.event === 'voice-join', { timeoutMs: 20000, what: 'the rejoin' });
  assert.equal(h.chat.log.filter((e) => river$(e) && e.event === 'voice-leave').length, 0, 'the server was never told to let go');
  await river.waitForFunction(() => window.__pcs.some((pc) => pc.connectionState === 'connected'), null, { timeout: 20000 });
  await river.evaluate(() => { window.__probes = {}; });
  await hears(river, 'voice-audio-lobby-1');
  assert.deepEqual(h.errors, []);
});

// The user menu on a member of the room window, and a click on one of its entries.
async function menuEntry(page, selector, label) {
  await page.click(selector, { button: 'right' });
  const labels = await page.evaluate(() => [...document.querySelectorAll('#user-context-menu > .user-ctx-item')].map((b) => b.textContent));
  if (labels.includes(label)) await page.click(`#user-context-menu > .user-ctx-item:text-is("${label}")`);
  return labels;
}

test('the owner invites a member to the mic from the user menu and removes the guest; SNATCH follows the room switch', async (t) => {
  const { h, demo, river } = await voiceWorld(t, { settings: { co_mic_enabled: 'true' } });
  await demo.click('#room-float-sb-lock-lobby');
  await demo.waitForFunction(() => document.getElementById('room-float-sb-jump-lobby').textContent === 'Release Mic');

  const riverRow = '#room-float-sidebar-users-lobby .user-item[data-user-id="2"]';
  const invites = () => h.chat.log.filter((e) => byUser(h, 'demo')(e) && e.event === 'co-mic-invite').length;
  const labels = await menuEntry(demo, riverRow, '🎤 Invite to mic');
  assert.ok(!labels.includes('🚫 Remove from mic'), 'the owner\'s own entry, not the moderators\'');
  await h.waitForLog(() => invites() === 1, { what: 'the invitation' });
  // Declined: the server hears no, and demo's stage gets no guest.
  await river.click('#voice-co-mic-card button:text-is("Decline")');
  await h.waitForLog((e) => byUser(h, 'river')(e) && e.event === 'co-mic-respond' && e.payload?.accept === false, { what: 'the refusal' });
  await river.waitForSelector('#voice-co-mic-card', { state: 'detached' });
  assert.deepEqual(h.chat.state.voice.rooms.get('lobby').coMic.userIds, []);
  const guest = '#room-float-voice-users-lobby .co-mic-user[data-user-id="2"]';
  assert.equal(await demo.$(guest), null);

  await menuEntry(demo, riverRow, '🎤 Invite to mic');
  await h.waitForLog(() => invites() === 2, { what: 'the second invitation' });
  await river.click('#voice-co-mic-card button:text-is("Join mic")');
  await demo.waitForSelector(guest);

  await menuEntry(demo, guest, '🎤 Remove from mic');
  await h.waitForLog((e) => byUser(h, 'demo')(e) && e.event === 'co-mic-remove', { what: 'the removal' });
  await demo.waitForSelector(guest, { state: 'detached' });
  assert.deepEqual(h.chat.state.voice.rooms.get('lobby').coMic.userIds, []);

  await demo.click('#room-float-sb-jump-lobby');
  const snatch = (page, text) => page.waitForFunction((x) => document.getElementById('room-float-sb-jump-lobby').textContent === x, text);
  await snatch(demo, '⚡ SNATCH');
  const admin = await peerAs(h.chat, 'admin');
  t.after(() => admin.close());
  await admin.socket.timeout(3000).emitWithAck('room-save-settings', { channelCode: 'lobby', snatch_enabled: 0 });
  await Promise.all([snatch(demo, 'SNATCH OFF'), snatch(river, 'SNATCH OFF')]);
  assert.deepEqual(h.errors, []);
});
