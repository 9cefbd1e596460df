// Plugs the notification centre in: its server events, the bell, and the operations others call.
import { provide } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { isPopout } from '../host/window-kind.js';
import { byId } from '../util/dom.js';
import {
  findNotification, markRead, receiveNotification, recount, serverClear, withoutDirectMessages,
} from './notification-center.js';
import { listChanged, togglePanel } from './notification-panel.js';
import { playNotificationSound } from './notification-sounds.js';

export function startNotificationCenter() {
  onServerEvent('notification:new', (p) => { receiveNotification(p); });
  onServerEvent('notification:bulk', (p) => {
    if (Array.isArray(p)) for (const n of p) receiveNotification(n);
  });
  onServerEvent('notification:read', (p) => {
    if (p && typeof p === 'object') markRead(findNotification(p.id));
  });
  onServerEvent('notification:clear', () => { serverClear(); });
  onServerEvent('notification:count', () => { recount(); });
  provide({
    filterNotifications: withoutDirectMessages,
    notificationsChanged: listChanged,
    playSound: playNotificationSound,
  });
  if (!isPopout()) byId('home-notif-btn')?.addEventListener('click', () => togglePanel());
}
