// The karaoke pop-out: personal search, player and queue for a room, songs that only play on the video
// service in a watch window of their own, and the room's watch windows closed on every close path.
import { onHook, seams } from '../core/seams.js';
import { currentWindow, hasFramework } from '../host/framework.js';
import { hasPerk } from '../net/catalogues.js';
import { openRoomPanel } from '../windows/openers.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { apiUrl, token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { whenSocket } from '../net/socket.js';
import { channelOf } from '../rooms/index.js';
import { clientState } from '../state/client-state.js';
import { popoutKind, queryParam } from '../host/window-kind.js';
import { pinButton } from '../ui/pin-button.js';
import { byId } from '../util/dom.js';
import { allWindows, bringForward, createWindow, windowByLabel } from '../windows/window-factory.js';
import { ALIVE_WAIT_MS, coverElement, djPagePlayer, embedPlayer, isVideoId, thumbnailOf, watchUrl } from '../media/index.js';
import { button, el } from '../ui/elements.js';

const QUEUED_MS = 1500;
const FOCUS_MS = 60;
const EDGES = ['North', 'South', 'West', 'East', 'NorthWest', 'NorthEast', 'SouthWest'];

const watchPrefix = (code) => `ytwatch-${code}-`;
const songOf = (r) => ({ videoId: String(r?.videoId ?? ''), title: String(r?.title ?? ''), thumbnail: r?.thumbnail ?? '',
  channel: String(r?.channel ?? ''), embeddable: r?.embeddable !== false });

// Closes every watch window of the room.
async function closeWatchWindows(code) {
  const prefix = watchPrefix(code);
  for (const w of await allWindows()) {
    if (String(w?.label ?? '').startsWith(prefix)) {
      try { await w.close(); } catch { /* gone */ }
    }
  }
}

// ctx: { code, roomName, emit(event, payload), pin, close(), watch: { open(song), raise(), close() } }. The pop-out's
// state is kv: k, what plays, the queue, the search and its results, and the player; the tab shown; the
// re-queue button's label.
export function mountKaraoke(root, ctx) {
  const kv = {
    root, ctx, code: ctx.code, tab: 'search',
    k: { current: null, queue: [], search: null, results: [], hasMore: false, player: null },
    // The label of the re-queue button pressed last ('bar' or 'entry'), kept across redraws of the queue.
    requeued: { where: null, text: '', timer: null },
    rowSongs: new WeakMap(),  // a result or queue row -> the song it shows
  };
  root.replaceChildren();
  root.classList.add('room-karaoke-popup');
  kv.ui = buildKaraoke(kv);
  wireKaraoke(kv);
  drawNext(kv);
  drawQueue(kv);
  return {
    state: kv.k,
    onResults: (p) => onResults(kv, p),
    play: (song) => play(kv, song),
    addToQueue: (song) => addToQueue(kv, song),
    search: (query, offset) => search(kv, query, offset),
    focus: () => kv.ui.field.focus(),
    destroy: () => stopPlayer(kv),
    songOf: (row) => kv.rowSongs.get(row) || null,
  };
}

