// The import rules of the main client script's modules (web/native): layers that only point down, no
// cycles between modules or folders, features that meet only through a public module, no dead modules,
// and page scripts whose parts stay in their own bundle and which ask only the server their host gave.
// The layer order is written in web/native/README.md; scripts/check-layers runs this.
const PAGE_SCRIPTS = require('./tools/page-scripts.cjs');

const FEATURES = [
  'rooms', 'dm', 'people', 'home', 'voice', 'media', 'calls', 'remote', 'music', 'games', 'economy', 'notify',
  'settings', 'admin', 'gif', 'whatsnew', 'quit', 'connections', 'links',
  'avsettings', 'soundcard',
];

// Lowest first. A folder may import its own layer and the layers below it; the top is client.js,
// main.js and their kind-starts.js, kind-table.js and page-sections.js, and the page's script loader.
// config.js holds build-time constants only and may be imported from anywhere.
const LAYERS = [
  ['util', 'core'],
  ['state', 'host'],
  ['net'],
  ['ui', 'windows', 'session', 'startup', 'update'],
  ['auth'],
  ['messages', 'chat', 'identity'],
  FEATURES,
];

// A module, or every module of a folder (a path under web/native ending in "/").
const escaped = (rel) => rel.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const modules = (rels) => `^web/native/(${rels.map((r) => (r.endsWith('/') ? escaped(r) : `${escaped(r)}$`)).join('|')})`;

// The modules the build bundles from (tools/build-web.mjs): the main client script and the page scripts.
const ENTRY_PATHS = modules(['main.js', ...PAGE_SCRIPTS.map((p) => p.entry)]);
const PAGE_ENTRY_PATHS = modules(PAGE_SCRIPTS.map((p) => p.entry));
const folders = (names) => `^web/native/(${names.join('|')})/`;
const TOP = '^web/native/(client|main|kind-starts|kind-table|page-sections|page-loader)\\.js$';

// A page script's own modules: its entry and its parts. Grouped by the entries whose bundles may hold
// them, so that a part two page scripts share is a group of its own.
const inFolderPart = (p) => p.parts.some((r) => r.endsWith('/') && p.entry.startsWith(r));
const ownOf = (p) => (inFolderPart(p) ? p.parts : [p.entry, ...p.parts]);
const partGroups = new Map();
for (const rel of new Set(PAGE_SCRIPTS.flatMap(ownOf))) {
  const holders = PAGE_SCRIPTS.filter((p) => ownOf(p).includes(rel)).map((p) => p.entry);
  const key = holders.join(' ');
  if (!partGroups.has(key)) partGroups.set(key, { holders, rels: [] });
  partGroups.get(key).rels.push(rel);
}

const layerRules = LAYERS.slice(0, -1).map((layer, i) => ({
  name: `layer-${layer.join('-')}`,
  comment: `${layer.join(', ')} may not import a layer above it`,
  severity: 'error',
  from: { path: folders(layer) },
  to: { path: [folders(LAYERS.slice(i + 1).flat()), TOP] },
}));

// Each bundle has copies of the modules it imports: a page script's part in another bundle would be a
// second one of it, so page scripts reach each other only through their globals.
const pagePartRules = [...partGroups.values()].map(({ holders, rels }) => ({
  name: 'page-part-in-its-bundle',
  comment: `only the bundle of ${holders.join(' and ')} holds ${rels.join(', ')}`,
  severity: 'error',
  from: { path: ENTRY_PATHS, pathNot: modules(holders) },
  to: { path: modules(rels), reachable: true },
}));

// A module of a feature or of the sign-in screen that a page script reaches is one of its parts, so
// that the rule above keeps it in that bundle.
const pagePartListed = PAGE_SCRIPTS.map((p) => ({
  name: 'page-part-listed',
  comment: `every feature module ${p.entry} reaches is one of its parts (tools/page-scripts.cjs)`,
  severity: 'error',
  from: { path: modules([p.entry]) },
  to: { path: folders([...FEATURES, 'auth']), pathNot: modules(ownOf(p)), reachable: true },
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
    ...pagePartRules,
    ...pagePartListed,
    {
      name: 'page-scripts-own-server',
      comment: 'a page script asks the server its host gave it, by whole addresses (net/http.js), ' +
        'never this window\'s (net/api.js)',
      severity: 'error',
      from: { path: PAGE_ENTRY_PATHS },
      to: { path: '^web/native/net/api\\.js$', reachable: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    includeOnly: '^web/native/',
    exclude: { path: '\\.md$' },
  },
};
