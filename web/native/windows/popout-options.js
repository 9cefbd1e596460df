// Pop-out labels, sizes and titles by kind, and the scaling of window sizes for zoomed pages.
import { clamp } from '../util/clamp.js';

// Everything outside a-z, A-Z, 0-9, "_" and "-" becomes "_", so a label is always a valid pattern match.
export const labelPart = (id) => String(id ?? '').replace(/[^A-Za-z0-9_-]/g, '_');
export const popoutLabel = (kind, id) => `${kind}-${labelPart(id)}`;

// The screen's available size, 1280 × 800 when it does not report one.
export function availableScreen() {
  const s = globalThis.screen || {};
  return { width: Number(s.availWidth) || 1280, height: Number(s.availHeight) || 800 };
}

const size = (width, height, minWidth, minHeight, options = {}) => ({ width, height, minWidth, minHeight, options });

const FIXED = {
  dm: size(380, 560, 320, 400),
  room: size(716, 672, 715, 600),
  rooms: size(700, 640, 700, 420),
  connections: size(440, 600, 380, 440),
  addfriend: size(400, 520, 340, 400),
  leaderboard: size(720, 640, 600, 460),
  wallet: size(440, 660, 400, 480),
  settings: size(860, 640, 680, 460),
  editprofile: size(420, 660, 380, 520),
  profile: size(360, 580, 320, 480),
  members: size(860, 720, 680, 480),
  subscriptions: size(760, 680, 560, 440),
  auditlogs: size(900, 720, 640, 460),
  services: size(860, 700, 680, 500),
  gift: size(460, 600, 380, 460),
  roominvite: size(404, 232, 404, 232, { resizable: false, maximizable: false }),
  cam: size(360, 300, 240, 180, { alwaysOnTop: true, maximizable: false }),
  screen: size(336, 288, 240, 180, { alwaysOnTop: true, maximizable: false }),
  viewers: size(224, 320, 224, 150),
  dmcall: size(560, 460, 360, 320),
  whatsnew: size(760, 820, 440, 520),
  'avsettings-main': size(780, 560, 520, 420, { transparent: false, shadow: true }),
  'avsettings-soundcard': size(440, 680, 340, 420, { transparent: false, shadow: true }),
  authnotice: size(400, 460),
};

// Panels that follow the screen: their sizes are worked out from its available size.
const BY_SCREEN = {
  karaoke: (s) => size(Math.max(380, Math.min(620, s.width - 32)), Math.max(400, Math.min(760, s.height - 32)), 380, 400),
  music: (s) => {
    const h = Math.max(380, Math.min(420, s.height - 40));
    return size(Math.max(h, Math.min(560, s.width - 40)), h, 300, 380);
  },
  ntt: (s) => size(Math.max(380, Math.min(460, s.width - 32)), Math.max(400, Math.min(560, s.height - 32)), 380, 400),
};
BY_SCREEN.trivia = BY_SCREEN.ntt;

// { width, height, minWidth, minHeight, options } of a kind, or null when the kind has no size of its own.
export function popoutSize(kind, screen = availableScreen()) {
  if (BY_SCREEN[kind]) return BY_SCREEN[kind](screen);
  return FIXED[kind] || null;
}

// The room window opens at its saved size, kept between the room minimum and the screen.
export function roomWindowSize(saved, screen = availableScreen()) {
  const base = FIXED.room;
  const w = Number(saved?.width);
  const h = Number(saved?.height);
  if (!(w > 0) || !(h > 0)) return base;
  return {
    ...base,
    width: clamp(Math.round(w), 715, Math.max(715, screen.width - 16)),
    height: clamp(Math.round(h), 600, Math.max(600, screen.height - 16)),
  };
}

export const PANEL_TITLES = {
  rooms: 'Available Rooms', connections: 'My Connections', addfriend: 'Add Friend', leaderboard: 'Leaderboard',
  wallet: 'QV Coins', settings: 'Settings', editprofile: 'Edit Profile', members: 'All Members',
  subscriptions: 'Subscriptions', auditlogs: 'Audit Logs', services: 'Services', roominvite: 'Room Invitation',
  whatsnew: 'What\'s New',
};

const GIFT_TITLES = { color: 'Gift a Color', badge: 'Gift a Badge', crown: 'Gift a Crown', highlight: 'Gift a Highlight',
  namecolor: 'Gift a Name Color' };
export const giftTitle = (kind) => GIFT_TITLES[kind] || 'Send a Gift';

// The zoom of the page against the window's own scale: used only above 1.01, at most 3.
export function zoomFactor(devicePixelRatio, scaleFactor) {
  const f = (Number(devicePixelRatio) || 1) / (Number(scaleFactor) || 1);
  return f > 1.01 ? Math.min(f, 3) : 1;
}

// Window options for a zoomed page: sizes grow with the zoom but stay on the screen.
export function scaleWindowOptions(options, factor, screen = availableScreen()) {
  if (!(factor > 1)) return options;
  const o = { ...options };
  const screenW = Math.floor(screen.width * factor);
  const screenH = Math.floor(screen.height * factor);
  if (o.width) o.width = Math.min(Math.round(o.width * factor), Math.max(240, screenW - 16));
  if (o.height) o.height = Math.min(Math.round(o.height * factor), Math.max(200, screenH - 16));
  if (o.minWidth) o.minWidth = Math.min(Math.round(o.minWidth * factor), o.width || Infinity);
  if (o.minHeight) o.minHeight = Math.min(Math.round(o.minHeight * factor), o.height || Infinity);
  return o;
}

// macOS traffic-light heights by kind; a stored height counts only between 12 and 64.
const TRAFFIC_LIGHT_Y = { cam: 19, screen: 19, rooms: 19, viewers: 16, music: 25, room: 27, dm: 30, dmcall: 26,
  profile: 22, roominvite: 22, gift: 28, whatsnew: 41, avsettings: 24, soundcard: 28 };

export function trafficLightHeight(kind, stored) {
  const v = Number(stored);
  if (stored !== null && stored !== undefined && stored !== '' && v >= 12 && v <= 64) return v;
  return TRAFFIC_LIGHT_Y[kind] ?? 30;
}

// The kind a window URL names: the pop-out of index.html, or the two settings pages.
function kindOfUrl(url) {
  const u = String(url || '');
  if (/^\/?av-settings\.html/.test(u)) return 'avsettings';
  if (/^\/?sound-card\.html/.test(u)) return 'soundcard';
  const m = /^\/?index\.html\?(.*)$/.exec(u);
  return m ? new URLSearchParams(m[1]).get('popout') : null;
}

// On macOS an undecorated window of a kind gets the overlay title bar with its traffic lights.
export function macTitleBar(options, platform, storedHeight = () => null) {
  if (platform !== 'macos' || options.decorations !== false) return options;
  const kind = kindOfUrl(options.url);
  if (!kind) return options;
  const { backgroundColor, ...rest } = options;
  return { ...rest, decorations: true, titleBarStyle: 'overlay', hiddenTitle: true, transparent: false, shadow: true,
    trafficLightPosition: { x: 16, y: trafficLightHeight(kind, storedHeight(kind)) } };
}