function buildKaraoke(kv) {
  const head = el('div', 'karaoke-head');
  head.setAttribute('data-framework-drag-region', '');
  const field = el('input', 'karaoke-search-input');
  Object.assign(field, { type: 'text', maxLength: 200, placeholder: 'Search songs…' });
  const go = button('karaoke-search-btn', '🔍', { title: 'Search' });
  const expand = button('karaoke-expand-btn', '⤢', { title: 'Expand player' });
  const close = button('karaoke-close-btn', '✕', { title: 'Close' });
  head.append(el('span', 'karaoke-title', 'Karaoke'), field, go);
  if (kv.ctx.pin) head.append(kv.ctx.pin);
  head.append(expand, close);
  const playerArea = el('div', 'karaoke-player-area');
  playerArea.style.display = 'none';
  const frameBox = el('div', 'karaoke-frame');
  const nowTitle = el('div', 'karaoke-now-title');
  const requeue = button('karaoke-requeue-btn', 'Queue', { title: 'Add the current song to the end of the queue' });
  const nextBtn = button('karaoke-next-btn', 'Next', { title: 'Play next in queue' });
  const nowRow = el('div', 'karaoke-now');
  nowRow.append(el('span', 'karaoke-now-label', 'NOW PLAYING'), nowTitle, requeue, nextBtn);
  playerArea.append(frameBox, nowRow);
  const tabs = el('div', 'karaoke-tabs');
  const tabSearch = button('karaoke-tab karaoke-tab-search active', 'Search');
  const tabQueue = button('karaoke-tab karaoke-tab-queue', 'Queue');
  const badge = el('span', 'karaoke-queue-badge');
  tabQueue.append(' ', badge);
  tabs.append(tabSearch, tabQueue);
  const resultsPanel = el('div', 'karaoke-results', 'Loading suggestions…');
  const queuePanel = el('div', 'karaoke-queue');
  queuePanel.style.display = 'none';
  const footer = el('div', 'karaoke-footer');
  const more = button('karaoke-more-btn', 'Load more results');
  footer.append(more);
  footer.style.display = 'none';
  const grip = el('div', 'karaoke-resize-grip');
  const edges = EDGES.map((d) => {
    const h = el('div', `karaoke-edge karaoke-edge-${d.toLowerCase()}`);
    h.addEventListener('mousedown', (e) => { e.preventDefault(); resize(d); });
    return h;
  });
  grip.addEventListener('mousedown', (e) => { e.preventDefault(); resize('SouthEast'); });
  kv.root.append(head, playerArea, tabs, resultsPanel, queuePanel, footer, grip, ...edges);
  return { field, go, expand, close, playerArea, frameBox, nowTitle, requeue, nextBtn, tabSearch, tabQueue, badge, resultsPanel,
    queuePanel, footer, more };
}

function wireKaraoke(kv) {
  const { ui } = kv;
  const runField = () => {
    const q = ui.field.value.trim();
    if (!q) return;
    setTab(kv, 'search');
    search(kv, q, 0);
  };
  ui.go.addEventListener('click', runField);
  ui.field.addEventListener('keydown', (e) => { if (e.key === 'Enter') runField(); });
  ui.tabSearch.addEventListener('click', () => setTab(kv, 'search'));
  ui.tabQueue.addEventListener('click', () => setTab(kv, 'queue'));
  ui.requeue.addEventListener('click', () => requeueCurrent(kv, 'bar'));
  ui.nextBtn.addEventListener('click', () => playNext(kv));
  ui.close.addEventListener('click', () => kv.ctx.close());
  ui.expand.addEventListener('click', async () => {
    const w = currentWindow();
    try {
      await w?.toggleMaximize();
      const max = await w?.isMaximized();
      ui.expand.title = max ? 'Restore size' : 'Expand player';
      kv.root.classList.toggle('expanded', !!max);
    } catch { /* no window */ }
  });
}

function resize(direction) {
  try { Promise.resolve(currentWindow()?.startResizeDragging(direction)).catch(() => {}); } catch { /* no window */ }
}

function stopPlayer(kv) {
  kv.k.player?.destroy();
  kv.k.player = null;
  kv.ui.frameBox.replaceChildren();
}

const PLAYER_FRAME = { width: '100%', height: '100%', allow: 'autoplay; fullscreen; encrypted-media; picture-in-picture' };

// The song in the video service's own page, or in its plain embed once that page gives up.
function startPlayer(kv, song) {
  const { k } = kv;
  const { frameBox } = kv.ui;
  stopPlayer(kv);
  const fallback = () => {
    if (k.player?.song !== song) return;
    k.player.destroy();
    const e = embedPlayer({ container: frameBox, videoId: song.videoId,
      params: `autoplay=1&enablejsapi=1&origin=${encodeURIComponent(location.origin)}&rel=0&modestbranding=1`, frame: { ...PLAYER_FRAME } });
    e.song = song;
    k.player = e;
  };
  const p = djPagePlayer({ container: frameBox, query: `controls=1&v=${song.videoId}`, minVersion: 0, aliveWaitMs: ALIVE_WAIT_MS,
    frame: { ...PLAYER_FRAME } });
  p.song = song;
  k.player = p;
  p.on('giveup', fallback);
  p.on('state', (d) => { if (k.player === p && d.state === 0 && k.queue.length) playNext(kv); });
}

