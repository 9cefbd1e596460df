// Name That Tune on the test server: the Game Master starts it with a song that the room's music plays
// (its real title goes out with "music-shared", as a real server may send it), a chat line matching the
// title (markup stripped, case ignored) or the Game Master's approval wins the round. Others' "ntt-*"
// change nothing.
import { stripMarkup, gameTools } from '../games-common.mjs';
import { songById } from '../media/catalogue.mjs';

export function register(ctx) {
  const { state } = ctx;
  const g = gameTools(ctx);
  state.ntt = new Map();  // code -> game

  const songOf = (p) => {
    const known = songById(p?.videoId);
    return { videoId: String(p?.videoId || ''), title: known?.title || String(p?.title || ''), channel: String(p?.channel || known?.channel || ''),
      thumbnail: String(p?.thumbnail || '') };
  };
  const statePayload = (code) => {
    const n = state.ntt.get(code);
    if (!n) return { channelCode: code, active: false, paused: false, scores: {}, queue: [], genres: [] };
    return { channelCode: code, active: true, paused: n.paused, genres: n.genres, currentSong: n.song, continuous: n.continuous,
      timeLimitEnabled: n.timeLimitEnabled, winScore: n.winScore, scores: n.scores, queue: n.queue };
  };
  const sockets = () => ctx.io.of('/').sockets;
  // The full state only to the Game Master and managers who asked.
  const sendState = (code) => {
    const n = state.ntt.get(code);
    for (const s of sockets().values()) {
      const u = s.data.user;
      if (!u || !g.isOpenHere(s, code)) continue;
      if ((n && u.id === n.gmId) || n?.askers.has(s.id)) s.emit('ntt-state', statePayload(code));
    }
  };
  const active = (code) => {
    const n = state.ntt.get(code);
    g.toRoom(code, 'ntt-active', { channelCode: code, active: !!n, gameMasterId: n ? n.gmId : null });
  };
  const play = (code, song, user) => {
    const n = state.ntt.get(code);
    n.song = song;
    n.won = false;
    ctx.music?.start(code, { url: `https://music.youtube.com/watch?v=${song.videoId}`, title: song.title,
      videoId: song.videoId, durationSeconds: songById(song.videoId)?.seconds || 0, userId: user.id, username: user.username });
  };

  const on = (event, fn, { gmOnly = true } = {}) => ctx.onEvent(event, (s, p) => {
    const code = p?.code;
    if (typeof code !== 'string' || !g.isOpenHere(s, code)) return { success: false };
    const n = state.ntt.get(code);
    const u = s.data.user;
    if (gmOnly && !(n && (n.gmId === u.id || u.isAdmin))) return { success: false };
    return fn(s, p, code, u, n);
  });
  on('ntt-start', (s, p, code, u) => {
    if (state.ntt.has(code) || !g.mayPlay(u, code)) return { success: false };
    const song = songOf(p);
    if (!song.videoId) return { success: false };
    state.ntt.set(code, { gmId: u.id, paused: false, genres: Array.isArray(p.genres) ? p.genres.filter((x) => typeof x === 'string') : [],
      continuous: !!p.continuous, timeLimitEnabled: !!p.timeLimitEnabled, winScore: Number(p.winScore) || 0, scores: {},
      queue: (Array.isArray(p.queue) ? p.queue : []).map(songOf).filter((x) => x.videoId), song: null, askers: new Set() });
    active(code);
    g.announce(code, '**Name That Tune** has started! Type the song title in chat.', { ntt_announcement: true, ntt_type: 'started' });
    play(code, song, u);
    sendState(code);
  }, { gmOnly: false });
  on('ntt-get-state', (s, p, code, u, n) => {
    if (n && (n.gmId === u.id || g.isManager(u, code))) {
      n.askers.add(s.id);
      s.emit('ntt-state', statePayload(code));
    } else if (!n) s.emit('ntt-state', statePayload(code));
  }, { gmOnly: false });
  on('ntt-pause', (s, p, code, u, n) => { n.paused = true; sendState(code); });
  on('ntt-resume', (s, p, code, u, n) => { n.paused = false; sendState(code); });
  on('ntt-skip', (s, p, code, u, n) => {
    const next = n.queue.shift();
    if (next) play(code, next, u);
    sendState(code);
  });
  on('ntt-end', (s, p, code) => {
    state.ntt.delete(code);
    active(code);
    g.announce(code, 'Name That Tune ended.', { ntt_announcement: true, ntt_type: 'ended' });
    for (const sock of sockets().values()) if (g.isOpenHere(sock, code)) sock.emit('ntt-state', statePayload(code));
  });
  on('ntt-reset-scores', (s, p, code, u, n) => { n.scores = {}; sendState(code); });
  on('ntt-set-win-score', (s, p, code, u, n) => { n.winScore = Number(p.winScore) || 0; sendState(code); });
  on('ntt-toggle-continuous', (s, p, code, u, n) => { n.continuous = !!p.continuous; sendState(code); });
  on('ntt-toggle-time-limit', (s, p, code, u, n) => { n.timeLimitEnabled = !!p.timeLimitEnabled; sendState(code); });
  on('ntt-set-genres', (s, p, code, u, n) => { n.genres = Array.isArray(p.genres) ? p.genres : []; sendState(code); });
  on('ntt-play-song', (s, p, code, u) => { play(code, songOf(p), u); sendState(code); });
  on('ntt-queue-song', (s, p, code, u, n) => { n.queue.push(songOf(p)); sendState(code); });
  on('ntt-dequeue-song', (s, p, code, u, n) => { n.queue.splice(Number(p.index), 1); sendState(code); });

  function win(code, user) {
    const n = state.ntt.get(code);
    if (!n || n.won || n.paused) return;
    n.won = true;
    n.scores[user.id] = { username: user.username, score: (n.scores[user.id]?.score || 0) + 1 };
    g.announce(code, `**${user.username}** named that tune: **${n.song.title}**!`, { ntt_announcement: true, ntt_type: 'win',
      ntt_winner_id: user.id, ntt_score_colors: { [user.username]: '#e67e22' } });
    g.toRoom(code, 'ntt-round-win', { channelCode: code, scores: n.scores, continuous: n.continuous });
    sendState(code);
  }
  on('ntt-manual-approve', (s, p, code) => {
    const user = [...state.users.values()].find((x) => x.id === Number(p.userId));
    if (user) win(code, user);
  });
  g.onChatLine((s, code, text) => {
    const n = state.ntt.get(code);
    if (!n?.song || s.data.user.id === n.gmId) return;
    if (text.toLowerCase() === stripMarkup(n.song.title).toLowerCase()) win(code, s.data.user);
  });
}
