// The bell's drop-down panel: built once, placed under the bell, drawn from the notice list with its
// filters and relative times; items open what they point to.
import { seams } from '../core/seams.js';
import { openReports } from '../home/index.js';
import { loadNotifications } from '../net/socket.js';
import { channelById } from '../state/channels.js';
import { badgeText, notifications } from '../state/notifications.js';
import { button, el } from '../ui/elements.js';
import { openPopup, PRESSES } from '../ui/popup.js';
import { popoverZ } from '../ui/stacking.js';
import { byId } from '../util/dom.js';
import { relativeTime } from '../util/relative-time.js';
import {
  clearAll, dismiss, isUnread, markAllRead, markRead, setFilter, visibleNotifications,
} from './notification-center.js';
import { text } from '../messages/message-basics.js';

const PANEL_ID = 'notification-center-modal';
const ICONS = {
  dm: ['nc-icon-dm', '💬'], mention: ['nc-icon-mention', '@'], transaction: ['nc-icon-transaction', '🪙'],
  voice_join: ['nc-icon-voice', '🎙️'], voice_leave: ['nc-icon-system', 'ℹ️'], system: ['nc-icon-system', 'ℹ️'],
  channel_invite: ['nc-icon-invite', '✉️'], friend_request: ['nc-icon-friend', '👤'],
};
const DEFAULT_ICON = ['nc-icon-default', '🔔'];
const EMPTY = { all: 'No notifications yet', unread: 'No unread notifications', transactions: 'No wallet notifications' };
const TABS = [['all', 'All'], ['unread', 'Unread'], ['transactions', 'Wallet']];

const iconOf = (type) => ICONS[type] || DEFAULT_ICON;

// The bell's times: "Just now" with its capital, relative for a week, then the local date.
export const NOTICE_TIMES = { justNow: 'Just now', dateAfterDays: 7 };

let panel = null;
let popup = null;  // the open panel's popup

function build() {
  panel = el('div', 'notif-dropdown');
  panel.id = PANEL_ID;
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'Notifications');
  panel.style.display = 'none';
  const head = el('div', 'nc-head');
  const close = button('nc-close', '×', { label: 'Close' });
  close.addEventListener('click', closePanel);
  head.append(el('span', 'nc-title', 'Notifications'), close);
  const tabs = el('div', 'nc-tabs');
  for (const [filter, label] of TABS) {
    const b = el('button', 'nc-tab', label);
    b.type = 'button';
    b.dataset.filter = filter;
    if (filter === 'unread') b.append(el('span', 'nc-tab-count'));
    b.addEventListener('click', () => setFilter(filter));
    tabs.append(b);
  }
  const list = el('div', 'nc-list');
  const foot = el('div', 'nc-foot');
  const markAll = el('button', 'nc-mark-all', 'Mark all read');
  const clear = el('button', 'nc-clear-all', 'Clear all');
  markAll.type = clear.type = 'button';
  markAll.addEventListener('click', markAllRead);
  clear.addEventListener('click', clearAll);
  foot.append(markAll, clear);
  panel.append(head, tabs, list, foot);
  document.body.append(panel);
  return panel;
}

export const panelElement = () => panel;
const panelOpen = () => !!panel && notifications.open;

function itemElement(n) {
  const unread = isUnread(n);
  const item = el('div', `nc-item ${unread ? 'unread' : 'read'}`);
  item.dataset.id = text(n.id);
  const [iconClass, glyph] = iconOf(n.type);
  item.append(el('span', `nc-icon ${iconClass}`, glyph));
  const body = el('div', 'nc-body');
  body.append(el('div', 'nc-item-title', text(n.title)), el('div', 'nc-item-message', text(n.message)),
    el('div', 'nc-item-time', relativeTime(n.createdAt, NOTICE_TIMES)));
  item.append(body);
  if (unread) item.append(el('span', 'nc-dot'));
  const x = button('nc-dismiss', '×', { label: 'Dismiss' });
  x.addEventListener('click', (e) => {
    e.stopPropagation();
    dismiss(n);
  });
  item.append(x);
  item.addEventListener('click', () => openItem(n));
  return item;
}

function drawPanel() {
  if (!panel) return;
  const list = panel.querySelector('.nc-list');
  const filter = notifications.filter;
  for (const b of panel.querySelectorAll('.nc-tab')) b.classList.toggle('active', b.dataset.filter === filter);
  const unreadCount = notifications.list.filter(isUnread).length;
  const count = panel.querySelector('.nc-tab-count');
  count.textContent = unreadCount > 0 ? badgeText(unreadCount) : '';
  count.style.display = unreadCount > 0 ? '' : 'none';
  const shown = visibleNotifications(filter);
  const items = shown.length ? shown.map(itemElement)
    : [el('div', 'nc-empty', notifications.list.length ? EMPTY[filter] || EMPTY.all : EMPTY.all)];
  list.replaceChildren(...items);
}

function placePanel() {
  const bell = byId('home-notif-btn');
  if (!panel || !bell) return;
  const b = bell.getBoundingClientRect();
  const width = panel.offsetWidth || 340;
  const left = Math.max(8, Math.min(b.left, window.innerWidth - width - 8));
  panel.style.left = `${left}px`;
  panel.style.top = `${b.bottom + 10}px`;
  panel.style.setProperty('--notif-caret-x', `${b.left + b.width / 2 - left}px`);
}

export function openPanel() {
  if (!panel) build();
  notifications.open = true;
  panel.style.display = '';
  // Under the bell, placed again when the window's size changes; a press outside it and the bell closes it.
  if (!popup) {
    popup = openPopup(panel, { place: placePanel, followOn: ['resize'], zIndex: popoverZ(), keep: true, closeOn: PRESSES,
      inside: (e) => !!byId('home-notif-btn')?.contains(e.target),
      onClose: () => {
        popup = null;
        notifications.open = false;
        panel.style.display = 'none';
      } });
  }
  placePanel();
  drawPanel();
  loadNotifications().then((loaded) => { if (loaded) placePanel(); });
}

export function closePanel() {
  if (popup) popup.close();
  notifications.open = false;
  if (panel) panel.style.display = 'none';
}

export function togglePanel() {
  if (panelOpen()) closePanel();
  else openPanel();
}

function openItem(n) {
  markRead(n);
  const data = n.data && typeof n.data === 'object' ? n.data : {};
  if (data.reportId !== undefined && data.reportId !== null) {
    closePanel();
    openReports();
  } else if (data.myReportId !== undefined && data.myReportId !== null) {
    closePanel();
    seams.openMyReports();
  } else if (data.channelId !== undefined && data.channelId !== null) {
    closePanel();
    const room = channelById(data.channelId);
    if (room?.code) seams.openRoom(room.code);
  }
}

// The list changed: an open panel follows; a list emptied by sign-out closes it.
export function listChanged() {
  if (!panel) return;
  if (!notifications.open) {
    if (panel.style.display !== 'none') closePanel();
    return;
  }
  drawPanel();
}