function drawNext(kv) {
  const { k } = kv;
  const { nextBtn, badge } = kv.ui;
  const show = !!k.current && k.queue.length > 0;
  nextBtn.style.display = show ? '' : 'none';
  nextBtn.title = show ? `Play next: ${k.queue[0].title || 'Untitled'}` : 'Play next in queue';
  badge.textContent = k.queue.length ? String(k.queue.length) : '';
}

function play(kv, song) {
  const { ctx, ui } = kv;
  const s = songOf(song);
  if (!isVideoId(s.videoId)) return;
  ui.nowTitle.textContent = s.title || 'Now Playing';
  if (!s.embeddable) {
    stopPlayer(kv);
    const note = el('div', 'karaoke-watch-note');
    const raise = button('karaoke-watch-raise', 'Show YouTube window');
    raise.addEventListener('click', () => ctx.watch.raise(s));
    note.append(el('div', 'karaoke-watch-title', 'Playing in the YouTube window'),
      el('div', 'karaoke-watch-text', 'This uploader only allows playback on YouTube itself.'), raise);
    ui.frameBox.append(note);
    ctx.watch.open(s);
  } else {
    ctx.watch.close();
    startPlayer(kv, s);
  }
  ui.playerArea.style.display = '';
  kv.k.current = { videoId: s.videoId, title: s.title, embeddable: s.embeddable, channel: s.channel };
  drawNext(kv);
  drawQueue(kv);
}

function playNext(kv) {
  const next = kv.k.queue.shift();
  if (next) play(kv, next);
}

function addToQueue(kv, song) {
  const s = songOf(song);
  if (!isVideoId(s.videoId)) return;
  kv.k.queue.push(s);
  drawNext(kv);
  drawQueue(kv);
}

function labelRequeue(kv) {
  const { requeued, ui } = kv;
  ui.requeue.textContent = requeued.where === 'bar' ? requeued.text : 'Queue';
  const plus = ui.queuePanel.querySelector('.karaoke-requeue-entry');
  if (plus) plus.textContent = requeued.where === 'entry' ? requeued.text : '+';
}

function requeueCurrent(kv, where) {
  const { k, requeued } = kv;
  if (!k.current) return;
  const already = k.queue.some((q) => q.videoId === k.current.videoId);
  if (!already) k.queue.push({ ...k.current, thumbnail: thumbnailOf(k.current.videoId) });
  kv.ctx.flash?.(already ? 'Already in the queue' : 'Added to the end of the queue');
  clearTimeout(requeued.timer);
  Object.assign(requeued, { where, text: already ? 'Queued' : 'Added' });
  requeued.timer = setTimeout(() => { requeued.where = null; labelRequeue(kv); }, QUEUED_MS);
  drawNext(kv);
  drawQueue(kv);
}

function drawQueue(kv) {
  const { k } = kv;
  const { queuePanel } = kv.ui;
  const nodes = [];
  if (!k.current && !k.queue.length) {
    const empty = el('div', 'karaoke-empty');
    empty.append(el('div', '', 'Queue is empty'), el('div', 'karaoke-note', 'Add songs from search using the Queue button'));
    queuePanel.replaceChildren(empty);
    labelRequeue(kv);
    return;
  }
  if (k.current) {
    const now = el('div', 'karaoke-queue-now');
    const plus = button('karaoke-requeue-entry', '+', { title: 'Add to the end of the queue' });
    plus.addEventListener('click', () => requeueCurrent(kv, 'entry'));
    now.append(el('span', 'karaoke-label', 'Now Playing'), el('span', 'karaoke-queue-title', k.current.title || 'Unknown'), plus);
    nodes.push(now);
  }
  nodes.push(el('div', 'karaoke-label', k.current ? 'Up Next' : 'Queue'));
  k.queue.forEach((s, i) => nodes.push(queueRow(kv, s, i)));
  queuePanel.replaceChildren(...nodes);
  labelRequeue(kv);
}

