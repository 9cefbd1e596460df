// The shared state of one window: the own user, the connection, channel and people lists, server
// settings, subscriptions, catalogues, the wallet and local nicknames; emptied at sign-out.
import { local, session } from './storage.js';

export const BUILTIN_GIFTS = [
  ['rose', 'Rose', '🌹', 10], ['balloon', 'Balloon', '🎈', 11], ['coffee', 'Coffee', '☕', 12],
  ['donut', 'Donut', '🍩', 13], ['lollipop', 'Lollipop', '🍭', 14], ['heart', 'Heart', '❤️', 15],
  ['cupcake', 'Cupcake', '🧁', 16], ['clap', 'Applause', '👏', 18], ['bouquet', 'Bouquet', '💐', 19],
  ['star', 'Star', '⭐', 20], ['pizza', 'Pizza', '🍕', 22], ['teddybear', 'Teddy Bear', '🧸', 24],
  ['fire', 'Fire', '🔥', 25], ['cocktail', 'Cocktail', '🍹', 27], ['kiss', 'Kiss', '💋', 29],
  ['trophy', 'Trophy', '🏆', 30], ['partypopper', 'Party Popper', '🎉', 32], ['medal', 'Medal', '🥇', 34],
  ['diamond', 'Diamond', '💎', 35], ['unicorn', 'Unicorn', '🦄', 38], ['crown', 'Crown', '👑', 40],
  ['fireworks', 'Fireworks', '🎆', 42], ['rocket', 'Rocket', '🚀', 45], ['ufo', 'UFO', '🛸', 47],
  ['champagne', 'Champagne', '🍾', 50],
].map(([id, name, emoji, cost]) => Object.freeze({ id, name, emoji, iconUrl: null, cost }));

export const QUICK_REACTIONS = ['👍', '👎', '😂', '❤️', '🔥', '💯', '😮', '😢'];

export const SERVICE_LISTS = ['user', 'room', 'crown', 'badge', 'id', 'highlight', 'icon', 'namecolor'];

export const emptyServiceCatalog = () => Object.fromEntries(SERVICE_LISTS.map((k) => [k, []]));

function fresh() {
  return {
    me: null,
    socket: null,
    channels: [],
    dmCodes: new Set(),
    channelUserCounts: {},
    activeRooms: new Set(),
    friends: [],
    blockedUsers: new Set(),
    ignoredUsers: new Set(),
    onlineUsers: new Set(),
    onlineUsersValid: false,
    // The partner of a "start-dm" this window asked for; its window opens focused when the server answers.
    pendingDmTarget: null,
    serverSettings: {},
    subscriptions: {
      user: null, room: null, crown: null, roomCrown: null, badges: [], ids: [], highlights: [],
      highlight: null, voiceRecording: null, soundEffects: null, gif: null,
    },
    serviceCatalog: emptyServiceCatalog(),
    giftCatalog: [...BUILTIN_GIFTS],
    wallet: { balance: 0, coins: 0, conversionRate: 1 },
  };
}

export const clientState = fresh();

// Hundredths of a coin the wallet can spend: its hundredths and 100 for each whole coin.
export const spendable = (w = clientState.wallet) => (Number(w?.balance) || 0) + 100 * (Number(w?.coins) || 0);

// Sign-out: every shared item back to its start; the nicknames live on in local storage.
export function resetClientState() {
  Object.assign(clientState, fresh());
}

function storeMe() {
  if (clientState.me) session.set('zomel_user', JSON.stringify(clientState.me));
}

export function setMe(user) {
  clientState.me = user && typeof user === 'object' ? { ...user } : null;
  storeMe();
}

export function updateMe(patch) {
  if (!clientState.me) return;
  Object.assign(clientState.me, patch);
  storeMe();
}

export function nicknames() {
  try {
    const v = JSON.parse(local.get('zomel_nicknames') || '{}');
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

export function nickname(userId, fallback) {
  const n = nicknames()[userId];
  return typeof n === 'string' && n ? n : fallback;
}
