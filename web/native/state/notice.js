// Notices into the notification list: what the client tells the user, from any layer.
import { pushNotification, nextLocalId } from './notifications.js';

const TITLES = { success: 'Success', error: 'Error', warning: 'Warning', info: 'Notice' };

export function notice(message, type = 'error') {
  pushNotification({
    id: nextLocalId(),
    type: 'system',
    title: TITLES[type] || 'Notice',
    message: message === null || message === undefined ? '' : String(message),
    createdAt: new Date().toISOString(),
    local: true,
  });
}
