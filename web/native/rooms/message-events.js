// The message list's server events: arrivals, history and catch-up, edits, deletions, reactions,
// pins, link previews, typing and announcements.
import { seams } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { isRecord } from '../util/records.js';
import { isGameLine, isGreeter, isOwn, messageId } from '../messages/message-basics.js';
import { addPreviewCard } from '../messages/preview-card.js';
import { renderBody } from './message-element.js';
import {
  addAnnouncementCard, appendCatchup, appendMessage, messageList, rebuildReactions, removeAnnouncementCards,
  renderHistory, replaceGreeterCard, showTyping,
} from './message-list.js';
import { channelOf, rooms } from './room-registry.js';
import { takeHistoryLists } from './room-state.js';
import { showUnreadDot } from './room-window.js';

const hasCode = (p) => isRecord(p) && typeof p.channelCode === 'string' && p.channelCode !== '';
const isRoomChannel = (code) => !clientState.dmCodes.has(code) && !channelOf(code)?.is_dm;
const visibleState = (code) => {
  const st = rooms.states.get(code);
  return st?.visible && rooms.windows.has(code) ? st : null;
};
const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function mentionsMe(content) {
  const name = clientState.me?.username;
  if (typeof name !== 'string' || !name || typeof content !== 'string') return false;
  return new RegExp(`@${escapeRegExp(name)}\\b`, 'i').test(content);
}

// The table has already played a microphone gift's effect.
function arrival(p) {
  if (!hasCode(p) || !isRecord(p.message)) return;
  const code = p.channelCode;
  const m = p.message;
  if (!isRoomChannel(code)) return;
  const st = visibleState(code);
  const game = isGameLine(m);
  const greeter = isGreeter(m);
  if (st) {
    if (game) {
      const kind = m.ntt_announcement ? 'ntt' : 'trivia';
      const type = (kind === 'ntt' ? m.ntt_type : m.trivia_type) || (kind === 'ntt' ? 'win' : 'question');
      if (!seams.showGameLine(code, m, { kind, type })) appendMessage(code, m);
    } else if (greeter) {
      replaceGreeterCard(code, m);
    } else {
      appendMessage(code, m);
    }
  }
  const counted = !isOwn(m) && !game && !greeter;
  if (counted && mentionsMe(m.content)) seams.playSound('mention', 'zomel_notif_mention_volume');
  const id = messageId(m.id);
  if (st && !st.minimized && document.visibilityState !== 'hidden') {
    // A late or repeated message never moves the read mark back.
    if (isConnected() && id !== null && id >= (st.newestMsgId ?? 0)) clientState.socket.emit('mark-read', { code, messageId: id });
    return;
  }
  if (st?.minimized) {
    st.unreadCount += 1;
    showUnreadDot(code);
  }
  const ch = channelOf(code);
  if (counted && ch) {
    ch.unreadCount = (Number(ch.unreadCount) || 0) + 1;
    seams.redrawRoomList();
  }
}

function history(p) {
  if (!hasCode(p) || !Array.isArray(p.messages)) return;
  const st = rooms.states.get(p.channelCode);
  if (!st || !rooms.windows.has(p.channelCode)) return;
  // Roles, settings and restrictions are in place before the messages are drawn.
  takeHistoryLists(p.channelCode, p);
  if (st.pendingCatchup) {
    appendCatchup(p.channelCode, p.messages);
  } else if (st.pendingHistory) {
    st.pendingHistory = false;
    renderHistory(p.channelCode, p.messages);
  }
}

// The element of a message in a visible room, or null.
function shownMessage(p) {
  if (!hasCode(p) || !visibleState(p.channelCode)) return null;
  const id = messageId(p.messageId);
  return id === null ? null : messageList(p.channelCode)?.querySelector(`[data-id="${id}"]`) || null;
}

function edited(p) {
  const line = shownMessage(p);
  if (!line || line.classList.contains('room-editing') || typeof p.content !== 'string') return;
  const body = line.querySelector('.message-body');
  if (!body) return;
  renderBody(body, p.content);
  line.dataset.raw = p.content;
  if (!line.querySelector('.message-edited')) body.after(el('span', 'message-edited', '(edited)'));
}

const mark = (cls, markCls, on) => (p) => {
  const line = shownMessage(p);
  if (!line) return;
  line.classList.toggle(cls, on);
  const m = line.querySelector(`.${markCls}`);
  if (m) m.style.display = on ? '' : 'none';
};

// Rooms and direct messages alike: every body of that message id without a card gets one.
function previewReady(p) {
  if (!isRecord(p)) return;
  const id = messageId(p.messageId);
  if (id === null) return;
  for (const line of document.querySelectorAll(`[data-id="${id}"], .dm-float-msg-wrap[data-msg-id="${id}"]`)) {
    addPreviewCard(line, p.preview);
  }
}

export function startMessageEvents() {
  onServerEvent('new-message', arrival);
  onServerEvent('whisper-message', arrival);
  onServerEvent('message-history', history);
  onServerEvent('message-edited', edited);
  onServerEvent('message-deleted', (p) => shownMessage(p)?.remove());
  onServerEvent('whisper-deleted', (p) => {
    const line = hasCode(p) ? shownMessage(p) : null;
    if (line?.classList.contains('whisper-message')) line.remove();
  });
  onServerEvent('reactions-updated', (p) => {
    if (hasCode(p) && visibleState(p.channelCode) && messageId(p.messageId) !== null) {
      rebuildReactions(p.channelCode, messageId(p.messageId), p.reactions);
    }
  });
  onServerEvent('message-pinned', mark('pinned', 'message-pin-mark', true));
  onServerEvent('message-unpinned', mark('pinned', 'message-pin-mark', false));
  onServerEvent('message-archived', mark('archived', 'message-protected-mark', true));
  onServerEvent('message-unarchived', mark('archived', 'message-protected-mark', false));
  onServerEvent('link-preview-ready', previewReady);
  onServerEvent('user-typing', (p) => {
    if (hasCode(p) && visibleState(p.channelCode) && typeof p.username === 'string' && p.username) {
      showTyping(p.channelCode, p.username);
    }
  });
  onServerEvent('global-announcement', (p) => {
    for (const [code, st] of rooms.states) if (st.visible) addAnnouncementCard(code, p);
  });
  onServerEvent('global-announcement-rescinded', (p) => {
    if (isRecord(p) && p.id !== undefined && p.id !== null) removeAnnouncementCards(p.id);
  });
}
