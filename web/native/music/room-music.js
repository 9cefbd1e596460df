// Room music: the shared track of each room window, played in step with the server through the player
// seam, its server commands, the own player's reports, the queue line, volume and the audible room.
import { onHook, provide, seams } from '../core/seams.js';
import { isVideoId, musicWatchUrl, videoPlayer, widgetPlayer } from '../media/index.js';
import { onServerEvent } from '../net/events/features.js';
import { isConnected, request } from '../net/socket.js';
import { activeRoom, hasRoomWindow, inRoomPopout } from '../rooms/index.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { isRecord } from '../util/records.js';
import { safe } from '../util/safe.js';
import {
  clearMusicBar, closePicker, drawBar, drawPlaying, drawQueue, drawSharer, drawTime, embedOf, redrawForGame, showHint,
  wireBar,
} from './music-bar.js';
import { showPicker } from './music-picker.js';
import {
  canControlMusic, DEFAULT_VOLUME, EMBED_REFUSED, linkPlatform, playErrorText, playerPlatform, SUPPRESS_MS,
  syncPosition, youtubeIdOf,
} from './music-rules.js';
import {
  claimSearch, forgetMusicState, knownMusicState, musicState, ROOM_SEARCH, searchOwner, VOLUME_KEY,
} from './music-state.js';

const ALTERNATIVES_MS = 9000;
const TIME_MS = 1000;

const emit = (event, payload) => clientState.socket?.emit(event, payload);
// The games and the music panel answer through seams; one of them failing leaves the music going.
const nttOn = (code) => !!safe(seams.nttActive, code);

const isAudible = (code) => inRoomPopout() || activeRoom() === code;
const inVoice = (code) => !!seams.roomVoiceEngine(code);
const mayControl = (code) => canControlMusic(clientState.me, knownMusicState(code)?.requestorId);

// A game started or ended in the room: the bar hides or shows the track and the queue's controls.
export function redrawMusicForGame(code, { ntt }) {
  const st = knownMusicState(code);
  if (st) redrawForGame(st, { ntt, control: mayControl(code) });
}

// The volume this user hears: 0 when the room is not the audible one or the DJ booth plays.
const heard = (st) => (isAudible(st.code) && !st.djActive ? st.volume : 0);

function applyVolume(st) {
  const v = heard(st);
  if (st.player && st.playerReady) {
    st.player.volume(v);
    if (v > 0) st.player.unmute(); else st.player.mute();
  }
  if (st.widget && st.widgetReady) {
    st.widget.volume(v);
    if (v > 0 && st.deferredPlay) {
      st.deferredPlay = false;
      st.widget.play();
    }
  }
}

function destroyPlayers(st) {
  st.player?.destroy();
  st.widget?.destroy();
  st.player = null;
  st.widget = null;
  st.playerReady = false;
  st.widgetReady = false;
  clearInterval(st.timer);
  st.timer = null;
}

const suppressed = (st) => Date.now() < st.suppressUntil;
const suppress = (st) => { st.suppressUntil = Date.now() + SUPPRESS_MS; };
const playerOf = (st) => (st.platform === 'soundcloud' ? st.widget : st.player);
const readyOf = (st) => (st.platform === 'soundcloud' ? st.widgetReady : st.playerReady);

function setPlaying(st, playing) {
  st.playing = playing;
  drawPlaying(st);
}

function report(st, action) {
  const p = playerOf(st);
  emit('music-control', { code: st.code, action, positionSeconds: p?.current() || 0, durationSeconds: p?.duration() || 0 });
}

function finished(st, isSkip = false) {
  const p = playerOf(st);
  const payload = { code: st.code, trackId: st.trackId, positionSeconds: p?.current() || 0, durationSeconds: p?.duration() || 0 };
  if (isSkip) payload.isSkip = true;
  emit('music-finished', payload);
}

// Applies a server position record now, or keeps it until the player is ready.
function applySync(code, record) {
  const st = musicState(code);
  if (!isRecord(record)) return;
  st.lastSync = record;
  const p = playerOf(st);
  if (!p || !readyOf(st)) {
    st.pendingSyncState = record;
    return;
  }
  st.pendingSyncState = null;
  suppress(st);
  const at = syncPosition(record);
  if (at !== null) p.seek(at);
  if (record.isPlaying === false) p.pause(); else p.play();
  setPlaying(st, record.isPlaying !== false);
}

