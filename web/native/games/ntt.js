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

// ctx: { code, emit(event, data), mayControl(flags), isManager(), close(), pin, dragAttr }. The panel's state
// is n: the last "ntt-state", the room's game flags, the genres chosen, the own pre-game queue, the song
// chosen to start with, the search under way and the view shown.
export function mountNtt(root, ctx) {
  const n = {
    root, ctx, code: ctx.code, state: null, flags: { active: false, gameMasterId: null }, genres: new Set(), preQueue: [],
    // Adding to the own pre-game queue makes a state of one's own, which counts for the rights as one
    // received from the server does.
    ownState: false,
    selectedSong: null,
    search: null,          // { where: 'search' | 'game', query, offset }
    shownPanel: 'search',
    ui: {},
  };
  root.replaceChildren();
  root.classList.add('ntt-panel');
  root.append(buildHead(n), buildSearchPanel(n), buildReadyPanel(n), buildGamePanel(n), buildLockedPanel(n));
  wireSearch(n);
  wireGame(n);
  const { ui } = n;
  drawChips(n, ui.chipsBox);
  drawChips(n, ui.gChips);
  drawSummary(n);
  drawPreQueue(n);
  ui.more.style.display = 'none';
  ui.gMore.style.display = 'none';
  show(n, 'search');
  setTimeout(() => ui.field.focus(), 0);
  ctx.emit('ntt-get-state', { code: n.code });
  return {
    onState: (p) => onState(n, p),
    onActive: (p) => onActive(n, p),
    onRoundWin: (p) => onRoundWin(n, p),
    onResults: (p) => onResults(n, p),
    get shown() { return n.shownPanel; },
    get preQueue() { return [...n.preQueue]; },
    hasState: () => !!n.state,
  };
}

const searchField = () => {
  const field = el('input', 'ntt-search-input');
  Object.assign(field, { type: 'text', maxLength: 200, placeholder: 'Search for a song or genre…' });
  return field;
};

function buildHead(n) {
  const head = el('div', 'ntt-head');
  head.setAttribute(n.ctx.dragAttr || 'data-framework-drag-region', '');
  n.ui.badge = el('span', 'ntt-status', 'Idle');
  const close = button('ntt-close-btn', '✕', { title: 'Close' });
  head.append(el('span', 'ntt-title', 'Name That Tune'), n.ui.badge);
  if (n.ctx.pin) head.append(n.ctx.pin);
  head.append(close);
  close.addEventListener('click', () => n.ctx.close());
  return head;
}

// Search, genres and the own pre-game queue.
function buildSearchPanel(n) {
  const searchPanel = el('div', 'ntt-search-panel');
  const field = searchField();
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
  Object.assign(n.ui, { searchPanel, field, go, chipsBox, summary, results, more, queueHead, queueList, clearQueue, qCont, qLimit, qWin,
    qStart });
  return searchPanel;
}

// The song chosen to start with and the game's settings.
function buildReadyPanel(n) {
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
  Object.assign(n.ui, { ready, readySong, rCont, rLimit, rWin, rBack, rStart });
  return ready;
}

// The running game: the answer, categories, scores, what comes next, controls and settings.
function buildGamePanel(n) {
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
  const gField = searchField();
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
  Object.assign(n.ui, { gamePanel, answer, gPaused, catToggle, catSummary, gChips, catBox, board, upHead, upList, bPause, bResume, bSkip,
    bEnd, bSong, bBack, gCont, gLimit, gWin, gSet, gReset, gameSearch, gField, gGo, gResults, gMore });
  return gamePanel;
}

function buildLockedPanel(n) {
  const locked = el('div', 'ntt-locked-panel');
  const lockText = el('div', 'ntt-note');
  lockText.append('A game is currently running.', el('br'), 'Only the Game Master, kapitan, or moderators can control it.');
  locked.append(el('div', 'ntt-label', 'NTT Game in Progress'), lockText);
  n.ui.locked = locked;
  return locked;
}

