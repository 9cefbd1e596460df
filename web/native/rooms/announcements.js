// The administrators' announcement card in the message list, with its rescind button.
import { renderMessageBody } from '../messages/renderer.js';
import { assetUrl } from '../net/api.js';
import { request } from '../net/socket.js';
import { el } from '../ui/elements.js';
import { isRecord } from '../util/records.js';
import { text, timeOf } from '../messages/message-basics.js';
import { mayAnnounce } from './rights.js';

const BANNER = /^\/uploads\/[A-Za-z0-9_-]+\.(jpg|png|gif|webp)$/;

// A card needs an id and some content to show.
export const isAnnouncement = (a) => isRecord(a) && a.id !== undefined && a.id !== null && typeof a.content === 'string' &&
  a.content.trim() !== '';

export function announcementCard(a) {
  const box = el('div', 'room-admin-announcement');
  box.dataset.announcementId = text(a.id);
  if (a.createdAt) box.dataset.createdAt = text(a.createdAt);
  const head = el('div', 'announcement-head');
  const t = timeOf(a.createdAt);
  head.append(el('span', 'announcement-icon', '🔔'), el('span', 'announcement-tag', 'Announcement'),
    el('span', 'announcement-from', `from ${text(a.senderName) || 'Admin'}`),
    el('span', 'announcement-time', Number.isNaN(t) ? '' : new Date(t).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })));
  if (mayAnnounce()) {
    const b = el('button', 'announcement-rescind', '✕');
    b.type = 'button';
    b.title = 'Rescind announcement';
    b.addEventListener('click', async () => {
      b.disabled = true;
      const answer = await request('rescind-announcement', { id: a.id });
      if (!answer.success) b.disabled = false;
    });
    head.append(b);
  }
  box.append(head);
  if (typeof a.bannerUrl === 'string' && BANNER.test(a.bannerUrl)) {
    const img = el('img', 'announcement-banner message-image');
    img.alt = '';
    img.src = assetUrl(a.bannerUrl);
    box.append(img);
  }
  const body = el('div', 'announcement-content');
  renderMessageBody(body, a.content);
  box.append(body);
  return box;
}
