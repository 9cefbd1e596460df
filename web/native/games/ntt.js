// NameThatTune: the Name That Tune panel (search, ready, game and locked views) over the game relay.
import { coverElement } from '../media/index.js';
import { dialog } from '../ui/dialog.js';
import { filterSongs, genreSummary, NTT_GENRES, playerColour, points, rankOf, scoreRows } from './game-rules.js';
import { button, el } from '../ui/elements.js';

export const PRE_QUEUE_MAX = 50;
const QUEUED_MS = 1500;

const songOf = (r) => ({ videoId: String(r?.videoId ?? ''), title: String(r?.title ?? ''), channel: String(r?.channel ?? ''),
  thumbnail: String(r?.thumbnail ?? '') });
const winScoreOf = (input) => {
  const n = parseInt(String(input.value ?? '').trim(), 10);
  return Number.isFinite(n) ? Math.max(0, Math.min(999, n)) : 0;
};
function checkbox(label, title) {
  const wrap = el('label', 'ntt-check');
  const box = el('input');
  box.type = 'checkbox';
  if (title) wrap.title = title;
  wrap.append(box, ` ${label}`);
  return { wrap, box };
}
function winScoreInput() {
  const input = el('input', 'ntt-win-score');
  Object.assign(input, { type: 'number', min: '0', max: '999', value: '0' });
  return input;
}

