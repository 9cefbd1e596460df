// What every part of the message list shares: valid ids, times, kinds of message and small element helpers.
import { clientState } from '../state/client-state.js';

export const text = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));

// A valid id is an integer above 0 and below 100,000,000,000; anything else is null.
export function messageId(v) {
  const n = typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : v;
  return Number.isInteger(n) && n > 0 && n < 1e11 ? n : null;
}

export const timeOf = (v) => (v ? new Date(v).getTime() : NaN);
export const isHttp = (v) => typeof v === 'string' && /^https?:\/\//i.test(v);
export const isGreeter = (m) => !!m.system && Array.isArray(m.greeter_segments);
export const isGameLine = (m) => !!(m.ntt_announcement || m.trivia_announcement);
export const isOwn = (m) => clientState.me?.id !== undefined && String(m.user_id) === String(clientState.me.id);

// Every list element that stands for a message carries its id and time, so that ordering works.
export function stamp(el, m) {
  const id = messageId(m.id);
  if (id !== null) el.dataset.id = String(id);
  if (m.created_at) el.dataset.createdAt = text(m.created_at);
  if (m.user_id !== undefined && m.user_id !== null) el.dataset.userId = text(m.user_id);
  return el;
}
