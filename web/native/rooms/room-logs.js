// The room's moderation log as lines of plain data: the severity, category icon and actor, the meta
// line in pieces (action phrase, target, tail, other room, time) and the detail lines. Every text
// of an entry is another user's; the caller sets it as text.
import { isRecord } from '../util/records.js';
import { text } from '../messages/message-basics.js';

const PHRASES = {
  room_ban_user: 'banned', room_unban_user: 'unbanned', room_kick_user: 'kicked', unkick_user: 'unkicked',
  kick_user: 'kicked', ban_user: 'server-banned', unban_user: 'server-unbanned', room_enable_user: 're-enabled',
  room_disable_user: 'disabled', assign_enforcer: 'made tanod', revoke_enforcer: 'removed tanod',
  assign_senior_enforcer: 'made kagawad', revoke_senior_enforcer: 'removed kagawad', room_voice_disable: 'disabled voice for',
  room_voice_enable: 're-enabled voice for', room_text_disable: 'disabled text for', room_text_enable: 're-enabled text for',
  room_camera_disable: 'disabled camera for', room_camera_enable: 're-enabled camera for',
  mic_force_remove: ['removed', 'from the mic'], invite_user: ['invited', 'to the room'], add_member: ['added', 'to the room'],
  remove_member: ['removed', 'from the room'], delete_message: 'deleted a message by', pin_message: 'pinned a message by',
  unpin_message: 'unpinned a message by', archive_message: 'archived a message', unarchive_message: 'unarchived a message',
  archive_messages: 'archived messages', create_channel: 'created the room', delete_channel: 'deleted the room',
  rename_channel: 'renamed the room', set_room_type: 'changed the room type', set_room_private: 'changed the room visibility',
  set_room_topic: 'changed the topic', set_room_avatar: 'changed the room avatar', remove_room_avatar: 'removed the room avatar',
  set_room_expiry: 'changed the self-destruct timer', room_settings_update: 'changed room settings',
  update_room_greeter: 'updated the greeter', update_room_code_settings: 'changed room code settings',
  rotate_room_code: 'rotated the room code', set_voice_user_limit: 'changed the voice user limit',
  set_voice_bitrate: 'changed the voice bitrate', create_sub_channel: 'created a sub-room', delete_sub_channel: 'deleted a sub-room',
  gift_user_color: 'gifted a color to', gift_user_badge: 'gifted a badge to', gift_user_crown: 'gifted a crown to',
  gift_user_highlight: 'gifted a highlight to', gift_user_namecolor: 'gifted a name color to',
  gift_room_color: 'gifted a room color to', gift_room_crown: 'gifted a room crown to', mic_gift_send: 'sent a mic gift to',
};

const CATEGORY_ICONS = { moderation: '🛡️', channels: '⚙️', content: '💬', gifts: '🎁', report: '🚩' };

const SETTING_LABELS = {
  voice_enabled: 'Voice', text_enabled: 'Text chat', mic_enabled: 'Mic', games_enabled: 'Games', queue_enabled: 'Hand raise queue',
  cameras_enabled: 'Cameras', streams_enabled: 'Screen share', music_enabled: 'Music', media_enabled: 'Media / files',
  youtube_enabled: 'YouTube karaoke', ytmusic_enabled: 'Music autoplay', ntt_enabled: 'Name That Tune', trivia_enabled: 'Trivia',
  podcast_enabled: 'Podcasting', snatch_enabled: 'SNATCH', show_timestamp: 'Timestamps', code_visibility: 'Code visibility',
  code_mode: 'Code mode', code_rotation_type: 'Rotation type', code_rotation_interval: 'Rotation interval',
};

const TYPE_LABELS = { private: 'Private', general: 'General', adult: '18+' };
const QUOTE_CHARS = 80;

const has = (v) => v !== undefined && v !== null && v !== '';
const label = (key) => SETTING_LABELS[key] ?? text(key);
const typeLabel = (t) => TYPE_LABELS[t] ?? text(t);

function quoted(v) {
  const chars = [...text(v)];
  return `“${chars.length > QUOTE_CHARS ? `${chars.slice(0, QUOTE_CHARS).join('')}…` : chars.join('')}”`;
}

