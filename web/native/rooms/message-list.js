// The message list of a room window: appending in id order without duplicates, the full history,
// the catch-up after a reconnection, trimming (120, or 1,000 frozen with the view held still), cards,
// reactions, the typing line, the freeze button and the list's clicks.
import { wireMessageMedia } from '../messages/message-media.js';
import { el } from '../ui/elements.js';
import { openImageViewer } from '../ui/image-viewer.js';
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { isRecord } from '../util/records.js';
import { announcementCard, isAnnouncement } from './announcements.js';
import { isGreeter, messageId, timeOf } from '../messages/message-basics.js';
import { greeterCard, messageElement } from './message-element.js';
import { fillReactionRow, hideReactionTip, showReactionTip } from '../messages/reactions.js';
import { clearTypingTimer, roomPart, rooms, roomState } from './room-registry.js';
import { endStreamButtons, viewStream } from './system-line.js';
import { atNextFrame } from '../util/dom.js';

const FULL_RENDER = 80;
const KEEP = 120;
const KEEP_FROZEN = 1000;
const CATCHUP_RELOAD = 100;
const TYPING_MS = 3000;
// A hidden window gets no frames but keeps its timers: its frozen list still trims.
const HIDDEN_TRIM_MS = 100;

export const messageList = (code) => roomPart(code, 'messages');
const idOfEl = (item) => (item?.dataset?.id ? Number(item.dataset.id) : NaN);

// Message ids and the empty-state block sit on the list's own elements, so a walk over them finds
// both; a selector over the whole subtree costs milliseconds at 1,000 messages in this engine.
function ownElements(list, id) {
  const key = id === null ? null : String(id);
  let empty = null;
  let same = null;
  for (let item = list.firstElementChild; item; item = item.nextElementSibling) {
    if (key !== null && item.getAttribute('data-id') === key) same = item;
    else if (item.classList.contains('room-float-empty')) empty = item;
  }
  return { empty, same };
}

// Two frames, so that what the first one laid out is reached by the second.
export function scrollToBottom(code) {
  const go = () => {
    const list = messageList(code);
    if (list && !roomState(code).scrollFrozen) list.scrollTop = list.scrollHeight;
  };
  atNextFrame(() => { go(); atNextFrame(go); });
}

function emptyState() {
  const item = el('div', 'room-float-empty');
  item.append(el('div', 'room-float-empty-icon', '#'), el('div', 'room-float-empty-title', 'No messages yet'),
    el('div', 'room-float-empty-hint', 'Be the first to say something!'));
  return item;
}

const dayKey = (t) => {
  if (Number.isNaN(t)) return '';
  const d = new Date(t);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
};

