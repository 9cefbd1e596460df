// The per-window tab identifier sent as the socket's sessionId, made on first use.
import { session } from '../state/storage.js';
import { randomUuid } from '../util/uuid.js';

export function tabId() {
  let id = session.get('zomel_tab_id');
  if (!id) {
    id = randomUuid();
    session.set('zomel_tab_id', id);
  }
  return id;
}
