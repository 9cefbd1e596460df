// Co-mic in room voice: guests the mic owner invites to talk alongside, the echo-cancellation wish
// that comes with them, the invitation card, and the notices around it.
import { emitAck } from '../net/ack.js';
import { local } from '../state/storage.js';
import { button } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { onReopenChain, switchInputDevice } from './mic-capture.js';
import { userIdOf } from './signalling.js';

const CARD_MS = 60000;
const CARD_ID = 'voice-co-mic-card';

const text = (v, fallback) => (typeof v === 'string' && v.trim() ? v : fallback);

const coMicValid = (v) => !!v.coMic && v.inVoice && v.currentChannel === v.coMic.code &&
  v.coMic.ownerId === v.micOwnerId;

// Guests that count: the user or members still in voice, of a record that is still valid.
export function coMicIds(v) {
  if (!coMicValid(v)) return [];
  return v.coMic.ids.filter((id) => id === v.localUserId || v.voiceUsers.has(id));
}

export const isCoMicGuest = (v) => !v.isMicOwner() && coMicIds(v).includes(v.localUserId);

function echoWish(v) {
  if (!v.inVoice || !v.micBuilt) return false;
  const ids = coMicIds(v);
  return isCoMicGuest(v) || (v.isMicOwner() && ids.some((id) => id !== v.localUserId));
}

// After every change of the record: the capture follows the wish, the state is applied, listeners told.
export function coMicChanged(v) {
  const wish = echoWish(v);
  if (wish !== v.echoWish) {
    v.echoWish = wish;
    onReopenChain(v, async () => {
      if (!v.inVoice || v.captureEcho === v.echoWish) return;
      if (v.onDemand && (!v.rawStream || v.reacquiring)) return;
      await switchInputDevice(v, local.get('zomel_input_device') || '');
    });
  }
  v.applyMicState();
  v.onCoMicChange?.(coMicIds(v));
}

function setCoMicRecord(v, p) {
  const owner = userIdOf(p?.ownerId);
  const ids = (Array.isArray(p?.userIds) ? p.userIds : []).map(userIdOf).filter((id) => id !== null);
  v.coMic = owner !== null && ids.length ? { code: p.channelCode, ownerId: owner, ids } : null;
  coMicChanged(v);
}

export function closeCoMicCard(v) {
  const card = v.coMicCard;
  v.coMicCard = null;
  if (!card) return;
  clearTimeout(card.timer);
  card.element.remove();
}

function respond(v, accept) {
  const code = v.currentChannel;
  closeCoMicCard(v);
  if (!code) return;
  emitAck(v.socket, 'co-mic-respond', { code, accept }).then(({ answer }) => {
    if (accept && answer?.ok === false) notice(text(answer.error, 'Could not join the mic'), 'error');
  });
}

function cardElement(ownerName) {
  const el = document.createElement('div');
  el.id = CARD_ID;
  el.className = 'voice-co-mic-card';
  el.setAttribute('role', 'dialog');
  Object.assign(el.style, { position: 'fixed', left: '50%', bottom: '140px', transform: 'translateX(-50%)',
    width: `${Math.min(340, (globalThis.innerWidth || 1024) - 32)}px`, zIndex: '2147483000' });
  const heading = document.createElement('div');
  heading.className = 'voice-co-mic-card-title';
  heading.textContent = `🎤 ${ownerName} invited you to join them on the mic`;
  const hint = document.createElement('div');
  hint.className = 'voice-co-mic-card-hint';
  hint.textContent = '🎧 Use headphones. With speakers, your mic picks up the others and everyone hears an echo.';
  const row = document.createElement('div');
  row.className = 'voice-co-mic-card-actions';
  const decline = button('btn btn-small btn-secondary', 'Decline');
  const join = button('btn btn-small btn-primary', 'Join mic');
  row.append(decline, join);
  el.append(heading, hint, row);
  return { el, decline, join };
}

// One card at a time; it goes by itself when the invitation expires.
function showCoMicCard(v, p) {
  if (!v.inVoice || p?.channelCode !== v.currentChannel || typeof document === 'undefined') return;
  const ownerId = userIdOf(p.ownerId);
  closeCoMicCard(v);
  const ms = typeof p.expiresIn === 'number' && Number.isFinite(p.expiresIn) && p.expiresIn > 0 ? p.expiresIn : CARD_MS;
  const { el, decline, join } = cardElement(text(p.ownerName, 'The mic owner'));
  decline.addEventListener('click', () => respond(v, false));
  join.addEventListener('click', () => respond(v, true));
  document.body.appendChild(el);
  const card = { ownerId, element: el, timer: null };
  card.timer = setTimeout(() => { if (v.coMicCard === card) closeCoMicCard(v); }, ms);
  v.coMicCard = card;
}

const byCallback = (v, event, targetUserId, cb) => {
  emitAck(v.socket, event, { code: v.currentChannel, targetUserId }).then(({ answer }) => {
    cb?.(answer && typeof answer === 'object' ? answer : { ok: false });
  });
};

export const inviteToMic = (v, userId, cb) => byCallback(v, 'co-mic-invite', userId, cb);
export const removeFromMic = (v, userId, cb) => byCallback(v, 'co-mic-remove', userId, cb);

export function leaveCoMic(v) {
  if (!v.currentChannel) return;
  v.socket.emit('co-mic-leave', { code: v.currentChannel });
  if (v.coMic) v.coMic = { ...v.coMic, ids: v.coMic.ids.filter((id) => id !== v.localUserId) };
  coMicChanged(v);
}

export function clearCoMic(v) {
  v.coMic = null;
  v.echoWish = false;
  closeCoMicCard(v);
}

export function registerCoMicEvents(v, on) {
  on('co-mic-update', (p) => setCoMicRecord(v, p));
  on('co-mic-invite', (p) => showCoMicCard(v, p));
  on('mic-removed', (p) => notice(`${text(p?.byName, 'A room moderator')} removed you from the mic`, 'info'));
  on('co-mic-declined', (p) => notice(`${text(p?.username, 'They')} declined to join the mic`, 'info'));
}
