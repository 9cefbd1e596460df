// The music pop-out: the room's remote control and search, and the private DJ booth.
import { channelOf } from '../rooms/index.js';
import { currentWindow, emit, hasFramework, listen } from '../host/framework.js';
import { holdsPermissionItself } from '../state/user-rights.js';
import { apiUrl, token } from '../net/api.js';
import { request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { queryParam } from '../host/window-kind.js';
import { notice } from '../state/notice.js';
import { pinButton } from '../ui/pin-button.js';
import { hex6Colour } from '../util/colour.js';
import { byId } from '../util/dom.js';
import { coverElement, isVideoId, musicWatchUrl, thumbnailOf, videoPlayer } from '../media/index.js';
import { createDjBooth } from './dj-booth.js';
import { PLAYER_READY_MS } from './room-music.js';
import { youtubeIdOf } from './music-rules.js';
import { button, el } from '../ui/elements.js';

const HELLO_AT_MS = [0, 300, 900];
const TRENDING_MS = 400;
const FOCUS_MS = 60;

const songs = (n) => `${n} song${n === 1 ? '' : 's'}`;
const idOf = (entry) => (isVideoId(entry?.videoId) ? entry.videoId : youtubeIdOf(entry?.url));

// ctx: { code, roomName, send(action, data), pin, close(), mayJump(), djPlayer(onEvent) }. The panel's state is
// mp: the tab ('dj' or 'room'), the room's shared music, the results shown and what was last drawn.
export function mountMusicPanel(root, ctx) {
  const { code } = ctx;
  const mp = {
    root, ctx, code, shared: { code, active: null, playing: false, queue: [], volume: 80 }, tab: 'dj', lastDj: null,
    pendingSearch: false, resultsList: [], resultsQuery: '', upKey: '',
    // Each result row's own record, for what the playlists add-on saves of it.
    rowRecords: new WeakMap(),
  };
  mp.booth = createDjBooth({
    createPlayer: (onEvent) => ctx.djPlayer(onEvent, () => mp.booth.state.current?.videoId || ''),
    request: (event, payload, ms) => request(event, { code, ...payload }, ms),
    notice: (text) => notice(text, 'info'),
    changed: () => refresh(mp),
    muteShared: () => {},
  });
  root.replaceChildren();
  mp.ui = buildPanel(mp);
  wirePanel(mp);
  refresh(mp);
  return panelHandle(mp);
}

const isDj = (mp) => mp.tab === 'dj';
const sendAction = (mp, action, data = {}) => mp.ctx.send(action, data);

function buildPanel(mp) {
  const head = el('div', 'rfm-head');
  head.setAttribute('data-framework-drag-region', '');
  const close = button('rfm-close-btn', '✕', { title: 'Close' });
  head.append(el('span', 'rfm-logo', '♪'), el('span', 'rfm-title', 'Music'), el('span', 'rfm-room', mp.ctx.roomName || ''));
  if (mp.ctx.pin) head.append(mp.ctx.pin);
  head.append(close);
  const tabs = el('div', 'rfm-tabs');
  const tabDj = button('rfm-tab rfm-tab-dj', 'DJ');
  const tabRoom = button('rfm-tab rfm-tab-room', 'Room');
  tabs.append(tabDj, tabRoom);
  const hero = el('div', 'rfm-hero');
  const art = el('div', 'rfm-art');
  const level = el('div', 'rfm-level');
  const eyebrow = el('div', 'rfm-eyebrow');
  const title = el('div', 'rfm-now-title');
  const sub = el('div', 'rfm-now-sub');
  hero.append(art, level, eyebrow, title, sub);
  const roomControls = el('div', 'rfm-controls rfm-room-controls');
  const mute = button('rfm-mute-btn', '🔇', { title: 'Mute music' });
  const skip = button('rfm-skip-btn', '⏭', { title: 'Skip to next' });
  const stop = button('rfm-stop-btn', '⏹', { title: 'Stop music' });
  roomControls.append(mute, skip, stop);
  const djControls = el('div', 'rfm-controls rfm-dj-controls');
  const prev = button('rfm-prev-btn', '⏮', { title: 'Previous' });
  const playBtn = button('rfm-play-btn', '▶', { title: 'Play' });
  const next = button('rfm-next-btn', '⏭', { title: 'Next' });
  const djStop = button('rfm-djstop-btn', '⏹', { title: 'Stop DJ' });
  djControls.append(prev, playBtn, next, djStop);
  const upHead = el('div', 'rfm-upnext-head');
  const upCount = el('span', 'rfm-upnext-count');
  upHead.append(el('span', 'rfm-upnext-title', 'Up next'), upCount);
  const upList = el('div', 'rfm-upnext');
  const searchRow = el('div', 'rfm-search-row');
  const field = el('input', 'rfm-search-input');
  Object.assign(field, { type: 'text', maxLength: 200, placeholder: 'Find a song, artist, vibe…' });
  const clear = button('rfm-clear-btn', '✕', { title: 'Clear search' });
  const go = button('rfm-search-btn', '🔍', { title: 'Search' });
  searchRow.append(field, clear, go);
  const resHead = el('div', 'rfm-results-head');
  const resLabel = el('span', 'rfm-results-label', 'Trending now');
  const resCount = el('span', 'rfm-results-count');
  resHead.append(resLabel, resCount);
  const results = el('div', 'rfm-results');
  const more = button('rfm-more-btn', 'Load more');
  more.style.display = 'none';
  mp.root.append(head, tabs, hero, roomControls, djControls, upHead, upList, searchRow, resHead, results, more);
  return { close, tabDj, tabRoom, art, eyebrow, title, sub, roomControls, mute, skip, stop, djControls, prev, playBtn, next, djStop,
    upCount, upList, field, clear, go, resLabel, resCount, results, more };
}

function wirePanel(mp) {
  const { ui, booth } = mp;
  const toTab = (tab) => { mp.tab = tab; sendAction(mp, 'tab', { dj: tab === 'dj' }); refresh(mp); };
  ui.tabDj.addEventListener('click', () => toTab('dj'));
  ui.tabRoom.addEventListener('click', () => toTab('room'));
  ui.mute.addEventListener('click', () => sendAction(mp, 'mute'));
  ui.skip.addEventListener('click', () => sendAction(mp, 'skip'));
  ui.stop.addEventListener('click', () => sendAction(mp, 'stop'));
  ui.prev.addEventListener('click', () => booth.previous());
  ui.playBtn.addEventListener('click', () => booth.togglePlay());
  ui.next.addEventListener('click', () => booth.advance());
  ui.djStop.addEventListener('click', () => booth.stop());
  ui.go.addEventListener('click', () => search(mp, ui.field.value));
  ui.field.addEventListener('keydown', (e) => { if (e.key === 'Enter') search(mp, ui.field.value); });
  ui.field.addEventListener('input', () => {
    ui.clear.style.display = ui.field.value ? '' : 'none';
    if (!ui.field.value) clearSearch(mp);
  });
  ui.clear.style.display = 'none';
  ui.clear.addEventListener('click', () => clearSearch(mp));
  ui.close.addEventListener('click', () => mp.ctx.close());
}

function panelHandle(mp) {
  const { code, booth } = mp;
  return {
    booth,
    onState(p) {
      if (p?.code !== code) return;
      mp.shared = { code, active: p.active && typeof p.active === 'object' ? p.active : null, playing: !!p.playing,
        queue: Array.isArray(p.queue) ? p.queue.filter((e) => e && typeof e === 'object') : [], volume: Number(p.volume) };
      refresh(mp);
    },
    onResults: (p) => onResults(mp, p),
    trending: () => trending(mp),
    hello() { mp.lastDj = null; sendAction(mp, 'hello'); refresh(mp); },
    // The room's music bar asks the booth to move on or stop while no track is shared.
    onDjCommand(p) {
      if (p?.code !== code) return;
      if (p.cmd === 'next') booth.advance();
      else if (p.cmd === 'stop') booth.stop();
    },
    focus: () => mp.ui.field.focus(),
    get tab() { return mp.tab; },
    isDj: () => isDj(mp),
    panel: mp.root,
    sharedTracks: () => [mp.shared.active, ...mp.shared.queue].filter((t) => t && /^https?:\/\//i.test(String(t.url ?? '')))
      .map((t) => ({ url: t.url, title: t.title || '', artist: '' })),
    drawResultsAgain: () => mp.resultsList.length && drawResults(mp, mp.resultsList, mp.resultsQuery, true),
    songOf: (row) => mp.rowRecords.get(row) || null,
  };
}

function refresh(mp) {
  const { ui, root } = mp;
  const dj = isDj(mp);
  ui.tabDj.classList.toggle('active', dj);
  ui.tabRoom.classList.toggle('active', !dj);
  root.classList.toggle('rfm-player-panel--dj', dj);
  ui.roomControls.style.display = dj ? 'none' : '';
  ui.djControls.style.display = dj ? '' : 'none';
  drawNow(mp, dj);
  drawUpNext(mp);
  const active = !!mp.booth.state.current;
  if (active !== mp.lastDj) {
    mp.lastDj = active;
    sendAction(mp, 'djstatus', { active });
  }
  // The playlists view holds the results' place while it is open: the results wait behind it.
  if (mp.resultsList.length && !root.dataset.mplView) drawResults(mp, mp.resultsList, mp.resultsQuery, true);
}

// What plays: the booth's track in the DJ tab, the room's in the other.
function drawNow(mp, dj) {
  const { ui, root, shared } = mp;
  const b = mp.booth.state;
  const cur = dj ? b.current : shared.active;
  const curId = dj ? b.current?.videoId : youtubeIdOf(shared.active?.url);
  if (dj) {
    ui.eyebrow.textContent = 'DJ MODE — LOCAL';
    ui.title.textContent = b.current?.title || '—';
    ui.sub.textContent = b.history.length ? `${songs(b.history.length)} played` : 'Playing locally';
    ui.upCount.textContent = b.queue.length ? songs(b.queue.length) : '';
    ui.prev.disabled = !b.history.length;
    ui.playBtn.textContent = b.isPlaying ? '⏸' : '▶';
    ui.playBtn.title = b.isPlaying ? 'Pause' : 'Play';
  } else {
    ui.eyebrow.textContent = 'NOW PLAYING';
    ui.title.textContent = shared.active?.title || '—';
    ui.sub.textContent = shared.active?.username ? `shared by ${shared.active.username}` : '';
    ui.upCount.textContent = shared.queue.length ? songs(shared.queue.length) : '';
    ui.skip.style.display = shared.queue.length ? '' : 'none';
  }
  const muted = Number(shared.volume) === 0;
  ui.mute.classList.toggle('muted', muted);
  ui.mute.title = muted ? 'Unmute music' : 'Mute music';
  ui.art.replaceChildren(coverElement(thumbnailOf(curId, 'hqdefault'), 'rfm-cover'));
  root.dataset.playing = cur ? '1' : '';
  root.dataset.idle = cur ? '' : '1';
  if (!cur) {
    ui.title.textContent = 'Nothing playing yet';
    ui.sub.textContent = b.lastError ? `⚠️ ${b.lastError}` : (dj ? 'Your private DJ booth — only you hear it 🎧' : 'Queue a song for the whole room 🎉');
  }
}

function drawUpNext(mp) {
  const dj = isDj(mp);
  const entries = dj ? mp.booth.state.queue : mp.shared.queue;
  const playable = dj || !!mp.ctx.mayJump();
  const key = JSON.stringify([dj, playable, entries.map((e) => [e.id ?? e.videoId ?? e.url, e.title])]);
  if (key === mp.upKey) return;
  mp.upKey = key;
  if (!entries.length) {
    const empty = el('div', 'rfm-empty');
    if (dj) empty.append('Nothing queued — hit ', el('b', '', '+'), ' on a song');
    else empty.textContent = 'The room queue is empty';
    mp.ui.upList.replaceChildren(empty);
    return;
  }
  mp.ui.upList.replaceChildren(...entries.map((e, i) => upNextRow(mp, e, i, dj, playable)));
}

function upNextRow(mp, e, i, dj, playable) {
  const row = el('div', 'rfm-upnext-item');
  const info = el('div', 'rfm-upnext-info');
  const who = el('div', 'rfm-upnext-sub', dj ? e.channel || '' : e.username || '');
  if (!dj && hex6Colour(e.subColor)) who.style.color = e.subColor;
  info.append(el('div', 'rfm-upnext-name', e.title || 'Untitled'), who);
  row.append(el('span', 'rfm-upnext-pos', String(i + 1)), coverElement(thumbnailOf(idOf(e)), 'rfm-upnext-cover'), info);
  const canPlay = dj || (playable && e.id !== undefined && e.id !== null && e.id !== '');
  if (canPlay) {
    row.tabIndex = 0;
    row.title = 'Play now';
    row.classList.add('playable');
    const playIt = () => (dj ? mp.booth.jump(i) : sendAction(mp, 'jump', { entryId: e.id }));
    row.addEventListener('click', playIt);
    row.addEventListener('keydown', (k) => { if (k.key === 'Enter' || k.key === ' ') { k.preventDefault(); playIt(); } });
  }
  if (dj) {
    const rm = button('rfm-remove-btn', '×', { title: 'Remove from queue' });
    rm.addEventListener('click', (k) => { k.stopPropagation(); mp.booth.remove(i); });
    row.append(rm);
  }
  return row;
}

const added = (mp, videoId) => (isDj(mp)
  ? mp.booth.state.current?.videoId === videoId || mp.booth.state.queue.some((q) => q.videoId === videoId)
  : youtubeIdOf(mp.shared.active?.url) === videoId || mp.shared.queue.some((q) => youtubeIdOf(q.url) === videoId));

function addResult(mp, r) {
  if (!isVideoId(r.videoId)) return;
  if (isDj(mp)) mp.booth.add({ videoId: r.videoId, title: r.title, channel: r.channel });
  else sendAction(mp, 'add', { videoId: r.videoId, title: r.title || '' });
}

function drawResults(mp, list, query, redraw = false) {
  const { results, resCount } = mp.ui;
  if (!redraw && !list.length) {
    results.replaceChildren(el('div', 'rfm-empty', `No results for "${query}"`));
    resCount.textContent = '';
    return;
  }
  results.replaceChildren(...list.map((r) => resultRow(mp, r)));
  resCount.textContent = String(list.length);
}

function resultRow(mp, r) {
  const row = el('div', 'rfm-result');
  const name = el('div', 'rfm-result-title', r.title || 'Untitled');
  const info = el('div', 'rfm-result-info');
  info.append(name, el('div', 'rfm-result-channel', r.channel || ''));
  const isAdded = added(mp, r.videoId);
  const add = button('rfm-add-btn', isAdded ? '✓' : '+',
    { title: isAdded ? 'Added' : (isDj(mp) ? 'Add to DJ queue' : 'Add to room queue') });
  add.disabled = isAdded;
  const doAdd = () => {
    if (add.disabled) return;
    addResult(mp, r);
    add.textContent = '✓';
    add.title = 'Added';
    add.disabled = true;
  };
  add.addEventListener('click', doAdd);
  name.addEventListener('dblclick', doAdd);
  row.append(coverElement(r.thumbnail, 'rfm-result-cover'), info, add);
  row.dataset.videoId = isVideoId(r.videoId) ? r.videoId : '';
  mp.rowRecords.set(row, { videoId: r.videoId, title: r.title, channel: r.channel });
  return row;
}

function onResults(mp, p) {
  if (!mp.pendingSearch || p?.code !== mp.code || mp.root.dataset.mplView) return;
  const list = (Array.isArray(p.results) ? p.results : []).filter((r) => r && typeof r === 'object')
    .map((r) => ({ videoId: String(r.videoId ?? ''), title: String(r.title ?? ''), channel: String(r.channel ?? ''), thumbnail: r.thumbnail }));
  const offset = Number(p.offset) || 0;
  mp.resultsList = offset === 0 ? list : [...mp.resultsList, ...list];
  mp.resultsQuery = String(p.query ?? '');
  if (!mp.resultsList.length) drawResults(mp, [], mp.resultsQuery);
  else drawResults(mp, mp.resultsList, mp.resultsQuery, true);
  const { more } = mp.ui;
  more.textContent = 'Load more';
  more.style.display = list.length >= 5 ? '' : 'none';
  more.onclick = () => {
    more.textContent = 'Loading…';
    sendAction(mp, 'search', { query: mp.resultsQuery, offset: offset + list.length });
  };
}

function search(mp, query, label = 'Results') {
  const q = String(query ?? '').trim();
  if (!q) return;
  mp.ui.resLabel.textContent = label;
  mp.ui.results.replaceChildren(el('div', 'rfm-spinner'));
  mp.pendingSearch = true;
  sendAction(mp, 'search', { query: q, offset: 0 });
}

const trending = (mp) => search(mp, 'top hits', 'Trending now');

function clearSearch(mp) {
  mp.ui.field.value = '';
  mp.ui.clear.style.display = 'none';
  sendAction(mp, 'exitSearch');
  mp.ui.resLabel.textContent = 'Trending now';
  trending(mp);
}

// The pop-out page: the panel, its window events and the DJ booth's hidden player.
export async function openMusicPopout() {
  const code = queryParam('code') || '';
  const root = byId('music-popout-view');
  if (!root || !code) return;
  root.style.display = '';
  const roomName = channelOf(code)?.name || '';
  try { Promise.resolve(currentWindow()?.setTitle(`Music${roomName ? ` — ${roomName}` : ''}`)).catch(() => {}); } catch { /* none */ }
  const me = clientState.me;
  let said = false;
  // Until the window listens for the room's answers and has said hello, a search waits: its
  // answer would have nobody to reach.
  let listening = null;
  const ready = new Promise((resolve) => { listening = resolve; });
  const emitAction = (action, data) => emit('music-panel-action', { code, action, data });
  const send = (action, data = {}) => {
    if (action === 'search') ready.then(() => emitAction(action, data));
    else emitAction(action, data);
  };
  const bye = () => {
    if (said) return;
    said = true;
    send('bye');
  };
  const djPlayer = (onEvent, currentId) => {
    const p = videoPlayer({ container: document.body, query: '', minVersion: 0, videoId: currentId,
      embedParams: 'autoplay=1&controls=0&playsinline=1&enablejsapi=1', fallbackReadyMs: PLAYER_READY_MS,
      frame: { id: `room-dj-iframe-${code}`, width: '200px', height: '200px', hidden: true } });
    for (const name of ['ready', 'state', 'error', 'giveup']) p.on(name, (d) => onEvent(name, d));
    return p;
  };
  const panel = mountMusicPanel(root, {
    code, roomName, send, pin: pinButton(), djPlayer,
    mayJump: () => !!me?.isAdmin || holdsPermissionItself(me, 'manage_music_queue'),
    close: () => { bye(); try { Promise.resolve(currentWindow()?.close()).catch(() => {}); } catch { /* gone */ } },
  });
  window.addEventListener('beforeunload', bye);
  try { currentWindow()?.onCloseRequested?.(() => bye()); } catch { /* none */ }
  if (hasFramework()) {
    await listen('music-panel-state', (ev) => panel.onState(ev?.payload));
    await listen('music-panel-results', (ev) => panel.onResults(ev?.payload));
    await listen('music-panel-dj', (ev) => panel.onDjCommand(ev?.payload));
    for (const at of HELLO_AT_MS) setTimeout(() => panel.hello(), at);
    setTimeout(listening, 0);
  } else listening();
  if (window.QVMusicPlaylists?.mount) {
    try {
      window.QVMusicPlaylists.mount({
        panel: root, code, apiBase: apiUrl(''), token: () => token(), isDJ: () => panel.isDj(), thumb: (id) => thumbnailOf(id),
        songOf: (row) => panel.songOf(row),
        defaultName: () => `${roomName || 'Room'} mix`, restore: () => panel.trending(),
        getQueue: (dj) => (dj
          ? [panel.booth.state.current, ...panel.booth.state.queue].filter(Boolean).map((t) => ({ url: musicWatchUrl(t.videoId), title: t.title, artist: t.channel }))
          : panel.sharedTracks?.() || []),
        play: (tracks, mode, name) => {
          if (panel.isDj()) return panel.booth.playTracks(tracks.map((t) => ({ videoId: window.QVMusicPlaylists.videoIdOf(t), title: t.title, channel: t.artist })), mode);
          send('addTracks', { tracks, name });
          return tracks.length;
        },
      });
    } catch (e) { console.error(e); }
  }
  setTimeout(() => { if (!field(root)?.value && !root.dataset.mplView) panel.trending(); }, TRENDING_MS);
  setTimeout(() => panel.focus(), FOCUS_MS);
}

const field = (root) => root.querySelector('.rfm-search-input');
