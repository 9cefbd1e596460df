// The message list of a conversation window: the full history, appending in id order, trimming to
// 150, older pages, the "New Messages" marker, read receipts and the "Seen" mark.
import { messageId } from '../messages/message-basics.js';
import { clientState, nickname } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { el } from '../ui/elements.js';
import { isRecord } from '../util/records.js';
import { buildLines, emptyPlaceholder, groupsWith, isMessageLine, lineId, lineTime, messageLine, unreadMarker } from './dm-lines.js';
import { channelOf, dmPart, dmState, isFocusedHere, partnerOf } from './dm-registry.js';
import { atNextFrame } from '../util/dom.js';

export const KEEP = 150;
export const PAGE = 50;
const FULL_PAGE = 100;
const READ_DELAY_MS = 500;
const MARKERS_KEY = 'zomel_dm_unread';

export const dmList = (code) => dmPart(code, 'messages');
const byMsgId = (list, id) => [...list.children].find((item) => item.dataset.msgId === String(id)) || null;

function unreadMarkers() {
  try {
    const v = JSON.parse(local.get(MARKERS_KEY) || '{}');
    return isRecord(v) ? v : {};
  } catch {
    return {};
  }
}
export const markerFor = (code) => messageId(unreadMarkers()[code]);
export function setUnreadMarker(code, id) {
  local.set(MARKERS_KEY, JSON.stringify({ ...unreadMarkers(), [code]: id }));
}
export function clearUnreadMarker(code) {
  const all = unreadMarkers();
  delete all[code];
  local.set(MARKERS_KEY, JSON.stringify(all));
}

export function scrollToBottom(code) {
  const go = () => {
    const list = dmList(code);
    if (list) list.scrollTop = list.scrollHeight;
  };
  atNextFrame(() => { go(); atNextFrame(go); });
}

// The id of the newest line that has a server id (valid or not: markRead decides).
function newestId(code) {
  const list = dmList(code);
  if (!list) return null;
  for (let item = list.lastElementChild; item; item = item.previousElementSibling) {
    if (/^\d+$/.test(item.dataset.msgId || '')) return Number(item.dataset.msgId);
  }
  return null;
}

// Nothing with read status off or without a connection; an id that is no valid one falls back to the
// channel's newest, and nothing goes when that is not valid either.
export function markRead(code, id = newestId(code)) {
  if (clientState.serverSettings.dm_read_status === 'false') return;
  const s = clientState.socket;
  if (!s?.connected) return;
  const messageIdToSend = messageId(id) ?? messageId(channelOf(code)?.latestMessageId);
  if (messageIdToSend === null) return;
  s.emit('mark-read', { code, messageId: messageIdToSend });
}

export function scheduleRead(code) {
  const st = dmState(code);
  clearTimeout(st.readTimers.get(code));
  st.readTimers.set(code, setTimeout(() => {
    st.readTimers.delete(code);
    markRead(code);
  }, READ_DELAY_MS));
}

export function refreshSeen(code) {
  const list = dmList(code);
  if (!list) return;
  for (const item of list.querySelectorAll('.dm-seen-indicator')) item.remove();
  if (clientState.serverSettings.dm_read_status === 'false') return;
  const upTo = dmState(code).otherReadUpTo;
  let target = null;
  for (let item = list.lastElementChild; item; item = item.previousElementSibling) {
    if (!item.classList.contains('dm-float-msg-wrap-own')) continue;
    const id = lineId(item);
    if (id !== null && id <= upTo) { target = item; break; }
  }
  if (!target) return;
  const p = partnerOf(code);
  const seen = el('span', 'dm-seen-indicator', 'Seen');
  seen.title = `Seen by ${p ? nickname(p.id, p.username || '?') : '?'}`;
  (target.querySelector('.dm-float-msg-main') || target).append(seen);
}

// Trimming keeps the newest 150; paging then goes on from the first line kept.
function trim(code) {
  const list = dmList(code);
  const st = dmState(code);
  if (!list || list.children.length <= KEEP) return;
  while (list.children.length > KEEP) list.firstElementChild.remove();
  while (list.firstElementChild?.classList.contains('dm-float-date-sep')) list.firstElementChild.remove();
  const first = [...list.children].map(lineId).find((id) => id !== null);
  if (first !== undefined) st.oldestMsgId = first;
  st.noMoreHistory = false;
}

