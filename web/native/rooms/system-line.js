// System lines of the message list: joins and leaves, gifts, presence and stream pills with their
// View buttons. Names are found in the text and wrapped as elements; nothing from the server becomes markup.
import { seams } from '../core/seams.js';
import { assetUrl } from '../net/api.js';
import { nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { hexColour, MUTED } from '../util/colour.js';
import { isRecord } from '../util/records.js';
import { openStream } from '../windows/openers.js';
import { isOwn, stamp, text } from '../messages/message-basics.js';

const JOIN_LEAVE = / (joined|left) the room\.$/;
const PRESENCE = /^(⏳|💤|🕐)\s+.+\s+(?:will be right back|is away from keyboard|will be back soon)$/;
const STREAM = /^(?:\u{1F4F7}|\u{1F5A5}\u{FE0F}?)\s*.+?\s+(turned on (?:their|your) camera|turned off (?:their|your) camera|started sharing (?:their|your) screen|stopped sharing (?:their|your) screen)\.$/u;
const STREAM_SYMBOL = /^(?:\u{1F4F7}|\u{1F5A5}\u{FE0F}?)\s*/u;
const BADGE = '{{badge_icon}}';
const MAX_NAMES = 50;

function badgeIcon(m) {
  const img = el('img', 'system-badge-icon');
  img.alt = '';
  img.style.height = '1em';
  img.src = assetUrl(m.badge_icon);
  return img;
}

// Plain text with the badge placeholder as an image, when the line names one.
function textWithBadge(out, s, m) {
  if (typeof m.badge_icon !== 'string' || !m.badge_icon || !s.includes(BADGE)) {
    out.append(s);
    return;
  }
  s.split(BADGE).forEach((part, i) => {
    if (i) out.append(badgeIcon(m));
    if (part) out.append(part);
  });
}

function nameSpan(name, colour) {
  const span = el('span', 'system-name', name);
  span.style.color = colour;
  span.style.fontWeight = '600';
  return span;
}

// Every name of name_colors (longest first) wherever it stands, else the first occurrence of the user name.
function highlightNames(s, m) {
  const out = document.createDocumentFragment();
  const colours = isRecord(m.name_colors) ? m.name_colors : null;
  const names = colours
    ? Object.keys(colours).filter((n) => n).sort((a, b) => b.length - a.length).slice(0, MAX_NAMES)
    : (typeof m.username === 'string' && m.username ? [m.username] : []);
  const colourOf = (n) => (colours ? hexColour(colours[n]) : hexColour(m.sub_color) || hexColour(m.role_color)) || MUTED;
  let at = 0;
  while (names.length) {
    let best = null;
    for (const n of names) {
      const i = s.indexOf(n, at);
      if (i >= 0 && (!best || i < best.i)) best = { i, n };
    }
    if (!best) break;
    textWithBadge(out, s.slice(at, best.i), m);
    out.append(nameSpan(best.n, colourOf(best.n)));
    at = best.i + best.n.length;
    if (!colours) break;
  }
  textWithBadge(out, s.slice(at), m);
  return out;
}

function markStreamEnded(btn) {
  btn.textContent = 'Ended';
  btn.title = btn.dataset.kind === 'camera' ? 'Camera is off' : 'Screen share has ended';
  btn.disabled = true;
  btn.classList.add('ended');
}

// Every View button of that user and kind in the list, or only those before `before`.
export function endStreamButtons(list, userId, kind, before = null) {
  for (const btn of list.querySelectorAll('.system-stream-view:not(.ended)')) {
    if (btn.dataset.userId !== userId || btn.dataset.kind !== kind) continue;
    if (before && !(before.compareDocumentPosition(btn) & before.DOCUMENT_POSITION_PRECEDING)) continue;
    markStreamEnded(btn);
  }
}

export function viewStream(code, btn) {
  const { kind, userId, name } = btn.dataset;
  if (seams.streamLive(kind, code, userId) === false) {
    const list = btn.closest('.room-float-messages');
    if (list) endStreamButtons(list, userId, kind);
    else markStreamEnded(btn);
    notice(kind === 'camera' ? `${name}'s camera is off.` : `${name} is no longer sharing.`, 'info');
    return;
  }
  openStream({ kind: kind === 'camera' ? 'cam' : 'screen', code, userId, name });
}

function streamPill(m, s, phrase) {
  const kind = phrase.includes('camera') ? 'camera' : 'screen';
  const on = /^(turned on|started)/.test(phrase);
  const pill = el('span', 'system-stream');
  pill.dataset.kind = kind;
  pill.dataset.state = on ? 'on' : 'off';
  const textEl = el('span', 'system-stream-text');
  textEl.append(highlightNames(s.replace(STREAM_SYMBOL, ''), m));
  pill.append(textEl);
  const known = m.user_id !== undefined && m.user_id !== null && m.user_id !== '';
  if (on && known && !isOwn(m)) {
    const name = nickname(m.user_id, text(m.username));
    const btn = el('button', 'system-stream-view', 'View');
    btn.type = 'button';
    btn.title = kind === 'camera' ? `View ${name}'s camera` : `Watch ${name}'s screen`;
    Object.assign(btn.dataset, { kind, userId: text(m.user_id), name });
    pill.append(btn);
  }
  return pill;
}

function presencePill(m, symbol, s) {
  const pill = el('span', 'system-presence');
  const rest = el('span', 'system-presence-text');
  rest.append(highlightNames(s.slice(symbol.length).trim(), m));
  pill.append(el('span', 'system-presence-symbol', symbol), rest);
  return pill;
}

function giftParts(m, s) {
  const gift = isRecord(m.mic_gift) ? m.mic_gift : {};
  const icon = el('span', 'gift-message-icon');
  if (typeof gift.iconUrl === 'string' && gift.iconUrl) {
    const img = el('img', 'gift-message-img');
    img.alt = '';
    img.src = assetUrl(gift.iconUrl);
    icon.append(img);
  } else {
    icon.textContent = text(gift.emoji) || '🎁';
  }
  const body = el('span', 'gift-message-text');
  body.append(highlightNames(s.replace(/^🎁\s*/u, ''), m));
  return [icon, body];
}

export function systemLine(code, m) {
  const s = text(m.content);
  const row = stamp(el('div', 'system-message'), m);
  const gift = !!(m.gift_event || m.mic_gift);
  if (gift) row.classList.add('gift-message');
  if (isRecord(m.mic_gift)) row.classList.add('mic-gift-message');
  if (JOIN_LEAVE.test(s)) row.classList.add('join-leave-msg');
  const stream = STREAM.exec(s);
  const presence = PRESENCE.exec(s);
  if (gift) row.append(...giftParts(m, s));
  else if (stream) row.append(streamPill(m, s, stream[1]));
  else if (presence) row.append(presencePill(m, presence[1], s));
  else row.append(highlightNames(s, m));
  return row;
}
