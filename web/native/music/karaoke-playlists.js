// Saved karaoke playlists in the karaoke pop-out: mountKaraokePlaylists adds them to a karaoke view (the
// page global QVKaraokePlaylists of js/karaoke-playlists.js).
import { agreedBody, apiAt } from '../net/http.js';
import { button, el } from '../ui/elements.js';
import { relativeTime } from '../util/relative-time.js';
import { flash as showFlash, holdButtons, PLAYLIST_TIMES } from './playlist-parts.js';

var LIMIT = 200;
var ID = /^[A-Za-z0-9_-]{11}$/;

function phrase(n) { return n + ' song' + (n === 1 ? '' : 's'); }
function track(s) {
  if (!s || typeof s !== 'object' || !ID.test(String(s.videoId || ''))) return null;
  return { videoId: s.videoId, title: String(s.title || '').trim() || 'Untitled song', channel: String(s.channel || ''),
    embeddable: s.embeddable !== false, thumbnail: typeof s.thumbnail === 'string' ? s.thumbnail : '' };
}
// "My karaoke", then "My karaoke 2", 3, … compared case-insensitively.
function freeName(names) {
  var taken = {};
  (names || []).forEach(function (n) { taken[String(n).toLowerCase()] = true; });
  if (!taken['my karaoke']) return 'My karaoke';
  for (var i = 2; ; i++) if (!taken[('my karaoke ' + i)]) return 'My karaoke ' + i;
}

