// The voice stage of a room window: the mic owner as host, co-mic guests, the podcast header and the
// now-speaking line, built from escaped text and patched into the list by user id.
import { assetUrl } from '../net/api.js';
import { iconOverride } from '../net/catalogues.js';
import { nickname } from '../state/client-state.js';
import { escapeHtml } from '../util/escape.js';
import { userColour } from '../util/colour.js';

const lastMarkup = new Map();  // code -> the markup the list shows

export const displayName = (u) => nickname(u.id, u.display_name || u.username || 'User');

// Pictures load only from http(s) addresses.
function avatarUrl(value) {
  if (typeof value !== 'string' || !value) return '';
  const url = assetUrl(value);
  return /^https?:\/\//i.test(url) ? url : '';
}

const initial = (name) => (Array.from(name.trim())[0] || '?').toUpperCase();

function badgesMarkup(u) {
  if (!Array.isArray(u.badges)) return '';
  const parts = [];
  for (const b of u.badges.slice(0, 8)) {
    const label = typeof b === 'string' ? b : (b && typeof b === 'object' ? (b.emoji || b.icon || b.name) : '');
    if (typeof label !== 'string' || !label) continue;
    const title = b && typeof b === 'object' && typeof b.name === 'string' ? ` title="${escapeHtml(b.name)}"` : '';
    parts.push(`<span class="voice-user-badge"${title}>${escapeHtml(label)}</span>`);
  }
  return parts.join('');
}

// One seat: host or guest. ctx: { selfId, camUsers, talking (Set of ids) }.
function seatMarkup(u, role, ctx) {
  const self = u.id === ctx.selfId;
  const name = displayName(u);
  const colour = userColour(u);
  const classes = ['user-item', 'voice-user-item', role === 'host' ? 'pod-host' : 'co-mic-user'];
  if (self) classes.push('is-self');
  if (u.isMuted) classes.push('is-muted');
  if (ctx.talking.has(u.id)) classes.push('talking');
  const cam = ctx.camUsers.has(u.id);
  const pic = avatarUrl(u.avatar);
  const style = colour ? ` style="color:${colour}"` : '';
  const dot = colour ? ` style="background:${colour}"` : '';
  const avatar = `<span class="voice-avatar">${pic ? `<img src="${escapeHtml(pic)}" alt="">` : `<span class="voice-initial">${escapeHtml(initial(name))}</span>`}` +
    `${cam ? '<span class="voice-cam-mark" title="Camera On">📷</span>' : ''}${u.isMuted ? '<span class="voice-mute-mark" title="Muted">🔇</span>' : ''}</span>`;
  const action = role === 'guest' && self
    ? '<button type="button" class="voice-leave-mic-btn" title="Leave mic">✕</button>'
    : (self ? '' : '<button type="button" class="voice-gift-btn" title="Send a Gift">🎁</button>');
  return `<div class="${classes.join(' ')}" data-user-id="${u.id}"><span class="voice-dot"${dot}></span>${avatar}` +
    `${role === 'host' ? `<span class="voice-mic-owner" title="Mic Owner">${iconOverride('mic_owner', '🎙️')}</span>` : ''}` +
    `<span class="voice-name"${style}>${escapeHtml(name)}</span>${cam ? '<span class="voice-badge voice-cam-badge">Camera On</span>' : ''}` +
    `<span class="pod-tag">${role === 'host' ? 'Host' : 'Guest'}</span>${action}${badgesMarkup(u)}</div>`;
}

// "A", "A & B", "A +2".
function nowSpeakingText(names) {
  if (!names.length) return '';
  if (names.length === 1) return names[0];
  if (names.length === 2) return `${names[0]} & ${names[1]}`;
  return `${names[0]} +${names.length - 1}`;
}

// The seats in order: host, then the guests present in the roster.
function stageSeats(roster, guestIds) {
  if (!roster) return null;
  const byId = new Map(roster.users.map((u) => [u.id, u]));
  const host = roster.micOwnerId !== null ? byId.get(roster.micOwnerId) : null;
  if (!host) return { host: null, guests: [] };
  const guests = guestIds.filter((id) => id !== host.id && byId.has(id)).map((id) => byId.get(id));
  return { host, guests };
}

export function voiceListMarkup(roster, ctx) {
  const seats = stageSeats(roster, ctx.guestIds || []);
  if (!seats) return '';
  if (!seats.host) return '<div class="voice-empty">Lock on Mic to use Voice</div>';
  const items = [seatMarkup(seats.host, 'host', ctx), ...seats.guests.map((g) => seatMarkup(g, 'guest', ctx))].join('');
  if (!seats.guests.length) return items;
  const talkingNames = [seats.host, ...seats.guests].filter((u) => ctx.talking.has(u.id)).map(displayName);
  return '<div class="pod-block"><div class="pod-header"><span class="pod-onair">On air</span>' +
    `<span class="pod-title">Podcast</span><span class="pod-count">${seats.guests.length + 1} on mic</span>` +
    `<span class="pod-speaking" data-n="${talkingNames.length}">${escapeHtml(nowSpeakingText(talkingNames))}</span></div>` +
    `<div class="pod-seats">${items}</div></div>`;
}

const keyOf = (n) => (n.nodeType === 1 && n.hasAttribute('data-user-id') ? `${n.tagName}|${n.getAttribute('data-user-id')}` : null);
const sameKind = (a, b) => a.nodeType === b.nodeType && (a.nodeType !== 1 || a.tagName === b.tagName);

function patchNode(dst, src) {
  for (const a of [...dst.attributes]) if (!src.hasAttribute(a.name)) dst.removeAttribute(a.name);
  for (const a of [...src.attributes]) if (dst.getAttribute(a.name) !== a.value) dst.setAttribute(a.name, a.value);
  patchChildren(dst, src);
}

// Children with a user id are matched by tag and id and moved; the rest by position. Nothing that
// stays is rebuilt, so pictures are not loaded again.
function patchChildren(dst, src) {
  const keyed = new Map();
  const plain = [];
  for (const c of [...dst.childNodes]) {
    const k = keyOf(c);
    if (k && !keyed.has(k)) keyed.set(k, c);
    else plain.push(c);
  }
  let at = 0;
  const wanted = [];
  for (const s of [...src.childNodes]) {
    const k = keyOf(s);
    let d = null;
    if (k) {
      d = keyed.get(k) || null;
      keyed.delete(k);
    } else {
      const c = plain[at++];
      if (c && sameKind(c, s)) d = c;
    }
    if (!d) d = dst.ownerDocument.importNode(s, true);
    else if (d.nodeType === 1) patchNode(d, s);
    else if (d.nodeValue !== s.nodeValue) d.nodeValue = s.nodeValue;
    wanted.push(d);
  }
  wanted.forEach((node, i) => { if (dst.childNodes[i] !== node) dst.insertBefore(node, dst.childNodes[i] || null); });
  while (dst.childNodes.length > wanted.length) dst.removeChild(dst.lastChild);
}

// The list changes only when its markup does.
export function renderVoiceList(list, code, markup) {
  if (!list) return false;
  if (lastMarkup.get(code) === markup && list.dataset.rendered === '1') return false;
  lastMarkup.set(code, markup);
  list.dataset.rendered = '1';
  const tpl = list.ownerDocument.createElement('template');
  tpl.innerHTML = markup;
  patchChildren(list, tpl.content);
  return true;
}

export const forgetStage = (code) => lastMarkup.delete(code);
