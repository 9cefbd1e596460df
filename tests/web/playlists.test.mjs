// The playlist scripts against the test server: suggested names, the 500-track cut, karaoke's 200-song
// limit and errors with and without a text; and in the real music and karaoke pop-outs, mounted as
// they mount them: what a song's button saves, and the search's own "Load more" and results behind an
// open playlists view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { serverSocket } from './support/server-events.mjs';
import { until } from './support/wait.mjs';
import { startServer } from '../server/server.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { dropUnshownSections } from '../../web/native/page-sections.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { openMusicPopout } from '../../web/native/music/music-panel.js';
import { startKaraoke } from '../../web/native/music/karaoke.js';
import { toTrack, videoIdOf } from '../../web/native/music/music-playlists.js';
import { openOwnView } from '../../web/native/windows/popout-views.js';

let server;
let win;
let token;
before(async () => {
  server = await startServer({ port: 0 });
  token = server.state.issueToken('demo');
  win = installDom({ html: '<!doctype html><head></head><body></body>' });
  globalThis.MutationObserver = win.MutationObserver;
  // The two page scripts as the page runs them: their globals are where the pop-outs mount them.
  await import('../../web/native/music/music-playlists-page.js');
  await import('../../web/native/music/karaoke-playlists-page.js');
});
after(() => server.close());