const dedupe = (messages) => {
  const seen = new Set();
  return (Array.isArray(messages) ? messages : []).filter((m) => {
    if (!isRecord(m)) return false;
    const id = messageId(m.id);
    if (id === null) return true;
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
};

export function renderFullHistory(code, messages) {
  const list = dmList(code);
  if (!list) return;
  const st = dmState(code);
  let batch = dedupe(messages);
  const ids = batch.map((m) => messageId(m.id)).filter((id) => id !== null);
  const maxId = ids.length ? Math.max(...ids) : -Infinity;
  const newer = [...list.children].filter((item) => lineId(item) !== null && lineId(item) > maxId);
  list.replaceChildren();
  if (!batch.length && !newer.length) {
    list.append(emptyPlaceholder());
    st.oldestMsgId = null;
    st.noMoreHistory = true;
    refreshSeen(code);
    if (isFocusedHere(code)) markRead(code);
    return;
  }
  st.noMoreHistory = batch.length < FULL_PAGE;
  if (batch.length > KEEP) {
    batch = batch.slice(-KEEP);
    st.noMoreHistory = false;
  }
  st.oldestMsgId = batch.length ? messageId(batch[0].id) : lineId(newer[0]);
  const markerId = markerFor(code);
  list.append(buildLines(code, batch, { markerId }), ...newer);
  trim(code);
  refreshSeen(code);
  const marker = list.querySelector('.dm-float-unread-marker');
  if (isFocusedHere(code)) {
    let count = 0;
    if (marker) for (let item = marker.nextElementSibling; item; item = item.nextElementSibling) if (isMessageLine(item)) count += 1;
    st.unreadCount = count;
    const ch = channelOf(code);
    if (ch) ch.unreadCount = count;
    const dot = dmPart(code, 'unread-dot');
    if (dot) {
      dot.textContent = count ? String(count) : '';
      dot.style.display = count ? '' : 'none';
    }
    markRead(code);
  }
  atNextFrame(() => {
    const m = list.querySelector('.dm-float-unread-marker');
    // From the boxes: the list's containment makes it its lines' offset parent.
    if (m) list.scrollTop += m.getBoundingClientRect().top - list.getBoundingClientRect().top;
    else list.scrollTop = list.scrollHeight;
  });
}

// The record a line stands for, as far as grouping needs it.
const lineRecord = (item) => (item ? { user_id: item.dataset.userId, created_at: lineTime(item), system: item.classList.contains('dm-system-hidden') || item.classList.contains('dm-gift-notice') } : null);

// Before the earliest line of the trailing run whose ids are not smaller; null means at the end.
function insertionPoint(list, id) {
  let at = null;
  for (let item = list.lastElementChild; item; item = item.previousElementSibling) {
    const other = lineId(item);
    if (!(other >= id)) break;
    at = item;
  }
  return at;
}

function previousLine(item) {
  for (let p = item.previousElementSibling; p; p = p.previousElementSibling) {
    if (p.dataset.msgId) return p;
  }
  return null;
}

// One message (own echo, incoming or a buzz line); a line already shown is not added again.
export function appendLine(code, m) {
  const list = dmList(code);
  if (!list || !isRecord(m)) return null;
  if (m.id !== undefined && m.id !== null && byMsgId(list, m.id)) return null;
  list.querySelector('.dm-float-empty')?.remove();
  const id = messageId(m.id);
  const before = id === null ? null : insertionPoint(list, id);
  const placeholder = el('div');
  list.insertBefore(placeholder, before);
  const prev = previousLine(placeholder);
  const prevRecord = prev ? lineRecord(prev) : null;
  const grouped = !!prevRecord && !prevRecord.system && groupsWith({ ...prevRecord, created_at: prevRecord.created_at }, m);
  const item = messageLine(code, m, { grouped });
  placeholder.replaceWith(item);
  trim(code);
  scrollToBottom(code);
  return item;
}

export function showHistoryLoading(code) {
  const list = dmList(code);
  if (!list || list.querySelector('.dm-float-history-loading')) return;
  list.prepend(el('div', 'dm-float-history-loading', 'Loading older messages…'));
}

export const hideHistoryLoading = (code) => dmList(code)?.querySelector('.dm-float-history-loading')?.remove();

// An older page at the top with the view held where it was.
export function prependPage(code, messages) {
  const list = dmList(code);
  const st = dmState(code);
  hideHistoryLoading(code);
  st.loadingHistory = false;
  st.pendingLoadBefore = null;
  if (!list) return;
  // The end of history is the page's own size: lines it shares with the list (an overlap after
  // trimming or a reconnection) still count as the server's page.
  const page = dedupe(messages);
  if (page.length < PAGE) st.noMoreHistory = true;
  const first = page.length ? messageId(page[0].id) : null;
  if (first !== null) st.oldestMsgId = first;
  const batch = page.filter((m) => messageId(m.id) === null || !byMsgId(list, m.id));
  if (!batch.length) return;
  const oldHeight = list.scrollHeight;
  const oldTop = list.scrollTop;
  const firstOld = list.firstElementChild;
  const frag = buildLines(code, batch);
  // The page's last day is already separated below it when the first kept line starts that day.
  if (firstOld?.classList.contains('dm-float-date-sep') && frag.lastElementChild && lineTime(frag.lastElementChild)
    && new Date(lineTime(frag.lastElementChild)).toDateString() === firstOld.dataset.day) firstOld.remove();
  list.prepend(frag);
  list.scrollTop = list.scrollHeight - oldHeight + oldTop;
}

export function moveUnreadMarker(code, line) {
  const list = dmList(code);
  list?.querySelector('.dm-float-unread-marker')?.remove();
  if (line && list?.contains(line)) list.insertBefore(unreadMarker(), line);
}
