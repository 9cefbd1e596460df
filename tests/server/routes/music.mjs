// Room music on the test server: the catalogue's search, sharing and the queue, play, pause, a member's seek,
// finishing once per track, stopping, jumps and alternatives, the player page "/dj-player.html", the
// services' stand-in pages and the tones; GET /__test/music/{code} and POST /__test/music/{code}/control.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureEconomy, subsOf } from '../economy-store.mjs';
import { CATALOGUE, clock, searchSongs, songById, toneWav } from '../media/catalogue.mjs';
import { roomKey } from './rooms.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PAGE = fs.readFileSync(path.join(here, '..', 'media', 'dj-player.html'), 'utf8');
const YT_ID = /(?:[?&]v=|youtu\.be\/|\/shorts\/)([A-Za-z0-9_-]{11})/;

export function register(ctx) {
  const { state } = ctx;
  state.music = new Map();  // code -> { active, queue, sync, nextEntry }
  state.script.djPlayer = state.script.djPlayer || {};  // { mode: silent | alive | ver1, errors: { id: code } }
  if (ctx.seeded) {
    // Tiers no longer sold (the shop lists none of them) that a subscriber and a room still hold.
    state.services.user.push({ id: 'plus', name: 'Plus', active: false, featureYtmusic: true, featureKaraoke: true });
    state.services.room.push({ id: 'studio', name: 'Studio', active: false, featureGame: true });
    const lounge = state.channels.find((c) => c.code === 'music');
    if (lounge) lounge.owner_sub_tier = 'studio';
    ensureEconomy(state);
    const demo = state.users.get('demo');
    if (demo && !subsOf(state, demo.id).user) subsOf(state, demo.id).user = { tier: 'plus', expires_at: '2099-01-01T00:00:00.000Z' };
  }

  const room = (code) => state.channels.find((c) => c && c.code === code && !c.is_dm) || null;
  const music = (code) => {
    if (!state.music.has(code)) state.music.set(code, { active: null, queue: [], sync: null, nextEntry: 1, nextTrack: 1 });
    return state.music.get(code);
  };
  const isOpenHere = (s, code) => !!room(code) && !!state.openRooms?.get(s.id)?.has(code);
  const toRoom = (code, event, payload, except = null) => {
    const target = except ? except.to(roomKey(code)) : ctx.io.to(roomKey(code));
    target.emit(event, payload);
  };
  const positionNow = (sync) => {
    if (!sync) return 0;
    const at = sync.isPlaying ? sync.positionSeconds + (Date.now() - sync.updatedAt) / 1000 : sync.positionSeconds;
    return sync.durationSeconds ? Math.min(at, sync.durationSeconds) : at;
  };
  const syncRecord = (m) => ({ ...m.sync });
  const mayControl = (u, m) => !!u.isAdmin || (m.active && m.active.userId === u.id) ||
    (u.permissions || []).some((p) => p === '*' || p === 'manage_music_queue' || p?.name === 'manage_music_queue');
  const queuePayload = (code, m) => ({ channelCode: code, queue: m.queue.map(({ id, title, username, subColor, url }) =>
    ({ id, title, username, subColor, url })), upNext: m.queue[0] ? { ...m.queue[0] } : null });

  const trackOf = (user, url, title) => {
    const id = (YT_ID.exec(url) || [])[1] || '';
    const song = songById(id);
    return { url, title: song?.title || title || url, videoId: id, durationSeconds: song?.seconds || 0,
      userId: user.id, username: user.username };
  };

  // The shared title of a track can be replaced (a game hides nothing here: a real server sends it too).
  function start(code, track) {
    const m = music(code);
    m.active = { ...track, trackId: `t${m.nextTrack++}` };
    m.sync = { isPlaying: true, positionSeconds: 0, durationSeconds: track.durationSeconds, updatedAt: Date.now() };
    toRoom(code, 'music-shared', { channelCode: code, url: m.active.url, title: m.active.title, trackId: m.active.trackId,
      userId: m.active.userId, username: m.active.username, syncState: syncRecord(m) });
    toRoom(code, 'music-queue-update', queuePayload(code, m));
  }
  function enqueue(code, track) {
    const m = music(code);
    if (!m.active) { start(code, track); return; }
    m.queue.push({ ...track, id: m.nextEntry++, subColor: '#3a7bd5' });
    toRoom(code, 'music-queue-update', queuePayload(code, m));
  }
  function advance(code) {
    const m = music(code);
    const next = m.queue.shift();
    if (next) { start(code, next); return; }
    m.active = null;
    m.sync = null;
    toRoom(code, 'music-stopped', { channelCode: code });
    toRoom(code, 'music-queue-update', queuePayload(code, m));
  }
  function control(code, user, action, positionSeconds, except = null) {
    const m = music(code);
    if (!m.active) return false;
    const at = Number.isFinite(Number(positionSeconds)) ? Math.max(0, Number(positionSeconds)) : positionNow(m.sync);
    m.sync = { isPlaying: action !== 'pause', positionSeconds: at, durationSeconds: m.active.durationSeconds, updatedAt: Date.now() };
    toRoom(code, 'music-control', { channelCode: code, action, username: user.username, syncState: syncRecord(m) }, except);
    return true;
  }
  ctx.music = { start, enqueue, advance, trackOf, state: music };

  const on = (event, fn) => ctx.onEvent(event, (s, p) => {
    const code = p?.code;
    if (typeof code !== 'string' || !isOpenHere(s, code)) return { success: false, error: 'Join the room first.' };
    return fn(s, p, code, s.data.user);
  });
  // Searches and replacement lookups come from pop-outs too, whose sockets have no room open.
  const anyRoom = (event, fn) => ctx.onEvent(event, (s, p) => (typeof p?.code === 'string' && room(p.code) ? fn(s, p) : { success: false }));
  const search = (s, p, karaoke) => {
    const { page, hasMore, nextOffset } = searchSongs(p?.query, p?.offset);
    const results = page.map((x) => ({ videoId: x.videoId, title: x.title, channel: x.channel,
      thumbnail: `${ctx.url}/__media/vi/${x.videoId}/mqdefault.jpg`, duration: clock(x.seconds),
      ...(karaoke ? { embeddable: x.embeddable !== false } : {}) }));
    s.emit(karaoke ? 'karaoke-search-results' : 'music-search-results', { code: p.code, results, query: p.query,
      offset: Number(p.offset) || 0, hasMore, nextOffset });
  };
  anyRoom('music-search', (s, p) => search(s, p, false));
  anyRoom('karaoke-search', (s, p) => search(s, p, true));
  on('music-share', (s, p, code, u) => {
    if (typeof p.url !== 'string' || !/^https?:\/\//.test(p.url)) return { success: false, error: 'Invalid link' };
    enqueue(code, trackOf(u, p.url, typeof p.title === 'string' ? p.title : ''));
    return { success: true };
  });
  on('music-share-tracks', (s, p, code, u) => {
    const tracks = (Array.isArray(p.tracks) ? p.tracks : []).filter((t) => typeof t?.url === 'string' && /^https?:\/\//.test(t.url));
    for (const t of tracks) enqueue(code, trackOf(u, t.url, typeof t.title === 'string' ? t.title : ''));
    return { success: true, added: tracks.length };
  });
  on('music-control', (s, p, code, u) => {
    const m = music(code);
    if (p.action === 'next') { if (mayControl(u, m)) advance(code); return; }
    if (p.action === 'play' || p.action === 'pause') control(code, u, p.action, p.positionSeconds, s);
  });
  // A member's seek: the position moves for everyone, the others hear who moved it.
  on('music-seek', (s, p, code, u) => {
    const m = music(code);
    const at = Number(p.positionSeconds);
    if (!m.active || !Number.isFinite(at)) return;
    m.sync = { isPlaying: !!m.sync?.isPlaying, positionSeconds: Math.max(0, at), durationSeconds: m.active.durationSeconds, updatedAt: Date.now() };
    toRoom(code, 'music-seek', { channelCode: code, syncState: syncRecord(m), username: u.username }, s);
  });
  on('music-finished', (s, p, code, u) => {
    const m = music(code);
    if (!m.active || p.trackId !== m.active.trackId) return;
    if (p.isSkip && !mayControl(u, m)) return;
    advance(code);
  });
  on('music-stop', (s, p, code, u) => {
    const m = music(code);
    if (!mayControl(u, m)) return;
    m.active = null;
    m.sync = null;
    m.queue = [];
    toRoom(code, 'music-stopped', { channelCode: code });
    toRoom(code, 'music-queue-update', queuePayload(code, m));
  });
  on('music-queue-jump', (s, p, code, u) => {
    const m = music(code);
    if (!u.isAdmin && !(u.permissions || []).includes('manage_music_queue')) return;
    const at = m.queue.findIndex((e) => String(e.id) === String(p.entryId));
    if (at < 0) return;
    const [entry] = m.queue.splice(at, 1);
    start(code, entry);
  });
  anyRoom('dj-alternatives', async (s, p) => {
    const song = CATALOGUE.find((x) => x.alternatives && (x.videoId === p.exclude || x.title === p.title));
    if (state.script.alternativesDelayMs) await new Promise((r) => setTimeout(r, state.script.alternativesDelayMs));
    return { success: true, results: (song?.alternatives || []).map((videoId) => ({ videoId })) };
  });

  // The player page, in the mode a test chose.
  ctx.route('GET', '/dj-player.html', () => {
    const errors = { ...Object.fromEntries(CATALOGUE.filter((x) => x.error).map((x) => [x.videoId, x.error])),
      ...(state.script.djPlayer.errors || {}) };
    const config = JSON.stringify({ mode: state.script.djPlayer.mode || 'normal', errors }).replace(/</g, '\\u003c');
    return { raw: PAGE.replace('/*CONFIG*/{}', config), headers: { 'Content-Type': 'text/html; charset=utf-8' } };
  });
  // Served in ranges as a media host does: without them the engine can seek only within what it has
  // already fetched, and a seek right after the load would be lost.
  ctx.route('GET', /^\/__media\/tone\/(?<id>[A-Za-z0-9_-]{11})\.wav$/, ({ params, req }) => {
    const song = songById(params.id);
    if (!song) return { status: 404, body: { error: 'Not found' } };
    const wav = toneWav(song);
    const headers = { 'Content-Type': 'audio/wav', 'Cache-Control': 'max-age=3600', 'Accept-Ranges': 'bytes' };
    const range = /^bytes=(\d*)-(\d*)$/.exec(String(req.headers.range || ''));
    if (!range || (range[1] === '' && range[2] === '')) return { raw: wav, headers };
    let start = range[1] === '' ? wav.length - Number(range[2]) : Number(range[1]);
    let end = range[1] === '' || range[2] === '' ? wav.length - 1 : Number(range[2]);
    start = Math.max(0, start);
    end = Math.min(end, wav.length - 1);
    if (start > end) return { status: 416, raw: Buffer.alloc(0), headers: { ...headers, 'Content-Range': `bytes */${wav.length}` } };
    return { status: 206, raw: wav.subarray(start, end + 1), headers: { ...headers, 'Content-Range': `bytes ${start}-${end}/${wav.length}` } };
  });
  // Stand-ins for the outside services: they only show that they were loaded (the request log has them).
  const standIn = (what) => () => ({ raw: `<!doctype html><html><body><p>${what} stand-in</p></body></html>`,
    headers: { 'Content-Type': 'text/html; charset=utf-8' } });
  ctx.route('GET', /^\/__media\/embed\/[A-Za-z0-9_-]{11}$/, standIn('embedded player'));
  ctx.route('GET', '/__media/watch', standIn('watch page'));
  ctx.route('GET', '/__media/widget', standIn('audio widget'));
  ctx.route('GET', /^\/__media\/vi\/[A-Za-z0-9_-]{11}\/\w+\.jpg$/, () => ({
    raw: Buffer.from('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==', 'base64'), headers: { 'Content-Type': 'image/gif' } }));

  ctx.route('GET', /^\/__test\/music\/(?<code>[^/]+)$/, ({ params }) => {
    const m = music(decodeURIComponent(params.code));
    return { body: { active: m.active, isPlaying: !!m.sync?.isPlaying, positionSeconds: positionNow(m.sync),
      durationSeconds: m.sync?.durationSeconds || 0, queue: m.queue } };
  });
  ctx.route('POST', /^\/__test\/music\/(?<code>[^/]+)\/control$/, ({ params, json }) => {
    const code = decodeURIComponent(params.code);
    const user = state.users.get(json?.username);
    if (!user || !['play', 'pause', 'seek'].includes(json?.action)) return { status: 400, body: { error: 'bad request' } };
    const m = music(code);
    if (json.action === 'seek') {
      if (!m.active) return { status: 409, body: { error: 'nothing playing' } };
      m.sync = { ...m.sync, positionSeconds: Number(json.positionSeconds) || 0, updatedAt: Date.now() };
      toRoom(code, 'music-seek', { channelCode: code, syncState: syncRecord(m), username: user.username });
      return { body: { ok: true } };
    }
    return { body: { ok: control(code, user, json.action, json.positionSeconds) } };
  });
}
