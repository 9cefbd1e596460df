// Saved music playlists in the music pop-out: mountMusicPlaylists adds them to a panel; videoIdOf and
// toTrack read tracks (the page global QVMusicPlaylists of js/music-playlists.js).
import { agreedBody, apiAt } from '../net/http.js';
import { button, el } from '../ui/elements.js';
import { relativeTime } from '../util/relative-time.js';
import { flash as showFlash, holdButtons, PLAYLIST_TIMES } from './playlist-parts.js';

var LIMIT = 500;
var ID = /^[A-Za-z0-9_-]{11}$/;

export function videoIdOf(track) {
  if (!track || typeof track !== 'object') return '';
  if (typeof track.videoId === 'string' && ID.test(track.videoId)) return track.videoId;
  var url = String(track.url || '');
  var m = /youtu\.be\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url) ||
    /[?&]v=([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url) ||
    /\/(?:embed|shorts|live)\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url);
  return m ? m[1] : '';
}

function isWeb(url) {
  try { var u = new URL(String(url)); return u.protocol === 'http:' || u.protocol === 'https:'; } catch (e) { return false; }
}

export function toTrack(x) {
  if (!x || typeof x !== 'object') return null;
  var url = typeof x.url === 'string' && x.url ? x.url : '';
  if (!url && typeof x.videoId === 'string' && ID.test(x.videoId)) url = 'https://music.youtube.com/watch?v=' + x.videoId;
  if (!isWeb(url)) return null;
  var title = String(x.title == null ? '' : x.title).trim() || 'Untitled track';
  return { url: url, title: title, artist: String(x.artist || x.channel || '').trim() };
}

function phrase(n, word) { return n + ' ' + word + (n === 1 ? '' : 's'); }

// The suggestion cut to 70 characters, made unique case-insensitively with " 2" … " 998".
function uniqueName(base, names) {
  var b = Array.from(String(base || 'My playlist')).slice(0, 70).join('');
  var taken = {};
  (names || []).forEach(function (n) { taken[String(n).toLowerCase()] = true; });
  if (!taken[b.toLowerCase()]) return b;
  for (var i = 2; i <= 998; i++) if (!taken[(b + ' ' + i).toLowerCase()]) return b + ' ' + i;
  return b;
}

var STYLE = '.mpl-flash{position:absolute;left:50%;bottom:12px;transform:translateX(-50%);padding:6px 12px;border-radius:8px;' +
  'background:#2d3436;color:#fff;z-index:50}.mpl-flash.error{background:#c0392b}.mpl-sheet{position:absolute;inset:0;' +
  'background:rgba(0,0,0,.45);display:flex;align-items:center;justify-content:center;z-index:40}.mpl-sheet-card{background:' +
  'var(--bg-secondary,#222);padding:14px;border-radius:10px;min-width:240px;max-width:90%}.mpl-row{display:flex;gap:8px;' +
  'align-items:center;padding:4px 0}.mpl-row.dragging{opacity:.6}.mpl-cover{width:36px;height:36px;object-fit:cover}';

function injectStyle() {
  if (document.getElementById('mpl-style')) return;
  var s = document.createElement('style');
  s.id = 'mpl-style';
  s.textContent = STYLE;
  document.head.appendChild(s);
}