function show(n, which) {
  const { ui } = n;
  const panels = { search: ui.searchPanel, ready: ui.ready, game: ui.gamePanel, locked: ui.locked };
  n.shownPanel = which;
  for (const [k, v] of Object.entries(panels)) v.style.display = k === which ? '' : 'none';
}

// Genres.
function drawChips(n, box) {
  box.replaceChildren(...NTT_GENRES.map(([key, label]) => {
    const c = button(`ntt-genre-chip${n.genres.has(key) ? ' selected' : ''}`, label);
    c.dataset.key = key;
    c.addEventListener('click', () => toggleGenre(n, key, box === n.ui.chipsBox ? 'search' : 'game'));
    return c;
  }));
}

function drawSummary(n) {
  const { summary, catSummary } = n.ui;
  const s = genreSummary(n.genres);
  summary.replaceChildren();
  if (!s) summary.textContent = 'Pick one or more categories — autoplay mixes them. None = any genre.';
  else {
    const clear = button('ntt-genre-clear', 'Clear');
    clear.addEventListener('click', () => { n.genres = new Set(); afterGenres(n, 'search'); });
    summary.append(el('b', '', s.count), `: ${s.labels} `, clear);
  }
  catSummary.textContent = s ? s.labels : 'Any genre';
}

// A change of genres: a running game takes them for its next songs; else the search panel's own change
// searches for them.
function afterGenres(n, from) {
  const { ui, genres } = n;
  drawChips(n, ui.chipsBox);
  drawChips(n, ui.gChips);
  drawSummary(n);
  if (n.flags.active && n.state?.active) { n.ctx.emit('ntt-set-genres', { code: n.code, genres: [...genres] }); return; }
  if (from !== 'search') return;
  if (!genres.size) {
    ui.results.replaceChildren(el('div', 'ntt-empty', 'Search for a song or pick one or more categories.'));
    ui.more.style.display = 'none';
    return;
  }
  const keys = [...genres];
  runSearch(n, 'search', keys.length === 1 ? keys[0] : keys.join(' + '));
}

function toggleGenre(n, key, from) {
  if (n.genres.has(key)) n.genres.delete(key); else n.genres.add(key);
  afterGenres(n, from);
}

// Search.
const listFor = (n, where) => (where === 'game' ? n.ui.gResults : n.ui.results);
const moreFor = (n, where) => (where === 'game' ? n.ui.gMore : n.ui.more);

function runSearch(n, where, query, offset = 0) {
  const q = String(query ?? '').trim();
  if (!q) return;
  n.search = { where, query: q, offset };
  if (offset === 0) listFor(n, where).replaceChildren(el('div', 'ntt-searching', 'Searching…'));
  moreFor(n, where).style.display = 'none';
  n.ctx.emit('music-search', { query: q, offset, code: n.code });
}

function resultRow(n, r, i, where) {
  const { ctx, code } = n;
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
      n.ui.gameSearch.style.display = 'none';
    } else {
      n.selectedSong = song;
      drawReady(n);
      show(n, 'ready');
    }
  };
  primary.addEventListener('click', (e) => { e.stopPropagation(); choose(); });
  queue.addEventListener('click', (e) => {
    e.stopPropagation();
    if (where === 'game') ctx.emit('ntt-queue-song', { code, ...song });
    else if (n.preQueue.length < PRE_QUEUE_MAX) { n.preQueue.push(song); n.ownState = true; drawPreQueue(n); } else return;
    queue.textContent = '✓ Queued';
    queue.disabled = true;
    setTimeout(() => { queue.textContent = '+ Queue'; queue.disabled = false; }, QUEUED_MS);
  });
  item.addEventListener('click', choose);
  item.append(coverElement(song.thumbnail, 'ntt-result-thumb'), info, primary, queue);
  return item;
}

