// The element of one room message: a normal message with its quote, avatar, header, body, preview
// card and reactions, a hidden block for blocked authors, and the greeter card. Outside text goes in
// as text; only the body comes from the message renderer.
import { fontFamily } from '../messages/chat-fonts.js';
import { seams } from '../core/seams.js';
import { MessageRenderer, renderEmojiText, renderMessageBody } from '../messages/renderer.js';
import { sanitiseFragment } from '../messages/sanitise.js';
import { assetUrl } from '../net/api.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { hex6Colour, hexColour, MUTED, userColour } from '../util/colour.js';
import { isRecord } from '../util/records.js';
import { isGreeter, isOwn, messageId, stamp, text, timeOf } from '../messages/message-basics.js';
import { addPreviewCard } from '../messages/preview-card.js';
import { reactionRow } from '../messages/reactions.js';
import { roomState } from './room-registry.js';
import { systemLine } from './system-line.js';

const QUOTE_CHARS = 80;
const SIZES = { 1: 11, 2: 13.5, 3: 17 };
const PLAIN_SIZE = 13.5;

const hhmm = (t) => {
  const d = new Date(t);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

const idOfUser = (v) => (v === undefined || v === null || v === '' ? null : Number.isNaN(Number(v)) ? v : Number(v));
const hiddenAuthor = (m) => !isOwn(m) && (clientState.blockedUsers.has(idOfUser(m.user_id)) || clientState.ignoredUsers.has(idOfUser(m.user_id)));

// The plain text a body renders to, for quotes; the renderer's markup is read in an inert template.
function bodyText(content) {
  const t = document.createElement('template');
  t.innerHTML = MessageRenderer(text(content));
  return t.content.textContent || '';
}

function quoteBanner(code, q) {
  const part = el('div', 'message-reply-quote');
  if (messageId(q.id) !== null) part.dataset.replyId = String(messageId(q.id));
  const author = el('span', 'message-reply-author', nickname(q.user_id, text(q.username)));
  author.style.color = userColour(q) || userColour(seams.roomMember(code, q.user_id)) || MUTED;
  const body = bodyText(q.content);
  part.append(author, el('span', 'message-reply-text', body.length > QUOTE_CHARS ? `${body.slice(0, QUOTE_CHARS)}…` : body));
  return part;
}

function avatar(m, name, colour) {
  const box = el('div', 'message-avatar');
  if (typeof m.avatar === 'string' && m.avatar) {
    const img = el('img', 'message-avatar-img');
    const shape = /^[a-z-]{1,20}$/.test(m.avatar_shape || '') ? m.avatar_shape : 'circle';
    img.classList.add(`avatar-${shape}`);
    img.alt = '';
    img.loading = 'lazy';
    img.src = assetUrl(m.avatar);
    box.append(img);
  } else {
    const initial = el('span', 'message-avatar-initial', (Array.from(name)[0] || '?').toUpperCase());
    initial.style.background = colour;
    box.append(initial);
  }
  return box;
}

// The highlight tier's colour comes from the style sheet's variable for it.
function highlightTier(code, m, member) {
  if (m.is_webhook || m.imported_from) return null;
  const tier = m.highlightTier || member?.highlightTier || (isOwn(m) ? clientState.me?.highlightTier : null);
  return typeof tier === 'string' && /^[A-Za-z0-9_-]{1,40}$/.test(tier) ? tier : null;
}

function header(code, m, member, name, colour) {
  const part = el('div', 'message-header');
  if (member?.online || member?.isOnline) part.append(el('span', 'message-online-dot'));
  const author = el('span', 'message-author', name);
  author.style.color = colour;
  part.append(author);
  const role = isRecord(m.role) ? m.role : null;
  if (role && text(role.name)) {
    const badge = el('span', 'message-role-badge', text(role.name));
    badge.style.color = hexColour(m.subColor) || hexColour(role.color) || MUTED;
    part.append(badge);
  }
  const t = timeOf(m.created_at);
  const time = el('span', 'message-time', Number.isNaN(t) ? '' : hhmm(t));
  if (!roomState(code).showTimestamps) time.style.display = 'none';
  part.append(time);
  if (m.is_whisper) {
    const partner = nickname(m.whisper_to, text(m.whisper_to_username));
    part.append(el('span', 'message-whisper-tag', isOwn(m) ? `🤫 Whisper to ${partner}` : `🤫 Whisper from ${name}`));
  }
  const pin = el('span', 'message-pin-mark', '📌');
  pin.title = 'Pinned';
  const guard = el('span', 'message-protected-mark', '🛡️');
  guard.title = 'Protected';
  if (!m.pinned) pin.style.display = 'none';
  if (!m.is_archived) guard.style.display = 'none';
  part.append(pin, guard);
  return part;
}

function applyMessageStyles(body, s) {
  if (!isRecord(s)) return;
  if (s.bold) body.style.fontWeight = '700';
  if (s.italic) body.style.fontStyle = 'italic';
  if (s.underline) body.style.textDecoration = 'underline';
  const size = (SIZES[s.size] || PLAIN_SIZE) * (s.font ? 1.5 : 1);
  if (size !== PLAIN_SIZE) body.style.fontSize = `${size}px`;
  const colour = hex6Colour(s.color);
  if (colour) {
    body.style.color = colour;
    body.dataset.msgColor = colour;
  }
  const family = s.font ? fontFamily(s.font) : null;
  if (family) body.style.fontFamily = family;
}

export const renderBody = (body, content) => renderMessageBody(body, text(content));

function normalMessage(code, m) {
  const member = seams.roomMember(code, m.user_id);
  const name = nickname(m.user_id, text(m.username)) || 'Someone';
  const colour = userColour(m) || userColour(member) || MUTED;
  const part = stamp(el('div', 'message'), m);
  // Profile changes of the user leave webhook and imported messages alone.
  if (m.is_webhook) part.classList.add('webhook-message');
  if (m.imported_from) part.classList.add('imported-message');
  part.dataset.raw = text(m.content);
  if (m.pinned) part.classList.add('pinned');
  if (m.is_archived) part.classList.add('archived');
  const tier = highlightTier(code, m, member);
  if (tier) {
    part.classList.add('premium-highlight');
    part.style.setProperty('--premium-highlight', `var(--hl--${tier}, #F5B301)`);
  }
  if (m.is_whisper) {
    part.classList.add('whisper-message', isOwn(m) ? 'whisper-outgoing' : 'whisper-incoming');
    if (m.whisper_to !== undefined && m.whisper_to !== null) part.dataset.whisperTo = text(m.whisper_to);
    part.dataset.whisperToName = text(m.whisper_to_username);
    part.dataset.whisperFromName = text(m.username);
  }
  if (isRecord(m.replyContext)) part.append(quoteBanner(code, m.replyContext));
  const main = el('div', 'message-main');
  main.append(header(code, m, member, name, colour));
  const body = el('div', 'message-body message-content');
  renderBody(body, m.content);
  applyMessageStyles(body, m.msg_styles);
  main.append(body);
  if (m.edited_at) main.append(el('span', 'message-edited', '(edited)'));
  addPreviewCard(main, m.link_preview);
  if (!m.is_whisper) main.append(reactionRow(code, messageId(m.id), m.reactions));
  part.append(avatar(m, name, colour), main);
  return part;
}

const PLACEHOLDER = '{{username}}';

function styleSegment(span, seg, colour) {
  if (colour) span.style.color = colour;
  if (seg.bold) span.style.fontWeight = '700';
  if (seg.italic) span.style.fontStyle = 'italic';
  if (seg.underline) span.style.textDecoration = 'underline';
  return span;
}

// joiner: { name, colour } stands in for "{{username}}" (the editor's preview); the server fills it
// in the real greeting.
export function greeterCard(m, { joiner } = {}) {
  const part = stamp(el('div', 'greeter-announcement'), m);
  part.append(el('span', 'greeter-icon', '👋'), el('span', 'greeter-tag', 'Greeter'));
  const line = el('div', 'greeter-text');
  for (const seg of m.greeter_segments) {
    if (!isRecord(seg)) continue;
    const colour = hex6Colour(seg.color);
    const pieces = joiner ? text(seg.text).split(PLACEHOLDER) : [text(seg.text)];
    pieces.forEach((piece, i) => {
      if (i > 0) line.append(styleSegment(el('span', 'greeter-segment greeter-name', joiner.name), seg, joiner.colour));
      if (!piece) return;
      const span = el('span', 'greeter-segment');
      span.append(sanitiseFragment(renderEmojiText(piece)));
      line.append(styleSegment(span, seg, colour));
    });
  }
  part.append(line);
  if (typeof m.greeter_image === 'string' && m.greeter_image) {
    const img = el('img', 'greeter-image message-image');
    img.alt = '';
    img.src = assetUrl(m.greeter_image);
    part.append(img);
  }
  return part;
}

export function messageElement(code, m) {
  if (isGreeter(m)) return greeterCard(m);
  if (m.system) return systemLine(code, m);
  if (hiddenAuthor(m)) {
    const part = stamp(el('div', 'message user-blocked-hidden'), m);
    part.style.display = 'none';
    return part;
  }
  return normalMessage(code, m);
}
