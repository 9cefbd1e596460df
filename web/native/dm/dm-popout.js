// The conversation pop-out: its start once the channel list is there, its history and pages, arrivals,
// echoes, edits, deletions, reactions, read receipts, presence and locks, focus, Escape and the controls.
import { seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { wireMessageMedia } from '../messages/message-media.js';
import { DECRYPT_FAILED, renderMessageBody } from '../messages/renderer.js';
import { onServerEvent } from '../net/events/features.js';
import { profileChange } from '../identity/identity.js';
import { messageId } from '../messages/message-basics.js';
import { fillReactionRow } from '../messages/reactions.js';
import { queryParam } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { sameId } from '../util/ids.js';
import { isRecord } from '../util/records.js';
import { quiet } from '../windows/window-factory.js';
import { flashWindow } from '../windows/popout-windows.js';
import { buzzEffect, receiveBuzzHere, sendBuzz } from './dm-buzz.js';
import { makeComposer } from './dm-composer.js';
import { decryptBatch, decryptOne, ensurePartnerKey, isEnvelope, repairFromFailMark } from './dm-e2e.js';
import { closeGiftMenu, toggleGiftMenu } from './dm-gift-menu.js';
import { shownContent } from './dm-lines.js';
import {
  appendLine, dmList, hideHistoryLoading, markRead, prependPage, refreshSeen, renderFullHistory, scheduleRead,
  showHistoryLoading, PAGE,
} from './dm-list.js';
import { closeMessageMenu, messageMenuOpen, openMessageMenu } from './dm-menu.js';
import { channelOf, dms, dmState, isFocusedHere, isMe, partnerOf } from './dm-registry.js';
import { closeOpenPicker, emojiSuggestions, wireComposer } from './dm-send.js';
import {
  applyLock, applyPartnerProfile, closeDmWindow, drawPresence, friendButtonClick, hideUnreadDot, refreshAllWindows, showDmWindow, showUnreadDot,
} from './dm-window.js';

const NEAR_TOP_PX = 60;
const lineOf = (code, id) => (id === null || id === undefined ? null
  : [...(dmList(code)?.children || [])].find((el) => el.dataset.msgId === String(id)) || null);

// hooks: { deleteConversation(code) }
export function startDmPopout(code, hooks) {
  const buzz = queryParam('buzz') === '1' ? { fromId: queryParam('buzzFrom'), fromName: queryParam('buzzUser') } : null;
  // The pop-out's one record: a buzz that opened it waits for the history to show its line.
  const pop = { code, hooks, buzz, buzzLinePending: !!buzz, started: false, wired: false };
  onServerEvent('channels-list', () => channelsArrived(pop));
  onServerEvent('message-history', (p) => historyArrived(pop, p));
  onServerEvent('new-message', (p) => messageArrived(code, p));
  followMessageChanges(code);
  followPeople(code);
  onServerEvent('dm-buzz', (p) => {
    if (!isRecord(p) || p.channelCode !== code || isMe(p.fromUserId)) return;
    receiveBuzzHere(code, p.fromUserId, p.fromUsername);
  });
  wireWindow(code);
  return {
    // After a reconnection the next history is the full one: an older page asked for before is dropped.
    showNextHistory() {
      const st = dmState(code);
      st.loadingHistory = false;
      st.pendingLoadBefore = null;
      hideHistoryLoading(code);
      st.pendingAutoShow = code;
    },
    close: () => { closeMessageMenu(); closeDmWindow(code); },
  };
}

function wire(pop) {
  if (pop.wired) return;
  pop.wired = true;
  const { code } = pop;
  dms.composers.set(code, makeComposer(document.getElementById(`dm-float-fmt-toolbar-${code}`), document.getElementById(`dm-float-input-${code}`)));
  wireComposer(code);
  wireList(code);
  wireHeader(code, pop.hooks);
}

// The first channel list shows the conversation and asks for its history; later ones redraw it.
function channelsArrived(pop) {
  const { code } = pop;
  const ch = channelOf(code);
  if (!ch) return;
  const st = dmState(code);
  if (ch.dm_target && typeof ch.dm_target === 'object') st.dmTarget = ch.dm_target;
  if (pop.started) {
    refreshAllWindows();
    return;
  }
  pop.started = true;
  const p = partnerOf(code);
  quiet(() => currentWindow()?.setTitle((p && (p.display_name || p.username)) || 'Direct Message'));
  showDmWindow(ch, null);
  wire(pop);
  st.pendingAutoShow = code;
  ensurePartnerKey(code);
  if (clientState.socket?.connected) clientState.socket.emit('get-messages', { code });
  if (pop.buzz) buzzEffect(code);
}

async function historyArrived(pop, p) {
  const { code, buzz } = pop;
  if (!isRecord(p) || p.channelCode !== code || !Array.isArray(p.messages)) return;
  const st = dmState(code);
  if (st.pendingAutoShow === code) {
    st.pendingAutoShow = null;
    const upTo = messageId(p.dmReadReceipts?.otherReadUpTo);
    if (upTo !== null && upTo > st.otherReadUpTo) st.otherReadUpTo = upTo;
    const needsKey = p.messages.some((m) => isRecord(m) && isEnvelope(m.content));
    if (needsKey) await ensurePartnerKey(code, { needed: true });
    renderFullHistory(code, await decryptBatch(code, p.messages));
    if (pop.buzzLinePending) {
      pop.buzzLinePending = false;
      appendLine(code, { id: `buzz-${Date.now()}`, user_id: buzz.fromId, username: buzz.fromName || 'Someone',
        content: '⚡ BUZZ!', is_buzz: true, created_at: new Date().toISOString() });
      flashWindow(currentWindow());
    }
    return;
  }
  if (st.loadingHistory) {
    if (p.messages.some((m) => isRecord(m) && isEnvelope(m.content))) await ensurePartnerKey(code, { needed: true });
    prependPage(code, await decryptBatch(code, p.messages));
  }
}

async function messageArrived(code, p) {
  if (!isRecord(p) || p.channelCode !== code || !isRecord(p.message)) return;
  const m = p.message;
  const st = dmState(code);
  if (isMe(m.user_id)) {
    if (m.system && !m.gift_event) return;
    if (m.system) {
      if (st.visible) appendLine(code, m);
      return;
    }
    await ownEcho(code, m);
    return;
  }
  if (m.system && !m.gift_event) return;
  let shown = m;
  if (!m.system && isEnvelope(m.content)) {
    await ensurePartnerKey(code, { needed: true });
    [shown] = await decryptBatch(code, [m]);
  }
  if (!st.visible) return;
  appendLine(code, shown);
  if (isFocusedHere(code)) {
    scheduleRead(code);
    return;
  }
  st.unreadCount += 1;
  showUnreadDot(code);
  const ch = channelOf(code);
  if (ch) ch.unreadCount = (Number(ch.unreadCount) || 0) + 1;
  seams.redrawHome();
}

async function messageEdited(code, p) {
  if (!isRecord(p) || p.channelCode !== code || !dmState(code).visible) return;
  const line = lineOf(code, messageId(p.messageId));
  if (!line || line.classList.contains('dm-editing')) return;
  const opened = isEnvelope(p.content) ? await decryptOne(code, p.content) : p.content;
  const shown = shownContent({ content: opened ?? DECRYPT_FAILED });
  const body = line.querySelector('.dm-float-msg-text');
  if (!body) return;
  renderMessageBody(body, shown);
  if (!line.querySelector('.dm-edited-tag')) line.querySelector('.dm-float-msg-bubble')?.append(Object.assign(document.createElement('span'), { className: 'dm-edited-tag', textContent: '(edited)' }));
  line.dataset.raw = shown;
}

// Read receipts, edits, deletions and reactions of the lines shown.
function followMessageChanges(code) {
  onServerEvent('dm-message-read', (p) => {
    if (!isRecord(p) || p.channelCode !== code) return;
    const id = messageId(p.messageId);
    const st = dmState(code);
    if (id !== null && id > st.otherReadUpTo) {
      st.otherReadUpTo = id;
      refreshSeen(code);
    }
  });
  onServerEvent('message-edited', (p) => messageEdited(code, p));
  onServerEvent('message-deleted', (p) => {
    if (isRecord(p) && p.channelCode === code && dmState(code).visible) lineOf(code, messageId(p.messageId))?.remove();
  });
  onServerEvent('reactions-updated', (p) => {
    if (!isRecord(p) || p.channelCode !== code || !dmState(code).visible) return;
    const row = lineOf(code, messageId(p.messageId))?.querySelector('.message-reactions');
    if (row) fillReactionRow(row, code, p.reactions);
  });
}

// The friends-only lock, the conversation's deletion, the partner's presence and profile, the friend lists.
function followPeople(code) {
  onServerEvent('dm-friends-grace', (p) => {
    if (!isRecord(p) || p.partnerId === undefined || p.partnerId === null) return;
    dms.grace.set(String(p.partnerId), p.active === true);
    for (const c of dms.windows.keys()) applyLock(c);
  });
  onServerEvent('channel-deleted', (p) => {
    const deleted = isRecord(p) ? p.code : p;
    if (deleted === code && dmState(code).visible) closeDmWindow(code);
  });
  onServerEvent('friend-status-changed', (p) => {
    const t = dmState(code).dmTarget;
    if (isRecord(p) && t && sameId(t.id, p.userId)) Object.assign(t, { status: p.status, statusText: p.statusText });
    drawPresence(code);
  });
  for (const e of ['global-online-users', 'friend:presence']) onServerEvent(e, () => drawPresence(code));
  onServerEvent('user-profile-changed', (p) => {
    const change = profileChange(p);
    if (change) applyPartnerProfile(change);
  });
  for (const e of ['friends-list', 'friend-request-received', 'friend-request-sent', 'friend-request-accepted', 'friend-removed']) {
    onServerEvent(e, () => refreshAllWindows());
  }
}

function wireWindow(code) {
  // Gaining focus marks the newest message read, and the window's unread count and dot go.
  window.addEventListener('focus', () => {
    const st = dmState(code);
    if (!st.visible) return;
    st.minimized = false;
    st.unreadCount = 0;
    hideUnreadDot(code);
    const ch = channelOf(code);
    if (ch) ch.unreadCount = 0;
    markRead(code);
  });

  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || messageMenuOpen() || e.defaultPrevented) return;
    if (closeOpenPicker(code)) return;
    const ac = emojiSuggestions(code);
    if (ac?.showing()) {
      ac.hide();
      return;
    }
    if (closeGiftMenu()) return;
    closeDmWindow(code);
  });
}

