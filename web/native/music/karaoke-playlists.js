// Saved karaoke playlists in the karaoke pop-out: mountKaraokePlaylists adds them to a karaoke view (the
// page global QVKaraokePlaylists of js/karaoke-playlists.js).
import { button, el } from '../ui/elements.js';
import { relativeTime } from '../util/relative-time.js';
import { failureText, flash, pathOf, PLAYLIST_TIMES, playlistRequest } from './playlist-parts.js';
import { closeSheet, freeName, namePrompt, openSheet, replaceButton, sendFromSheet, sheetsOver } from './playlist-sheet.js';

const LIMIT = 200;
const ID = /^[A-Za-z0-9_-]{11}$/;

const phrase = (n) => `${n} song${n === 1 ? '' : 's'}`;
function track(s) {
  if (!s || typeof s !== 'object' || !ID.test(String(s.videoId || ''))) return null;
  return { videoId: s.videoId, title: String(s.title || '').trim() || 'Untitled song', channel: String(s.channel || ''),
    embeddable: s.embeddable !== false, thumbnail: typeof s.thumbnail === 'string' ? s.thumbnail : '' };
}
// "My karaoke", then "My karaoke 2", 3, … with no end, compared case-insensitively.
const suggestedName = (playlists) => freeName('My karaoke', playlists.map((p) => p.name));
const nameOf = (p) => String(p.name ?? '');

// o: { overlay (the karaoke view), apiBase, token(), getCurrent(), getUpNext(), playNow(song), addToQueue(song),
// songOf(row), thumb(id) }. The add-on's state is k: its tab and panel, and playlists, the summaries of the
// list last drawn (null before).
export function mountKaraokePlaylists(o) {
  const view = o?.overlay;
  if (!view) return null;
  if (view.__kpl) return view.__kpl;
  const k = {
    o, view, playlists: null, sheets: sheetsOver(view, 'kpl'),
    tab: button('karaoke-tab karaoke-tab-playlists', 'Playlists'), panel: el('div', 'kpl-panel'),
  };
  addTab(k);
  addQueueButtons(k);
  const handle = { flash: (text, kind) => say(k, text, kind), open: () => k.tab.click() };
  view.__kpl = handle;
  return handle;
}

const request = (k, method, path, body) => playlistRequest(k.o, 'karaoke', method, path, body);
const say = (k, text, kind) => flash(k.view, 'kpl-flash', text, kind === 'error');
const failed = (k, e) => say(k, failureText(e), 'error');
// The video ids playing and queued.
const known = (k) => [k.o.getCurrent()].concat(k.o.getUpNext() || []).filter(Boolean).map((s) => s.videoId);

// The Playlists tab and its panel, in place of the view's lists while it is chosen.
function addTab(k) {
  const { view, tab, panel } = k;
  panel.style.display = 'none';
  view.querySelector('.karaoke-tabs')?.appendChild(tab);
  view.insertBefore(panel, view.querySelector('.karaoke-footer'));
  tab.addEventListener('click', () => {
    view.querySelectorAll('.karaoke-tab').forEach((t) => { t.classList.toggle('active', t === tab); });
    ['.karaoke-results', '.karaoke-queue', '.karaoke-footer'].forEach((s) => {
      const x = view.querySelector(s);
      if (x) x.style.display = 'none';
    });
    panel.style.display = '';
    loadList(k);
  });
  view.addEventListener('karaoke-tab', () => {
    tab.classList.remove('active');
    panel.style.display = 'none';
    closeSheet(k.sheets);
  });
}