function queueRow(kv, s, i) {
  const { k } = kv;
  const row = el('div', 'karaoke-queue-item');
  const name = el('div', 'karaoke-queue-title', s.title || 'Untitled');
  name.title = 'Click to play now';
  const playIt = () => { k.queue.splice(i, 1); play(kv, s); };
  name.addEventListener('click', playIt);
  const p = button('karaoke-queue-play', '▶', { title: 'Play now' });
  p.addEventListener('click', playIt);
  const rm = button('karaoke-queue-remove', '×', { title: 'Remove from queue' });
  rm.addEventListener('click', () => { k.queue.splice(i, 1); drawNext(kv); drawQueue(kv); });
  row.append(el('span', 'karaoke-pos', String(i + 1)), coverElement(s.thumbnail || thumbnailOf(s.videoId), 'karaoke-thumb'),
    name, el('div', 'karaoke-queue-channel', s.channel), p, rm);
  row.dataset.videoId = s.videoId;
  kv.rowSongs.set(row, s);
  return row;
}

function search(kv, query, offset = 0) {
  const q = String(query ?? '').trim();
  if (!q) return;
  kv.k.search = { query: q, offset };
  if (offset === 0) kv.ui.resultsPanel.replaceChildren(el('div', 'karaoke-searching', 'Searching…'));
  kv.ctx.emit('karaoke-search', { query: q, offset, code: kv.code, includeBlocked: true });
}

function onResults(kv, p) {
  const { k } = kv;
  const { resultsPanel, footer, more } = kv.ui;
  if (p?.code !== kv.code) return;
  const list = (Array.isArray(p.results) ? p.results : []).filter((r) => r && typeof r === 'object').map(songOf);
  const offset = Number(p.offset) || 0;
  if (offset === 0 && !list.length) {
    const none = el('div', 'karaoke-empty');
    none.append(el('div', '', 'No results found'), el('div', 'karaoke-note', 'Try a different search term'));
    resultsPanel.replaceChildren(none);
    k.results = [];
    k.hasMore = false;
    footer.style.display = 'none';
    return;
  }
  if (offset === 0 || !k.results.length) {
    k.results = [];
    resultsPanel.replaceChildren();
  }
  const start = k.results.length;
  k.results.push(...list);
  list.forEach((s, i) => resultsPanel.append(resultRow(kv, s, start + i + 1)));
  const nextOffset = Number.isFinite(Number(p.nextOffset)) ? Number(p.nextOffset) : offset + list.length;
  k.hasMore = !!p.hasMore;
  footer.style.display = k.hasMore && searchShown(kv) ? '' : 'none';
  more.onclick = () => search(kv, k.search?.query, nextOffset);
}

// The n-th result of the search.
function resultRow(kv, s, n) {
  const row = el('div', 'karaoke-result');
  const info = el('div', 'karaoke-result-info');
  info.append(el('div', 'karaoke-result-title', s.title || `Result ${n}`), el('div', 'karaoke-result-channel', s.channel));
  if (!s.embeddable) {
    const chip = el('span', 'karaoke-yt-chip', '▶ YouTube');
    chip.title = 'The uploader only allows playback on YouTube — opens in a YouTube window';
    info.append(chip);
  }
  const q = button('karaoke-result-queue', 'Queue', { title: 'Add to queue' });
  q.addEventListener('click', (e) => { e.stopPropagation(); addToQueue(kv, s); });
  const p2 = button('karaoke-result-play', 'Play',
    { title: s.embeddable ? 'Play now' : 'Play on YouTube (opens a YouTube window)' });
  p2.addEventListener('click', (e) => { e.stopPropagation(); play(kv, s); });
  row.addEventListener('click', () => play(kv, s));
  row.dataset.videoId = s.videoId;
  kv.rowSongs.set(row, s);
  row.append(coverElement(s.thumbnail, 'karaoke-thumb'), info, q, p2);
  return row;
}

// "Load more results" belongs to the search list: not under the queue, nor under a tab an add-on shows.
const searchShown = (kv) => kv.tab === 'search' && kv.ui.tabSearch.classList.contains('active');

