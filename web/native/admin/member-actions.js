// What the buttons of a members directory row do: messages, names, balance, password, roles,
// channels, ban, unban and deletion; the server decides and the directory reloads after each.
import { seams } from '../core/seams.js';
import { readJson } from '../net/api.js';
import { timedApi } from './manager-http.js';
import { request } from '../net/socket.js';
import { clientState, nickname } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { askNickname, openEditUsername } from '../people/index.js';
import { memberName } from './member-rules.js';
import { openRoleAssign } from './role-assign.js';

const REASON_MAX = 200;
const shown = (m) => memberName(m, nickname(m.id, ''));
const emit = (event, payload) => clientState.socket?.emit(event, payload);

export function runMemberAction(label, m, ctx, button) {
  const t = { userId: m.id, name: shown(m) };
  switch (label) {
    case 'Direct Message': return seams.startDm(m.id);
    case 'Edit Username': return openEditUsername(t);
    case 'Edit QV Balance': return seams.openBalanceEditor(m.id, t.name, m.qvBalance);
    case 'Change Password': return openPasswordDialog(m);
    case 'Set Nickname': return askNickname(t);
    case 'Assign Role': return openRoleAssign(m.id);
    case 'Add to Channel': return openChannelPicker('add', m, ctx);
    case 'Remove from Channel': return openChannelPicker('remove', m, ctx);
    case 'Ban': return openModeration('ban', m, ctx);
    case 'Delete from Server': return openModeration('delete', m, ctx);
    case 'Unban':
      if (button) button.disabled = true;  // until the redraw
      emit('unban-user', { userId: m.id });
      return ctx.reload(600);
    default: return undefined;
  }
}

let moderation = null;  // { kind, m, ctx }

function openModeration(kind, m, ctx) {
  const ban = kind === 'ban';
  moderation = { kind, m, ctx };
  byId('admin-action-title').textContent = ban ? `Ban — ${shown(m)}` : `Delete User — ${shown(m)}`;
  byId('admin-action-desc').textContent = ban
    ? 'Ban this user from the server. They will be disconnected and unable to log back in.'
    : 'Permanently delete this account. This cannot be undone.';
  const reason = byId('admin-action-reason');
  reason.value = '';
  reason.maxLength = REASON_MAX;
  byId('admin-scrub-checkbox').checked = false;
  show(byId('admin-scrub-group'));
  byId('confirm-admin-action-btn').textContent = ban ? 'Ban' : 'Delete User';
  byId('confirm-admin-action-btn').disabled = false;
  show(byId('admin-action-modal'), 'flex');
}

async function confirmModeration() {
  if (!moderation) return;
  const { kind, m, ctx } = moderation;
  if (kind === 'delete') {
    const ok = await dialog({ title: `Delete ${shown(m)}`, text: 'Permanently delete this account? This cannot be undone.',
      okLabel: 'Delete', danger: true });
    if (ok !== true) return;
  }
  const payload = { userId: m.id, reason: byId('admin-action-reason').value.trim().slice(0, REASON_MAX),
    scrubMessages: !!byId('admin-scrub-checkbox').checked };
  emit(kind === 'ban' ? 'ban-user' : 'delete-user', payload);
  closeModeration();
  ctx.reload(500);
}

function closeModeration() {
  moderation = null;
  hide(byId('admin-action-modal'));
}

let passwordFor = null;

function openPasswordDialog(m) {
  passwordFor = m;
  byId('change-pass-desc').textContent = `Enter a new password for ${shown(m)}.`;
  const input = byId('change-pass-input');
  input.value = '';
  show(byId('change-pass-modal'), 'flex');
  input.focus();
}

function closePasswordDialog() {
  passwordFor = null;
  byId('change-pass-input').value = '';
  hide(byId('change-pass-modal'));
}

