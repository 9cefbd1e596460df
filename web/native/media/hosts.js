// Where outside players, widgets, watch pages and pictures come from, and the one check every frame or
// script address passes before it is loaded.
import { ServerPicker } from '../net/server-picker.js';

// Build-time hosts (release: the services' own); the development build leaves them out and the local
// test server, which stands in for the services, is used.
const BUILT = typeof __QV_MEDIA_HOSTS__ !== 'undefined' ? __QV_MEDIA_HOSTS__ : null;

const devHost = (path) => `${ServerPicker.base}/__media/${path}`;

export function mediaHosts() {
  if (BUILT && typeof BUILT === 'object') return BUILT;
  return {
    watch: devHost('watch'),             // watch page: ?v={id}
    embed: devHost('embed'),             // embedded player: /{id}
    thumbs: devHost('vi'),               // pictures: /{id}/{size}.jpg
    widget: devHost('widget'),           // audio widget: ?url=...
    musicWatch: 'https://music.youtube.com/watch',  // the link shared to the server (a name, never loaded)
  };
}

export function serverOrigin() {
  try {
    const u = new URL(ServerPicker.base);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.origin : '';
  } catch {
    return '';
  }
}

const parse = (url) => {
  try { return new URL(String(url)); } catch { return null; }
};

const under = (u, base) => {
  const b = parse(base);
  if (!b || u.origin !== b.origin) return false;
  const path = b.pathname.replace(/\/+$/, '');
  return u.pathname === path || u.pathname.startsWith(`${path}/`) || path === '';
};

// The server's player page, or an address under one of the hosts; anything else loads nothing.
export function allowedMediaUrl(url) {
  const u = parse(url);
  if (!u || (u.protocol !== 'http:' && u.protocol !== 'https:') || u.username || u.password) return false;
  const server = serverOrigin();
  if (server && u.origin === server && u.pathname === '/dj-player.html') return true;
  const h = mediaHosts();
  return [h.watch, h.embed, h.widget].some((base) => base && under(u, base));
}

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
export const isVideoId = (id) => typeof id === 'string' && VIDEO_ID.test(id);

// The video service's picture of a video ("mqdefault" for lists, "hqdefault" for covers).
export function thumbnailOf(videoId, size = 'mqdefault') {
  return isVideoId(videoId) ? `${mediaHosts().thumbs}/${videoId}/${size}.jpg` : '';
}

export const watchUrl = (videoId) => (isVideoId(videoId) ? `${mediaHosts().watch}?v=${videoId}` : '');
export const musicWatchUrl = (videoId) => (isVideoId(videoId) ? `${mediaHosts().musicWatch}?v=${videoId}` : '');

// A picture from outside: an http(s) address, else nothing (the caller shows 🎵).
function pictureUrl(value) {
  const u = parse(value);
  return u && (u.protocol === 'http:' || u.protocol === 'https:') ? u.href : '';
}

// An <img> for a picture, or the note when the address is not a web address.
export function coverElement(value, className = '') {
  const src = pictureUrl(value);
  if (!src) {
    const span = document.createElement('span');
    span.className = `${className} music-note-cover`.trim();
    span.textContent = '🎵';
    return span;
  }
  const img = document.createElement('img');
  if (className) img.className = className;
  img.alt = '';
  img.loading = 'lazy';
  img.src = src;
  return img;
}