// The queue's bar, and the button on every result and queue entry.
function addQueueButtons(k) {
  const { o, view } = k;
  const queue = view.querySelector('.karaoke-queue');
  const bar = el('div', 'kpl-queue-bar');
  const addAll = button('kpl-add-all', 'Add to Playlist', { title: 'Add Now Playing + Up Next to a new or existing playlist' });
  const lists = button('kpl-open', 'Playlists', { title: 'Your karaoke playlists (work in every room)' });
  bar.append(addAll, lists);
  addAll.addEventListener('click', () => {
    const songs = [o.getCurrent()].concat(o.getUpNext() || []).map(track).filter(Boolean);
    if (!songs.length) { say(k, 'Nothing to save yet, queue some songs first', 'error'); return; }
    addSheet(k, songs, 'Add Queue to Playlist');
  });
  lists.addEventListener('click', () => { k.tab.click(); });
  const decorate = () => {
    if (queue && !queue.contains(bar)) queue.insertBefore(bar, queue.firstChild);
    view.querySelectorAll('.karaoke-result, .karaoke-queue-item').forEach((row) => {
      if (row.querySelector('.kpl-add-one')) return;
      const b = button('kpl-add-one', '＋♪', { title: 'Add to Playlist' });
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        // The song's own record, where it plays and its title, not the words the row shows.
        const s = track(o.songOf ? o.songOf(row) : null);
        if (s) addSheet(k, [s], 'Add to Playlist');
      });
      row.appendChild(b);
    });
  };
  new MutationObserver(decorate).observe(view, { childList: true, subtree: true });
  decorate();
}

function loadList(k) {
  k.panel.replaceChildren(el('div', 'kpl-spinner'));
  request(k, 'GET', '').then((d) => {
    k.playlists = Array.isArray(d.playlists) ? d.playlists.filter((p) => p && typeof p === 'object') : [];
    drawList(k);
  }).catch((e) => { failed(k, e); k.playlists = []; drawList(k); });
}

// Four pictures when four of the playlist's videos are known, else the first one.
function coverOf(k, ids) {
  const videos = (Array.isArray(ids) ? ids : []).filter((id) => ID.test(String(id || '')));
  const box = el('div', `kpl-covers${videos.length >= 4 ? ' kpl-covers-four' : ''}`);
  if (!videos.length || !k.o.thumb) { box.textContent = '🎵'; return box; }
  (videos.length >= 4 ? videos.slice(0, 4) : videos.slice(0, 1)).forEach((id) => {
    const img = el('img', 'kpl-cover');
    img.alt = '';
    img.src = k.o.thumb(id);
    box.appendChild(img);
  });
  return box;
}

function drawList(k) {
  const head = el('div', 'kpl-bar');
  head.append(el('span', '', 'Your playlists'), button('kpl-new', 'New', { onClick: () => newSheet(k) }));
  const nodes = [head];
  if (!k.playlists.length) {
    nodes.push(el('div', 'kpl-empty', 'No playlists yet'),
      el('div', 'kpl-note', 'Tap “Add to Playlist” on any song or on the Queue tab to start one. Playlists are yours and work in every room.'));
  }
  k.playlists.forEach((p) => {
    const row = el('div', 'kpl-row');
    const n = Number(p.count) || 0;
    row.append(coverOf(k, p.covers), el('span', 'kpl-name', nameOf(p)),
      el('span', 'kpl-sub', phrase(n) + (p.updatedAt ? ` · ${relativeTime(p.updatedAt, PLAYLIST_TIMES)}` : '')));
    const play = button('kpl-play', '▶', { title: 'Play now (rest goes to the queue)' });
    const q = button('kpl-queue', '＋', { title: 'Add all to the queue' });
    play.addEventListener('click', (e) => { e.stopPropagation(); withTracks(k, p.id, playAll); });
    q.addEventListener('click', (e) => { e.stopPropagation(); withTracks(k, p.id, queueAll); });
    row.append(play, q);
    row.addEventListener('click', () => openDetail(k, p.id));
    nodes.push(row);
  });
  k.panel.replaceChildren(...nodes);
}

function withTracks(k, id, fn) {
  request(k, 'GET', pathOf(id)).then((d) => { fn(k, (d.playlist && Array.isArray(d.playlist.tracks)) ? d.playlist.tracks : []); })
    .catch((e) => failed(k, e));
}

