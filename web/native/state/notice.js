// Notices into the notification list: what the client tells the user, from any layer. A window
// without the bell hands its notices to the window that has it.
import { nextLocalId, pushNotice } from './notifications.js';

const TITLES = { success: 'Success', error: 'Error', warning: 'Warning', info: 'Notice' };

let handOn = null;

// fn({ message, type }) takes every notice of this window from now on; null keeps them here again.
export function handNoticesTo(fn) {
  handOn = typeof fn === 'function' ? fn : null;
}

function raise(message, type, from) {
  return pushNotice({
    id: nextLocalId(),
    type: 'system',
    title: Object.hasOwn(TITLES, type) ? TITLES[type] : 'Notice',
    message,
    createdAt: new Date().toISOString(),
    local: true,
  }, from);
}

const textOf = (message) => (message === null || message === undefined ? '' : String(message));

export function notice(message, type = 'error') {
  if (handOn) handOn({ message: textOf(message), type });
  else raise(textOf(message), type, null);
}

// A notice that the window labelled from handed on; true when it entered the list.
export function noticeFrom(from, message, type = 'error') {
  return raise(textOf(message), type, typeof from === 'string' ? from : '');
}
