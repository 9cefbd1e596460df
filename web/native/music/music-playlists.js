// Saved music playlists in the music pop-out: mountMusicPlaylists adds them to a panel; videoIdOf and
// toTrack read tracks (the page global QVMusicPlaylists of js/music-playlists.js).
import { button, el } from '../ui/elements.js';
import { relativeTime } from '../util/relative-time.js';
import { failureText, flash, pathOf, PLAYLIST_TIMES, playlistRequest } from './playlist-parts.js';
import { closeSheet, freeName, namePrompt, openSheet, replaceButton, sendFromSheet, sheetsOver } from './playlist-sheet.js';

const LIMIT = 500;
const LAST_SUFFIX = 998;
const DRAG_PX = 3;
const ID = /^[A-Za-z0-9_-]{11}$/;

export function videoIdOf(track) {
  if (!track || typeof track !== 'object') return '';
  if (typeof track.videoId === 'string' && ID.test(track.videoId)) return track.videoId;
  const url = String(track.url || '');
  const m = /youtu\.be\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url) ||
    /[?&]v=([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url) ||
    /\/(?:embed|shorts|live)\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url);
  return m ? m[1] : '';
}

function isWeb(url) {
  try {
    const u = new URL(String(url));
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch { return false; }
}

export function toTrack(x) {
  if (!x || typeof x !== 'object') return null;
  let url = typeof x.url === 'string' && x.url ? x.url : '';
  if (!url && typeof x.videoId === 'string' && ID.test(x.videoId)) url = `https://music.youtube.com/watch?v=${x.videoId}`;
  if (!isWeb(url)) return null;
  const title = String(x.title ?? '').trim() || 'Untitled track';
  return { url, title, artist: String(x.artist || x.channel || '').trim() };
}

const phrase = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
const tracksOf = (list) => (list || []).map(toTrack).filter(Boolean);
const nameOf = (p) => String(p.name ?? '');

const STYLE = '.mpl-flash{position:absolute;left:50%;bottom:12px;transform:translateX(-50%);padding:6px 12px;border-radius:8px;' +
  'background:#2d3436;color:#fff;z-index:50}.mpl-flash.error{background:#c0392b}.mpl-sheet{position:absolute;inset:0;' +
  'background:rgba(0,0,0,.45);display:flex;align-items:center;justify-content:center;z-index:40}.mpl-sheet-card{background:' +
  'var(--bg-secondary,#222);padding:14px;border-radius:10px;min-width:240px;max-width:90%}.mpl-row{display:flex;gap:8px;' +
  'align-items:center;padding:4px 0}.mpl-row.dragging{opacity:.6}.mpl-cover{width:36px;height:36px;object-fit:cover}';

function injectStyle() {
  if (document.getElementById('mpl-style')) return;
  const s = document.createElement('style');
  s.id = 'mpl-style';
  s.textContent = STYLE;
  document.head.appendChild(s);
}

// o: { panel, apiBase, token(), isDJ(), getQueue(dj), play(tracks, mode, name) → taken, restore(), songOf(row),
// thumb(id), defaultName() }. The view's state is m: view null, 'list' or 'detail'; playlists, the summaries
// (null until loaded); open, the whole playlist shown in detail.
export function mountMusicPlaylists(o) {
  const panel = o?.panel;
  if (!panel) return null;
  if (panel.__mpl) return panel.__mpl;
  injectStyle();
  const m = {
    o, panel, view: null, playlists: null, open: null, savedHeading: '',
    results: panel.querySelector('.rfm-results'), heading: panel.querySelector('.rfm-results-label'),
    listBtn: button('mpl-lists-btn', 'Playlists', { title: 'Your playlists' }),
    sheets: sheetsOver(panel, 'mpl', { headRow: true, placeholder: 'New playlist name' }),
  };
  addHeadButtons(m);
  if (m.results) new MutationObserver(() => addBookmarks(m)).observe(m.results, { childList: true });
  giveWayToSongs(m);
  const handle = {
    open: () => openView(m),
    close: () => closeView(m, false),
    refresh: () => {
      if (m.view === 'detail' && m.open && !m.sheets.shown) openDetail(m, m.open.id);
      else if (m.view === 'list') loadList(m);
    },
    saveTracks: (tracks, title) => {
      const list = tracksOf(tracks);
      if (list.length) saveSheet(m, list, title || 'Save queue');
    },
  };
  panel.__mpl = handle;
  return handle;
}

const request = (m, method, path, body) => playlistRequest(m.o, 'music', method, path, body);
const isDj = (m) => !!m.o.isDJ();
const say = (m, text, kind) => flash(m.panel, 'mpl-flash', text, kind === 'error');
const failed = (m, e) => say(m, failureText(e), 'error');
const setView = (m, which) => { m.view = which; m.panel.dataset.mplView = which; };

// Up next's heading gets Save and Playlists.
function addHeadButtons(m) {
  const save = button('mpl-save-btn', 'Save', { title: 'Save Up next (with the current song) as a playlist' });
  m.panel.querySelector('.rfm-upnext-head')?.append(save, m.listBtn);
  save.addEventListener('click', () => {
    const tracks = tracksOf(m.o.getQueue(isDj(m)));
    if (!tracks.length) { say(m, 'Nothing to save yet — queue some songs first', 'error'); return; }
    saveSheet(m, tracks, 'Save queue');
  });
  m.listBtn.addEventListener('click', () => { if (m.view) closeView(m, true); else openView(m); });
}

// A bookmark on every search result.
function addBookmarks(m) {
  if (m.view || !m.results) return;
  m.results.querySelectorAll('.rfm-result').forEach((row) => {
    if (row.querySelector('.mpl-bookmark')) return;
    const add = row.querySelector('.rfm-add-btn');
    const b = button('mpl-bookmark', '🔖', { title: 'Save to a playlist' });
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      // The result's own record: the row shows "Untitled" for a song without a title.
      const t = toTrack(m.o.songOf?.(row));
      if (t) saveSheet(m, [t], 'Save song');
    });
    row.insertBefore(b, add || null);
  });
}