export function mountKaraokePlaylists(o) {
  var view = o && o.overlay;
  if (!view) return null;
  if (view.__kpl) return view.__kpl;
  var api = function (method, path, body) {
    return apiAt(o.apiBase + '/api/karaoke/playlists' + path, { method: method, token: o.token(), json: body, cache: 'no-store' })
      .then(agreedBody);
  };
  var pid = function (id) { return '/' + encodeURIComponent(String(id)); };
  var sheet = null;
  var playlists = null;

  function flash(text, kind) { showFlash(view, 'kpl-flash', text, kind === 'error'); }
  function failed(e) { flash((e && e.message) || 'Something went wrong', 'error'); }
  var known = function () {
    var cur = o.getCurrent();
    return [cur].concat(o.getUpNext() || []).filter(Boolean).map(function (s) { return s.videoId; });
  };

  // The Playlists tab and panel.
  var tabs = view.querySelector('.karaoke-tabs');
  var tab = button('karaoke-tab karaoke-tab-playlists', 'Playlists');
  var panel = el('div', 'kpl-panel');
  panel.style.display = 'none';
  if (tabs) tabs.appendChild(tab);
  view.insertBefore(panel, view.querySelector('.karaoke-footer'));
  tab.addEventListener('click', function () {
    view.querySelectorAll('.karaoke-tab').forEach(function (t) { t.classList.toggle('active', t === tab); });
    ['.karaoke-results', '.karaoke-queue', '.karaoke-footer'].forEach(function (s) {
      var x = view.querySelector(s);
      if (x) x.style.display = 'none';
    });
    panel.style.display = '';
    loadList();
  });
  view.addEventListener('karaoke-tab', function () {
    tab.classList.remove('active');
    panel.style.display = 'none';
    closeSheet();
  });

  // The queue bar and the buttons on results and queue entries.
  var queue = view.querySelector('.karaoke-queue');
  var bar = el('div', 'kpl-queue-bar');
  var addAll = button('kpl-add-all', 'Add to Playlist', { title: 'Add Now Playing + Up Next to a new or existing playlist' });
  var lists = button('kpl-open', 'Playlists', { title: 'Your karaoke playlists (work in every room)' });
  bar.append(addAll, lists);
  addAll.addEventListener('click', function () {
    var cur = o.getCurrent();
    var songs = [cur].concat(o.getUpNext() || []).map(track).filter(Boolean);
    if (!songs.length) { flash('Nothing to save yet, queue some songs first', 'error'); return; }
    addSheet(songs, 'Add Queue to Playlist');
  });
  lists.addEventListener('click', function () { tab.click(); });
  function decorate() {
    if (queue && !queue.contains(bar)) queue.insertBefore(bar, queue.firstChild);
    view.querySelectorAll('.karaoke-result, .karaoke-queue-item').forEach(function (row) {
      if (row.querySelector('.kpl-add-one')) return;
      var b = button('kpl-add-one', '＋♪', { title: 'Add to Playlist' });
      b.addEventListener('click', function (e) {
        e.stopPropagation();
        // The song's own record, where it plays and its title, not the words the row shows.
        var s = track(o.songOf ? o.songOf(row) : null);
        if (s) addSheet([s], 'Add to Playlist');
      });
      row.appendChild(b);
    });
  }
  new MutationObserver(decorate).observe(view, { childList: true, subtree: true });
  decorate();

  function loadList() {
    panel.replaceChildren(el('div', 'kpl-spinner'));
    api('GET', '').then(function (d) {
      playlists = Array.isArray(d.playlists) ? d.playlists.filter(function (p) { return p && typeof p === 'object'; }) : [];
      drawList();
    }).catch(function (e) { failed(e); playlists = []; drawList(); });
  }
  // Four pictures when four of the playlist's videos are known, else the first one.
  function coverOf(ids) {
    var known = (Array.isArray(ids) ? ids : []).filter(function (id) { return ID.test(String(id || '')); });
    var box = el('div', 'kpl-covers' + (known.length >= 4 ? ' kpl-covers-four' : ''));
    if (!known.length || !o.thumb) { box.textContent = '🎵'; return box; }
    (known.length >= 4 ? known.slice(0, 4) : known.slice(0, 1)).forEach(function (id) {
      var img = el('img', 'kpl-cover');
      img.alt = '';
      img.src = o.thumb(id);
      box.appendChild(img);
    });
    return box;
  }
  function drawList() {
    var head = el('div', 'kpl-bar');
    var newBtn = button('kpl-new', 'New');
    newBtn.addEventListener('click', newSheet);
    head.append(el('span', '', 'Your playlists'), newBtn);
    var nodes = [head];
    if (!playlists.length) {
      nodes.push(el('div', 'kpl-empty', 'No playlists yet'),
        el('div', 'kpl-note', 'Tap “Add to Playlist” on any song or on the Queue tab to start one. Playlists are yours and work in every room.'));
    }
    playlists.forEach(function (p) {
      var row = el('div', 'kpl-row');
      var n = Number(p.count) || 0;
      row.append(coverOf(p.covers), el('span', 'kpl-name', String(p.name == null ? '' : p.name)),
        el('span', 'kpl-sub', phrase(n) + (p.updatedAt ? ' · ' + relativeTime(p.updatedAt, PLAYLIST_TIMES) : '')));
      var play = button('kpl-play', '▶', { title: 'Play now (rest goes to the queue)' });
      var q = button('kpl-queue', '＋', { title: 'Add all to the queue' });
      play.addEventListener('click', function (e) { e.stopPropagation(); withTracks(p.id, playAll); });
      q.addEventListener('click', function (e) { e.stopPropagation(); withTracks(p.id, queueAll); });
      row.append(play, q);
      row.addEventListener('click', function () { openDetail(p.id); });
      nodes.push(row);
    });
    panel.replaceChildren.apply(panel, nodes);
  }
  function withTracks(id, fn) {
    api('GET', pid(id)).then(function (d) { fn((d.playlist && Array.isArray(d.playlist.tracks)) ? d.playlist.tracks : []); }).catch(failed);
  }
  function playAll(tracks) {
    var list = tracks.map(track).filter(Boolean);
    if (!list.length) { flash('That playlist is empty', 'error'); return; }
    o.playNow(list[0]);
    var have = known();
    var queued = 0;
    list.slice(1).forEach(function (s) { if (have.indexOf(s.videoId) < 0) { o.addToQueue(s); have.push(s.videoId); queued++; } });
    flash('Playing “' + list[0].title + '”' + (queued ? ' · ' + phrase(queued) + ' queued' : ''));
  }
  function queueAll(tracks) {
    var have = known();
    var n = 0;
    tracks.map(track).filter(Boolean).forEach(function (s) { if (have.indexOf(s.videoId) < 0) { o.addToQueue(s); have.push(s.videoId); n++; } });
    flash(n ? 'Added ' + phrase(n) + ' to the queue' : 'Already in the queue');
  }
  function openDetail(id) {
    api('GET', pid(id)).then(function (d) { drawDetail(d.playlist || { id: id, name: '', tracks: [] }); }).catch(failed);
  }
  function drawDetail(p) {
    var tracks = Array.isArray(p.tracks) ? p.tracks : [];
    var back = button('kpl-back', '‹ All playlists');
    back.addEventListener('click', loadList);
    var play = button('kpl-detail-play', 'Play');
    var qa = button('kpl-detail-queue', 'Queue all');
    play.disabled = qa.disabled = !tracks.length;
    play.addEventListener('click', function () { playAll(tracks); });
    qa.addEventListener('click', function () { queueAll(tracks); });
    var ren = button('kpl-rename', 'Rename');
    ren.addEventListener('click', function () { renameSheet(p); });
    var del = button('kpl-delete', 'Delete playlist');
    del.addEventListener('click', function () { deleteSheet(p); });
    var nodes = [back, el('div', 'kpl-detail-name', String(p.name || '')), play, qa, ren, del];
    if (!tracks.length) nodes.push(el('div', 'kpl-empty', 'This playlist is empty'),
      el('div', 'kpl-note', 'Tap “Add to Playlist” on a search result or queued song to add it here.'));
    tracks.forEach(function (t, i) {
      var row = el('div', 'kpl-track');
      var name = el('span', 'kpl-track-title', (i + 1) + '. ' + String(t.title || 'Untitled song'));
      name.addEventListener('click', function () { var s = track(t); if (s) { o.playNow(s); flash('Playing “' + s.title + '”'); } });
      var add = button('kpl-track-add', '+', { title: 'Add to queue' });
      add.addEventListener('click', function () { var s = track(t); if (s) o.addToQueue(s); });
      var rm = button('kpl-track-remove', '×', { title: 'Remove' });
      rm.addEventListener('click', function () {
        var rest = tracks.filter(function (_, k) { return k !== i; });
        api('PUT', pid(p.id), { tracks: rest }).then(function (d) {
          flash('Removed “' + (t.title || 'Untitled song') + '”');
          drawDetail(d.playlist || Object.assign(p, { tracks: rest }));
        }).catch(failed);
      });
      row.append(name, add, rm);
      nodes.push(row);
    });
    panel.replaceChildren.apply(panel, nodes);
  }

  function closeSheet() { if (sheet) { sheet.remove(); sheet = null; } }
  function openSheet(title, build) {
    closeSheet();
    var s = el('div', 'kpl-sheet');
    var card = el('div', 'kpl-sheet-card');
    var x = button('kpl-sheet-close', '✕', { title: 'Close' });
    x.addEventListener('click', closeSheet);
    card.append(el('div', 'kpl-sheet-title', title), x);
    s.appendChild(card);
    s.addEventListener('keydown', function (e) { e.stopPropagation(); if (e.key === 'Escape') closeSheet(); });
    s.addEventListener('pointerdown', function (e) { if (e.target === s) closeSheet(); });
    build(card);
    view.appendChild(s);
    sheet = s;
    var input = card.querySelector('input');
    if (input) input.focus();
  }
  function nameField(v) {
    var f = el('input', 'kpl-name-input');
    f.type = 'text';
    f.maxLength = 80;
    f.value = v;
    return f;
  }
  function addSheet(songs, title) {
    api('GET', '').then(function (d) { return Array.isArray(d.playlists) ? d.playlists : []; }).catch(function (e) { failed(e); return []; })
      .then(function (all) {
        openSheet(title, function (c) {
          var f = nameField(freeName(all.map(function (p) { return p.name; })));
          var create = button('kpl-create', 'Create');
          c.append(el('div', 'kpl-label', 'New playlist'), f, create);
          create.addEventListener('click', function () {
            var name = f.value.trim();
            if (!name) { f.focus(); return; }
            holdButtons(c, true);
            api('POST', '', { name: name, tracks: songs.slice(0, LIMIT) }).then(function () {
              closeSheet();
              flash('Created “' + name + '” with ' + phrase(Math.min(songs.length, LIMIT)));
            }).catch(function (e) { holdButtons(c, false); failed(e); });
          });
          c.append(el('div', 'kpl-label', 'Or add to a playlist'));
          if (!all.length) c.append(el('div', 'kpl-note', 'No playlists yet, name one above.'));
          all.forEach(function (p) {
            var row = el('div', 'kpl-row');
            var add = button('kpl-sheet-add', 'Add');
            row.append(el('span', 'kpl-name', String(p.name == null ? '' : p.name)), add);
            add.addEventListener('click', function () {
              holdButtons(c, true);
              api('PUT', pid(p.id), { append: songs }).then(function (d) {
                closeSheet();
                var added = Number(d.added) || 0;
                var count = d.playlist && Array.isArray(d.playlist.tracks) ? d.playlist.tracks.length : Number(p.count) || 0;
                if (added) flash('Added ' + phrase(added) + ' to “' + p.name + '”');
                else if (count >= LIMIT) flash('“' + p.name + '” is full (' + LIMIT + ' songs)');
                else flash('Already in “' + p.name + '”');
              }).catch(function (e) { holdButtons(c, false); failed(e); });
            });
            if (songs.length > 1 && Number(p.count) > 0) {
              var rep = button('kpl-sheet-replace', 'Replace');
              var armed = false;
              rep.addEventListener('click', function () {
                if (!armed) { armed = true; rep.textContent = 'Replace ' + phrase(songs.length) + '?'; return; }
                holdButtons(c, true);
                api('PUT', pid(p.id), { tracks: songs.slice(0, LIMIT) }).then(function () {
                  closeSheet();
                  flash('Replaced “' + p.name + '” · ' + phrase(Math.min(songs.length, LIMIT)));
                }).catch(function (e) { holdButtons(c, false); failed(e); });
              });
              row.append(rep);
            }
            c.append(row);
          });
        });
      });
  }
  function newSheet() {
    openSheet('New playlist', function (c) {
      var f = nameField(freeName((playlists || []).map(function (p) { return p.name; })));
      var create = button('kpl-create', 'Create');
      c.append(f, create);
      create.addEventListener('click', function () {
        var name = f.value.trim();
        if (!name) { f.focus(); return; }
        holdButtons(c, true);
        api('POST', '', { name: name, tracks: [] }).then(function () { closeSheet(); flash('Created “' + name + '” with ' + phrase(0)); loadList(); })
          .catch(function (e) { holdButtons(c, false); failed(e); });
      });
    });
  }
  function renameSheet(p) {
    openSheet('Rename playlist', function (c) {
      var f = nameField(String(p.name || ''));
      var go = button('kpl-rename-go', 'Rename');
      c.append(f, go);
      go.addEventListener('click', function () {
        var name = f.value.trim();
        if (!name) { f.focus(); return; }
        if (name === p.name) { closeSheet(); return; }
        holdButtons(c, true);
        api('PUT', pid(p.id), { name: name }).then(function (d) { closeSheet(); flash('Renamed to “' + name + '”'); drawDetail(d.playlist || Object.assign(p, { name: name })); })
          .catch(function (e) { holdButtons(c, false); failed(e); });
      });
    });
  }
  function deleteSheet(p) {
    openSheet('Delete playlist', function (c) {
      var n = Array.isArray(p.tracks) ? p.tracks.length : 0;
      var t = el('div', 'kpl-note');
      t.append('Delete ', el('b', '', String(p.name || '')), ' (' + phrase(n) + ')? This can’t be undone.');
      var cancel = button('kpl-cancel', 'Cancel');
      var del = button('kpl-delete-go danger', 'Delete');
      cancel.addEventListener('click', closeSheet);
      del.addEventListener('click', function () {
        holdButtons(c, true);
        api('DELETE', pid(p.id)).then(function () { closeSheet(); flash('Deleted “' + p.name + '”'); loadList(); })
          .catch(function (e) { holdButtons(c, false); failed(e); });
      });
      c.append(t, cancel, del);
    });
  }

  var handle = { flash: flash, open: function () { tab.click(); } };
  view.__kpl = handle;
  return handle;
}
