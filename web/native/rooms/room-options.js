// The Room Options window of a room: tabs for the avatar, the settings, the disabled, banned and
// kicked users and (for the creator and administrators) the moderation log. It opens in the page
// that shows the room, and everything it shows is what the server answers.
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { closeModal, isModalOpen, toggleModal } from '../ui/modal.js';
import { avatarPanel } from './room-options-avatar.js';
import { fillUserList, LISTS, loadingList } from './room-options-lists.js';
import { fillSettingsPanel } from './room-options-settings.js';
import { logLine } from './room-logs.js';
import { roomRights } from './rights.js';

const OPTIONS_MODAL_ID = 'room-options-modal';
const TABS = [['avatar', 'Avatar'], ['settings', 'Settings'], ['disabled', 'Disabled'], ['banned', 'Banned'], ['kicked', 'Kicked'],
  ['logs', 'Logs']];

let open = null;  // { code, panels, tabs, logs: { box, more, next }, timers, avatar }

export const optionsRoom = () => (open && isModalOpen(OPTIONS_MODAL_ID) ? open.code : null);

const ask = (event, payload) => { if (isConnected()) clientState.socket.emit(event, payload); };

function chooseTab(name) {
  if (!open) return;
  for (const [key, tab] of Object.entries(open.tabs)) {
    tab.classList.toggle('active', key === name);
    tab.setAttribute('aria-selected', String(key === name));
    open.panels[key].style.display = key === name ? '' : 'none';
  }
  const code = open.code;
  if (name === 'logs') ask('get-room-logs', { channelCode: code });
  if (name !== 'avatar') ask('get-room-options-data', { channelCode: code });
  if (name === 'settings') fillSettingsPanel(open.panels.settings, code, open.timers);
}

function logsPanel(panel) {
  const box = el('div', 'room-logs-list');
  loadingList(box);
  const more = button('btn btn-secondary room-logs-more', 'Load more', { onClick: () => {
    if (open) ask('get-room-logs', { channelCode: open.code, offset: open.logs.next });
  } });
  more.style.display = 'none';
  panel.append(box, more);
  return { box, more, next: 0, filled: false };
}

export function toggleRoomOptions(code) {
  if (!roomRights(code).roomOptions) return null;
  const m = toggleModal(OPTIONS_MODAL_ID, { title: '👑 Room Options', className: 'room-options-modal', onClose: () => {
    if (open) for (const t of Object.values(open.timers)) clearTimeout(t);
    open = null;
  } });
  if (!m) return null;
  const rights = roomRights(code);
  const state = { code, panels: {}, tabs: {}, timers: {} };
  const bar = el('div', 'room-options-tabs');
  bar.setAttribute('role', 'tablist');
  const panels = el('div', 'room-options-panels');
  for (const [key, label] of TABS) {
    if (key === 'logs' && !rights.logs) continue;
    const tab = el('button', 'room-options-tab', label);
    tab.type = 'button';
    tab.setAttribute('role', 'tab');
    tab.dataset.tab = key;
    tab.addEventListener('click', () => chooseTab(key));
    bar.append(tab);
    state.tabs[key] = tab;
    const panel = el('div', `room-options-panel room-options-panel-${key}`);
    panel.dataset.tab = key;
    state.panels[key] = panel;
    panels.append(panel);
  }
  state.avatar = avatarPanel(code, state.timers);
  state.panels.avatar.append(state.avatar.panel);
  for (const kind of Object.keys(LISTS)) loadingList(state.panels[kind]);
  loadingList(state.panels.settings);
  if (state.panels.logs) state.logs = logsPanel(state.panels.logs);
  m.body.append(bar, panels);
  open = state;
  chooseTab('avatar');
  return m;
}

export const closeRoomOptions = () => closeModal(OPTIONS_MODAL_ID);

// "room-options-data" for the open window's room.
export function showOptionsData(p) {
  if (!open || p.channelCode !== open.code) return;
  for (const [kind, spec] of Object.entries(LISTS)) fillUserList(open.panels[kind], kind, open.code, p[spec.key]);
  if (p.settings !== undefined) fillSettingsPanel(open.panels.settings, open.code, open.timers);
}

// "room-logs-data": a first page (offset 0 or none) replaces the list, a later one is appended.
export function showLogsData(p) {
  if (!open?.logs || p.channelCode !== open.code) return;
  const logs = (Array.isArray(p.logs) ? p.logs : []).filter((e) => e && typeof e === 'object');
  const offset = Number.isInteger(p.offset) && p.offset > 0 ? p.offset : 0;
  const { box, more } = open.logs;
  if (offset === 0 || !open.logs.filled) box.replaceChildren();
  else for (const x of box.querySelectorAll(':scope > .room-options-empty, :scope > .room-options-loading')) x.remove();
  open.logs.filled = true;
  for (const e of logs) box.append(logEntry(logLine(e, p.roomId)));
  if (!box.children.length) box.append(el('div', 'room-options-empty', 'No log entries yet'));
  open.logs.next = offset + logs.length;
  more.style.display = p.hasMore ? '' : 'none';
}

function logEntry(line) {
  const row = el('div', `room-log room-log-${line.severity}`);
  const head = el('div', 'room-log-head');
  if (line.icon) head.append(el('span', 'room-log-icon', line.icon));
  head.append(el('span', 'room-log-actor', line.actor));
  const meta = el('div', 'room-log-meta');
  line.meta.forEach((piece, i) => {
    if (i) meta.append(' ');
    meta.append(el('span', `room-log-${piece.kind}`, piece.text));
  });
  row.append(head, meta);
  for (const d of line.details) row.append(el('div', 'room-log-detail', d));
  return row;
}

// The avatar tab follows an avatar changed elsewhere.
export function optionsAvatarChanged(code) {
  if (open?.code === code) open.avatar.redraw();
}

// "room:settings_updated" of the open room redraws the settings tab when it shows.
export function optionsSettingsChanged(code) {
  if (open?.code === code && open.panels.settings.style.display !== 'none') fillSettingsPanel(open.panels.settings, code, open.timers);
}