async function savePassword() {
  const m = passwordFor;
  const newPassword = byId('change-pass-input').value.trim();
  if (!m || !newPassword) return;
  const save = byId('change-pass-save-btn');
  save.disabled = true;
  try {
    const res = await timedApi('/api/admin-change-password', { method: 'POST', auth: true, json: { userId: m.id, newPassword } });
    const body = await readJson(res);
    if (!res.ok || body.error || body.success === false) { notice(body.error || 'Failed to change password.', 'error'); return; }
    notice(`Password changed for ${shown(m)}.`, 'success');
    closePasswordDialog();
  } catch {
    notice('Network error — please try again.', 'error');
  } finally {
    save.disabled = false;
  }
}

function pickerChannels(mode, m, allChannels) {
  const joined = Array.isArray(m.channelList) ? m.channelList.filter((c) => c && c.id !== undefined) : [];
  if (mode === 'remove') return joined;
  const have = new Set(joined.map((c) => String(c.id)));
  return (Array.isArray(allChannels) ? allChannels : [])
    .filter((c) => c && c.id !== undefined && (c.parentId === null || c.parentId === undefined) && !have.has(String(c.id)));
}

function openChannelPicker(mode, m, ctx) {
  const channels = pickerChannels(mode, m, ctx.allChannels);
  if (!channels.length) { notice(mode === 'add' ? 'No channels to add.' : 'Not in any channel.', 'info'); return; }
  const overlay = el('div', 'modal-overlay aml-channel-picker');
  overlay.style.zIndex = '2147483000';
  const card = el('div', 'modal-card');
  card.append(el('h2', 'modal-title', mode === 'add' ? `Add ${shown(m)} to channels` : `Remove ${shown(m)} from channels`));
  const all = el('label', 'check-label');
  const allBox = el('input');
  allBox.type = 'checkbox';
  all.append(allBox, document.createTextNode(' Select all'));
  const boxes = [];
  const listBox = el('div', 'aml-channel-list');
  for (const c of channels) {
    const row = el('label', 'check-label');
    const box = el('input');
    box.type = 'checkbox';
    box.value = String(c.id);
    boxes.push(box);
    row.append(box, document.createTextNode(` #${c.name ?? ''}`));
    listBox.append(row);
  }
  allBox.addEventListener('change', () => { for (const b of boxes) b.checked = allBox.checked; });
  const cancel = el('button', 'btn btn-secondary', 'Cancel');
  const go = el('button', 'btn btn-primary', mode === 'add' ? 'Add' : 'Remove');
  cancel.type = go.type = 'button';
  const close = () => overlay.remove();
  cancel.addEventListener('click', close);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
  go.addEventListener('click', async () => {
    const chosen = boxes.filter((b) => b.checked).map((b) => channels.find((c) => String(c.id) === b.value));
    if (!chosen.length) return;
    close();
    for (const c of chosen) {
      if (mode === 'add') emit('invite-to-channel', { targetUserId: m.id, channelId: c.id });
      else {
        request('remove-from-channel', { userId: m.id, channelId: c.id }).then((ack) => {
          if (ack?.error) notice(ack.error, 'error');
        });
      }
    }
    ctx.reload(800);
  });
  const actions = el('div', 'modal-actions');
  actions.append(cancel, go);
  card.append(all, listBox, actions);
  overlay.append(card);
  document.body.append(overlay);
}

export function bindMemberActions() {
  byId('confirm-admin-action-btn')?.addEventListener('click', confirmModeration);
  byId('cancel-admin-action-btn')?.addEventListener('click', closeModeration);
  const mod = byId('admin-action-modal');
  mod?.addEventListener('click', (e) => { if (e.target === mod) closeModeration(); });
  byId('change-pass-save-btn')?.addEventListener('click', savePassword);
  byId('change-pass-cancel-btn')?.addEventListener('click', closePasswordDialog);
  byId('change-pass-input')?.addEventListener('keydown', (e) => { if (e.key === 'Enter') savePassword(); });
  const pass = byId('change-pass-modal');
  pass?.addEventListener('click', (e) => { if (e.target === pass) closePasswordDialog(); });
}