function onResults(n, p) {
  const { search } = n;
  if (!search || p?.code !== n.code) return;
  const raw = Array.isArray(p.results) ? p.results : [];
  const kept = filterSongs(raw);
  const offset = Number(p.offset) || 0;
  const list = listFor(n, search.where);
  if (offset === 0) list.replaceChildren();
  if (offset === 0 && !kept.length) {
    const none = el('div', 'ntt-empty');
    none.append(el('div', '', 'No results found'), el('div', 'ntt-note', 'Try a different search term'));
    list.append(none);
  } else {
    const start = list.querySelectorAll('.ntt-result').length;
    kept.forEach((r, i) => list.append(resultRow(n, r, start + i, search.where)));
  }
  const next = offset + raw.length;
  const btn = moreFor(n, search.where);
  btn.style.display = raw.length >= 5 ? '' : 'none';
  btn.onclick = () => runSearch(n, n.search.where, n.search.query, next);
}

// Pre-game queue and ready view.
function drawPreQueue(n) {
  const { preQueue, ui } = n;
  ui.queueHead.textContent = `Queue (${preQueue.length})`;
  ui.queueList.replaceChildren(...preQueue.map((s, i) => {
    const item = el('div', 'ntt-prequeue-item');
    const x = button('ntt-remove-btn', '×', { title: 'Remove' });
    x.addEventListener('click', () => { preQueue.splice(i, 1); drawPreQueue(n); });
    item.append(el('span', 'ntt-prequeue-title', s.title || 'Unknown Song'), x);
    return item;
  }));
  ui.qStart.disabled = !preQueue.length;
}

function drawReady(n) {
  const song = n.selectedSong;
  n.ui.readySong.replaceChildren(coverElement(song?.thumbnail, 'ntt-ready-art'),
    el('div', 'ntt-ready-title', song?.title || 'Unknown Song'), el('div', 'ntt-ready-channel', song?.channel || ''));
}

function startWith(n, first, queue, cont, limit, win) {
  n.ctx.emit('ntt-start', { code: n.code, ...first, continuous: cont.checked, timeLimitEnabled: limit.checked, winScore: winScoreOf(win),
    queue, genres: [...n.genres] });
  n.preQueue.length = 0;
  drawPreQueue(n);
}

function wireSearch(n) {
  const { ui, preQueue } = n;
  ui.rStart.addEventListener('click', () => {
    if (n.selectedSong) startWith(n, n.selectedSong, [...preQueue], ui.rCont.box, ui.rLimit.box, ui.rWin);
  });
  ui.qStart.addEventListener('click', () => {
    if (preQueue.length) startWith(n, preQueue[0], preQueue.slice(1), ui.qCont.box, ui.qLimit.box, ui.qWin);
  });
  ui.rBack.addEventListener('click', () => show(n, 'search'));
  ui.clearQueue.addEventListener('click', () => { preQueue.length = 0; drawPreQueue(n); });
  const searchKeys = (input, where) => {
    input.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') runSearch(n, where, input.value);
    });
  };
  searchKeys(ui.field, 'search');
  searchKeys(ui.gField, 'game');
  ui.go.addEventListener('click', () => runSearch(n, 'search', ui.field.value));
  ui.gGo.addEventListener('click', () => runSearch(n, 'game', ui.gField.value));
}

// Game view.
function drawBoard(n, scores) {
  const { board } = n.ui;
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
}

