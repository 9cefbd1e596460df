// The import rules of .dependency-cruiser.cjs over small trees that break each of them once: every rule
// catches its break, and the imports that keep to the rules pass. A rule whose pattern matched nothing
// would let the real tree pass without checking it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { root } from './support/dom.mjs';

const CLI = path.join(root, 'node_modules', 'dependency-cruiser', 'bin', 'dependency-cruise.mjs');
const CONFIG = path.join(root, '.dependency-cruiser.cjs');

// module -> the modules it imports
const TREE = {
  'main.js': ['client.js'],
  'client.js': ['util/ids.js', 'media/video.js', 'media/screens.js', 'rooms/window.js', 'ui/a.js', 'ui/dead.js',
    'gif/host.js', 'messages/renderer.js'],
  'config.js': [],
  'util/ids.js': ['net/api.js', 'config.js'],                  // a layer above
  'net/api.js': [],
  'media/video.js': ['voice/panel.js'],                         // another feature's internals
  'media/screens.js': ['voice/index.js', 'rooms/index.js', 'ui/a.js', 'util/safe.js'],  // all allowed
  'voice/index.js': ['voice/panel.js'],
  'voice/panel.js': [],
  'util/safe.js': [],
  'rooms/window.js': ['quit/index.js'],                         // rooms -> quit -> rooms: a folder cycle
  'rooms/index.js': ['rooms/registry.js'],
  'rooms/registry.js': [],
  'quit/index.js': ['quit/flow.js'],
  'quit/flow.js': ['rooms/index.js'],
  'ui/a.js': ['ui/b.js'],                                       // a module cycle
  'ui/b.js': ['ui/a.js'],
  'ui/lonely.js': [],                                           // imports nothing, nothing imports it
  'ui/dead.js': [],
  'ui/unbundled.js': ['ui/a.js'],                               // no entry reaches it
  'gif/host.js': ['client.js'],                                 // a feature on the start-up module
  'messages/renderer.js': ['chat/fonts.js'],                    // shared modules in a cycle of folders
  'chat/fonts.js': ['messages/sanitise.js'],
  'messages/sanitise.js': [],
};

// Page scripts of tools/page-scripts.cjs, by their real names, beside the main client script.
const PAGE_TREE = {
  'main.js': ['client.js'],
  'client.js': ['home/header.js'],
  'home/header.js': ['rooms/room-banners.js'],                 // the main bundle holds a page part
  'rooms/room-banners-page.js': ['rooms/room-banners.js'],
  'rooms/room-banners.js': ['net/http.js', 'ui/elements.js'],  // whole addresses and a helper: allowed
  'net/http.js': [],
  'ui/elements.js': [],
  'net/api.js': ['net/http.js'],
  'gif/gif-access-page.js': ['gif/gif-access.js'],
  'gif/gif-access.js': ['net/api.js', 'music/playlist-parts.js'],  // this window's server; another page's part
  'rooms/room-stage-page.js': ['rooms/room-stage.js'],
  'rooms/room-stage.js': ['rooms/registry.js'],                // a feature module that is no part of it
  'rooms/registry.js': [],
  'music/music-playlists-page.js': ['music/music-playlists.js'],
  'music/music-playlists.js': ['music/playlist-parts.js'],     // a part the two playlist scripts share
  'music/karaoke-playlists-page.js': ['music/karaoke-playlists.js'],
  'music/karaoke-playlists.js': ['music/playlist-parts.js'],
  'music/playlist-parts.js': [],
  'links/page.js': ['links/tip.js'],                           // a part by its folder
  'links/tip.js': ['ui/elements.js'],
  'calls/page.js': ['links/tip.js'],                           // another page script's part
};

function cruise(tree = TREE) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-layers-'));
  try {
    for (const [file, imports] of Object.entries(tree)) {
      const full = path.join(dir, 'web', 'native', file);
      fs.mkdirSync(path.dirname(full), { recursive: true });
      const lines = imports.map((to, i) => {
        let rel = path.relative(path.dirname(file), to);
        if (!rel.startsWith('.')) rel = `./${rel}`;
        return `import * as m${i} from '${rel}';`;
      });
      fs.writeFileSync(full, `${lines.join('\n')}\nexport const used = [${imports.map((_, i) => `m${i}`).join(', ')}];\n`);
    }
    const run = spawnSync(process.execPath, [CLI, 'web/native', '--config', CONFIG, '--output-type', 'json'],
      { cwd: dir, encoding: 'utf8' });
    assert.ok(run.stdout, run.stderr);
    return JSON.parse(run.stdout).summary.violations;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('each rule catches its break in a tree of modules, and the imports that keep to the rules pass', () => {
  const violations = cruise();
  const short = (p) => p.replace(/^web\/native\//, '');
  const found = violations.map((v) => [v.rule.name, short(v.from), short(v.to)]);
  const has = (rule, from, to) => found.some(([r, f, t]) => r === rule && f === from && (to === undefined || t === to));
  const cases = [
    ['layer-util-core', 'util/ids.js', 'net/api.js'],
    ['feature-internals', 'media/video.js', 'voice/panel.js'],
    ['no-folder-cycles', 'web/native/rooms'],
    ['no-folder-cycles', 'web/native/messages'],
    ['no-circular', 'ui/a.js', 'ui/b.js'],
    ['no-orphans', 'ui/lonely.js'],
    ['reachable-from-an-entry', 'ui/unbundled.js'],
    ['features-not-to-top', 'gif/host.js', 'client.js'],
  ];
  for (const [rule, from, to] of cases) assert.ok(has(rule, short(from), to), `${rule}: ${from} ${to ?? ''}\n${JSON.stringify(found)}`);
  assert.deepEqual(found.filter(([, f]) => f === 'media/screens.js' || f === 'main.js'), [],
    'a public module, a lower layer and a sibling module are allowed');
  assert.ok(!has('reachable-from-an-entry', 'ui/dead.js'), 'a module an entry reaches is bundled');
});

test('page scripts: parts in their own bundle only, every feature module reached a part, no request to this window', () => {
  const short = (p) => p.replace(/^web\/native\//, '');
  const found = cruise(PAGE_TREE).map((v) => [v.rule.name, short(v.from), short(v.to)]);
  const has = (rule, from, to) => found.some(([r, f, t]) => r === rule && f === from && t === to);
  const cases = [
    ['page-part-in-its-bundle', 'main.js', 'rooms/room-banners.js'],
    ['page-part-in-its-bundle', 'calls/page.js', 'links/tip.js'],
    ['page-part-in-its-bundle', 'gif/gif-access-page.js', 'music/playlist-parts.js'],
    ['page-part-listed', 'rooms/room-stage-page.js', 'rooms/registry.js'],
    ['page-scripts-own-server', 'gif/gif-access-page.js', 'net/api.js'],
  ];
  for (const [rule, from, to] of cases) assert.ok(has(rule, from, to), `${rule}: ${from} ${to}\n${JSON.stringify(found)}`);
  const pageRules = new Set(['page-part-in-its-bundle', 'page-part-listed', 'page-scripts-own-server']);
  const kept = ['rooms/room-banners-page.js', 'music/music-playlists-page.js', 'music/karaoke-playlists-page.js',
    'links/page.js'];
  assert.deepEqual(found.filter(([r, f]) => pageRules.has(r) && kept.includes(f)), [],
    'a page script\'s own parts, a part two of them share, a folder of parts and the helpers below are allowed');
});
