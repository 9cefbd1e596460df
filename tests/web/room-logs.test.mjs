// The moderation log's lines as data and the avatar crop's geometry: tables over the pure rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dateText, detailLines, logLine, metadataOf } from '../../web/native/rooms/room-logs.js';
import {
  cropOutput, cropsWhole, dragSelection, fitCanvas, hitTest, initialSelection, sourceRect,
} from '../../web/native/rooms/avatar-crop.js';

const meta = (line) => line.meta.map((p) => p.text).join(' ');
const AT = '2026-03-04T12:30:00.000Z';
const WHEN = new Date(AT).toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' });

test('log meta lines: phrases, split phrases with the target inside, unknown actions, another room', () => {
  const cases = [
    [{ action: 'room_ban_user', target_user_name: 'kai' }, 'banned kai'],
    [{ action: 'mic_force_remove', target_user_name: 'kai' }, 'removed kai from the mic'],
    [{ action: 'invite_user', target_user_name: 'kai' }, 'invited kai to the room'],
    [{ action: 'remove_member', target_user_name: 'kai' }, 'removed kai from the room'],
    [{ action: 'set_room_banner' }, 'set room banner'],
    [{ action: 'set_room_topic', target_channel_id: 11, target_channel_name: 'Music' }, 'changed the topic in #Music'],
    [{ action: 'set_room_topic', target_channel_id: '10', target_channel_name: 'Lobby' }, 'changed the topic'],
    [{ action: 'kick_user', created_at: AT }, `kicked · ${WHEN}`],
    [{ action: 'kick_user', created_at: 'yesterday' }, 'kicked'],
  ];
  for (const [entry, want] of cases) assert.equal(meta(logLine(entry, 10)), want, entry.action);
  const line = logLine({ action: 'x', severity: 'warning', category: 'moderation' }, 10);
  assert.deepEqual([line.severity, line.icon, line.actor], ['warning', '🛡️', 'Unknown']);
  assert.deepEqual([logLine({ severity: 'a b"' }).severity, logLine({}).icon], ['info', ''], 'only a plain word becomes a class');
  assert.equal(logLine(null).actor, 'Unknown');
});

test('log detail lines by action, metadata as object, JSON text or unreadable', () => {
  const long = 'x'.repeat(100);
  const cases = [
    ['room_settings_update', { changes: [{ key: 'text_enabled', enabled: true }, { key: 'mic_enabled', enabled: false },
      { key: 'odd_key', enabled: false }] }, ['Turned on: Text chat', 'Turned off: Mic, odd_key']],
    ['update_room_code_settings', { changes: [{ key: 'code_mode', from: null, to: 'rotating' }] }, ['Code mode: — → rotating']],
    ['set_room_type', { type: 'adult', previousType: 'general' }, ['General → 18+']],
    ['set_room_type', { type: 'private' }, ['Now Private']],
    ['set_room_private', { isPrivate: false }, ['Now public']],
    ['set_room_topic', { topic: 'Hi', previousTopic: long }, ['New topic: “Hi”', `Was: “${'x'.repeat(80)}…”`]],
    ['set_room_topic', { topic: null }, ['Topic cleared']],
    ['update_room_greeter', { enabled: false }, ['Greeter turned off']],
    ['update_room_greeter', { enabled: true, previousEnabled: true }, ['Greeter message edited']],
    ['update_room_greeter', { enabled: true }, ['Greeter turned on']],
    ['set_voice_user_limit', { limit: 5, previousLimit: null }, ['Limit: 5 users (was unlimited)']],
    ['set_voice_bitrate', { bitrate: 0, previousBitrate: 64 }, ['Bitrate: auto (was 64 kbps)']],
    ['create_sub_channel', { subChannelName: 'side', isPrivate: true }, ['Sub-room: #side (private)']],
    ['mic_force_remove', { seat: 'co-mic' }, ['Taken off the podcast co-mic']],
    ['force_mute_all_mics', { enabled: true }, ['Force-mute turned on']],
    ['invite_user', { method: 'friend' }, ['Friend invite']],
    ['create_channel', {}, ['Public room']],
    ['gift_user_badge', { giftEmoji: '🏅', item: 'gold', duration: '30 days', costQV: 500 }, ['Gift: 🏅 gold · 30 days · 500 QV']],
    ['set_room_expiry', { expiresAt: 'soon' }, []],
    ['set_room_expiry', {}, ['Timer removed']],
    ['room_ban_user', { reason: 'spam', contentPreview: 'buy now', scrubMessages: true },
      ['Message: “buy now”', 'Reason: spam', 'Their messages were deleted']],
  ];
  for (const [action, md, want] of cases) assert.deepEqual(detailLines({ action, metadata: md }), want, action);
  assert.deepEqual(detailLines({ action: 'room_ban_user', metadata: '{"reason":"as text"}' }), ['Reason: as text']);
  for (const bad of ['{not json', '[1,2]', 7, null]) assert.deepEqual(metadataOf(bad), {}, String(bad));
  assert.deepEqual(detailLines({ action: 'rename_channel', metadata: { previousName: 'Old' }, target_channel_name: 'New' }), ['Old → New']);
  assert.equal(dateText('not a date'), '', 'a bad date shows none');
});