const flashes = (root, cls) => [...root.querySelectorAll(cls)].map((f) => f.textContent);
const call = (method, path, body) => globalThis.fetch(`${server.url}${path}`, { method, headers: { Authorization: `Bearer ${token}`,
  'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) }).then((r) => r.json());

function musicPanel(queue) {
  const panel = win.document.createElement('div');
  panel.innerHTML = '<div class="rfm-upnext-head"></div><input class="rfm-search-input"><span class="rfm-results-label">Trending now</span><div class="rfm-results"></div>';
  win.document.body.append(panel);
  const played = [];
  const handle = win.QVMusicPlaylists.mount({ panel, code: 'music', apiBase: server.url, token: () => token, isDJ: () => true,
    defaultName: () => 'My playlist', restore() {}, getQueue: () => queue, play: (tracks, mode) => { played.push([tracks.length, mode]); return 0; } });
  return { panel, handle, played };
}

test('videoIdOf and toTrack', () => {
  const cases = [
    [{ url: 'https://youtu.be/qvHarbour01' }, 'qvHarbour01'], [{ url: 'https://x.test/watch?a=1&v=qvHarbour01' }, 'qvHarbour01'],
    [{ url: 'https://x.test/embed/qvHarbour01' }, 'qvHarbour01'], [{ url: 'https://x.test/live/qvHarbour01?x' }, 'qvHarbour01'],
    [{ videoId: 'qvHarbour01', url: 'https://youtu.be/zzzzzzzzzzz' }, 'qvHarbour01'], [{ url: 'https://youtu.be/qvHarbour01x' }, ''],
    [{ url: 'https://soundcloud.com/a/b' }, ''], [null, ''],
  ];
  for (const [t, want] of cases) assert.equal(videoIdOf(t), want, JSON.stringify(t));
  assert.deepEqual({ ...toTrack({ videoId: 'qvHarbour01', title: '  ', channel: ' Ch ' }) },
    { url: 'https://music.youtube.com/watch?v=qvHarbour01', title: 'Untitled track', artist: 'Ch' });
  assert.equal(toTrack({ url: 'javascript:alert(1)', title: 'x' }), null);
  assert.equal(toTrack({ url: 'ftp://x/y' }), null);
});

test('music: the new name is made unique; 520 queued tracks send the first 500; DJ mode without videos says so', async () => {
  await call('POST', '/api/music/playlists', { name: 'My playlist', tracks: [] });
  await call('POST', '/api/music/playlists', { name: 'my playlist 2', tracks: [] });
  const queue = Array.from({ length: 520 }, (_, i) => ({ url: `https://soundcloud.com/t/${i}`, title: `T${i}` }));
  const m = musicPanel(queue);
  m.panel.querySelector('.mpl-save-btn').click();
  const field = await until(() => m.panel.querySelector('.mpl-sheet .mpl-name-input'), 'the save sheet');
  assert.equal(field.value, 'My playlist 3');
  const before = server.log.length;
  m.panel.querySelector('.mpl-sheet-save').click();
  await until(() => flashes(m.panel, '.mpl-flash').length === 2, 'the saved flash');
  const post = server.log.slice(before).find((e) => e.method === 'POST' && e.path === '/api/music/playlists');
  assert.equal(JSON.parse(post.body).tracks.length, 500);
  assert.deepEqual(flashes(m.panel, '.mpl-flash'), ['Saved “My playlist 3” · 500 tracks', '20 tracks skipped — a playlist holds up to 500']);
  // A playlist of links that are not videos, played in DJ mode.
  m.panel.querySelector('.mpl-lists-btn').click();
  const row = await until(() => [...m.panel.querySelectorAll('.mpl-list-row')].find((r) => r.textContent.includes('My playlist 3')), 'the list');
  row.querySelector('.mpl-play-btn').click();
  await until(() => flashes(m.panel, '.mpl-flash.error').length, 'the DJ error');
  assert.deepEqual(flashes(m.panel, '.mpl-flash.error'), ['DJ mode plays YouTube tracks only — none in this playlist']);
  server.state.script.playlistError = { status: 500, body: {} };
  m.panel.querySelector('.mpl-new-btn').click();
  m.panel.querySelector('.mpl-sheet .mpl-sheet-save').click();
  await until(() => flashes(m.panel, '.mpl-flash.error').length === 2, 'the failure');
  assert.equal(flashes(m.panel, '.mpl-flash.error')[1], 'Request failed (500)');
  assert.equal(m.panel.querySelector('.mpl-sheet .mpl-sheet-save').disabled, false, 'the buttons come back');
});

test('karaoke: appending to a playlist of 198 reports what the server took, then that it is full; errors keep their text', async () => {
  const tracks = Array.from({ length: 198 }, (_, i) => ({ videoId: `k${String(i).padStart(10, '0')}`, title: `S${i}` }));
  const { playlist } = await call('POST', '/api/karaoke/playlists', { name: 'Big night', tracks });
  const view = win.document.createElement('div');
  view.innerHTML = '<div class="karaoke-tabs"></div><div class="karaoke-results"></div><div class="karaoke-queue"></div><div class="karaoke-footer"></div>';
  win.document.body.append(view);
  const queue = Array.from({ length: 4 }, (_, i) => ({ videoId: `n${String(i).padStart(10, '0')}`, title: `N${i}` }));
  let current = { videoId: 'qvSingEmbed', title: 'Now' };
  win.QVKaraokePlaylists.mount({ overlay: view, code: 'music', apiBase: server.url, token: () => token, getCurrent: () => current,
    getUpNext: () => queue, addToQueue() {}, playNow() {} });
  const addTo = async (expect) => {
    view.querySelector('.kpl-add-all').click();
    const row = await until(() => [...view.querySelectorAll('.kpl-sheet .kpl-row')].find((r) => r.textContent.includes('Big night')), 'the sheet');
    row.querySelector('.kpl-sheet-add').click();
    await until(() => flashes(view, '.kpl-flash').includes(expect), expect);
  };
  await addTo('Added 2 songs to “Big night”');
  current = { videoId: 'qvSingAlong', title: 'Other' };
  await addTo('“Big night” is full (200 songs)');
  assert.equal((await call('GET', `/api/karaoke/playlists/${playlist.id}`)).playlist.tracks.length, 200);
  server.state.script.playlistError = { status: 403, body: { error: 'Playlists are off for you' } };
  view.querySelector('.kpl-add-all').click();
  await until(() => flashes(view, '.kpl-flash.error').includes('Playlists are off for you'), 'the error text');
});

test('karaoke: each playlist row shows its cover, four pictures when four videos are known, else the first one', async () => {
  const songs = (n, tag) => Array.from({ length: n }, (_, i) => ({ videoId: `${tag}${String(i).padStart(8, '0')}`, title: `${tag}${i}` }));
  await call('POST', '/api/karaoke/playlists', { name: 'Five songs', tracks: songs(5, 'cvA') });
  await call('POST', '/api/karaoke/playlists', { name: 'Three songs', tracks: songs(3, 'cvB') });
  await call('POST', '/api/karaoke/playlists', { name: 'No songs', tracks: [] });
  const view = win.document.createElement('div');
  view.innerHTML = '<div class="karaoke-tabs"></div><div class="karaoke-results"></div><div class="karaoke-queue"></div><div class="karaoke-footer"></div>';
  win.document.body.append(view);
  win.QVKaraokePlaylists.mount({ overlay: view, code: 'music', apiBase: server.url, token: () => token, getCurrent: () => null,
    getUpNext: () => [], addToQueue() {}, playNow() {}, thumb: (id) => `https://pictures.test/vi/${id}/mqdefault.jpg` }).open();
  const rows = await until(() => {
    const found = Object.fromEntries([...view.querySelectorAll('.kpl-row')].map((r) => [r.querySelector('.kpl-name').textContent, r]));
    return ['Five songs', 'Three songs', 'No songs'].every((n) => found[n]) && found;
  }, 'the playlist rows');
  const covers = (name) => [...rows[name].querySelectorAll('.kpl-covers img')].map((i) => i.getAttribute('src'));
  assert.deepEqual(covers('Five songs'), [0, 1, 2, 3].map((i) => `https://pictures.test/vi/cvA0000000${i}/mqdefault.jpg`));
  assert.deepEqual(covers('Three songs'), ['https://pictures.test/vi/cvB00000000/mqdefault.jpg']);
  assert.deepEqual(covers('No songs'), []);
  assert.equal(rows['No songs'].querySelector('.kpl-covers').textContent, '🎵');
});

const visible = (node) => !!node && node.style.display !== 'none';
const saved = async (kind, name) => {
  const { playlists } = await call('GET', `/api/${kind}/playlists`);
  const p = playlists.find((x) => x.name === name);
  return p && (await call('GET', `/api/${kind}/playlists/${p.id}`)).playlist.tracks;
};

// The music or karaoke pop-out of Music Lounge as the desktop shell opens it: the real page of that
// kind (its sections dropped), the kind's playlists page script published on its window, signed in to
// the test server. Returns the hub of its framework.
async function popoutOf(kind) {
  const page = installDom({ url: `http://127.0.0.1/index.html?popout=${kind}&code=music`, globals: ['CustomEvent'] });
  globalThis.MutationObserver = page.MutationObserver;
  dropUnshownSections(kind);
  const { fw, hub } = frameworkDouble({ label: `${kind}-music` });
  useFramework(fw);
  ServerPicker.base = server.url;
  sessionStorage.setItem('zomel_token', token);
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ code: 'music', name: 'Music Lounge', is_member: true }];
  await pageModule(kind === 'music' ? 'music/music-playlists-page.js' : 'music/karaoke-playlists-page.js');
  return hub;
}

test('music pop-out: the bookmark saves the result\'s record; an open playlists view keeps the results and "Load more" out of sight', async () => {
  const hub = await popoutOf('music');
  await openMusicPopout();
  const root = document.getElementById('music-popout-view');
  const field = root.querySelector('.rfm-search-input');
  field.value = 'tide';
  field.dispatchEvent(new window.Event('input'));
  root.querySelector('.rfm-search-btn').click();
  const results = [{ videoId: 'qvNeonTide1', title: '', channel: 'Tide' },
    ...Array.from({ length: 4 }, (_, i) => ({ videoId: `qvHarbour0${i}`, title: `Harbour ${i}`, channel: 'Port' }))];
  hub.emit('music-panel-results', { code: 'music', results, query: 'tide', offset: 0 });
  const more = root.querySelector('.rfm-more-btn');
  assert.ok(visible(more), 'five results offer more');

  (await until(() => root.querySelector('.rfm-result .mpl-bookmark'), 'the bookmark')).click();
  (await until(() => root.querySelector('.mpl-sheet-save'), 'the save sheet')).click();
  await until(() => flashes(root, '.mpl-flash').some((f) => f.startsWith('Saved “Music Lounge mix”')), 'saved');
  assert.deepEqual(await saved('music', 'Music Lounge mix'),
    [{ url: 'https://music.youtube.com/watch?v=qvNeonTide1', title: 'Untitled track', artist: 'Tide' }], 'not the "Untitled" the row shows');

  root.querySelector('.mpl-lists-btn').click();
  await until(() => root.querySelector('.rfm-results .mpl-bar'), 'the playlists view');
  assert.ok(!visible(more), '"Load more" goes with the results');
  hub.emit('music-panel-state', { code: 'music', active: { title: 'Now', username: 'river', url: 'https://youtu.be/qvHarbour01' }, playing: true,
    queue: [], volume: 80 });
  assert.equal(root.querySelectorAll('.rfm-results .rfm-result').length, 0, 'a state change draws no results over the view');
  assert.ok(root.querySelector('.rfm-results .mpl-bar'), 'the view stays');

  // Clearing the search hides its clear button.
  root.querySelector('.mpl-close-btn').click();
  field.value = 'x';
  field.dispatchEvent(new window.Event('input'));
  const clear = root.querySelector('.rfm-clear-btn');
  assert.ok(visible(clear));
  clear.click();
  assert.deepEqual([field.value, visible(clear)], ['', false]);
  root.querySelector('.rfm-close-btn').click();
  useFramework(null);
});

test('karaoke pop-out: a song\'s "Add to Playlist" saves its own record; results coming in under the Playlists tab bring no "Load more"', async () => {
  await popoutOf('karaoke');
  const socket = serverSocket();
  startKaraoke();
  await openOwnView();
  const root = document.getElementById('karaoke-popout-view');
  // The window asks for popular songs on its own once it is up; the answer is the server's.
  await until(() => socket.emitted.some((e) => e.event === 'karaoke-search'), 'the first search');
  const song = { videoId: 'qvSingOnYT1', title: '', channel: 'Uploader', embeddable: false, thumbnail: 'https://pictures.test/s.jpg' };
  socket.fire('karaoke-search-results', { code: 'music', results: [song], query: 'popular karaoke songs', offset: 0, hasMore: true });
  const footer = root.querySelector('.karaoke-footer');
  assert.ok(visible(footer));
  (await until(() => root.querySelector('.karaoke-result .kpl-add-one'), 'the song\'s button')).click();
  const create = await until(() => root.querySelector('.kpl-sheet .kpl-create'), 'the sheet');
  const name = root.querySelector('.kpl-sheet input').value;
  create.click();
  await until(() => flashes(root, '.kpl-flash').some((f) => f.startsWith('Created')), 'created');
  assert.deepEqual(await saved('karaoke', name), [{ videoId: 'qvSingOnYT1', title: 'Untitled song', channel: 'Uploader', embeddable: false,
    thumbnail: 'https://pictures.test/s.jpg' }], 'where it plays and its title, not the row\'s "Result 1"');

  root.querySelector('.karaoke-tab-playlists').click();
  assert.ok(!visible(footer));
  socket.fire('karaoke-search-results', { code: 'music', results: [{ ...song, videoId: 'qvSingOnYT2' }], query: 'popular karaoke songs', offset: 1,
    hasMore: true });
  assert.ok(!visible(footer), 'the Playlists tab shows no "Load more results"');
  root.querySelector('.karaoke-tab-search').click();
  assert.ok(visible(footer), 'back on the search list it is there');
  useFramework(null);
});