export function mountMusicPlaylists(o) {
  var panel = o && o.panel;
  if (!panel) return null;
  if (panel.__mpl) return panel.__mpl;
  injectStyle();
  var api = function (method, path, body) {
    return apiAt(o.apiBase + '/api/music/playlists' + path, { method: method, token: o.token(), json: body, cache: 'no-store' })
      .then(agreedBody);
  };
  var path = function (id) { return '/' + encodeURIComponent(String(id)); };
  var isDJ = function () { return !!o.isDJ(); };
  var view = null;       // null | 'list' | 'detail'
  var playlists = null;  // summaries
  var open = null;       // full playlist in detail
  var sheet = null;
  var savedHeading = '';
  var results = panel.querySelector('.rfm-results');
  var heading = panel.querySelector('.rfm-results-label');
  var field = panel.querySelector('.rfm-search-input');

  function flash(text, kind) { showFlash(panel, 'mpl-flash', text, kind === 'error'); }
  function failed(e) { flash((e && e.message) || 'Something went wrong', 'error'); }

  // Up next heading: Save and Playlists.
  var upHead = panel.querySelector('.rfm-upnext-head');
  var saveBtn = button('mpl-save-btn', 'Save', { title: 'Save Up next (with the current song) as a playlist' });
  var listBtn = button('mpl-lists-btn', 'Playlists', { title: 'Your playlists' });
  if (upHead) { upHead.appendChild(saveBtn); upHead.appendChild(listBtn); }
  saveBtn.addEventListener('click', function () {
    var tracks = (o.getQueue(isDJ()) || []).map(toTrack).filter(Boolean);
    if (!tracks.length) { flash('Nothing to save yet — queue some songs first', 'error'); return; }
    saveSheet(tracks, 'Save queue');
  });
  listBtn.addEventListener('click', function () { if (view) closeView(true); else openView(); });

  // Bookmarks on search results.
  function bookmarks() {
    if (view || !results) return;
    results.querySelectorAll('.rfm-result').forEach(function (row) {
      if (row.querySelector('.mpl-bookmark')) return;
      var add = row.querySelector('.rfm-add-btn');
      var b = button('mpl-bookmark', '🔖', { title: 'Save to a playlist' });
      b.addEventListener('click', function (e) {
        e.stopPropagation();
        // The result's own record: the row shows "Untitled" for a song without a title.
        var t = toTrack(o.songOf ? o.songOf(row) : null);
        if (t) saveSheet([t], 'Save song');
      });
      row.insertBefore(b, add || null);
    });
  }
  if (results) new MutationObserver(bookmarks).observe(results, { childList: true });

  // The view replaces the results list for a while.
  function openView() {
    view = 'list';
    panel.dataset.mplView = 'list';
    // "Load more" belongs to the search results the view replaces.
    var more = panel.querySelector('.rfm-more-btn');
    if (more) more.style.display = 'none';
    savedHeading = heading ? heading.textContent : '';
    if (heading) heading.textContent = 'Playlists';
    listBtn.classList.add('active');
    loadList();
  }
  function closeView(restore) {
    if (!view) return;
    view = null;
    open = null;
    delete panel.dataset.mplView;
    if (heading) heading.textContent = savedHeading || 'Trending now';
    listBtn.classList.remove('active');
    if (results) results.replaceChildren();
    closeSheet();
    if (restore) o.restore();
  }
  if (field) {
    field.addEventListener('input', function () { if (view) closeView(false); }, true);
    field.addEventListener('keydown', function (e) { if (e.key === 'Enter' && view) closeView(false); }, true);
  }
  ['.rfm-search-btn', '.rfm-clear-btn'].forEach(function (sel) {
    var b = panel.querySelector(sel);
    if (b) b.addEventListener('click', function () { if (view) closeView(false); }, true);
  });
  panel.querySelectorAll('.rfm-tab').forEach(function (t) {
    t.addEventListener('click', function () { setTimeout(function () { if (view === 'list') drawList(); else if (view === 'detail') drawDetail(); }, 0); });
  });

  function coverOf(urls) {
    var ids = (urls || []).map(function (u) { return videoIdOf({ url: u }); }).filter(Boolean);
    var box = el('div', 'mpl-covers');
    if (!ids.length) { box.textContent = '🎵'; return box; }
    (ids.length >= 4 ? ids.slice(0, 4) : ids.slice(0, 1)).forEach(function (id) {
      var img = el('img', 'mpl-cover');
      img.alt = '';
      img.src = o.thumb ? o.thumb(id) : '';
      box.appendChild(img);
    });
    return box;
  }

  function loadList() {
    if (!results) return;
    results.replaceChildren(el('div', 'rfm-spinner'));
    api('GET', '').then(function (d) {
      playlists = Array.isArray(d.playlists) ? d.playlists.filter(function (p) { return p && typeof p === 'object'; }) : [];
      if (view === 'list') drawList();
    }).catch(function (e) { playlists = playlists || []; failed(e); if (view === 'list') drawList(); });
  }

  function drawList() {
    var bar = el('div', 'mpl-bar');
    var newBtn = button('mpl-new-btn', 'New');
    var back = button('mpl-close-btn', '✕', { title: 'Back to songs' });
    bar.append(el('span', 'mpl-count', playlists ? phrase(playlists.length, 'playlist') : 'Your playlists'), newBtn, back);
    newBtn.addEventListener('click', newSheet);
    back.addEventListener('click', function () { closeView(true); });
    var nodes = [bar];
    if (playlists && !playlists.length) {
      var empty = el('div', 'mpl-empty');
      var hint = el('div', 'mpl-note');
      hint.append('Hit ', el('b', '', 'Save'), ' on Up next to keep this queue, or the bookmark on any song.');
      empty.append(el('div', '', 'No playlists yet.'), hint);
      nodes.push(empty);
    }
    (playlists || []).forEach(function (p) {
      var row = el('div', 'mpl-row mpl-list-row');
      row.tabIndex = 0;
      var count = Number(p.count) || 0;
      var info = el('div', 'mpl-info');
      info.append(el('div', 'mpl-name', String(p.name == null ? '' : p.name)),
        el('div', 'mpl-sub', phrase(count, 'track') + (p.updatedAt ? ' · ' + relativeTime(p.updatedAt, PLAYLIST_TIMES) : '')));
      var play = button('mpl-play-btn', '▶', { title: isDJ() ? 'Play now' : 'Add all to the room queue' });
      play.disabled = !count;
      play.addEventListener('click', function (e) {
        e.stopPropagation();
        api('GET', path(p.id)).then(function (d) { playTracks((d.playlist && d.playlist.tracks) || [], 'play', p.name); }).catch(failed);
      });
      row.append(coverOf(p.covers), info, play);
      var go = function () { openDetail(p.id); };
      row.addEventListener('click', go);
      row.addEventListener('keydown', function (e) { if (e.key === 'Enter') go(); });
      nodes.push(row);
    });
    if (!playlists) nodes.push(el('div', 'rfm-spinner'));
    results.replaceChildren.apply(results, nodes);
  }

  function openDetail(id) {
    view = 'detail';
    panel.dataset.mplView = 'detail';
    results.replaceChildren(el('div', 'rfm-spinner'));
    api('GET', path(id)).then(function (d) {
      open = d.playlist && typeof d.playlist === 'object' ? d.playlist : { id: id, name: '', tracks: [] };
      open.tracks = Array.isArray(open.tracks) ? open.tracks : [];
      if (view === 'detail') drawDetail();
    }).catch(function (e) { failed(e); view = 'list'; panel.dataset.mplView = 'list'; drawList(); });
  }

  function putTracks(tracks, done) {
    return api('PUT', path(open.id), { tracks: tracks }).then(function (d) {
      if (d.playlist) open = d.playlist;
      else open.tracks = tracks;
      if (done) done();
      drawDetail();
    }).catch(failed);
  }

  function drawDetail() {
    if (!open) return;
    var tracks = open.tracks;
    var bar = el('div', 'mpl-bar');
    var back = button('mpl-back-btn', '‹', { title: 'All playlists' });
    back.addEventListener('click', function () { view = 'list'; panel.dataset.mplView = 'list'; open = null; loadList(); });
    var name = el('span', 'mpl-detail-name', String(open.name == null ? '' : open.name));
    name.title = 'Click to rename';
    name.addEventListener('click', renameSheet);
    bar.append(back, name, el('span', 'mpl-count', phrase(tracks.length, 'track')));
    var actions = el('div', 'mpl-actions');
    var play = button('mpl-detail-play', isDJ() ? 'Play' : 'Add to room');
    play.disabled = !tracks.length;
    play.addEventListener('click', function () { playTracks(tracks, 'play', open.name); });
    var shuffle = button('mpl-shuffle', 'Shuffle');
    shuffle.disabled = tracks.length < 2;
    shuffle.addEventListener('click', function () {
      var copy = tracks.slice();
      for (var i = copy.length - 1; i > 0; i--) { var j = Math.floor(Math.random() * (i + 1)); var t = copy[i]; copy[i] = copy[j]; copy[j] = t; }
      playTracks(copy, 'play', open.name);
    });
    actions.append(play, shuffle);
    if (isDJ()) {
      var up = button('mpl-upnext', 'Up next');
      up.addEventListener('click', function () { playTracks(tracks, 'queue', open.name); });
      actions.append(up);
    }
    var addQ = button('mpl-add-queue', 'Add queue', { title: 'Add the current queue to this playlist' });
    addQ.addEventListener('click', function () {
      var q = (o.getQueue(isDJ()) || []).map(toTrack).filter(Boolean);
      if (!q.length) { flash('The queue is empty', 'error'); return; }
      api('PUT', path(open.id), { append: q }).then(function (d) {
        if (d.playlist) open = d.playlist;
        var skipped = Number(d.skipped) || 0;
        flash('Added ' + phrase(q.length - skipped, 'track') + ' to “' + open.name + '”');
        if (skipped) flash(phrase(skipped, 'track') + ' skipped — a playlist holds up to ' + LIMIT, 'info');
        drawDetail();
      }).catch(failed);
    });
    var ren = button('mpl-rename', 'Rename');
    ren.addEventListener('click', renameSheet);
    var del = button('mpl-delete', 'Delete');
    del.addEventListener('click', deleteSheet);
    actions.append(addQ, ren, del);
    var nodes = [bar, actions];
    if (!tracks.length) {
      var empty = el('div', 'mpl-empty');
      var hint = el('div', 'mpl-note');
      hint.append('Use the bookmark on a song, or ', el('b', '', 'Add queue'), '.');
      empty.append(el('div', '', 'This playlist is empty.'), hint);
      nodes.push(empty);
    }
    var list = el('div', 'mpl-tracks');
    tracks.forEach(function (t, i) {
      var row = el('div', 'mpl-row mpl-track');
      var grip = el('span', 'mpl-grip', '⋮⋮');
      grip.title = 'Drag to reorder';
      grip.addEventListener('pointerdown', function (e) { startDrag(e, row, list); });
      var info = el('div', 'mpl-info');
      info.append(el('div', 'mpl-name', String(t.title || 'Untitled track')), el('div', 'mpl-sub', String(t.artist || '')));
      var p = button('mpl-track-play', '▶', { title: isDJ() ? 'Play from here' : 'Add to the room queue' });
      p.addEventListener('click', function () { playTracks(isDJ() ? tracks.slice(i) : [t], 'play', open.name); });
      var rm = button('mpl-track-remove', '×', { title: 'Remove from playlist' });
      rm.addEventListener('click', function () { putTracks(tracks.filter(function (_, k) { return k !== i; })); });
      row.dataset.index = String(i);
      row.append(grip, el('span', 'mpl-pos', String(i + 1)), coverOf([t.url]), info, p, rm);
      list.appendChild(row);
    });
    nodes.push(list);
    results.replaceChildren.apply(results, nodes);
  }

  // Reordering by the grip: 3 px before the row moves; the new order is sent when it changed.
  function startDrag(e, row, list) {
    if (e.button !== 0) return;
    e.preventDefault();
    var startY = e.clientY;
    var moving = false;
    try { e.target.setPointerCapture(e.pointerId); } catch (x) { /* not captured */ }
    var move = function (m) {
      if (!moving && Math.abs(m.clientY - startY) < 3) return;
      moving = true;
      row.classList.add('dragging');
      var others = Array.prototype.filter.call(list.children, function (c) { return c !== row; });
      var before = null;
      for (var i = 0; i < others.length; i++) {
        var r = others[i].getBoundingClientRect();
        if (r.top + r.height / 2 > m.clientY) { before = others[i]; break; }
      }
      list.insertBefore(row, before);
    };
    var up = function () {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      row.classList.remove('dragging');
      if (!moving) return;
      var order = Array.prototype.map.call(list.children, function (c) { return Number(c.dataset.index); });
      if (order.every(function (v, k) { return v === k; })) return;
      putTracks(order.map(function (k) { return open.tracks[k]; }));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  function playTracks(tracks, mode, name) {
    var list = (tracks || []).map(toTrack).filter(Boolean);
    if (!list.length) { flash('That playlist is empty', 'error'); return; }
    var taken = Number(o.play(list, mode, name)) || 0;
    if (isDJ()) {
      if (!taken) { flash('DJ mode plays YouTube tracks only — none in this playlist', 'error'); return; }
      if (mode === 'queue') flash('Added ' + phrase(taken, 'track') + ' to Up next');
      else flash('Playing ' + (name ? '“' + name + '” · ' : '') + phrase(taken, 'track'));
    } else {
      flash('Adding ' + phrase(list.length, 'track') + ' to the room queue');
    }
  }

  // Sheets.
  function closeSheet() { if (sheet) { sheet.remove(); sheet = null; } }
  function openSheet(title, build) {
    closeSheet();
    var s = el('div', 'mpl-sheet');
    var card = el('div', 'mpl-sheet-card');
    var head = el('div', 'mpl-sheet-head');
    var x = button('mpl-sheet-close', '✕', { title: 'Close' });
    x.addEventListener('click', closeSheet);
    head.append(el('span', 'mpl-sheet-title', title), x);
    card.appendChild(head);
    s.appendChild(card);
    s.addEventListener('pointerdown', function (e) { if (e.target === s) closeSheet(); });
    s.addEventListener('keydown', function (e) { e.stopPropagation(); if (e.key === 'Escape') closeSheet(); });
    build(card);
    panel.appendChild(s);
    sheet = s;
    var input = card.querySelector('input');
    if (input) input.focus();
    return card;
  }
  function nameField(value) {
    var f = el('input', 'mpl-name-input');
    f.type = 'text';
    f.maxLength = 80;
    f.value = value;
    f.placeholder = 'New playlist name';
    return f;
  }
  function names() { return (playlists || []).map(function (p) { return p.name; }); }
  function withPlaylists(fn) {
    if (playlists) { fn(); return; }
    api('GET', '').then(function (d) { playlists = Array.isArray(d.playlists) ? d.playlists : []; fn(); })
      .catch(function (e) { playlists = []; failed(e); fn(); });
  }
  // What did not fit: the server's count plus what was cut before sending.
  function skippedNote(d, cut) {
    var n = (Number(d && d.skipped) || 0) + (cut || 0);
    if (n) flash(phrase(n, 'track') + ' skipped — a playlist holds up to ' + LIMIT, 'info');
  }

  function saveSheet(tracks, title) {
    withPlaylists(function () {
      var card = openSheet(title, function (c) {
        c.appendChild(el('div', 'mpl-sheet-count', phrase(tracks.length, 'track')));
        var f = nameField(uniqueName(o.defaultName && o.defaultName() || 'My playlist', names()));
        var save = button('mpl-sheet-save', 'Save');
        var row = el('div', 'mpl-row');
        row.append(f, save);
        c.appendChild(row);
        save.addEventListener('click', function () {
          var name = f.value.trim();
          if (!name) { f.focus(); return; }
          holdButtons(c, true);
          var sent = tracks.slice(0, LIMIT);
          api('POST', '', { name: name, tracks: sent }).then(function (d) {
            closeSheet();
            flash('Saved “' + name + '” · ' + phrase(sent.length - (Number(d.skipped) || 0), 'track'));
            skippedNote(d, tracks.length - sent.length);
            playlists = null;
            if (view) loadList();
          }).catch(function (e) { holdButtons(c, false); failed(e); });
        });
        f.addEventListener('keydown', function (e) { if (e.key === 'Enter') save.click(); });
        c.appendChild(el('div', 'mpl-sheet-sub', tracks.length > 1 ? 'Or update a playlist' : 'Or add to a playlist'));
        if (!playlists.length) c.appendChild(el('div', 'mpl-note', 'No playlists yet — name one above.'));
        playlists.forEach(function (p) {
          var r = el('div', 'mpl-row');
          var add = button('mpl-sheet-add', 'Add');
          r.append(el('span', 'mpl-name', String(p.name == null ? '' : p.name)), add);
          add.addEventListener('click', function () {
            holdButtons(c, true);
            api('PUT', path(p.id), { append: tracks }).then(function (d) {
              closeSheet();
              flash('Added ' + phrase(tracks.length - (Number(d.skipped) || 0), 'track') + ' to “' + p.name + '”');
              skippedNote(d);
            }).catch(function (e) { holdButtons(c, false); failed(e); });
          });
          if (tracks.length > 1 && Number(p.count) > 0) {
            var rep = button('mpl-sheet-replace', 'Replace', { title: 'Replace its tracks with these' });
            var armed = false;
            rep.addEventListener('click', function () {
              if (!armed) { armed = true; rep.textContent = 'Replace ' + phrase(tracks.length, 'track') + '?'; return; }
              holdButtons(c, true);
              var sent = tracks.slice(0, LIMIT);
              api('PUT', path(p.id), { tracks: sent }).then(function (d) {
                closeSheet();
                flash('Replaced “' + p.name + '” · ' + phrase(sent.length - (Number(d.skipped) || 0), 'track'));
                skippedNote(d, tracks.length - sent.length);
              }).catch(function (e) { holdButtons(c, false); failed(e); });
            });
            r.appendChild(rep);
          }
          c.appendChild(r);
        });
      });
      return card;
    });
  }

  function newSheet() {
    openSheet('New playlist', function (c) {
      var f = nameField(uniqueName('My playlist', names()));
      var create = button('mpl-sheet-save', 'Create');
      c.append(f, create);
      create.addEventListener('click', function () {
        var name = f.value.trim();
        if (!name) { f.focus(); return; }
        holdButtons(c, true);
        api('POST', '', { name: name, tracks: [] }).then(function (d) {
          closeSheet();
          flash('Created “' + name + '”');
          if (d.playlist && d.playlist.id !== undefined) openDetail(d.playlist.id);
        }).catch(function (e) { holdButtons(c, false); failed(e); });
      });
    });
  }

  function renameSheet() {
    if (!open) return;
    openSheet('Rename playlist', function (c) {
      var f = nameField(String(open.name || ''));
      var go = button('mpl-sheet-save', 'Rename');
      c.append(f, go);
      go.addEventListener('click', function () {
        var name = f.value.trim();
        if (!name) { f.focus(); return; }
        if (name === open.name) { closeSheet(); return; }
        holdButtons(c, true);
        api('PUT', path(open.id), { name: name }).then(function (d) {
          closeSheet();
          open = d.playlist || Object.assign(open, { name: name });
          drawDetail();
        }).catch(function (e) { holdButtons(c, false); failed(e); });
      });
    });
  }

  function deleteSheet() {
    if (!open) return;
    openSheet('Delete playlist', function (c) {
      var text = el('div', 'mpl-note');
      text.append('Delete ', el('b', '', String(open.name || '')), ' and its ' + phrase(open.tracks.length, 'track') + "? This can't be undone.");
      var cancel = button('mpl-sheet-cancel', 'Cancel');
      var del = button('mpl-sheet-delete danger', 'Delete');
      cancel.addEventListener('click', closeSheet);
      del.addEventListener('click', function () {
        holdButtons(c, true);
        var name = open.name;
        api('DELETE', path(open.id)).then(function () {
          closeSheet();
          flash('Deleted “' + name + '”');
          view = 'list';
          panel.dataset.mplView = 'list';
          open = null;
          loadList();
        }).catch(function (e) { holdButtons(c, false); failed(e); });
      });
      c.append(text, cancel, del);
    });
  }

  var handle = {
    open: openView,
    close: function () { closeView(false); },
    refresh: function () { if (view === 'detail' && open && !sheet) openDetail(open.id); else if (view === 'list') loadList(); },
    saveTracks: function (tracks, title) {
      var list = (tracks || []).map(toTrack).filter(Boolean);
      if (list.length) saveSheet(list, title || 'Save queue');
    },
  };
  panel.__mpl = handle;
  return handle;
}