function startTimer(st) {
  clearInterval(st.timer);
  st.timer = setInterval(() => drawTime(st, playerOf(st)), TIME_MS);
}

function onReady(st) {
  applyVolume(st);
  startTimer(st);
  if (st.pendingSyncState) applySync(st.code, st.pendingSyncState);
  else if (st.playing) playerOf(st)?.play();
}

function onState(st, state) {
  if (state === 1) {
    if (st.resyncAfterAlternative) {
      st.resyncAfterAlternative = false;
      applySync(st.code, st.lastSync);
      return;
    }
    setPlaying(st, true);
    if (!suppressed(st) && !nttOn(st.code)) report(st, 'play');
  } else if (state === 2) {
    setPlaying(st, false);
    if (!suppressed(st) && !nttOn(st.code)) report(st, 'pause');
  } else if (state === 0) {
    setPlaying(st, false);
    finished(st);
  }
}

async function onError(st, errCode) {
  const track = st.altToken;
  if (EMBED_REFUSED.includes(errCode) && st.alternatives !== 'exhausted') {
    if (st.alternatives === 'loading') return;
    if (st.alternatives === null) {
      st.alternatives = 'loading';
      const r = await request('dj-alternatives', { code: st.code, title: st.active?.title || '', artist: '',
        exclude: youtubeIdOf(st.active?.url) }, ALTERNATIVES_MS);
      // An answer for a track that is no longer current changes nothing.
      if (track !== st.altToken || !st.player) return;
      st.alternatives = r?.success && Array.isArray(r.results)
        ? r.results.map((x) => x?.videoId).filter(isVideoId) : [];
    }
    if (Array.isArray(st.alternatives) && st.alternatives.length) {
      st.resyncAfterAlternative = true;
      st.player.load(st.alternatives.shift());
      return;
    }
    st.alternatives = 'exhausted';
  }
  const ntt = nttOn(st.code);
  const text = playErrorText(st.active?.title, errCode, { hideTitle: ntt });
  console.warn(`[Music] ${text}`);
  showHint(st.code, text);
  setPlaying(st, false);
  if (ntt ? safe(seams.nttInCharge, st.code) : mayControl(st.code)) notice(`${text}. Skip it to continue.`, 'info');
}

// An outside player that never gets ready is given up this long after its frame was made (as a player
// script that does not load within this time would leave its owner): the room's bar and the DJ booth.
export const PLAYER_READY_MS = 10000;

function playerGone(st) {
  clearInterval(st.timer);
  st.timer = null;
  drawPlaying(st);
}

function youtubePlayer(st, videoId) {
  const p = videoPlayer({ container: embedOf(st.code), query: `mute=1&v=${videoId}`, minVersion: 2, videoId,
    frame: { width: '100%', height: '200px' }, fallbackReadyMs: PLAYER_READY_MS });
  p.on('ready', () => { if (st.player !== p) return; st.playerReady = true; onReady(st); });
  p.on('fallback', () => { if (st.player === p) st.playerReady = false; });
  p.on('giveup', () => {
    if (st.player !== p) return;
    p.destroy();
    Object.assign(st, { player: null, playerReady: false, playing: false });
    playerGone(st);
  });
  p.on('state', (d) => { if (st.player === p) onState(st, d.state); });
  p.on('error', (d) => { if (st.player === p) onError(st, d.code); });
  return p;
}

function soundcloudPlayer(st, url) {
  const audible = isAudible(st.code) && !st.djActive;
  st.deferredPlay = !audible;
  const w = widgetPlayer({ container: embedOf(st.code), url, autoPlay: audible, readyWithinMs: PLAYER_READY_MS });
  w.on('ready', () => { if (st.widget !== w) return; st.widgetReady = true; onReady(st); });
  w.on('giveup', () => {
    if (st.widget !== w) return;
    Object.assign(st, { widget: null, widgetReady: false, playing: false });
    playerGone(st);
  });
  w.on('state', (d) => { if (st.widget === w) onState(st, d.state); });
  return w;
}