// ctx: { code, emit(event, data), mayControl(flags), isManager(), close(), pin, dragAttr }
export function mountNtt(root, ctx) {
  const { code } = ctx;
  let state = null;           // the last ntt-state
  let flags = { active: false, gameMasterId: null };
  let genres = new Set();
  const preQueue = [];
  // Adding to the own pre-game queue makes a state of one's own, which counts for the rights as one
  // received from the server does.
  let ownState = false;
  let selectedSong = null;
  let search = null;          // { where: 'search' | 'game', query, offset, raw }
  root.replaceChildren();
  root.classList.add('ntt-panel');

  const head = el('div', 'ntt-head');
  head.setAttribute(ctx.dragAttr || 'data-framework-drag-region', '');
  const badge = el('span', 'ntt-status', 'Idle');
  const close = button('ntt-close-btn', '✕', { title: 'Close' });
  head.append(el('span', 'ntt-title', 'Name That Tune'), badge);
  if (ctx.pin) head.append(ctx.pin);
  head.append(close);
  close.addEventListener('click', () => ctx.close());

  // Search panel.
  const searchPanel = el('div', 'ntt-search-panel');
  const field = el('input', 'ntt-search-input');
  Object.assign(field, { type: 'text', maxLength: 200, placeholder: 'Search for a song or genre…' });
  const go = button('ntt-search-btn', '🔍', { title: 'Search' });
  const chipsBox = el('div', 'ntt-genres');
  const summary = el('div', 'ntt-genre-summary');
  const results = el('div', 'ntt-results');
  const more = button('ntt-more-btn', 'Load more results');
  const queueHead = el('div', 'ntt-prequeue-head');
  const queueList = el('div', 'ntt-prequeue');
  const clearQueue = button('ntt-clear-queue-btn', 'Clear', { title: 'Clear queue' });
  const qCont = checkbox('Continuous');
  const qLimit = checkbox('1-Min Limit');
  const qWin = winScoreInput();
  const qStart = button('ntt-start-btn', 'Start NTT');
  const qSettings = el('div', 'ntt-prequeue-settings');
  const qWinLabel = el('label', 'ntt-win-label', 'Win Score: ');
  qWinLabel.append(qWin);
  qSettings.append(qCont.wrap, qLimit.wrap, qWinLabel, qStart);
  const queueBox = el('div', 'ntt-prequeue-box');
  queueBox.append(queueHead, clearQueue, queueList, qSettings);
  const searchRow = el('div', 'ntt-search-row');
  searchRow.append(field, go);
  searchPanel.append(searchRow, chipsBox, summary, results, more, queueBox);

  // Ready panel.
  const ready = el('div', 'ntt-ready-panel');
  const readySong = el('div', 'ntt-ready-song');
  const rCont = checkbox('Continuous Random Playback');
  const rLimit = checkbox('1-Minute Time Limit');
  const rWin = winScoreInput();
  const rWinLabel = el('label', 'ntt-win-label', 'Win Score: ');
  rWinLabel.append(rWin, el('span', 'ntt-note', ' 0 = unlimited'));
  const rBack = button('ntt-back-btn', 'Back');
  const rStart = button('ntt-start-btn', 'Start NTT');
  ready.append(readySong, el('div', 'ntt-label', 'Game Settings'), rCont.wrap, rLimit.wrap, rWinLabel, rBack, rStart);

  // Game panel.
  const gamePanel = el('div', 'ntt-game-panel');
  const answer = el('div', 'ntt-answer');
  const gPaused = el('span', 'ntt-paused-badge', 'Paused');
  const catToggle = button('ntt-cat-toggle', 'Categories', { title: 'Change which categories autoplay picks songs from' });
  const catSummary = el('span', 'ntt-cat-summary');
  const gChips = el('div', 'ntt-genres ntt-game-genres');
  const catNote = el('div', 'ntt-note', 'Autoplay takes turns between the selected categories. Changes apply from the next auto-picked song.');
  const catBox = el('div', 'ntt-cat-box');
  catBox.style.display = 'none';
  catBox.append(gChips, catNote);
  const board = el('div', 'ntt-scoreboard');
  const upHead = el('div', 'ntt-label');
  const upList = el('div', 'ntt-upnext');
  const [bPause, bResume, bSkip, bEnd, bSong, bBack] = [['ntt-pause-btn', 'Pause'], ['ntt-resume-btn', 'Resume'],
    ['ntt-skip-btn', 'Skip'], ['ntt-end-btn', 'End NTT'], ['ntt-song-btn', 'Song'], ['ntt-game-back-btn', 'Back']]
    .map(([c, t]) => button(c, t));
  const gCont = checkbox('Continuous', 'Auto-play random songs after each round');
  const gLimit = checkbox('1-Min Limit', 'Skip to next song after 1 minute if no one guesses correctly');
  const gWin = winScoreInput();
  const gSet = button('ntt-set-win-btn', 'Set');
  const gReset = button('ntt-reset-btn', '↺ Reset');
  const gameSearch = el('div', 'ntt-game-search');
  const gField = el('input', 'ntt-search-input');
  Object.assign(gField, { type: 'text', maxLength: 200, placeholder: 'Search for a song or genre…' });
  const gGo = button('ntt-search-btn', '🔍', { title: 'Search' });
  const gResults = el('div', 'ntt-results');
  const gMore = button('ntt-more-btn', 'Load more results');
  gameSearch.append(gField, gGo, gResults, gMore);
  gameSearch.style.display = 'none';
  const controls = el('div', 'ntt-controls');
  controls.append(bPause, bResume, bSkip, bEnd, bSong, bBack);
  const settings = el('div', 'ntt-settings');
  settings.append(gCont.wrap, gLimit.wrap, gWin, gSet, gReset);
  const catRow = el('div', 'ntt-cat-row');
  catRow.append(catToggle, catSummary);
  gamePanel.append(el('div', 'ntt-label', 'Answer'), answer, gPaused, catRow, catBox, board, upHead, upList, controls,
    gameSearch, settings);

  // Locked panel.
  const locked = el('div', 'ntt-locked-panel');
  const lockText = el('div', 'ntt-note');
  lockText.append('A game is currently running.', el('br'), 'Only the Game Master, kapitan, or moderators can control it.');
  locked.append(el('div', 'ntt-label', 'NTT Game in Progress'), lockText);

  root.append(head, searchPanel, ready, gamePanel, locked);
  const panels = { search: searchPanel, ready, game: gamePanel, locked };
  let shownPanel = 'search';
  const show = (which) => {
    shownPanel = which;
    for (const [k, v] of Object.entries(panels)) v.style.display = k === which ? '' : 'none';
  };

  // Genres.
  const drawChips = (box) => {
    box.replaceChildren(...NTT_GENRES.map(([key, label]) => {
      const c = button(`ntt-genre-chip${genres.has(key) ? ' selected' : ''}`, label);
      c.dataset.key = key;
      c.addEventListener('click', () => toggleGenre(key, box === chipsBox ? 'search' : 'game'));
      return c;
    }));
  };
  const drawSummary = () => {
    const s = genreSummary(genres);
    summary.replaceChildren();
    if (!s) summary.textContent = 'Pick one or more categories — autoplay mixes them. None = any genre.';
    else {
      const clear = button('ntt-genre-clear', 'Clear');
      clear.addEventListener('click', () => { genres = new Set(); afterGenres('search'); });
      summary.append(el('b', '', s.count), `: ${s.labels} `, clear);
    }
    catSummary.textContent = s ? s.labels : 'Any genre';
  };
  const afterGenres = (from) => {
    drawChips(chipsBox);
    drawChips(gChips);
    drawSummary();
    if (flags.active && state?.active) { ctx.emit('ntt-set-genres', { code, genres: [...genres] }); return; }
    if (from !== 'search') return;
    if (!genres.size) {
      results.replaceChildren(el('div', 'ntt-empty', 'Search for a song or pick one or more categories.'));
      more.style.display = 'none';
      return;
    }
    const keys = [...genres];
    runSearch('search', keys.length === 1 ? keys[0] : keys.join(' + '));
  };
  const toggleGenre = (key, from) => {
    if (genres.has(key)) genres.delete(key); else genres.add(key);
    afterGenres(from);
  };

  // Search.
  const listFor = (where) => (where === 'game' ? gResults : results);
  const moreFor = (where) => (where === 'game' ? gMore : more);
  const runSearch = (where, query, offset = 0) => {
    const q = String(query ?? '').trim();
    if (!q) return;
    search = { where, query: q, offset };
    if (offset === 0) listFor(where).replaceChildren(el('div', 'ntt-searching', 'Searching…'));
    moreFor(where).style.display = 'none';
    ctx.emit('music-search', { query: q, offset, code });
  };
  const row = (r, i, where) => {
    const song = songOf(r);
    const item = el('div', 'ntt-result');
    const info = el('div', 'ntt-result-info');
    info.append(el('div', 'ntt-result-title', song.title || `Result ${i + 1}`), el('div', 'ntt-result-channel', song.channel));
    const primary = where === 'game' ? button('ntt-play-btn', 'Play', { title: 'Play this song now' })
      : button('ntt-select-btn', 'Select', { title: 'Select this song as the first song' });
    const queue = button('ntt-queue-btn', '+ Queue');
    const choose = () => {
      if (where === 'game') {
        ctx.emit('ntt-play-song', { code, ...song });
        gameSearch.style.display = 'none';
      } else {
        selectedSong = song;
        drawReady();
        show('ready');
      }
    };
    primary.addEventListener('click', (e) => { e.stopPropagation(); choose(); });
    queue.addEventListener('click', (e) => {
      e.stopPropagation();
      if (where === 'game') ctx.emit('ntt-queue-song', { code, ...song });
      else if (preQueue.length < PRE_QUEUE_MAX) { preQueue.push(song); ownState = true; drawPreQueue(); } else return;
      queue.textContent = '✓ Queued';
      queue.disabled = true;
      setTimeout(() => { queue.textContent = '+ Queue'; queue.disabled = false; }, QUEUED_MS);
    });
    item.addEventListener('click', choose);
    item.append(coverElement(song.thumbnail, 'ntt-result-thumb'), info, primary, queue);
    return item;
  };
  const onResults = (p) => {
    if (!search || p?.code !== code) return;
    const raw = Array.isArray(p.results) ? p.results : [];
    const kept = filterSongs(raw);
    const offset = Number(p.offset) || 0;
    const list = listFor(search.where);
    if (offset === 0) list.replaceChildren();
    if (offset === 0 && !kept.length) {
      const none = el('div', 'ntt-empty');
      none.append(el('div', '', 'No results found'), el('div', 'ntt-note', 'Try a different search term'));
      list.append(none);
    } else {
      const start = list.querySelectorAll('.ntt-result').length;
      kept.forEach((r, i) => list.append(row(r, start + i, search.where)));
    }
    const next = offset + raw.length;
    const btn = moreFor(search.where);
    btn.style.display = raw.length >= 5 ? '' : 'none';
    btn.onclick = () => runSearch(search.where, search.query, next);
  };

  // Pre-game queue and ready view.
  const drawPreQueue = () => {
    queueHead.textContent = `Queue (${preQueue.length})`;
    queueList.replaceChildren(...preQueue.map((s, i) => {
      const item = el('div', 'ntt-prequeue-item');
      const x = button('ntt-remove-btn', '×', { title: 'Remove' });
      x.addEventListener('click', () => { preQueue.splice(i, 1); drawPreQueue(); });
      item.append(el('span', 'ntt-prequeue-title', s.title || 'Unknown Song'), x);
      return item;
    }));
    qStart.disabled = !preQueue.length;
  };
  const drawReady = () => {
    readySong.replaceChildren(coverElement(selectedSong?.thumbnail, 'ntt-ready-art'),
      el('div', 'ntt-ready-title', selectedSong?.title || 'Unknown Song'), el('div', 'ntt-ready-channel', selectedSong?.channel || ''));
  };
  const startWith = (first, queue, cont, limit, win) => {
    ctx.emit('ntt-start', { code, ...first, continuous: cont.checked, timeLimitEnabled: limit.checked, winScore: winScoreOf(win),
      queue, genres: [...genres] });
    preQueue.length = 0;
    drawPreQueue();
  };
  rStart.addEventListener('click', () => { if (selectedSong) startWith(selectedSong, [...preQueue], rCont.box, rLimit.box, rWin); });
  qStart.addEventListener('click', () => { if (preQueue.length) startWith(preQueue[0], preQueue.slice(1), qCont.box, qLimit.box, qWin); });
  rBack.addEventListener('click', () => show('search'));
  clearQueue.addEventListener('click', () => { preQueue.length = 0; drawPreQueue(); });
  const searchKeys = (input, where) => {
    input.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') runSearch(where, input.value);
    });
  };
  searchKeys(field, 'search');
  searchKeys(gField, 'game');
  go.addEventListener('click', () => runSearch('search', field.value));
  gGo.addEventListener('click', () => runSearch('game', gField.value));

  // Game view.
  const drawBoard = (scores) => {
    const rows = scoreRows(scores);
    if (!rows.length) { board.replaceChildren(el('div', 'ntt-empty', 'No scores yet. First correct guess wins the round!')); return; }
    board.replaceChildren(...rows.map((r, i) => {
      const line = el('div', 'ntt-score-row');
      const name = el('span', 'ntt-name', r.username);
      const colour = playerColour(scores[r.userId]);
      if (colour) name.style.color = colour;
      line.append(el('span', 'ntt-rank', rankOf(i)), name, el('span', 'ntt-score', points(r.score)));
      return line;
    }));
  };
  const drawGame = () => {
    const s = state || {};
    const song = s.currentSong && typeof s.currentSong === 'object' ? s.currentSong : null;
    answer.replaceChildren(coverElement(song?.thumbnail, 'ntt-answer-art'), el('div', 'ntt-answer-title', song?.title || '—'),
      el('div', 'ntt-answer-channel', song?.channel || ''));
    gPaused.style.display = s.paused ? '' : 'none';
    bPause.style.display = s.paused ? 'none' : '';
    bResume.style.display = s.paused ? '' : 'none';
    gCont.box.checked = !!s.continuous;
    gLimit.box.checked = !!s.timeLimitEnabled;
    gWin.value = String(Number(s.winScore) || 0);
    drawBoard(s.scores);
    const queue = Array.isArray(s.queue) ? s.queue : [];
    upHead.textContent = `Up Next (${queue.length})`;
    upList.replaceChildren(...queue.map((q, i) => {
      const item = el('div', 'ntt-upnext-item');
      const x = button('ntt-remove-btn', '×', { title: 'Remove' });
      x.addEventListener('click', () => ctx.emit('ntt-dequeue-song', { code, index: i }));
      item.append(el('span', '', String(q?.title || 'Unknown Song')), x);
      return item;
    }));
  };
  bPause.addEventListener('click', () => ctx.emit('ntt-pause', { code }));
  bResume.addEventListener('click', () => ctx.emit('ntt-resume', { code }));
  bSkip.addEventListener('click', () => ctx.emit('ntt-skip', { code }));
  bSong.addEventListener('click', () => { gameSearch.style.display = gameSearch.style.display === 'none' ? '' : 'none'; });
  bBack.addEventListener('click', () => { gameSearch.style.display = 'none'; });
  bEnd.addEventListener('click', async () => {
    if (await dialog({ title: 'End NTT', text: 'End the NTT game?', okLabel: 'End', danger: true })) ctx.emit('ntt-end', { code });
  });
  gReset.addEventListener('click', async () => {
    if (await dialog({ title: 'Reset Scores', text: 'Reset all scores?', okLabel: 'Reset', danger: true })) ctx.emit('ntt-reset-scores', { code });
  });
  gSet.addEventListener('click', () => ctx.emit('ntt-set-win-score', { code, winScore: winScoreOf(gWin) }));
  gCont.box.addEventListener('change', () => ctx.emit('ntt-toggle-continuous', { code, continuous: gCont.box.checked }));
  gLimit.box.addEventListener('change', () => ctx.emit('ntt-toggle-time-limit', { code, timeLimitEnabled: gLimit.box.checked }));
  catToggle.addEventListener('click', () => { catBox.style.display = catBox.style.display === 'none' ? '' : 'none'; });

  const setBadge = () => {
    badge.textContent = state?.active ? (state.paused ? 'Paused' : 'Live') : 'Idle';
  };

  const api = {
    onState(p) {
      state = p;
      if (p.active && Array.isArray(p.genres)) genres = new Set(p.genres.filter((g) => typeof g === 'string'));
      drawChips(chipsBox);
      drawChips(gChips);
      drawSummary();
      setBadge();
      if (p.active) { drawGame(); show('game'); } else show('search');
    },
    onActive(p) {
      flags = { active: !!p.active, gameMasterId: p.gameMasterId ?? null };
      // Only a running game's state stands for the game; an idle one leaves the panel to the rules below.
      if (state?.active) {
        if (!p.active) { state = { ...state, active: false }; setBadge(); show('search'); }
        return;
      }
      if (p.active && (ownState || ctx.mayControl(flags))) {
        show('locked');
        if (ctx.isManager()) ctx.emit('ntt-get-state', { code });
      } else if (p.active) {
        ctx.close();
      } else {
        badge.textContent = 'Idle';
        show('search');
      }
    },
    onRoundWin(p) {
      if (!state) return;
      state = { ...state, scores: p.scores };
      drawBoard(p.scores);
      if (!p.continuous) show('search');
    },
    onResults,
    get shown() { return shownPanel; },
    get preQueue() { return [...preQueue]; },
    hasState: () => !!state,
  };

  drawChips(chipsBox);
  drawChips(gChips);
  drawSummary();
  drawPreQueue();
  more.style.display = 'none';
  gMore.style.display = 'none';
  show('search');
  setTimeout(() => field.focus(), 0);
  ctx.emit('ntt-get-state', { code });
  return api;
}
