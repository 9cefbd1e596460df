// The lines of a conversation window: a message with its avatar, name, time, body and reactions, a
// gift notice, the hidden lines of system records and blocked authors, separators and markers. Outside
// text goes in as text; only the body comes from the message renderer.
import { DECRYPT_FAILED, renderMessageBody } from '../messages/renderer.js';
import { messageId, text, timeOf } from '../messages/message-basics.js';
import { addPreviewCard } from '../messages/preview-card.js';
import { reactionRow } from '../messages/reactions.js';
import { avatarElement, pictureUrl } from '../identity/identity.js';
import { isBlockedOrIgnored } from '../identity/presence.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { hexColour, MUTED, userColour } from '../util/colour.js';
import { sameId } from '../util/ids.js';
import { isRecord } from '../util/records.js';
import { isEnvelope } from '../host/key-store.js';
import { isMe, partnerOf } from './dm-registry.js';

const GROUP_MS = 300000;
const BADGE = '{{badge_icon}}';

const hidden = (m) => !isMe(m.user_id) && isBlockedOrIgnored(m.user_id);

// Any envelope, of a known version or not: a JSON object with "iv" and "ct".
function looksEncrypted(v) {
  if (isEnvelope(v)) return true;
  if (typeof v !== 'string' || !v.startsWith('{') || !v.includes('"ct"')) return false;
  try {
    const o = JSON.parse(v);
    return isRecord(o) && 'iv' in o && 'ct' in o;
  } catch {
    return false;
  }
}

// What a body shows: text as it is; an object or an envelope nobody opened is the failure text.
export function shownContent(m) {
  const c = m.content;
  if (c === null || c === undefined) return '';
  if (typeof c === 'object' || looksEncrypted(c)) return DECRYPT_FAILED;
  return typeof c === 'string' ? c : String(c);
}

export const lineTime = (line) => Number(line?.dataset?.time);
export const lineId = (line) => messageId(line?.dataset?.msgId);
export const isMessageLine = (line) => !!line?.classList?.contains('dm-float-msg-wrap') && !!line.dataset.msgId
  && !line.classList.contains('dm-system-hidden') && !line.classList.contains('user-blocked-hidden');

// Same author, under five minutes apart, and the same local day.
export function groupsWith(prev, m) {
  if (!prev || prev.system || !isRecord(prev)) return false;
  const a = timeOf(prev.created_at);
  const b = timeOf(m.created_at);
  if (Number.isNaN(a) || Number.isNaN(b) || !sameId(prev.user_id, m.user_id)) return false;
  return Math.abs(b - a) < GROUP_MS && new Date(a).toDateString() === new Date(b).toDateString();
}