test('crop geometry: fitting, the start square, handles, moving and resizing inside, the 20 px minimum', () => {
  assert.deepEqual(fitCanvas(920, 460), { width: 460, height: 230, scale: 0.5 });
  assert.deepEqual(fitCanvas(100, 50), { width: 100, height: 50, scale: 1 }, 'never enlarged');
  const start = initialSelection(460, 230);
  assert.deepEqual(start, { x: 147, y: 32, w: 166, h: 166 });
  const hits = [[147, 32, 'nw'], [313, 198, 'se'], [230, 35, 'n'], [152, 116, 'w'], [230, 116, 'move'], [10, 10, 'new'], [308, 37, 'ne'],
    [306, 39, 'move']];
  for (const [x, y, want] of hits) assert.equal(hitTest(start, x, y), want, `${x},${y}`);

  const cw = 460;
  const ch = 230;
  const drags = [
    ['move past the right edge', 'move', { x: 230, y: 116 }, { x: 900, y: 116 }, { x: 294, y: 32, w: 166, h: 166 }],
    ['move past the top', 'move', { x: 230, y: 116 }, { x: 230, y: -500 }, { x: 147, y: 0, w: 166, h: 166 }],
    ['shrink from se below 20', 'se', { x: 313, y: 198 }, { x: 0, y: 0 }, { x: 147, y: 32, w: 20, h: 20 }],
    ['grow from nw past the corner', 'nw', { x: 147, y: 32 }, { x: -50, y: -50 }, { x: 0, y: 0, w: 313, h: 198 }],
    ['e edge to the canvas side', 'e', { x: 313, y: 116 }, { x: 999, y: 0 }, { x: 147, y: 32, w: 313, h: 166 }],
    ['a new rectangle drawn backwards, clamped', 'new', { x: 100, y: 100 }, { x: -20, y: 400 }, { x: 0, y: 100, w: 100, h: 130 }],
  ];
  for (const [label, mode, from, to, want] of drags) assert.deepEqual(dragSelection(mode, start, from, to, cw, ch), want, label);

  assert.equal(cropsWhole({ x: 0, y: 0, w: 15, h: 200 }), true, '15 x 200 uploads the whole file');
  assert.equal(cropsWhole({ x: 0, y: 0, w: 20, h: 20 }), false);
  assert.deepEqual(sourceRect({ x: 147, y: 33, w: 166, h: 166 }, 0.5, 920, 460), { x: 294, y: 66, w: 332, h: 332 });
  assert.deepEqual(sourceRect({ x: 450, y: 0, w: 10, h: 230 }, 0.5, 920, 460), { x: 900, y: 0, w: 20, h: 460 });
});

test('a cut is named after the type it is encoded in', () => {
  const cases = [['image/png', 'image/png', 'avatar.png'], ['image/gif', 'image/png', 'avatar.png'], ['image/webp', 'image/webp', 'avatar.webp'],
    ['image/jpeg', 'image/jpeg', 'avatar.jpg'], ['', 'image/jpeg', 'avatar.jpg'], ['image/bmp', 'image/jpeg', 'avatar.jpg']];
  for (const [type, out, name] of cases) assert.deepEqual(cropOutput(type), { type: out, name }, type || 'unknown');
});
