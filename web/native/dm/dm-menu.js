// The message menu of a conversation line: react, unread marking, copy, edit (re-encrypted where the
// conversation requires it) and delete; and the quick reaction bar.
import { copyToClipboard, htmlFlavourOf, plainTextOf } from '../chat/copy-text.js';
import { markupToEditor } from '../chat/markup.js';
import { RichTextEditor } from '../chat/rich-text-editor.js';
import { renderMessageBody } from '../messages/renderer.js';
import { messageId } from '../messages/message-basics.js';
import { clientState, QUICK_REACTIONS } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { EDGE_INSET, openPopup } from '../ui/popup.js';
import { notice } from '../state/notice.js';
import { isEnvelope, sealForSending } from './dm-e2e.js';
import { clearUnreadMarker, markerFor, moveUnreadMarker, setUnreadMarker } from './dm-list.js';
import { isMe } from './dm-registry.js';

const MENU_ID = 'dm-msg-ctx';
const Z = 10200010;
// The message menu's outside clicks count from this long after it opened.
const MENU_ARM_MS = 10;

let open = null;  // the open menu's or bar's popup

export const closeMessageMenu = () => open?.close() ?? false;
export const messageMenuOpen = () => !!open?.isOpen();

// The line's current id: a number when it is all digits, so a line whose echo came acts on the server id.
const currentId = (line) => {
  const v = line?.dataset?.msgId;
  return /^\d+$/.test(v || '') ? Number(v) : v ?? null;
};

function item(label, fn, cls = '') {
  const b = el('button', `dm-msg-ctx-item${cls ? ` ${cls}` : ''}`, label);
  b.type = 'button';
  b.setAttribute('role', 'menuitem');
  b.addEventListener('click', () => {
    closeMessageMenu();
    fn();
  });
  return b;
}

function openQuickReactions(code, line, x, y) {
  const bar = el('div', 'dm-quick-reactions');
  bar.setAttribute('role', 'menu');
  bar.style.overflowY = 'auto';
  for (const emoji of QUICK_REACTIONS) {
    const b = item(emoji, () => {
      const id = messageId(currentId(line));
      if (id !== null && clientState.socket?.connected) clientState.socket.emit('toggle-reaction', { code, messageId: id, emoji });
    });
    bar.append(b);
  }
  show(bar, x, y);
}

// At the pointer, never taller than the window less the insets (it scrolls then).
function show(menu, x, y, armAfterMs) {
  menu.style.maxHeight = `${Math.max(0, window.innerHeight - 2 * EDGE_INSET)}px`;
  open = openPopup(menu, { x, y, zIndex: Z, armAfterMs });
}

export async function copyLineText(line) {
  const raw = line?.dataset?.raw;
  if (typeof raw !== 'string') return false;
  const text = plainTextOf(raw);
  if (!text) return false;
  const ok = await copyToClipboard({ text, html: htmlFlavourOf(raw) });
  if (ok) notice('Copied!', 'success');
  return ok;
}

async function deleteLine(code, line) {
  const ok = await dialog({ title: 'Delete Message', text: 'Delete this message?', okLabel: 'Delete', danger: true });
  if (ok !== true) return;
  const id = messageId(currentId(line));
  if (clientState.socket?.connected && id !== null) clientState.socket.emit('delete-message', { messageId: id, code });
}

export function openMessageMenu(code, line, x, y) {
  const menu = el('div', 'dm-msg-ctx');
  menu.id = MENU_ID;
  menu.setAttribute('role', 'menu');
  menu.style.overflowY = 'auto';
  const id = currentId(line);
  menu.append(item('React', () => openQuickReactions(code, line, x, y)));
  menu.append(item('Mark as unread from here', () => {
    if (messageId(id) === null) return;
    setUnreadMarker(code, messageId(id));
    moveUnreadMarker(code, line);
    notice('Marked as unread', 'info');
  }));
  if (messageId(id) !== null && markerFor(code) === messageId(id)) {
    menu.append(item('Clear unread mark', () => {
      clearUnreadMarker(code);
      moveUnreadMarker(code, null);
    }));
  }
  const raw = line.dataset.raw;
  if (typeof raw === 'string' && !raw.startsWith('[Encrypted')) {
    menu.append(el('div', 'dm-msg-ctx-divider'), item('Copy text', () => copyLineText(line)));
  }
  const own = isMe(line.dataset.userId);
  if (own || clientState.me?.isAdmin) {
    menu.append(el('div', 'dm-msg-ctx-divider'));
    if (own) menu.append(item('Edit', () => startEdit(code, line)));
    menu.append(item('Delete', () => deleteLine(code, line), 'danger'));
  }
  show(menu, x, y, MENU_ARM_MS);
}

