// The private DJ booth of the music pop-out: current track, queue and history over one player, with
// replacement uploads for tracks whose owners refuse embedding.
import { isVideoId } from '../media/index.js';
import { ERROR_MEANINGS, EMBED_REFUSED } from './music-rules.js';

export const HISTORY_MAX = 50;
const ALTERNATIVES_MS = 9000;

const trackOf = (t) => ({ videoId: String(t?.videoId ?? ''), title: String(t?.title ?? ''), channel: String(t?.channel ?? t?.artist ?? '') });

// deps: { createPlayer(onEvent) → player, request(event, payload, ms), notice(text), changed(), muteShared(active) }
export function createDjBooth(deps) {
  const dj = {
    b: { current: null, queue: [], history: [], isPlaying: false, lastError: '', player: null, ready: false, played: new Set() },
    deps,
  };
  dj.onEvent = (name, data) => playerEvent(dj, name, data);
  const { b } = dj;
  return {
    state: b,
    onEvent: dj.onEvent,
    add: (track) => add(dj, track),
    advance: () => advance(dj),
    previous: () => previous(dj),
    togglePlay() {
      if (!b.current || !b.ready) return;
      if (b.isPlaying) b.player.pause(); else b.player.play();
    },
    jump(i) {
      if (!(i >= 0 && i < b.queue.length)) return;
      const [t] = b.queue.splice(i, 1);
      if (!b.current) { play(dj, t); return; }
      b.queue.unshift(t);
      advance(dj);
    },
    remove(i) {
      if (i >= 0 && i < b.queue.length) { b.queue.splice(i, 1); changed(dj); }
    },
    stop: () => stop(dj),
    playTracks: (tracks, mode) => playTracks(dj, tracks, mode),
  };
}

const changed = (dj) => { try { dj.deps.changed?.(); } catch (e) { console.error(e); } };

// The track that was current into the history, which keeps the last HISTORY_MAX.
function keep(b, videoId) {
  b.history.push({ videoId, title: b.current.title, channel: b.current.channel });
  if (b.history.length > HISTORY_MAX) b.history.splice(0, b.history.length - HISTORY_MAX);
}

function load(dj) {
  const { b } = dj;
  if (!b.current) return;
  if (!b.player) {
    b.ready = false;
    b.player = dj.deps.createPlayer(dj.onEvent);
    return;
  }
  if (b.ready) b.player.load(b.current.videoId);
}

function play(dj, track) {
  dj.b.current = { ...trackOf(track) };
  dj.deps.muteShared?.(true);
  load(dj);
  changed(dj);
}

function add(dj, track) {
  const { b } = dj;
  const t = trackOf(track);
  if (!isVideoId(t.videoId)) return false;
  b.played.add(t.videoId);
  if (b.current) { b.queue.push(t); changed(dj); } else play(dj, t);
  return true;
}

function advance(dj) {
  const { b } = dj;
  if (b.current) keep(b, b.current.firstId || b.current.videoId);
  b.isPlaying = false;
  const next = b.queue.shift();
  if (!next) {
    b.current = null;
    changed(dj);
    return;
  }
  play(dj, next);
}

function previous(dj) {
  const { b } = dj;
  if (!b.current) return;
  if (!b.history.length) {
    if (b.ready) { b.player.seek(0); b.player.play(); }
    return;
  }
  const last = b.history.pop();
  b.queue.unshift({ videoId: b.current.firstId || b.current.videoId, title: b.current.title, channel: b.current.channel });
  play(dj, last);
}

function stop(dj) {
  const { b } = dj;
  b.player?.destroy();
  b.player = null;
  b.ready = false;
  b.queue = [];
  b.history = [];
  b.current = null;
  b.isPlaying = false;
  dj.deps.muteShared?.(false);
  changed(dj);
}

// Playlist tracks: those without a video id are dropped; the answer is how many were taken.
function playTracks(dj, tracks, mode) {
  const { b } = dj;
  const list = (Array.isArray(tracks) ? tracks : []).map(trackOf).filter((t) => isVideoId(t.videoId));
  if (!list.length) return 0;
  if (mode === 'queue' && b.current) {
    b.queue.push(...list);
    changed(dj);
    return list.length;
  }
  if (b.current) keep(b, b.current.videoId);
  b.queue = list.slice(1);
  play(dj, list[0]);
  return list.length;
}

function fail(dj, code) {
  const { b } = dj;
  const meaning = ERROR_MEANINGS[code] ? ` (${ERROR_MEANINGS[code]})` : '';
  const text = `Couldn’t play “${b.current?.title || 'that track'}” — YouTube error ${code}${meaning}`;
  try { dj.deps.notice?.(text); } catch (e) { console.error(e); }
  b.lastError = text;
  b.isPlaying = false;
  advance(dj);
}

// A refused embed tries the replacement uploads the server names, one after the other, before it fails.
async function onError(dj, code) {
  const { b } = dj;
  const cur = b.current;
  if (!cur) return;
  if (!EMBED_REFUSED.includes(code) || cur.exhausted) { fail(dj, code); return; }
  if (!cur.alternatives) {
    if (cur.asking) return;
    cur.asking = true;
    cur.firstId = cur.firstId || cur.videoId;
    const r = await dj.deps.request('dj-alternatives', { title: cur.title, artist: cur.channel, exclude: cur.firstId }, ALTERNATIVES_MS);
    cur.asking = false;
    // A late answer for a track that is no longer current is dropped.
    if (b.current !== cur) return;
    cur.alternatives = r?.success && Array.isArray(r.results) ? r.results.map((x) => x?.videoId).filter(isVideoId) : [];
  }
  const next = cur.alternatives.shift();
  if (!next) {
    cur.exhausted = true;
    fail(dj, code);
    return;
  }
  cur.videoId = next;
  if (b.ready) b.player.load(next);
}

function playerEvent(dj, name, data = {}) {
  const { b } = dj;
  if (name === 'ready') {
    b.ready = true;
    if (b.current) b.player.load(b.current.videoId);
  } else if (name === 'state') {
    if (data.state === 5) b.player?.play();
    else if (data.state === 1) { b.isPlaying = true; b.lastError = ''; changed(dj); }
    else if (data.state === 2) { b.isPlaying = false; changed(dj); }
    else if (data.state === 0) advance(dj);
  } else if (name === 'error') {
    onError(dj, Number(data.code));
  } else if (name === 'giveup') {
    // The player never got ready: the booth is left without one, and the next track it plays makes
    // a new one.
    b.player?.destroy();
    b.player = null;
    b.ready = false;
    b.isPlaying = false;
    changed(dj);
  }
}