function onShared(p) {
  const code = p?.channelCode;
  if (typeof code !== 'string' || !hasRoomWindow(code)) return;
  const st = musicState(code);
  destroyPlayers(st);
  const url = typeof p.url === 'string' ? p.url : '';
  const sync = isRecord(p.syncState) ? p.syncState : null;
  st.active = { url, title: typeof p.title === 'string' ? p.title : '', trackId: p.trackId ?? null, userId: p.userId ?? null,
    username: typeof p.username === 'string' ? p.username : '', syncState: sync };
  st.trackId = p.trackId ?? null;
  st.requestorId = p.userId ?? null;
  st.playing = !(sync && sync.isPlaying === false);
  st.pendingSyncState = sync;
  st.lastSync = sync;
  st.suppressUntil = 0;
  st.alternatives = null;
  st.resyncAfterAlternative = false;
  st.altToken += 1;
  st.platform = playerPlatform(url);
  st.sharer = { userId: p.userId ?? null, username: st.active.username || 'someone' };
  drawBar(st, { ntt: nttOn(code) });
  if (st.platform === 'youtube') st.player = youtubePlayer(st, youtubeIdOf(url));
  else if (st.platform === 'soundcloud') st.widget = soundcloudPlayer(st, url);
  drawSharer(st);
  drawPlaying(st);
  drawQueue(st, { ntt: nttOn(code), control: mayControl(code) });
  closePicker(code);
  safe(seams.musicPanelChanged, code);
}

function onQueue(p) {
  const code = p?.channelCode;
  if (typeof code !== 'string' || !hasRoomWindow(code)) return;
  const st = musicState(code);
  st.queue = Array.isArray(p.queue) ? p.queue.filter(isRecord) : [];
  st.upNext = isRecord(p.upNext) ? p.upNext : (st.queue[0] || null);
  drawQueue(st, { ntt: nttOn(code), control: mayControl(code) });
  safe(seams.musicPanelChanged, code);
}

// Players gone and the state emptied: on "music-stopped", leaving voice and closing the room.
function clearRoomMusic(code, { refreshPanel = false } = {}) {
  const st = knownMusicState(code);
  if (!st) return;
  destroyPlayers(st);
  Object.assign(st, { active: null, trackId: null, requestorId: null, platform: null, playing: false, sharer: null,
    pendingSyncState: null, alternatives: null });
  st.altToken += 1;
  clearMusicBar(st);
  if (refreshPanel) safe(seams.musicPanelChanged, code);
}

function onControl(p) {
  const code = p?.channelCode;
  if (typeof code !== 'string' || !hasRoomWindow(code)) return;
  const st = musicState(code);
  const name = typeof p.username === 'string' && p.username ? p.username : 'Someone';
  const player = playerOf(st);
  suppress(st);
  if (p.action === 'pause') {
    player?.pause();
    setPlaying(st, false);
    showHint(code, `${name} paused playback.`);
  } else if (p.action === 'play') {
    player?.play();
    setPlaying(st, true);
    showHint(code, `${name} resumed playback.`);
  } else if ((p.action === 'next' || p.action === 'prev') && st.platform === 'soundcloud') {
    if (p.action === 'next') st.widget?.next(); else st.widget?.prev();
  }
  if (isRecord(p.syncState)) applySync(code, p.syncState);
  safe(seams.musicPanelChanged, code);
}

function onSeek(p) {
  const code = p?.channelCode;
  if (typeof code !== 'string' || !hasRoomWindow(code)) return;
  const st = musicState(code);
  if (isRecord(p.syncState)) applySync(code, p.syncState);
  else if (Number.isFinite(Number(p.positionSeconds))) {
    applySync(code, { isPlaying: st.playing, positionSeconds: Number(p.positionSeconds) });
  } else if (Number.isFinite(Number(p.position))) {
    const player = playerOf(st);
    const duration = player?.duration() || 0;
    if (player && duration > 0) {
      suppress(st);
      player.seek((Number(p.position) * duration) / 100);
    }
  }
  if (typeof p.username === 'string' && p.username) showHint(code, `${p.username} seeked.`);
}

// The room's own search takes the answer back from an open music panel or game pop-out that searched
// before it: the last one to ask gets the results.
function roomSearch(code, query, offset) {
  claimSearch(code, ROOM_SEARCH);
  emit('music-search', { code, query, offset });
}