const shownText = (bubble) => {
  const copy = bubble.cloneNode(true);
  for (const el of copy.querySelectorAll('.dm-float-grouped-time, .dm-edited-tag')) el.remove();
  return copy.textContent.trim();
};

export function startEdit(code, line) {
  if (!line?.isConnected || line.classList.contains('dm-editing')) return false;
  const id = currentId(line);
  if (messageId(id) === null) {
    if (/^(sending|sent-file)-/.test(String(id))) notice('Message is still sending — try again in a moment.', 'error');
    return false;
  }
  const bubble = line.querySelector('.dm-float-msg-bubble');
  if (!bubble) return false;
  const raw = line.dataset.raw;
  const original = typeof raw === 'string' && raw && !isEnvelope(raw) ? raw : shownText(bubble);
  const kept = [...bubble.childNodes];
  const toolbar = el('div', 'fmt-toolbar dm-edit-toolbar');
  const area = el('div', 'rt-editor dm-edit-textarea');
  area.setAttribute('contenteditable', 'true');
  area.append(markupToEditor(original));
  const save = el('button', 'dm-edit-save', 'Save');
  const cancel = el('button', 'dm-edit-cancel', 'Cancel');
  save.type = cancel.type = 'button';
  const actions = el('div', 'dm-edit-actions');
  actions.append(save, cancel);
  bubble.replaceChildren(toolbar, area, actions);
  line.classList.add('dm-editing');
  const editor = new RichTextEditor(toolbar, area);
  const restore = () => {
    editor.destroy();
    bubble.replaceChildren(...kept);
    line.classList.remove('dm-editing');
  };
  // One save at a time: Enter again while the text is sealed sends nothing more.
  let saving = false;
  const commit = async () => {
    if (saving || !line.classList.contains('dm-editing')) return;
    const text = editor.getTaggedText().text.trim();
    if (!text || text === original) { restore(); return; }
    if (!clientState.socket?.connected) {
      // The edit stays in the editor to be saved once the connection is back.
      notice('Not connected to the server.', 'warning');
      return;
    }
    let sealed;
    saving = true;
    try {
      sealed = await sealForSending(code, text);
    } catch (e) {
      notice(`Encryption failed — edit not sent: ${e?.message || 'unknown error'}`, 'error');
      return;
    } finally {
      saving = false;
    }
    const now = messageId(currentId(line));
    if (now === null) { restore(); return; }
    if (!clientState.socket?.connected) { notice('Not connected to the server.', 'warning'); return; }
    clientState.socket.emit('edit-message', { messageId: now, content: sealed.content, code });
    const body = kept.find((n) => n.classList?.contains('dm-float-msg-text'));
    if (body) renderMessageBody(body, text);
    if (!kept.some((n) => n.classList?.contains('dm-edited-tag'))) kept.push(el('span', 'dm-edited-tag', '(edited)'));
    line.dataset.raw = text;
    restore();
  };
  for (const type of ['keyup', 'keypress']) area.addEventListener(type, (e) => e.stopPropagation());
  area.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); commit(); }
    else if (e.key === 'Escape') { e.preventDefault(); restore(); }
  });
  save.addEventListener('click', commit);
  cancel.addEventListener('click', restore);
  area.focus();
  const sel = document.getSelection?.();
  if (sel) {
    const r = document.createRange();
    r.selectNodeContents(area);
    r.collapse(false);
    sel.removeAllRanges();
    sel.addRange(r);
  }
  return true;
}