const hhmm = (t) => (Number.isNaN(t) ? '' : new Date(t).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' }));

function stamp(line, m) {
  if (m.id !== undefined && m.id !== null && m.id !== '') line.dataset.msgId = text(m.id);
  if (m.user_id !== undefined && m.user_id !== null) line.dataset.userId = text(m.user_id);
  const t = timeOf(m.created_at);
  if (!Number.isNaN(t)) line.dataset.time = String(t);
  return line;
}

// "{{badge_icon}}" becomes the badge picture only for an http(s) or server address; the rest is text.
function giftNotice(m) {
  const line = stamp(el('div', 'dm-float-msg-wrap dm-gift-notice'), m);
  const src = pictureUrl(m.badge_icon);
  const parts = text(m.content).split(BADGE);
  parts.forEach((part, i) => {
    if (part) line.append(document.createTextNode(part));
    if (i === parts.length - 1) return;
    if (src) {
      const img = el('img', 'dm-gift-badge-icon');
      img.alt = '';
      img.src = src;
      line.append(img);
    } else {
      line.append(document.createTextNode(BADGE));
    }
  });
  return line;
}

function authorColour(m, own) {
  if (own) return hexColour(clientState.me?.subColor) || userColour(clientState.me) || MUTED;
  return userColour(m) || MUTED;
}

function avatarBox(code, m, own, name, colour) {
  const url = own ? clientState.me?.avatar : (m.avatar || partnerOf(code)?.avatar);
  return avatarElement('dm-float-msg-avatar', { picture: url, name, colour });
}

function highlightTier(m, own) {
  const tier = m.highlightTier || (own ? clientState.me?.highlightTier : null);
  return typeof tier === 'string' && /^[A-Za-z0-9_-]{1,40}$/.test(tier) ? tier : null;
}

export function messageLine(code, m, { grouped = false } = {}) {
  if (m.system && m.gift_event) return giftNotice(m);
  if (m.system) {
    const line = stamp(el('div', 'dm-float-msg-wrap dm-system-hidden'), m);
    line.style.display = 'none';
    return line;
  }
  if (hidden(m)) {
    const line = stamp(el('div', 'dm-float-msg-wrap user-blocked-hidden'), m);
    line.style.display = 'none';
    return line;
  }
  const own = isMe(m.user_id);
  const line = stamp(el('div', 'dm-float-msg-wrap'), m);
  if (own) line.classList.add('dm-float-msg-wrap-own');
  if (grouped) line.classList.add('dm-float-msg-wrap-grouped');
  if (m.is_buzz) line.classList.add('dm-float-msg-wrap-buzz');
  const tier = m.is_buzz ? null : highlightTier(m, own);
  if (tier) {
    line.classList.add('premium-highlight');
    line.dataset.highlightTier = tier;
    line.style.setProperty('--premium-highlight', `var(--hl--${tier}, #F5B301)`);
  }
  const name = nickname(m.user_id, text(m.username)) || 'User';
  const colour = authorColour(m, own);
  const t = timeOf(m.created_at);
  const main = el('div', 'dm-float-msg-main');
  if (!grouped) {
    const meta = el('div', 'dm-float-msg-meta');
    const who = el('span', 'dm-float-msg-name', name);
    who.style.color = colour;
    meta.append(who, el('span', 'dm-float-msg-time', hhmm(t)));
    main.append(meta);
  }
  const bubble = el('div', 'dm-float-msg-bubble');
  const body = el('div', 'dm-float-msg-text message-content');
  const content = shownContent(m);
  renderMessageBody(body, content);
  bubble.append(body);
  if (grouped) bubble.append(el('span', 'dm-float-grouped-time', hhmm(t)));
  if (m.edited_at) bubble.append(el('span', 'dm-edited-tag', '(edited)'));
  if (typeof m.content === 'string') line.dataset.raw = content;
  addPreviewCard(bubble, m.link_preview);
  main.append(bubble, reactionRow(code, messageId(m.id), m.reactions));
  const side = grouped ? el('div', 'dm-float-msg-avatar dm-float-msg-avatar-spacer') : avatarBox(code, m, own, name, colour);
  if (own) line.append(main, side);
  else line.append(side, main);
  return line;
}

function dateSeparator(t) {
  const line = el('div', 'dm-float-date-sep', new Date(t).toLocaleDateString());
  line.dataset.day = new Date(t).toDateString();
  return line;
}

export function unreadMarker() {
  const line = el('div', 'dm-float-unread-marker');
  line.append(el('span', 'dm-float-unread-marker-label', 'New Messages'));
  return line;
}

export function emptyPlaceholder() {
  const line = el('div', 'dm-float-empty');
  line.append(el('div', 'dm-float-empty-title', 'No messages yet'), el('div', 'dm-float-empty-hint', 'Say hello! 👋'));
  return line;
}

// Lines with their separators among themselves: the day changes, grouping, the unread marker before
// the message it names. prevRecord: the record the first one may group with.
export function buildLines(code, messages, { markerId = null } = {}) {
  const frag = document.createDocumentFragment();
  let prev = null;
  let day = null;
  for (const m of messages) {
    const t = timeOf(m.created_at);
    const d = Number.isNaN(t) ? null : new Date(t).toDateString();
    let grouped = groupsWith(prev, m);
    if (d && d !== day) {
      frag.append(dateSeparator(t));
      grouped = false;
    }
    if (d) day = d;
    if (markerId !== null && messageId(m.id) === markerId) {
      frag.append(unreadMarker());
      grouped = false;
    }
    frag.append(messageLine(code, m, { grouped }));
    prev = m.system ? null : m;
  }
  return frag;
}
