// The import rules of .dependency-cruiser.cjs over a small tree that breaks each of them once: every rule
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

function cruise() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-layers-'));
  try {
    for (const [file, imports] of Object.entries(TREE)) {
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