// Metadata as an object, or JSON text of one; anything else counts as empty.
export function metadataOf(v) {
  if (isRecord(v)) return v;
  if (typeof v !== 'string') return {};
  try {
    const parsed = JSON.parse(v);
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

const validDate = (v) => {
  if (!has(v)) return null;
  const d = new Date(v);
  return Number.isNaN(d.getTime()) ? null : d;
};

// Short month, day and year ("Mar 4, 2026"); a bad date gives ''.
export function dateText(v) {
  const d = validDate(v);
  return d ? d.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' }) : '';
}

function dateTimeText(v) {
  const d = validDate(v);
  return d ? d.toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' }) : '';
}

// An action not listed shows its name with "_" as blanks.
function actionPhrase(action) {
  const p = PHRASES[action];
  if (Array.isArray(p)) return { head: p[0], tail: p[1] };
  return { head: p ?? text(action).replace(/_/g, ' '), tail: '' };
}

const users = (n) => (has(n) && Number(n) > 0 ? `${n} users` : 'unlimited');
const kbps = (n) => (has(n) && Number(n) > 0 ? `${n} kbps` : 'auto');

const DETAILS = {
  room_settings_update(md) {
    const changes = (Array.isArray(md.changes) ? md.changes : []).filter(isRecord);
    const on = changes.filter((c) => c.enabled === true).map((c) => label(c.key));
    const off = changes.filter((c) => c.enabled !== true).map((c) => label(c.key));
    return [on.length ? `Turned on: ${on.join(', ')}` : '', off.length ? `Turned off: ${off.join(', ')}` : ''];
  },
  update_room_code_settings: (md) => (Array.isArray(md.changes) ? md.changes : []).filter(isRecord)
    .map((c) => `${label(c.key)}: ${has(c.from) ? text(c.from) : '—'} → ${text(c.to)}`),
  set_room_type: (md) => [`${has(md.previousType) ? `${typeLabel(md.previousType)} → ` : 'Now '}${typeLabel(md.type)}`],
  set_room_private: (md) => [md.isPrivate ? 'Now private' : 'Now public'],
  set_room_topic: (md) => [has(md.topic) ? `New topic: ${quoted(md.topic)}` : 'Topic cleared',
    has(md.previousTopic) ? `Was: ${quoted(md.previousTopic)}` : ''],
  rename_channel: (md, e) => [has(md.previousName) ? `${text(md.previousName)} → ${text(e.target_channel_name)}` : ''],
  set_room_expiry: (md) => {
    if (!has(md.expiresAt)) return ['Timer removed'];
    const when = dateTimeText(md.expiresAt);
    return [when ? `Self-destructs ${when}` : ''];
  },
  update_room_greeter: (md) => [md.enabled === false ? 'Greeter turned off' : md.enabled && md.previousEnabled
    ? 'Greeter message edited' : 'Greeter turned on'],
  set_voice_user_limit: (md) => [`Limit: ${users(md.limit)} (was ${users(md.previousLimit)})`],
  set_voice_bitrate: (md) => [`Bitrate: ${kbps(md.bitrate)} (was ${kbps(md.previousBitrate)})`],
  mic_force_remove: (md) => [md.seat === 'co-mic' ? 'Taken off the podcast co-mic' : 'Taken off the main mic'],
  force_mute_all_mics: (md) => [md.enabled ? 'Force-mute turned on' : 'Force-mute turned off'],
  invite_user: (md) => [md.method === 'friend' ? 'Friend invite' : 'Invitation — they must accept'],
  create_channel: (md) => [md.isPrivate ? 'Private room' : 'Public room'],
};

function subRoom(md) {
  const expires = has(md.expiresAt) ? dateText(md.expiresAt) : '';
  return [`Sub-room: #${text(md.subChannelName)}${md.isPrivate ? ' (private)' : ''}${expires ? ` · expires ${expires}` : ''}`];
}

function gift(md) {
  const what = [text(md.giftEmoji), text(md.giftName || md.item)].filter(Boolean).join(' ');
  const parts = [`Gift: ${what}`];
  if (has(md.duration)) parts.push(text(md.duration));
  if (has(md.costQV)) parts.push(`${md.costQV} QV`);
  return [parts.join(' · ')];
}

export function detailLines(entry) {
  const md = metadataOf(entry.metadata);
  const action = text(entry.action);
  let lines = [];
  if (DETAILS[action]) lines = DETAILS[action](md, entry);
  else if (action === 'create_sub_channel' || action === 'delete_sub_channel') lines = subRoom(md);
  else if (action.startsWith('gift_') || action === 'mic_gift_send') lines = gift(md);
  if (has(md.contentPreview)) lines.push(`Message: ${quoted(md.contentPreview)}`);
  if (has(md.reason)) lines.push(`Reason: ${text(md.reason)}`);
  if (md.scrubMessages) lines.push('Their messages were deleted');
  return lines.filter(Boolean);
}

// One entry as { severity, icon, actor, meta: [{ kind, text }], details: [text] }.
export function logLine(entry, roomId) {
  const e = isRecord(entry) ? entry : {};
  const { head, tail } = actionPhrase(e.action);
  const meta = [{ kind: 'action', text: head }];
  if (has(e.target_user_name)) meta.push({ kind: 'target', text: text(e.target_user_name) });
  if (tail) meta.push({ kind: 'tail', text: tail });
  if (has(e.target_channel_id) && text(e.target_channel_id) !== text(roomId)) {
    meta.push({ kind: 'room', text: `in #${text(e.target_channel_name)}` });
  }
  const when = dateTimeText(e.created_at);
  if (when) meta.push({ kind: 'time', text: `· ${when}` });
  return {
    severity: /^[a-z]+$/.test(text(e.severity)) ? text(e.severity) : 'info',
    icon: CATEGORY_ICONS[e.category] || '',
    actor: has(e.actor_name) ? text(e.actor_name) : 'Unknown',
    meta,
    details: detailLines(e),
  };
}