function setTab(kv, which) {
  const { ui, k } = kv;
  kv.tab = which;
  ui.tabSearch.classList.toggle('active', which === 'search');
  ui.tabQueue.classList.toggle('active', which === 'queue');
  ui.resultsPanel.style.display = which === 'search' ? '' : 'none';
  ui.queuePanel.style.display = which === 'queue' ? '' : 'none';
  ui.footer.style.display = searchShown(kv) && k.hasMore && k.results.length ? '' : 'none';
  kv.root.dispatchEvent(new CustomEvent('karaoke-tab', { detail: which }));
}

// The karaoke pop-out page.
function openKaraokePopout() {
  const code = queryParam('code') || '';
  const root = byId('karaoke-popout-view');
  if (!root || !code) return;
  root.style.display = '';
  const roomName = channelOf(code)?.name || '';
  try { Promise.resolve(currentWindow()?.setTitle(`Karaoke${roomName ? ` — ${roomName}` : ''}`)).catch(() => {}); } catch { /* none */ }
  let watchLabel = '';
  const watch = {
    async open(song) {
      if (!isVideoId(song.videoId) || !hasFramework()) return;
      if (watchLabel) {
        const w = await windowByLabel(watchLabel);
        if (w) { try { await w.close(); } catch { /* gone */ } }
      }
      watchLabel = `${watchPrefix(code)}${Date.now().toString(36)}`;
      const width = Math.min(1024, (screen?.availWidth || 1024) - 40);
      const height = Math.min(640, (screen?.availHeight || 640) - 40);
      await createWindow(watchLabel, { url: watchUrl(song.videoId), title: `YouTube — ${song.title || 'Karaoke'}`, width, height,
        minWidth: 480, minHeight: 320, center: true, focus: true, decorations: true, resizable: true }, 'watch window failed to open');
    },
    async raise(song) {
      const w = watchLabel ? await windowByLabel(watchLabel) : null;
      if (w) await bringForward(w); else await watch.open(song);
    },
    close() { closeWatchWindows(code); watchLabel = ''; },
  };
  let addOn = null;
  const flash = (text, kind) => addOn?.flash?.(text, kind);
  const panel = mountKaraoke(root, {
    code, roomName, pin: pinButton(), watch, flash,
    emit: (event, payload) => clientState.socket?.emit(event, payload),
    close: async () => { await closeWatchWindows(code); try { await currentWindow()?.close(); } catch { /* gone */ } },
  });
  onServerEvent('karaoke-search-results', (p) => panel.onResults(p));
  window.addEventListener('beforeunload', () => { closeWatchWindows(code); });
  try { currentWindow()?.onCloseRequested?.(() => closeWatchWindows(code)); } catch { /* none */ }
  if (window.QVKaraokePlaylists?.mount) {
    try {
      addOn = window.QVKaraokePlaylists.mount({
        overlay: root, code, apiBase: apiUrl(''), token: () => token(), thumb: (id) => thumbnailOf(id),
        getCurrent: () => panel.state.current, getUpNext: () => panel.state.queue,
        addToQueue: (s) => panel.addToQueue(s), playNow: (s) => panel.play(s), songOf: (row) => panel.songOf(row),
      });
    } catch (e) { console.error(e); }
  }
  setTimeout(() => { panel.focus(); whenSocket(() => panel.search('popular karaoke songs', 0)); }, FOCUS_MS);
}

const mayOpenKaraoke = (me = clientState.me) => hasPerk(me, 'featureKaraoke');

export function startKaraoke() {
  if (popoutKind() === 'karaoke') {
    registerPopoutView('karaoke', openKaraokePopout);
    return;
  }
  onHook('roomWired', (code, el) => {
    el.querySelector(`#room-float-tb-karaoke-${code}`)?.addEventListener('click', () => {
      const right = seams.roomToolAllowed(code, 'karaoke');
      if (right === true || (right !== false && mayOpenKaraoke())) openRoomPanel('karaoke', code);
    });
  });
  onHook('roomClosed', (code) => closeWatchWindows(code));
}