// The view replaces the results list for a while.
function openView(m) {
  setView(m, 'list');
  // "Load more" belongs to the search results the view replaces.
  const more = m.panel.querySelector('.rfm-more-btn');
  if (more) more.style.display = 'none';
  m.savedHeading = m.heading ? m.heading.textContent : '';
  if (m.heading) m.heading.textContent = 'Playlists';
  m.listBtn.classList.add('active');
  loadList(m);
}

function closeView(m, restore) {
  if (!m.view) return;
  m.view = null;
  m.open = null;
  delete m.panel.dataset.mplView;
  if (m.heading) m.heading.textContent = m.savedHeading || 'Trending now';
  m.listBtn.classList.remove('active');
  m.results?.replaceChildren();
  closeSheet(m.sheets);
  if (restore) m.o.restore();
}

// A search, its clearing and a tab's change are about songs: the view gives way to the first two and is
// drawn again for the tab.
function giveWayToSongs(m) {
  const leave = () => { if (m.view) closeView(m, false); };
  const field = m.panel.querySelector('.rfm-search-input');
  if (field) {
    field.addEventListener('input', leave, true);
    field.addEventListener('keydown', (e) => { if (e.key === 'Enter') leave(); }, true);
  }
  ['.rfm-search-btn', '.rfm-clear-btn'].forEach((sel) => m.panel.querySelector(sel)?.addEventListener('click', leave, true));
  m.panel.querySelectorAll('.rfm-tab').forEach((t) => {
    t.addEventListener('click', () => {
      setTimeout(() => { if (m.view === 'list') drawList(m); else if (m.view === 'detail') drawDetail(m); }, 0);
    });
  });
}

function coverOf(m, urls) {
  const ids = (urls || []).map((u) => videoIdOf({ url: u })).filter(Boolean);
  const box = el('div', 'mpl-covers');
  if (!ids.length) { box.textContent = '🎵'; return box; }
  (ids.length >= 4 ? ids.slice(0, 4) : ids.slice(0, 1)).forEach((id) => {
    const img = el('img', 'mpl-cover');
    img.alt = '';
    img.src = m.o.thumb ? m.o.thumb(id) : '';
    box.appendChild(img);
  });
  return box;
}

// An empty list's words, and a hint with its middle words in bold.
function emptyNote(text, before, bold, after) {
  const hint = el('div', 'mpl-note');
  hint.append(before, el('b', '', bold), after);
  const empty = el('div', 'mpl-empty');
  empty.append(el('div', '', text), hint);
  return empty;
}

function loadList(m) {
  if (!m.results) return;
  m.results.replaceChildren(el('div', 'rfm-spinner'));
  request(m, 'GET', '').then((d) => {
    m.playlists = Array.isArray(d.playlists) ? d.playlists.filter((p) => p && typeof p === 'object') : [];
    if (m.view === 'list') drawList(m);
  }).catch((e) => {
    m.playlists = m.playlists || [];
    failed(m, e);
    if (m.view === 'list') drawList(m);
  });
}

