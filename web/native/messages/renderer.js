// MessageRenderer in its plain-text form: a message body is its text, escaped, and nothing more.
import { escapeHtml } from '../ui/escape.js';

export const MessageRenderer = (content) => escapeHtml(typeof content === 'string' ? content : '');

export function renderMessageBody(el, content) {
  if (el) el.textContent = typeof content === 'string' ? content : '';
}