function separator(t, day) {
  const item = el('div', 'room-float-date-sep',
    new Date(t).toLocaleDateString(undefined, { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' }));
  item.dataset.day = day;
  return item;
}

// Before the earliest element of the trailing run whose ids are not smaller; null means at the end.
function insertionPoint(list, id) {
  let at = null;
  for (let item = list.lastElementChild; item; item = item.previousElementSibling) {
    if (!(idOfEl(item) >= id)) break;
    at = item;
  }
  return at;
}

function raiseNewest(st, id) {
  if (id !== null && (st.newestMsgId === null || id > st.newestMsgId)) st.newestMsgId = id;
}

// An "off" line ends the View buttons of that user and kind above it.
function afterInsert(list, item) {
  const pill = item.querySelector?.('.system-stream[data-state="off"]');
  if (pill && item.dataset.userId) endStreamButtons(list, item.dataset.userId, pill.dataset.kind, item);
}

function removeFirst(list, count) {
  for (let i = 0; i < count && list.firstElementChild; i++) list.firstElementChild.remove();
}

// The first child whose bottom is below the list's top edge; the count when none is.
function firstVisibleIndex(list) {
  const top = list.getBoundingClientRect().top;
  const kids = list.children;
  let lo = 0;
  let hi = kids.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (kids[mid].getBoundingClientRect().bottom > top) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// How far the lines from kept on move up once every line before it has gone, from the boxes as they
// stand: the first line sits its own top margin below the list's start, whatever the gap between lines.
function shiftWhenGone(list, kept) {
  const marginTop = (item) => parseFloat(getComputedStyle(item).marginTop) || 0;
  const first = list.firstElementChild;
  return kept.getBoundingClientRect().top - first.getBoundingClientRect().top + marginTop(first) - marginTop(kept);
}

// arriving: lines about to go in, which count towards what the list keeps.
function trimList(code, { arriving = 0 } = {}) {
  trimsDue.delete(code);
  const list = messageList(code);
  if (!list) return;
  const count = list.children.length;
  const n = count + arriving;
  if (n <= KEEP) return;
  if (!roomState(code).scrollFrozen) {
    removeFirst(list, n - KEEP);
    return;
  }
  const first = firstVisibleIndex(list);
  const remove = Math.max(Math.min(first, n - KEEP), n - KEEP_FROZEN);
  if (remove <= 0) return;
  const anchor = list.children[Math.min(Math.max(first, remove), count - 1)];
  // The scroll position is whole pixels: holding the anchor at the place it had when this run of
  // trims began keeps the fractions from adding up. A scroll by the user starts a new run.
  const st = roomState(code);
  const held = st.frozenAnchor;
  const same = held && held.el === anchor && held.scrollTop === list.scrollTop;
  const top = anchor.getBoundingClientRect().top;
  const target = same ? held.top : top;
  // Scrolled while the list's layout still holds, before the lines go, so that nothing is laid out
  // again to find where the anchor went.
  list.scrollTop += top - shiftWhenGone(list, list.children[remove]) - target;
  const scrollTop = list.scrollTop;
  removeFirst(list, remove);
  st.frozenAnchor = { el: anchor, top: target, scrollTop };
}

// A frozen list trims once a frame, before it is drawn: holding the view still reads the geometry of
// the whole list, which a burst would otherwise lay out twice for every message. A following list
// trims at once, which lays out nothing.
const trimsDue = new Map();
function trimSoon(code) {
  if (!roomState(code).scrollFrozen) {
    trimList(code);
    return;
  }
  if (trimsDue.has(code)) return;
  const due = {};
  trimsDue.set(code, due);
  const run = () => { if (trimsDue.get(code) === due) trimList(code); };
  atNextFrame(run);
  setTimeout(run, HIDDEN_TRIM_MS);
}

// The first line to reach a frozen list since its last trim trims it before going in: the lines have
// not moved since the last frame laid them out, so reading them lays nothing out, and the frame lays
// the list out once for both. Later lines of the same frame leave it to the frame.
function trimBeforeFirstOfFrame(code) {
  if (roomState(code).scrollFrozen && !trimsDue.has(code)) trimList(code, { arriving: 1 });
}

// What was trimmed while frozen is settled before the list changes mode or is rebuilt.
function settleTrim(code) {
  if (trimsDue.has(code)) trimList(code);
}

// One message in id order; no date separator on this path.
export function appendMessage(code, m) {
  const list = messageList(code);
  if (!list || !isRecord(m)) return null;
  const id = messageId(m.id);
  const { empty, same } = ownElements(list, id);
  empty?.remove();
  if (same) return null;
  const item = messageElement(code, m);
  trimBeforeFirstOfFrame(code);
  list.insertBefore(item, id === null ? null : insertionPoint(list, id));
  afterInsert(list, item);
  trimSoon(code);
  const st = roomState(code);
  raiseNewest(st, id);
  if (!st.scrollFrozen) scrollToBottom(code);
  return item;
}

// A line another feature built (the games' announcements), placed, trimmed and scrolled like a message.
// A card of another feature at the end of the list, kept to the list's trimming and scrolling; null
// without a list.
export function appendCard(code, card) {
  const list = code ? messageList(code) : null;
  if (!list) return null;
  list.querySelector('.room-float-empty')?.remove();
  list.append(card);
  trimList(code);
  if (!roomState(code).scrollFrozen) scrollToBottom(code);
  return card;
}

export function appendBuiltLine(code, item, rawId) {
  const list = messageList(code);
  if (!list || !item) return null;
  const id = messageId(rawId);
  const { empty, same } = ownElements(list, id);
  empty?.remove();
  if (same) return null;
  if (id !== null) item.dataset.id = String(id);
  trimBeforeFirstOfFrame(code);
  list.insertBefore(item, id === null ? null : insertionPoint(list, id));
  trimSoon(code);
  const st = roomState(code);
  raiseNewest(st, id);
  if (!st.scrollFrozen) scrollToBottom(code);
  return item;
}

const timeOfEl = (item) => timeOf(item.dataset.createdAt);

// The newest 80 messages with a separator per local day; cards, the greeter card and messages that
// arrived while the history loaded keep their places.
export function renderHistory(code, messages) {
  settleTrim(code);
  const list = messageList(code);
  if (!list) return;
  const st = roomState(code);
  const seen = new Set();
  const batch = [];
  for (const m of Array.isArray(messages) ? messages : []) {
    if (!isRecord(m)) continue;
    const id = messageId(m.id);
    if (id !== null && seen.has(id)) continue;
    if (id !== null) seen.add(id);
    batch.push(m);
  }
  const kids = [...list.children];
  const cards = kids.filter((item) => item.classList.contains('room-admin-announcement'));
  let greeter = kids.filter((item) => item.classList.contains('greeter-announcement')).at(-1) || null;
  const greeters = batch.filter(isGreeter);
  if (greeters.length) greeter = greeterCard(greeters.at(-1));
  const shown = batch.filter((m) => !isGreeter(m)).slice(-FULL_RENDER);
  const maxId = [...seen].reduce((a, b) => Math.max(a, b), -Infinity);
  const newer = kids.filter((item) => idOfEl(item) > maxId && !item.classList.contains('greeter-announcement'));
  list.replaceChildren();

  if (!shown.length && !newer.length) {
    if (!cards.length && !greeter) {
      if (!st.pendingHistory) list.append(emptyState());
      return;
    }
    list.append(...cards, ...(greeter ? [greeter] : []));
    if (!st.scrollFrozen) scrollToBottom(code);
    return;
  }

  const frag = document.createDocumentFragment();
  // Cards without a time come first and so stop the placing: they and all later ones go to the end.
  const queue = cards.map((item) => ({ el: item, t: timeOfEl(item) }))
    .sort((a, b) => (Number.isNaN(a.t) ? -1 : Number.isNaN(b.t) ? 1 : a.t - b.t));
  const greeterTime = greeter ? timeOfEl(greeter) : NaN;
  let greeterPlaced = !greeter;
  let prevDay = null;
  for (const m of shown) {
    const t = timeOf(m.created_at);
    if (!greeterPlaced && t >= greeterTime) {
      frag.append(greeter);
      greeterPlaced = true;
    }
    while (queue.length && !Number.isNaN(queue[0].t) && queue[0].t <= t) frag.append(queue.shift().el);
    const day = dayKey(t);
    if (day && day !== prevDay) frag.append(separator(t, day));
    if (day) prevDay = day;
    frag.append(messageElement(code, m));
  }
  frag.append(...newer);
  if (!greeterPlaced) frag.append(greeter);
  frag.append(...queue.map((q) => q.el));
  list.append(frag);
  for (const pill of list.querySelectorAll('.system-stream[data-state="off"]')) {
    const item = pill.closest('[data-user-id]');
    if (item) afterInsert(list, item);
  }
  if (!st.scrollFrozen) scrollToBottom(code);
  st.newestMsgId = shown.length ? messageId(shown.at(-1).id) : st.newestMsgId;
  if (newer.length) raiseNewest(st, idOfEl(newer.at(-1)));
}

// After a reconnection: 100 or more missed messages reload the history, fewer are added in place.
export function appendCatchup(code, messages) {
  const st = roomState(code);
  st.pendingCatchup = false;
  const list = messageList(code);
  if (!list) return;
  const batch = (Array.isArray(messages) ? messages : []).filter(isRecord);
  if (batch.length >= CATCHUP_RELOAD) {
    st.pendingHistory = true;
    if (isConnected()) clientState.socket.emit('get-messages', { code });
    return;
  }
  if (batch.length) list.querySelector('.room-float-empty')?.remove();
  const present = new Set([...list.children].map(idOfEl).filter(Number.isFinite));
  let lastDay = [...list.querySelectorAll('.room-float-date-sep')].at(-1)?.dataset.day || null;
  for (const m of batch) {
    const id = messageId(m.id);
    if (id !== null && present.has(id)) continue;
    if (id !== null) present.add(id);
    const item = messageElement(code, m);
    const before = id === null ? null : insertionPoint(list, id);
    if (before) {
      list.insertBefore(item, before);
    } else {
      const t = timeOf(m.created_at);
      const day = dayKey(t);
      if (day && day !== lastDay) {
        list.append(separator(t, day));
        lastDay = day;
      }
      list.append(item);
    }
    afterInsert(list, item);
    raiseNewest(st, id);
  }
  trimList(code);
  if (!st.scrollFrozen) scrollToBottom(code);
}

export function addAnnouncementCard(code, a) {
  const list = messageList(code);
  if (!list || !isAnnouncement(a)) return null;
  if ([...list.querySelectorAll('.room-admin-announcement')].some((item) => item.dataset.announcementId === String(a.id))) return null;
  list.querySelector('.room-float-empty')?.remove();
  const item = announcementCard(a);
  list.append(item);
  trimList(code);
  if (!roomState(code).scrollFrozen) scrollToBottom(code);
  return item;
}

export function removeAnnouncementCards(id) {
  for (const item of document.querySelectorAll('.room-admin-announcement')) {
    if (item.dataset.announcementId === String(id)) item.remove();
  }
}

export function replaceGreeterCard(code, m) {
  const list = messageList(code);
  if (!list) return null;
  for (const item of list.querySelectorAll('.greeter-announcement')) item.remove();
  return appendMessage(code, m);
}

export function rebuildReactions(code, id, reactions) {
  const row = messageList(code)?.querySelector(`[data-id="${id}"] .message-reactions`);
  if (row) fillReactionRow(row, code, reactions);
}

export function showTyping(code, username) {
  const item = roomPart(code, 'typing');
  if (!item) return;
  item.textContent = `${username} is typing…`;
  clearTypingTimer(code);
  rooms.typingTimers.set(code, setTimeout(() => {
    item.textContent = '';
    rooms.typingTimers.delete(code);
  }, TYPING_MS));
}

export function toggleFreeze(code) {
  settleTrim(code);
  const st = roomState(code);
  st.scrollFrozen = !st.scrollFrozen;
  const b = roomPart(code, 'freeze-btn');
  if (b) {
    b.classList.toggle('active', st.scrollFrozen);
    b.setAttribute('aria-pressed', String(st.scrollFrozen));
  }
}

function toggleReaction(code, badge) {
  const id = messageId(badge.closest('[data-id]')?.dataset.id);
  if (id === null || !isConnected()) return;
  clientState.socket.emit('toggle-reaction', { code, messageId: id, emoji: badge.dataset.emoji });
}

// Images open in the viewer, reaction badges toggle, View buttons open the stream.
export function wireMessageList(code) {
  const list = messageList(code);
  if (!list) return;
  list.addEventListener('click', (e) => {
    const t = e.target;
    if (typeof t?.closest !== 'function') return;
    const badge = t.closest('.reaction-badge');
    if (badge) { toggleReaction(code, badge); return; }
    const view = t.closest('.system-stream-view');
    if (view) { if (!view.disabled) viewStream(code, view); return; }
    // Pictures in bodies are the renderer's (wired below); greeter and banner images are ours.
    const img = t.closest('img.message-image');
    if (img) openImageViewer(img.currentSrc || img.src);
  });
  wireMessageMedia(list);
  list.addEventListener('pointerover', (e) => {
    const b = e.target?.closest?.('.reaction-badge');
    if (b) showReactionTip(b);
  });
  list.addEventListener('pointerout', (e) => {
    if (e.target?.closest?.('.reaction-badge')) hideReactionTip();
  });
}
