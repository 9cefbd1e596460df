// The import rules of the main client script's modules (web/native): layers that only point down, no
// cycles between modules or folders, features that meet only through a public module, no dead modules.
// The layer order is written in web/native/README.md; scripts/check-layers runs this.

const FEATURES = [
  'rooms', 'dm', 'people', 'home', 'voice', 'media', 'calls', 'remote', 'music', 'games', 'economy', 'notify',
  'settings', 'admin', 'gif', 'whatsnew', 'quit', 'connections', 'links',
  'avsettings', 'soundcard',
];

// Lowest first. A folder may import its own layer and the layers below it; the top is client.js,
// main.js and their kind-starts.js and page-sections.js. config.js holds build-time constants only and
// may be imported from anywhere.
const LAYERS = [
  ['util', 'core'],
  ['state', 'host'],
  ['net'],
  ['ui', 'windows', 'session', 'startup', 'update'],
  ['auth'],
  ['messages', 'chat', 'identity'],
  FEATURES,
];

// The modules the build bundles from (tools/build-web.mjs): the main client script and the page scripts.
const ENTRIES = [
  'main.js',
  'links/page.js',
  'calls/page.js',
  'avsettings/page.js',
  'soundcard/page.js',
  'whatsnew/page.js',
  'dm/e2e-page.js',
  'economy/colour-studio-page.js',
  'music/music-playlists-page.js',
  'music/karaoke-playlists-page.js',
  'rooms/room-banners-page.js',
  'rooms/adult-rooms-page.js',
  'rooms/room-region-page.js',
  'rooms/room-stage-page.js',
  'rooms/whisper-delete-modal-page.js',
  'auth/auth-notice-page.js',
  'gif/gif-settings-page.js',
  'gif/gif-access-page.js',
  'media/screen-crop-page.js',
];
const ENTRY_PATHS = `^web/native/(${ENTRIES.map((e) => e.replace(/\.js$/, '')).join('|')})\\.js$`;
const folders = (names) => `^web/native/(${names.join('|')})/`;
const TOP = '^web/native/(client|main|kind-starts|page-sections)\\.js$';

const layerRules = LAYERS.slice(0, -1).map((layer, i) => ({
  name: `layer-${layer.join('-')}`,
  comment: `${layer.join(', ')} may not import a layer above it`,
  severity: 'error',
  from: { path: folders(layer) },
  to: { path: [folders(LAYERS.slice(i + 1).flat()), TOP] },
}));

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'modules import each other in one direction only',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'no-folder-cycles',
      comment: 'folders import each other in one direction only',
      severity: 'error',
      scope: 'folder',
      from: {},
      to: { circular: true },
    },
    ...layerRules,
    {
      name: 'features-not-to-top',
      comment: 'features do not import the start-up modules',
      severity: 'error',
      from: { path: folders(FEATURES) },
      to: { path: TOP },
    },
    {
      name: 'feature-internals',
      comment: 'a feature reaches another only through its public module (<feature>/index.js) or a seam',
      severity: 'error',
      from: { path: `^web/native/(${FEATURES.join('|')})/` },
      to: { path: folders(FEATURES), pathNot: ['^web/native/$1/', `${folders(FEATURES)}index\\.js$`] },
    },
    {
      name: 'no-orphans',
      comment: 'a module that imports nothing and that nothing imports is dead',
      severity: 'error',
      from: { orphan: true, path: '^web/native/' },
      to: {},
    },
    {
      name: 'reachable-from-an-entry',
      comment: 'every module is bundled: reachable from main.js or a page script\'s entry',
      severity: 'error',
      from: { path: ENTRY_PATHS },
      to: { path: '^web/native/', pathNot: ENTRY_PATHS, reachable: false },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    includeOnly: '^web/native/',
    exclude: { path: '\\.md$' },
  },
};
