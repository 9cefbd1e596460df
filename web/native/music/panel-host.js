// The room window's side of the music pop-out: its actions, the published MusicPanelState, search
// answers for the panel, and opening it from the toolbar and the bar.
import { onHook, provide, seams } from '../core/seams.js';
import { emit, hasFramework, listen } from '../host/framework.js';
import { isVideoId, musicWatchUrl } from '../media/index.js';
import { hasRoomWindow, isRoomVisible, roomPart } from '../rooms/index.js';
import { hasPerk } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { popoutKind } from '../host/window-kind.js';
import { openRoomPanel } from '../windows/openers.js';
import { popoutLabel } from '../windows/popout-options.js';
import { windowByLabel } from '../windows/window-factory.js';
import { setDjActive, toggleMusicMute } from './room-music.js';
import { claimSearch, knownMusicState, musicState, releaseSearch, searchOwner } from './music-state.js';

const PANEL = 'panel';
const socketEmit = (event, payload) => clientState.socket?.emit(event, payload);

// Administrators, level 30, or a subscription with the music feature.
const mayOpenMusic = (me = clientState.me) => hasPerk(me, 'featureYtmusic');

// What the pop-out is shown. While Name That Tune runs the title stays hidden here too.
function panelState(code) {
  const st = musicState(code);
  const hide = seams.nttActive(code);
  return {
    code,
    active: st.active ? { title: hide ? '' : st.active.title, username: st.active.username, url: hide ? '' : st.active.url } : null,
    playing: !!st.active && st.playing,
    queue: st.queue.map((e) => ({ id: e.id, title: String(e.title ?? ''), username: String(e.username ?? ''),
      subColor: String(e.subColor ?? ''), url: String(e.url ?? '') })),
    volume: st.volume,
  };
}

function publish(code) {
  const st = knownMusicState(code);
  if (st?.panelOpen) emit('music-panel-state', panelState(code));
}

const inCharge = (code) => popoutKind() !== 'music' && hasRoomWindow(code) && isRoomVisible(code);

function light(code, on) {
  roomPart(code, 'music-queue-btn')?.classList.toggle('active', on);
}

export function handlePanelAction(p) {
  const code = p?.code;
  if (typeof code !== 'string' || !inCharge(code)) return;
  const st = musicState(code);
  const data = p.data && typeof p.data === 'object' ? p.data : {};
  switch (p.action) {
    case 'hello': st.panelOpen = true; light(code, true); break;
    case 'djstatus': setDjActive(code, !!data.active); return;
    case 'bye':
      st.panelOpen = false;
      setDjActive(code, false);
      releaseSearch(code, PANEL);
      light(code, false);
      return;
    case 'tab': st.panelDj = !!data.dj; break;
    case 'search': {
      const query = String(data.query ?? '').slice(0, 200);
      if (!query.trim()) break;
      claimSearch(code, PANEL);
      socketEmit('music-search', { query, offset: Math.max(0, Number(data.offset) || 0), code });
      break;
    }
    case 'exitSearch': releaseSearch(code, PANEL); break;
    case 'add':
      if (isVideoId(data.videoId)) socketEmit('music-share', { code, url: musicWatchUrl(data.videoId), title: String(data.title ?? '') });
      break;
    case 'addTracks': {
      const tracks = (Array.isArray(data.tracks) ? data.tracks : [])
        .filter((t) => t && /^https?:\/\//i.test(String(t.url ?? ''))).map((t) => ({ url: String(t.url), title: String(t.title ?? '') }));
      if (tracks.length) socketEmit('music-share-tracks', { code, tracks, name: String(data.name ?? '') });
      break;
    }
    case 'mute': toggleMusicMute(code); break;
    case 'skip': if (st.trackId !== null) socketEmit('music-finished', { code, trackId: st.trackId, isSkip: true }); break;
    case 'stop': socketEmit('music-stop', { code }); break;
    case 'jump':
      if (data.entryId !== undefined && data.entryId !== null && data.entryId !== '') {
        socketEmit('music-queue-jump', { code, entryId: String(data.entryId) });
      }
      break;
    default: return;
  }
  publish(code);
}

function panelResults(p) {
  const code = p.code;
  if (searchOwner(code) !== PANEL || !knownMusicState(code)?.panelOpen) return false;
  emit('music-panel-results', { code, results: Array.isArray(p.results) ? p.results : [], query: p.query, offset: p.offset });
  return true;
}

// The bar's Next and Stop while no track is shared and the DJ booth plays: the booth lives in the
// music pop-out, so the command goes there.
function djStops(code, action) {
  if (!knownMusicState(code)?.djActive) return false;
  emit('music-panel-dj', { code, cmd: action });
  return true;
}

export function openMusicPanel(code) {
  // Name That Tune plays its songs through the room's music: nobody shares or steers it meanwhile.
  if (seams.nttActive(code)) return null;
  const right = seams.roomToolAllowed(code, 'ytmusic');
  if (right === false || (right !== true && !mayOpenMusic())) return null;
  return openRoomPanel('music', code);
}

export function startPanelHost() {
  provide({ musicPanelChanged: publish, musicPanelResults: panelResults, openMusicPanel, djStops });
  if (hasFramework() && popoutKind() !== 'music') listen('music-panel-action', (ev) => handlePanelAction(ev?.payload));
  onHook('roomWired', (code, el) => {
    el.querySelector(`#room-float-tb-ytmusic-${code}`)?.addEventListener('click', () => openMusicPanel(code));
  });
  onHook('roomClosed', (code) => {
    const st = knownMusicState(code);
    if (st) st.panelOpen = false;
    releaseSearch(code, PANEL);
    light(code, false);
    windowByLabel(popoutLabel('music', code)).then((w) => w?.close()).catch(() => {});
  });
}