function drawGame(n) {
  const { ui } = n;
  const s = n.state || {};
  const song = s.currentSong && typeof s.currentSong === 'object' ? s.currentSong : null;
  ui.answer.replaceChildren(coverElement(song?.thumbnail, 'ntt-answer-art'), el('div', 'ntt-answer-title', song?.title || '—'),
    el('div', 'ntt-answer-channel', song?.channel || ''));
  ui.gPaused.style.display = s.paused ? '' : 'none';
  ui.bPause.style.display = s.paused ? 'none' : '';
  ui.bResume.style.display = s.paused ? '' : 'none';
  ui.gCont.box.checked = !!s.continuous;
  ui.gLimit.box.checked = !!s.timeLimitEnabled;
  ui.gWin.value = String(Number(s.winScore) || 0);
  drawBoard(n, s.scores);
  const queue = Array.isArray(s.queue) ? s.queue : [];
  ui.upHead.textContent = `Up Next (${queue.length})`;
  ui.upList.replaceChildren(...queue.map((q, i) => {
    const item = el('div', 'ntt-upnext-item');
    const x = button('ntt-remove-btn', '×', { title: 'Remove' });
    x.addEventListener('click', () => n.ctx.emit('ntt-dequeue-song', { code: n.code, index: i }));
    item.append(el('span', '', String(q?.title || 'Unknown Song')), x);
    return item;
  }));
}

function wireGame(n) {
  const { ui, ctx, code } = n;
  const toggle = (box) => { box.style.display = box.style.display === 'none' ? '' : 'none'; };
  ui.bPause.addEventListener('click', () => ctx.emit('ntt-pause', { code }));
  ui.bResume.addEventListener('click', () => ctx.emit('ntt-resume', { code }));
  ui.bSkip.addEventListener('click', () => ctx.emit('ntt-skip', { code }));
  ui.bSong.addEventListener('click', () => toggle(ui.gameSearch));
  ui.bBack.addEventListener('click', () => { ui.gameSearch.style.display = 'none'; });
  ui.bEnd.addEventListener('click', async () => {
    if (await dialog({ title: 'End NTT', text: 'End the NTT game?', okLabel: 'End', danger: true })) ctx.emit('ntt-end', { code });
  });
  ui.gReset.addEventListener('click', async () => {
    if (await dialog({ title: 'Reset Scores', text: 'Reset all scores?', okLabel: 'Reset', danger: true })) ctx.emit('ntt-reset-scores', { code });
  });
  ui.gSet.addEventListener('click', () => ctx.emit('ntt-set-win-score', { code, winScore: winScoreOf(ui.gWin) }));
  ui.gCont.box.addEventListener('change', () => ctx.emit('ntt-toggle-continuous', { code, continuous: ui.gCont.box.checked }));
  ui.gLimit.box.addEventListener('change', () => ctx.emit('ntt-toggle-time-limit', { code, timeLimitEnabled: ui.gLimit.box.checked }));
  ui.catToggle.addEventListener('click', () => toggle(ui.catBox));
}

function setBadge(n) {
  n.ui.badge.textContent = n.state?.active ? (n.state.paused ? 'Paused' : 'Live') : 'Idle';
}

function onState(n, p) {
  n.state = p;
  if (p.active && Array.isArray(p.genres)) n.genres = new Set(p.genres.filter((g) => typeof g === 'string'));
  drawChips(n, n.ui.chipsBox);
  drawChips(n, n.ui.gChips);
  drawSummary(n);
  setBadge(n);
  if (p.active) { drawGame(n); show(n, 'game'); } else show(n, 'search');
}

function onActive(n, p) {
  n.flags = { active: !!p.active, gameMasterId: p.gameMasterId ?? null };
  // Only a running game's state stands for the game; an idle one leaves the panel to the rules below.
  if (n.state?.active) {
    if (!p.active) { n.state = { ...n.state, active: false }; setBadge(n); show(n, 'search'); }
    return;
  }
  if (p.active && (n.ownState || n.ctx.mayControl(n.flags))) {
    show(n, 'locked');
    if (n.ctx.isManager()) n.ctx.emit('ntt-get-state', { code: n.code });
  } else if (p.active) {
    n.ctx.close();
  } else {
    n.ui.badge.textContent = 'Idle';
    show(n, 'search');
  }
}

function onRoundWin(n, p) {
  if (!n.state) return;
  n.state = { ...n.state, scores: p.scores };
  drawBoard(n, p.scores);
  if (!p.continuous) show(n, 'search');
}