// Songs into the queue that are neither playing nor queued; how many went in.
function queueNew(k, songs) {
  const have = known(k);
  let n = 0;
  songs.forEach((s) => {
    if (have.indexOf(s.videoId) >= 0) return;
    k.o.addToQueue(s);
    have.push(s.videoId);
    n++;
  });
  return n;
}

function playAll(k, tracks) {
  const list = tracks.map(track).filter(Boolean);
  if (!list.length) { say(k, 'That playlist is empty', 'error'); return; }
  k.o.playNow(list[0]);
  const queued = queueNew(k, list.slice(1));
  say(k, `Playing “${list[0].title}”${queued ? ` · ${phrase(queued)} queued` : ''}`);
}

function queueAll(k, tracks) {
  const n = queueNew(k, tracks.map(track).filter(Boolean));
  say(k, n ? `Added ${phrase(n)} to the queue` : 'Already in the queue');
}

function openDetail(k, id) {
  request(k, 'GET', pathOf(id)).then((d) => { drawDetail(k, d.playlist || { id, name: '', tracks: [] }); }).catch((e) => failed(k, e));
}

function drawDetail(k, p) {
  const tracks = Array.isArray(p.tracks) ? p.tracks : [];
  const play = button('kpl-detail-play', 'Play', { onClick: () => playAll(k, tracks) });
  const qa = button('kpl-detail-queue', 'Queue all', { onClick: () => queueAll(k, tracks) });
  play.disabled = qa.disabled = !tracks.length;
  const nodes = [button('kpl-back', '‹ All playlists', { onClick: () => loadList(k) }), el('div', 'kpl-detail-name', String(p.name || '')), play, qa,
    button('kpl-rename', 'Rename', { onClick: () => renameSheet(k, p) }), button('kpl-delete', 'Delete playlist', { onClick: () => deleteSheet(k, p) })];
  if (!tracks.length) {
    nodes.push(el('div', 'kpl-empty', 'This playlist is empty'),
      el('div', 'kpl-note', 'Tap “Add to Playlist” on a search result or queued song to add it here.'));
  }
  tracks.forEach((t, i) => nodes.push(trackRow(k, p, tracks, i)));
  k.panel.replaceChildren(...nodes);
}

function trackRow(k, p, tracks, i) {
  const t = tracks[i];
  const row = el('div', 'kpl-track');
  const name = el('span', 'kpl-track-title', `${i + 1}. ${String(t.title || 'Untitled song')}`);
  name.addEventListener('click', () => {
    const s = track(t);
    if (s) { k.o.playNow(s); say(k, `Playing “${s.title}”`); }
  });
  const add = button('kpl-track-add', '+', { title: 'Add to queue', onClick: () => { const s = track(t); if (s) k.o.addToQueue(s); } });
  const rm = button('kpl-track-remove', '×', { title: 'Remove', onClick: () => {
    const rest = tracks.filter((_, n) => n !== i);
    request(k, 'PUT', pathOf(p.id), { tracks: rest }).then((d) => {
      say(k, `Removed “${t.title || 'Untitled song'}”`);
      drawDetail(k, d.playlist || Object.assign(p, { tracks: rest }));
    }).catch((e) => failed(k, e));
  } });
  row.append(name, add, rm);
  return row;
}