function drawList(m) {
  const bar = el('div', 'mpl-bar');
  const newBtn = button('mpl-new-btn', 'New', { onClick: () => newSheet(m) });
  const back = button('mpl-close-btn', '✕', { title: 'Back to songs', onClick: () => closeView(m, true) });
  bar.append(el('span', 'mpl-count', m.playlists ? phrase(m.playlists.length, 'playlist') : 'Your playlists'), newBtn, back);
  const nodes = [bar];
  if (m.playlists && !m.playlists.length) {
    nodes.push(emptyNote('No playlists yet.', 'Hit ', 'Save', ' on Up next to keep this queue, or the bookmark on any song.'));
  }
  (m.playlists || []).forEach((p) => nodes.push(listRow(m, p)));
  if (!m.playlists) nodes.push(el('div', 'rfm-spinner'));
  m.results.replaceChildren(...nodes);
}

function listRow(m, p) {
  const row = el('div', 'mpl-row mpl-list-row');
  row.tabIndex = 0;
  const count = Number(p.count) || 0;
  const info = el('div', 'mpl-info');
  info.append(el('div', 'mpl-name', nameOf(p)),
    el('div', 'mpl-sub', phrase(count, 'track') + (p.updatedAt ? ` · ${relativeTime(p.updatedAt, PLAYLIST_TIMES)}` : '')));
  const play = button('mpl-play-btn', '▶', { title: isDj(m) ? 'Play now' : 'Add all to the room queue' });
  play.disabled = !count;
  play.addEventListener('click', (e) => {
    e.stopPropagation();
    request(m, 'GET', pathOf(p.id)).then((d) => { playTracks(m, d.playlist?.tracks || [], 'play', p.name); })
      .catch((x) => failed(m, x));
  });
  row.append(coverOf(m, p.covers), info, play);
  const go = () => openDetail(m, p.id);
  row.addEventListener('click', go);
  row.addEventListener('keydown', (e) => { if (e.key === 'Enter') go(); });
  return row;
}

function openDetail(m, id) {
  setView(m, 'detail');
  m.results.replaceChildren(el('div', 'rfm-spinner'));
  request(m, 'GET', pathOf(id)).then((d) => {
    m.open = d.playlist && typeof d.playlist === 'object' ? d.playlist : { id, name: '', tracks: [] };
    m.open.tracks = Array.isArray(m.open.tracks) ? m.open.tracks : [];
    if (m.view === 'detail') drawDetail(m);
  }).catch((e) => { failed(m, e); setView(m, 'list'); drawList(m); });
}

function putTracks(m, tracks) {
  return request(m, 'PUT', pathOf(m.open.id), { tracks }).then((d) => {
    if (d.playlist) m.open = d.playlist;
    else m.open.tracks = tracks;
    drawDetail(m);
  }).catch((e) => failed(m, e));
}

function drawDetail(m) {
  if (!m.open) return;
  const { tracks } = m.open;
  const nodes = [detailBar(m, tracks), detailActions(m, tracks)];
  if (!tracks.length) nodes.push(emptyNote('This playlist is empty.', 'Use the bookmark on a song, or ', 'Add queue', '.'));
  const list = el('div', 'mpl-tracks');
  tracks.forEach((t, i) => list.appendChild(trackRow(m, tracks, i, list)));
  nodes.push(list);
  m.results.replaceChildren(...nodes);
}

function detailBar(m, tracks) {
  const bar = el('div', 'mpl-bar');
  const back = button('mpl-back-btn', '‹', { title: 'All playlists' });
  back.addEventListener('click', () => { setView(m, 'list'); m.open = null; loadList(m); });
  const name = el('span', 'mpl-detail-name', nameOf(m.open));
  name.title = 'Click to rename';
  name.addEventListener('click', () => renameSheet(m));
  bar.append(back, name, el('span', 'mpl-count', phrase(tracks.length, 'track')));
  return bar;
}

function detailActions(m, tracks) {
  const actions = el('div', 'mpl-actions');
  const play = button('mpl-detail-play', isDj(m) ? 'Play' : 'Add to room', { onClick: () => playTracks(m, tracks, 'play', m.open.name) });
  play.disabled = !tracks.length;
  const shuffle = button('mpl-shuffle', 'Shuffle', { onClick: () => playTracks(m, shuffled(tracks), 'play', m.open.name) });
  shuffle.disabled = tracks.length < 2;
  actions.append(play, shuffle);
  if (isDj(m)) actions.append(button('mpl-upnext', 'Up next', { onClick: () => playTracks(m, tracks, 'queue', m.open.name) }));
  actions.append(button('mpl-add-queue', 'Add queue', { title: 'Add the current queue to this playlist', onClick: () => appendQueue(m) }),
    button('mpl-rename', 'Rename', { onClick: () => renameSheet(m) }), button('mpl-delete', 'Delete', { onClick: () => deleteSheet(m) }));
  return actions;
}

