// The table's own work for gifts, subscriptions, catalogues, server settings, administration and the
// general messages: shared state, gift notices, and the appliers of server settings.
import { applyServicesMenuVisibility, loadGifts, loadServices } from '../catalogues.js';
import { clientState, updateMe } from '../../state/client-state.js';
import { notice } from '../../state/notice.js';
import { atLevel } from '../../state/user-rights.js';
import { hexColour } from '../../util/colour.js';
import { isRecord } from '../../util/records.js';

const sender = (p) => p?.from || 'Someone';
const isMe = (id) => clientState.me && id !== undefined && id !== null && String(clientState.me.id) === String(id);

// A gift received: the notice here, the card by the gift pop-up, which listens to the same events.
export const GIFTS_RECEIVED = {
  'gift-color-received': { kind: 'color', text: (p) => ` gifted you the ${p.tier} color!` },
  'gift-badge-received': { kind: 'badge', text: () => ' gifted you a badge!' },
  'gift-crown-received': { kind: 'crown', text: () => ' gifted you a crown!' },
  'gift-highlight-received': { kind: 'highlight', text: () => ' gifted you a highlight!' },
  'gift-namecolor-received': { kind: 'namecolor', text: () => ' gifted you a custom name color! Pick yours in Services ▸ User.' },
  'gift-room-color-received': { kind: 'room_color', text: (p) => ` gifted your room the ${p.tier} color!` },
  'gift-room-crown-received': { kind: 'room_crown', text: () => ' gifted your room a crown!' },
};

function received({ kind, text }) {
  return (p) => {
    if (!isRecord(p) || (p.fromDm && !kind.startsWith('room_'))) return false;
    notice(`🎁 ${sender(p)}${text(p)}`, 'success');
    return undefined;
  };
}

const insufficient = (p) => {
  notice(`Insufficient QV — need ${Number(p?.need) || 0}, have ${Number(p?.have) || 0}.`, 'error');
};

// A subscription event fills one slot of the subscriptions record.
const slot = (key) => (p) => { clientState.subscriptions[key] = p === undefined ? null : p; };

// The permission as the server gives it: only "false" forbids, a setting left out or empty is the
// default, which allows the dark theme.
function darkThemePolicy(value) {
  const allowed = String(value) === 'false' ? 'false' : 'true';
  if (typeof window.setDarkThemeEnabledCache === 'function') window.setDarkThemeEnabledCache(allowed);
  if (typeof window.enforceDarkThemePolicy === 'function') window.enforceDarkThemePolicy();
}

// The room look the administrator chose; the theme-init script owns both attributes and stores
// them, so the other windows follow through the storage events as well.
function roomButtonShape(value) {
  if (typeof window.applyRoomButtonShape === 'function') window.applyRoomButtonShape(value);
}
function roomDesign(value) {
  if (typeof window.applyRoomDesign === 'function') window.applyRoomDesign(value);
}

const SETTING_APPLIERS = {
  room_button_shape: roomButtonShape,
  room_design: roomDesign,
  services_enabled: () => applyServicesMenuVisibility(),
  dark_theme_enabled: (value) => darkThemePolicy(value),
};

const GENERAL_SUCCESS = /^(?:Banned|Unbanned|Invited|Added|Removed|Kicked|Muted|Unmuted|Promoted|Demoted|Deleted user|Server code accepted)\b/;

export const serviceHandlers = {
  ...Object.fromEntries(Object.entries(GIFTS_RECEIVED).map(([name, gift]) => [name, received(gift)])),
  'gift-color-insufficient': insufficient,
  'gift-badge-insufficient': insufficient,
  'gift-crown-insufficient': insufficient,
  'gift-highlight-insufficient': insufficient,
  'gift-namecolor-insufficient': insufficient,

  'mic-gift-fx': (p) => (isRecord(p) ? undefined : false),

  'my-subscription': slot('user'),
  'my-room-subscription': slot('room'),
  'my-crown-subscription': slot('crown'),
  'my-room-crown-subscription': slot('roomCrown'),
  'my-id-subscriptions': slot('ids'),
  'my-highlight-subscriptions': slot('highlights'),
  'my-voicerec-subscription': slot('voiceRecording'),
  'my-gif-subscription': slot('gif'),
  'my-soundfx-subscription': slot('soundEffects'),
  'my-badge-subscriptions': (p) => {
    const list = Array.isArray(p) ? p : [];
    clientState.subscriptions.badges = list;
    updateMe({ badgeTiers: list.map((s) => s?.tier).filter((t) => t !== undefined && t !== null) });
  },
  'my-highlight-subscription': (p) => {
    clientState.subscriptions.highlight = isRecord(p) ? p : null;
    updateMe({ highlightTier: isRecord(p) ? p.tier ?? null : null });
  },
  'user-sub-updated': (p) => {
    if (!isRecord(p) || p.userId === undefined) return false;
    if (isMe(p.userId)) updateMe({ subColor: hexColour(p.subColor) || null, subTier: p.subTier ?? null });
    return undefined;
  },
  'user-highlight-updated': (p) => {
    if (!isRecord(p) || p.userId === undefined) return false;
    if (isMe(p.userId)) updateMe({ highlightTier: p.tier ?? null });
    return undefined;
  },
  // Features redraw once the new catalogue is in.
  'service-catalog-updated': () => loadServices(),
  'gifts-updated': () => loadGifts(),

  'server-settings': (p) => {
    if (!isRecord(p)) return false;
    clientState.serverSettings = { ...p };
    applyServicesMenuVisibility();
    darkThemePolicy(p.dark_theme_enabled);
    roomButtonShape(p.room_button_shape);
    roomDesign(p.room_design);
    return undefined;
  },
  'server-setting-changed': (p) => {
    if (!isRecord(p) || typeof p.key !== 'string') return false;
    clientState.serverSettings = { ...clientState.serverSettings, [p.key]: p.value };
    SETTING_APPLIERS[p.key]?.(p.value);
    return undefined;
  },
  'admin-gcash-payment-submitted': (p, socket) => refetchPayments(socket),
  'admin-gcash-payments-refresh': (p, socket) => refetchPayments(socket),

  'error-msg': (p) => {
    if (typeof p !== 'string' || !p) return false;
    notice(p, GENERAL_SUCCESS.test(p) ? 'success' : 'error');
    return undefined;
  },
  toast: (p) => {
    if (typeof p === 'string') {
      if (!p) return false;
      notice(p, 'info');
      return undefined;
    }
    if (!isRecord(p) || !p.message) return false;
    notice(p.message, p.type || 'info');
    return undefined;
  },
};

function refetchPayments(socket) {
  const me = clientState.me;
  if (me && atLevel(me, 99)) socket.emit('admin-get-gcash-payments');
}
