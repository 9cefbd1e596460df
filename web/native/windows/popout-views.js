// The views of panel pop-outs: each feature registers how its view opens, and a pop-out opens its
// own once, right after it has entered the signed-in home.
import { seams } from '../core/seams.js';
import { popoutKind } from '../host/window-kind.js';

// The kinds that open their own view at sign-in; the room list and connections need the channels first.
const OWN_VIEW_KINDS = ['gift', 'leaderboard', 'wallet', 'settings', 'editprofile', 'profile', 'roominvite',
  'addfriend', 'services', 'rooms', 'connections', 'dmcall', 'auditlogs', 'whatsnew', 'cam', 'screen', 'viewers', 'karaoke', 'music',
  'ntt', 'trivia'];
const AFTER_CHANNELS = ['rooms', 'connections', 'karaoke', 'music', 'ntt', 'trivia'];

const views = new Map();  // kind -> open()
let opened = false;

export function registerPopoutView(kind, open) {
  views.set(kind, open);
}

const run = (fn) => { try { fn?.(); } catch (e) { console.error(e); } };

export async function openOwnView(kind = popoutKind()) {
  if (opened || !OWN_VIEW_KINDS.includes(kind)) return;
  opened = true;
  if (AFTER_CHANNELS.includes(kind)) {
    let loaded;
    try { loaded = await seams.loadChannelsHttp(); } catch (e) { console.error(e); }
    // A session the server refused shows nothing; the main window signs out and closes this one.
    if (loaded === 'signed-out') return;
  }
  run(views.get(kind));
}