function wireList(code) {
  const list = dmList(code);
  if (!list) return;
  wireMessageMedia(list);
  list.addEventListener('scroll', () => {
    const st = dmState(code);
    if (list.scrollTop > NEAR_TOP_PX || st.loadingHistory || st.noMoreHistory || st.oldestMsgId === null) return;
    const s = clientState.socket;
    if (!s?.connected) return;
    st.loadingHistory = true;
    st.pendingLoadBefore = st.oldestMsgId;
    showHistoryLoading(code);
    s.emit('get-messages', { code, before: st.oldestMsgId, limit: PAGE });
  });
  list.addEventListener('click', (e) => {
    const t = e.target;
    if (typeof t?.closest !== 'function') return;
    if (t.closest('.e2e-decrypt-fail')) {
      repairFromFailMark(code);
      return;
    }
    const badge = t.closest('.reaction-badge');
    if (!badge) return;
    const id = messageId(badge.closest('[data-msg-id]')?.dataset.msgId);
    if (id !== null && clientState.socket?.connected) {
      clientState.socket.emit('toggle-reaction', { code, messageId: id, emoji: badge.dataset.emoji });
    }
  });
  list.addEventListener('contextmenu', (e) => {
    const line = e.target?.closest?.('.dm-float-msg-wrap[data-msg-id]');
    if (!line || line.classList.contains('dm-system-hidden') || line.classList.contains('user-blocked-hidden')) return;
    if (e.target.closest('img.chat-image')) return;
    e.preventDefault();
    openMessageMenu(code, line, e.clientX, e.clientY);
  });
}