function shuffled(tracks) {
  const copy = tracks.slice();
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

// The current queue added to the end of the open playlist.
function appendQueue(m) {
  const q = tracksOf(m.o.getQueue(isDj(m)));
  if (!q.length) { say(m, 'The queue is empty', 'error'); return; }
  request(m, 'PUT', pathOf(m.open.id), { append: q }).then((d) => {
    if (d.playlist) m.open = d.playlist;
    say(m, `Added ${phrase(q.length - (Number(d.skipped) || 0), 'track')} to “${m.open.name}”`);
    skippedNote(m, d);
    drawDetail(m);
  }).catch((e) => failed(m, e));
}

function trackRow(m, tracks, i, list) {
  const t = tracks[i];
  const row = el('div', 'mpl-row mpl-track');
  const grip = el('span', 'mpl-grip', '⋮⋮');
  grip.title = 'Drag to reorder';
  grip.addEventListener('pointerdown', (e) => startDrag(m, e, row, list));
  const info = el('div', 'mpl-info');
  info.append(el('div', 'mpl-name', String(t.title || 'Untitled track')), el('div', 'mpl-sub', String(t.artist || '')));
  const play = button('mpl-track-play', '▶', { title: isDj(m) ? 'Play from here' : 'Add to the room queue',
    onClick: () => playTracks(m, isDj(m) ? tracks.slice(i) : [t], 'play', m.open.name) });
  const rm = button('mpl-track-remove', '×', { title: 'Remove from playlist',
    onClick: () => putTracks(m, tracks.filter((_, k) => k !== i)) });
  row.dataset.index = String(i);
  row.append(grip, el('span', 'mpl-pos', String(i + 1)), coverOf(m, [t.url]), info, play, rm);
  return row;
}

// Reordering by the grip: 3 px before the row moves; the new order is sent when it changed.
function startDrag(m, e, row, list) {
  if (e.button !== 0) return;
  e.preventDefault();
  const startY = e.clientY;
  let moving = false;
  try { e.target.setPointerCapture(e.pointerId); } catch { /* not captured */ }
  const move = (p) => {
    if (!moving && Math.abs(p.clientY - startY) < DRAG_PX) return;
    moving = true;
    row.classList.add('dragging');
    const before = [...list.children].find((c) => {
      if (c === row) return false;
      const r = c.getBoundingClientRect();
      return r.top + r.height / 2 > p.clientY;
    });
    list.insertBefore(row, before || null);
  };
  const up = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    row.classList.remove('dragging');
    if (!moving) return;
    const order = [...list.children].map((c) => Number(c.dataset.index));
    if (order.every((v, k) => v === k)) return;
    putTracks(m, order.map((k) => m.open.tracks[k]));
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
}

function playTracks(m, tracks, mode, name) {
  const list = tracksOf(tracks);
  if (!list.length) { say(m, 'That playlist is empty', 'error'); return; }
  const taken = Number(m.o.play(list, mode, name)) || 0;
  if (!isDj(m)) say(m, `Adding ${phrase(list.length, 'track')} to the room queue`);
  else if (!taken) say(m, 'DJ mode plays YouTube tracks only — none in this playlist', 'error');
  else if (mode === 'queue') say(m, `Added ${phrase(taken, 'track')} to Up next`);
  else say(m, `Playing ${name ? `“${name}” · ` : ''}${phrase(taken, 'track')}`);
}

// The sheets.
const names = (m) => (m.playlists || []).map((p) => p.name);

function withPlaylists(m, fn) {
  if (m.playlists) { fn(); return; }
  request(m, 'GET', '').then((d) => { m.playlists = Array.isArray(d.playlists) ? d.playlists : []; fn(); })
    .catch((e) => { m.playlists = []; failed(m, e); fn(); });
}

// What did not fit: the server's count plus what was cut before sending.
function skippedNote(m, d, cut = 0) {
  const n = (Number(d?.skipped) || 0) + cut;
  if (n) say(m, `${phrase(n, 'track')} skipped — a playlist holds up to ${LIMIT}`, 'info');
}

// Tracks saved as a new playlist, or added to one of the user's, or in place of its tracks.
function saveSheet(m, tracks, title) {
  withPlaylists(m, () => {
    openSheet(m.sheets, title, (c) => {
      c.appendChild(el('div', 'mpl-sheet-count', phrase(tracks.length, 'track')));
      c.appendChild(saveAsNew(m, c, tracks));
      c.appendChild(el('div', 'mpl-sheet-sub', tracks.length > 1 ? 'Or update a playlist' : 'Or add to a playlist'));
      if (!m.playlists.length) c.appendChild(el('div', 'mpl-note', 'No playlists yet — name one above.'));
      m.playlists.forEach((p) => c.appendChild(saveInto(m, c, tracks, p)));
    });
  });
}

function saveAsNew(m, card, tracks) {
  const [f, save] = namePrompt(m.sheets, freeName(m.o.defaultName?.() || 'My playlist', names(m), LAST_SUFFIX), 'mpl-sheet-save', 'Save',
    (name) => {
      const sent = tracks.slice(0, LIMIT);
      sendFromSheet(m.sheets, card, () => request(m, 'POST', '', { name, tracks: sent }), (d) => {
        say(m, `Saved “${name}” · ${phrase(sent.length - (Number(d.skipped) || 0), 'track')}`);
        skippedNote(m, d, tracks.length - sent.length);
        m.playlists = null;
        if (m.view) loadList(m);
      }, (e) => failed(m, e));
    });
  f.addEventListener('keydown', (e) => { if (e.key === 'Enter') save.click(); });
  const row = el('div', 'mpl-row');
  row.append(f, save);
  return row;
}

// A playlist of the user's with its Add, and its Replace when several tracks would go in place of some.
function saveInto(m, card, tracks, p) {
  const row = el('div', 'mpl-row');
  const add = button('mpl-sheet-add', 'Add', { onClick: () => {
    sendFromSheet(m.sheets, card, () => request(m, 'PUT', pathOf(p.id), { append: tracks }), (d) => {
      say(m, `Added ${phrase(tracks.length - (Number(d.skipped) || 0), 'track')} to “${p.name}”`);
      skippedNote(m, d);
    }, (e) => failed(m, e));
  } });
  row.append(el('span', 'mpl-name', nameOf(p)), add);
  if (tracks.length > 1 && Number(p.count) > 0) {
    row.appendChild(replaceButton(m.sheets, { title: 'Replace its tracks with these', asking: `Replace ${phrase(tracks.length, 'track')}?` }, () => {
      const sent = tracks.slice(0, LIMIT);
      sendFromSheet(m.sheets, card, () => request(m, 'PUT', pathOf(p.id), { tracks: sent }), (d) => {
        say(m, `Replaced “${p.name}” · ${phrase(sent.length - (Number(d.skipped) || 0), 'track')}`);
        skippedNote(m, d, tracks.length - sent.length);
      }, (e) => failed(m, e));
    }));
  }
  return row;
}

function newSheet(m) {
  openSheet(m.sheets, 'New playlist', (c) => {
    c.append(...namePrompt(m.sheets, freeName('My playlist', names(m), LAST_SUFFIX), 'mpl-sheet-save', 'Create', (name) => {
      sendFromSheet(m.sheets, c, () => request(m, 'POST', '', { name, tracks: [] }), (d) => {
        say(m, `Created “${name}”`);
        if (d.playlist && d.playlist.id !== undefined) openDetail(m, d.playlist.id);
      }, (e) => failed(m, e));
    }));
  });
}

function renameSheet(m) {
  if (!m.open) return;
  openSheet(m.sheets, 'Rename playlist', (c) => {
    c.append(...namePrompt(m.sheets, String(m.open.name || ''), 'mpl-sheet-save', 'Rename', (name) => {
      if (name === m.open.name) { closeSheet(m.sheets); return; }
      sendFromSheet(m.sheets, c, () => request(m, 'PUT', pathOf(m.open.id), { name }), (d) => {
        m.open = d.playlist || Object.assign(m.open, { name });
        drawDetail(m);
      }, (e) => failed(m, e));
    }));
  });
}

function deleteSheet(m) {
  if (!m.open) return;
  openSheet(m.sheets, 'Delete playlist', (c) => {
    const text = el('div', 'mpl-note');
    text.append('Delete ', el('b', '', String(m.open.name || '')), ` and its ${phrase(m.open.tracks.length, 'track')}? This can't be undone.`);
    const cancel = button('mpl-sheet-cancel', 'Cancel', { onClick: () => closeSheet(m.sheets) });
    const del = button('mpl-sheet-delete danger', 'Delete', { onClick: () => {
      const { name, id } = m.open;
      sendFromSheet(m.sheets, c, () => request(m, 'DELETE', pathOf(id)), () => {
        say(m, `Deleted “${name}”`);
        setView(m, 'list');
        m.open = null;
        loadList(m);
      }, (e) => failed(m, e));
    } });
    c.append(text, cancel, del);
  });
}
