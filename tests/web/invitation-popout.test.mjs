// The room invitation pop-out on fake timers: its start on the first channel list, nudges and
// invitations, joining through the room opener, declining, an offline click that is not spent, the
// 8 s limit, ids compared as text and the texts when names are missing.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { dispatch } from '../../web/native/net/events/table.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import {
  drawInvitation, invitationOfQuery, OPENING_LIMIT_MS, startInvitationPopout, wireInvitation,
} from '../../web/native/rooms/invitation-popout.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

const defaults = keepSeams();
const $ = (id) => document.getElementById(id);
const click = (id) => $(id).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
let socket;
let hub;
let opened;
let answer;

function world(query, { channels = [{ id: 10, code: 'lobby', name: 'Lobby', is_member: true }], connected = true } = {}) {
  installDom({ url: `http://127.0.0.1/index.html?popout=roominvite&${query}` });
  resetClientState();
  clientState.channels = channels;
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = connected;
  clientState.socket = socket;
  const double = frameworkDouble({ label: 'roominvite-x' });
  hub = double.hub;
  useFramework(double.fw);
  opened = [];
  answer = true;
  provide({ ...defaults, openRoom: (code) => { opened.push(code); return answer === 'never' ? new Promise(() => {}) : Promise.resolve(answer); } });
}
const closes = () => hub.callsOf('plugin:window|close').length;
const sent = (event) => socket.emitted.filter((e) => e.event === event).map((e) => e.payload);
const list = (channels) => dispatch('channels-list', channels, socket);

function invitation(query, options) {
  world(query, options);
  const inv = invitationOfQuery();
  drawInvitation(inv);
  return wireInvitation(inv);
}

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

test('the view starts on the first channel list; names missing read "Someone" and "a room"', async () => {
  world('mode=ping&code=lobby');
  startInvitationPopout();
  assert.equal($('room-invite-popout-view').style.display, 'none');
  list([{ id: 10, code: 'lobby', is_member: true }]);
  await flush();
  assert.equal($('room-invite-popout-view').style.display, '');
  assert.ok(hub.callsOf('plugin:window|set_title').some((c) => c.args.value === 'Room Invitation'));
  assert.equal($('room-invite-popout-avatar').textContent, 'S');
  assert.equal($('room-invite-popout-text').textContent, 'Someone wants you to join their room');
  assert.equal($('room-invite-popout-room-name').textContent, '#a room');
  assert.equal($('room-invite-popout-accept').textContent, 'Join Room');
});

test('a nudge to a room the user is in opens it through the opener, then the pop-out closes', async () => {
  invitation('mode=ping&code=lobby&channelName=Lobby&inviterUsername=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E');
  assert.equal($('room-invite-popout-text').querySelector('.room-invite-inviter').textContent, '<img src=x onerror=alert(1)>');
  assert.equal($('room-invite-popout-text').querySelectorAll('img').length, 0);
  assert.equal($('room-invite-popout-avatar').textContent, '<');
  click('room-invite-popout-accept');
  click('room-invite-popout-accept');
  const accept = $('room-invite-popout-accept');
  assert.deepEqual([accept.textContent, accept.disabled, accept.classList.contains('is-loading'), $('room-invite-popout-decline').disabled],
    ['Opening…', true, true, true]);
  assert.deepEqual(opened, ['lobby'], 'the first click only');
  await flush();
  await flush();
  assert.equal(closes(), 1);
  assert.deepEqual(sent('join-channel'), []);
});

test('a nudge to a room the user is not in joins, then opens it 80 ms after the next channel list', async () => {
  invitation('mode=ping&code=music&channelName=Music&inviterUsername=river',
    { channels: [{ id: 11, code: 'music', name: 'Music', is_member: false }] });
  click('room-invite-popout-accept');
  assert.deepEqual(sent('join-channel'), [{ code: 'music' }]);
  assert.equal(sent('get-channels').length, 1);
  list([{ id: 11, code: 'music', is_member: true }]);
  mock.timers.tick(79);
  assert.deepEqual(opened, []);
  mock.timers.tick(1);
  assert.deepEqual(opened, ['music']);
  await flush();
  await flush();
  assert.equal(closes(), 1);
});

test('an invitation answers with its number id; the room is found by its id as text, or the pop-out just closes', async () => {
  invitation('mode=invite&invitationId=7&channelId=12&channelName=Secret&inviterUsername=river');
  assert.equal($('room-invite-popout-text').textContent, 'river invited you to join their private room');
  click('room-invite-popout-accept');
  assert.deepEqual(sent('respond-room-invitation'), [{ invitationId: 7, accept: true }]);
  list([{ id: 12, code: 'secret', is_member: true }]);
  mock.timers.tick(80);
  assert.deepEqual(opened, ['secret']);
  await flush();
  await flush();
  assert.equal(closes(), 1);

  invitation('mode=invite&invitationId=8&channelId=13');
  click('room-invite-popout-accept');
  list([{ id: 12, code: 'secret', is_member: true }]);
  mock.timers.tick(80);
  await flush();
  assert.deepEqual(opened, [], 'a room the server does not list opens nothing');
  assert.equal(closes(), 1);
});

test('declining: an invitation says no, a nudge sends nothing; the window goes 150 ms later', () => {
  for (const [query, want] of [['mode=invite&invitationId=9&channelId=12', [{ invitationId: 9, accept: false }]],
    ['mode=ping&code=lobby', []], ['mode=invite&invitationId=abc&channelId=12', []]]) {
    invitation(query);
    click('room-invite-popout-decline');
    click('room-invite-popout-decline');
    assert.deepEqual(sent('respond-room-invitation'), want, query);
    mock.timers.tick(149);
    assert.equal(closes(), 0);
    mock.timers.tick(1);
    assert.equal(closes(), 1);
  }
});

test('an offline "Join Room" is not spent; "Opening…" ends after 8 s by closing', () => {
  invitation('mode=ping&code=lobby', { connected: false });
  click('room-invite-popout-accept');
  assert.equal(document.querySelector('.room-invite-note').textContent, 'Not connected to the server.');
  assert.equal($('room-invite-popout-accept').disabled, false);
  assert.deepEqual(opened, []);
  socket.connected = true;
  answer = 'never';
  click('room-invite-popout-accept');
  assert.deepEqual(opened, ['lobby']);
  assert.equal(document.querySelector('.room-invite-note'), null);
  mock.timers.tick(OPENING_LIMIT_MS - 1);
  assert.equal(closes(), 0);
  mock.timers.tick(1);
  assert.equal(closes(), 1);
});