function wireHeader(code, hooks) {
  const part = (name) => document.getElementById(`dm-float-${name}-${code}`);
  part('close-btn')?.addEventListener('click', () => quiet(() => currentWindow()?.close()));
  part('minimize-btn')?.addEventListener('click', () => {
    dmState(code).minimized = true;
    quiet(() => currentWindow()?.minimize());
  });
  part('addfriend-btn')?.addEventListener('click', () => friendButtonClick(code));
  part('delete-btn')?.addEventListener('click', () => hooks.deleteConversation(code));
  part('report-btn')?.addEventListener('click', () => {
    const p = partnerOf(code);
    if (p) seams.reportUser({ targetUserId: p.id, targetUsername: p.username, channelCode: code });
  });
  part('gift-btn')?.addEventListener('click', () => toggleGiftMenu(code));
  part('buzz-btn')?.addEventListener('click', () => sendBuzz(code));
}

// The first own line still waiting for its id takes the echo's id when its text is the same;
// a message sent elsewhere comes in as an own line.
async function ownEcho(code, m) {
  const list = dmList(code);
  const st = dmState(code);
  if (!list || !st.visible) return;
  const id = messageId(m.id);
  if (id !== null && lineOf(code, id)) return;
  const plain = isEnvelope(m.content) ? await decryptOne(code, m.content) : m.content;
  const pending = [...list.children].find((el) => el.classList.contains('dm-float-msg-wrap-own')
    && /^(sending|sent-file)-/.test(el.dataset.msgId || '')
    && (el.dataset.sent === m.content || el.dataset.raw === plain));
  if (pending && id !== null) {
    pending.dataset.msgId = String(id);
    const row = pending.querySelector('.message-reactions');
    if (row) row.dataset.messageId = String(id);
    refreshSeen(code);
    return;
  }
  const [shown] = await decryptBatch(code, [m]);
  appendLine(code, shown);
  refreshSeen(code);
}