// Songs saved as a new playlist, or added to one of the user's, or in place of its songs.
function addSheet(k, songs, title) {
  request(k, 'GET', '').then((d) => (Array.isArray(d.playlists) ? d.playlists : [])).catch((e) => { failed(k, e); return []; })
    .then((all) => {
      openSheet(k.sheets, title, (c) => {
        const [f, create] = namePrompt(k.sheets, suggestedName(all), 'kpl-create', 'Create', (name) => {
          sendFromSheet(k.sheets, c, () => request(k, 'POST', '', { name, tracks: songs.slice(0, LIMIT) }), () => {
            say(k, `Created “${name}” with ${phrase(Math.min(songs.length, LIMIT))}`);
          }, (e) => failed(k, e));
        });
        c.append(el('div', 'kpl-label', 'New playlist'), f, create);
        c.append(el('div', 'kpl-label', 'Or add to a playlist'));
        if (!all.length) c.append(el('div', 'kpl-note', 'No playlists yet, name one above.'));
        all.forEach((p) => c.append(addInto(k, c, songs, p)));
      });
    });
}

// A playlist of the user's with its Add, and its Replace when several songs would go in place of some.
function addInto(k, card, songs, p) {
  const row = el('div', 'kpl-row');
  const add = button('kpl-sheet-add', 'Add', { onClick: () => {
    sendFromSheet(k.sheets, card, () => request(k, 'PUT', pathOf(p.id), { append: songs }), (d) => {
      const added = Number(d.added) || 0;
      const count = d.playlist && Array.isArray(d.playlist.tracks) ? d.playlist.tracks.length : Number(p.count) || 0;
      if (added) say(k, `Added ${phrase(added)} to “${p.name}”`);
      else if (count >= LIMIT) say(k, `“${p.name}” is full (${LIMIT} songs)`);
      else say(k, `Already in “${p.name}”`);
    }, (e) => failed(k, e));
  } });
  row.append(el('span', 'kpl-name', nameOf(p)), add);
  if (songs.length > 1 && Number(p.count) > 0) {
    row.append(replaceButton(k.sheets, { asking: `Replace ${phrase(songs.length)}?` }, () => {
      sendFromSheet(k.sheets, card, () => request(k, 'PUT', pathOf(p.id), { tracks: songs.slice(0, LIMIT) }), () => {
        say(k, `Replaced “${p.name}” · ${phrase(Math.min(songs.length, LIMIT))}`);
      }, (e) => failed(k, e));
    }));
  }
  return row;
}

function newSheet(k) {
  openSheet(k.sheets, 'New playlist', (c) => {
    c.append(...namePrompt(k.sheets, suggestedName(k.playlists || []), 'kpl-create', 'Create', (name) => {
      sendFromSheet(k.sheets, c, () => request(k, 'POST', '', { name, tracks: [] }), () => {
        say(k, `Created “${name}” with ${phrase(0)}`);
        loadList(k);
      }, (e) => failed(k, e));
    }));
  });
}

function renameSheet(k, p) {
  openSheet(k.sheets, 'Rename playlist', (c) => {
    c.append(...namePrompt(k.sheets, String(p.name || ''), 'kpl-rename-go', 'Rename', (name) => {
      if (name === p.name) { closeSheet(k.sheets); return; }
      sendFromSheet(k.sheets, c, () => request(k, 'PUT', pathOf(p.id), { name }), (d) => {
        say(k, `Renamed to “${name}”`);
        drawDetail(k, d.playlist || Object.assign(p, { name }));
      }, (e) => failed(k, e));
    }));
  });
}

function deleteSheet(k, p) {
  openSheet(k.sheets, 'Delete playlist', (c) => {
    const n = Array.isArray(p.tracks) ? p.tracks.length : 0;
    const t = el('div', 'kpl-note');
    t.append('Delete ', el('b', '', String(p.name || '')), ` (${phrase(n)})? This can’t be undone.`);
    const cancel = button('kpl-cancel', 'Cancel', { onClick: () => closeSheet(k.sheets) });
    const del = button('kpl-delete-go danger', 'Delete', { onClick: () => {
      sendFromSheet(k.sheets, c, () => request(k, 'DELETE', pathOf(p.id)), () => {
        say(k, `Deleted “${p.name}”`);
        loadList(k);
      }, (e) => failed(k, e));
    } });
    c.append(t, cancel, del);
  });
}