// "/play" and the bar's search: a link is shared, anything else searched. False when not in voice.
export function shareOrSearch(code, text) {
  const t = String(text ?? '').trim();
  if (!t || !inVoice(code) || !isConnected()) return false;
  if (linkPlatform(t)) emit('music-share', { code, url: t });
  else roomSearch(code, t, 0);
  return true;
}

function setMusicVolume(code, volume) {
  const st = musicState(code);
  const v = Math.max(0, Math.min(100, Math.round(Number(volume) || 0)));
  st.volume = v;
  local.set(VOLUME_KEY, String(v));
  applyVolume(st);
  drawPlaying(st);
  safe(seams.musicPanelChanged, code);
}

export function toggleMusicMute(code) {
  const st = musicState(code);
  if (st.volume > 0) {
    st.volumeBeforeMute = st.volume;
    setMusicVolume(code, 0);
  } else {
    setMusicVolume(code, st.volumeBeforeMute || DEFAULT_VOLUME);
  }
}

// The DJ booth plays (the shared music goes silent for this user) or stopped.
export function setDjActive(code, active) {
  const st = musicState(code);
  st.djActive = !!active;
  applyVolume(st);
}

function skipShared(code) {
  const st = musicState(code);
  if (!st.active && safe(seams.djStops, code, 'next')) return;
  if (!mayControl(code)) return;
  suppress(st);
  if (st.platform === 'soundcloud') {
    st.widget?.next();
    emit('music-control', { code, action: 'next' });
  } else {
    finished(st, true);
  }
}

function stopShared(code) {
  const st = musicState(code);
  if (!st.active && safe(seams.djStops, code, 'stop')) return;
  if (mayControl(code)) emit('music-stop', { code });
}

// The play button: the own player plays or pauses, and its state change is reported.
function togglePlay(code) {
  const st = musicState(code);
  const p = playerOf(st);
  if (!p) return;
  if (st.playing) p.pause(); else p.play();
}

function seekTo(code, fraction) {
  const st = musicState(code);
  const p = playerOf(st);
  const duration = p?.duration() || 0;
  if (!p || !(duration > 0)) return;
  const at = Math.max(0, Math.min(1, fraction)) * duration;
  // The player buffers and plays again after a seek: those are its own events, not a pause or a play
  // of the user's, and the others are told only that the track moved ("{name} seeked.").
  suppress(st);
  p.seek(at);
  if (!nttOn(code)) emit('music-seek', { code, positionSeconds: at, durationSeconds: duration });
}

function setAudible(code) {
  const st = knownMusicState(code);
  if (st) applyVolume(st);
}

function routeResults(p) {
  const code = p?.code;
  if (typeof code !== 'string') return;
  if (searchOwner(code) !== ROOM_SEARCH) {
    if (safe(seams.gameSearchResults, p)) return;
    if (safe(seams.musicPanelResults, p)) return;
    return;
  }
  if (!hasRoomWindow(code)) return;
  showPicker(p, (result) => {
    if (!inVoice(code) || !isConnected() || !isVideoId(result?.videoId)) return false;
    emit('music-share', { code, url: musicWatchUrl(result.videoId), title: result.title || '' });
    return true;
  }, (query, offset) => roomSearch(code, query, offset));
}

export function startRoomMusic() {
  onServerEvent('music-shared', onShared);
  onServerEvent('music-queue-update', onQueue);
  onServerEvent('music-stopped', (p) => {
    if (typeof p?.channelCode === 'string' && hasRoomWindow(p.channelCode)) clearRoomMusic(p.channelCode, { refreshPanel: true });
  });
  onServerEvent('music-control', onControl);
  onServerEvent('music-seek', onSeek);
  onServerEvent('music-search-results', routeResults);
  provide({
    shareRoomMusic: (code, text) => shareOrSearch(code, text),
    clearRoomMusicBar: (code) => clearRoomMusic(code),
  });
  provide({ setRoomMusicActive: (code) => setAudible(code) });
  onHook('roomWired', (code, el) => wireBar(code, el, {
    next: () => skipShared(code), stop: () => stopShared(code), mute: () => toggleMusicMute(code),
    playPause: () => togglePlay(code), seek: (f) => seekTo(code, f), queue: () => safe(seams.openMusicPanel, code),
  }));
  onHook('roomClosed', (code) => clearRoomMusic(code));
  onHook('roomDisposed', (code) => forgetMusicState(code));
}
