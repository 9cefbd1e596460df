// Build-time configuration of the web client: the two allowed server origins, the STUN servers of room
// voice (its fallback) and of remote control, and the built-in version.

// The bundler replaces the identifier; unbundled (node tests) it may be set on globalThis.
export const ALLOWED_ORIGINS = typeof __QV_ALLOWED_ORIGINS__ !== 'undefined' ? __QV_ALLOWED_ORIGINS__ : [];

// The community site's raffle hat and bingo caller pages (build-time settings); unbundled, the
// second allowed origin's.
export const GAME_PAGES = typeof __QV_GAME_PAGES__ !== 'undefined' ? __QV_GAME_PAGES__
  : { raffleHat: `${ALLOWED_ORIGINS[1] || ''}/raffle-hat`, bingoCaller: `${ALLOWED_ORIGINS[1] || ''}/bingo-caller` };
// The STUN servers room voice uses until the server has named its own, and remote control always uses
// (build-time define).
export const STUN_FALLBACK = typeof __QV_STUN_FALLBACK__ !== 'undefined' ? __QV_STUN_FALLBACK__ : ['stun:127.0.0.1:3478'];

// Stands in for the application version until the framework reports the real one.
export const WEB_VERSION = '4.7.1';

// Where banned members appeal; shown in the ban notices.
export const SUPPORT_ADDRESS = 'support@quelvane.com';

// Whom the services shop's ID tab names for questions about which special IDs are free.
export const ID_CONTACT = 'Quelvane Support';
