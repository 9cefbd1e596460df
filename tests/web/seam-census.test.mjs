// The seams as the assembled client wires them: every window kind, started as the entry script starts
// it, provides each seam its features can call (the kinds that lack a feature are named next to the
// defaults); and, read from the modules themselves, every declared seam is both provided and called,
// through forms this reading follows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { root } from './support/dom.mjs';
import { clientModules, scanSeams, withoutComments } from './support/seam-scan.mjs';
import { SEAM_KINDS, seams } from '../../web/native/core/seams.js';
import { featuresOf, FEATURE_NAMES } from '../../web/native/kind-starts.js';
import { sectionsDropped } from '../../web/native/page-sections.js';
import { POPOUT_KINDS } from '../../web/native/host/window-kind.js';
import { popoutSize } from '../../web/native/windows/popout-options.js';

const run = promisify(execFile);
const KINDS = ['main', ...POPOUT_KINDS];
const DECLARED = Object.keys(seams);

// The kinds in which a seam must be provided (when the code a kind loads can call it).
const starts = (kind, feature) => featuresOf(kind).some(([name]) => name === feature);
const needsIn = (name) => {
  const k = SEAM_KINDS[name];
  if (!k) return KINDS;
  if (k.with) return KINDS.filter((kind) => starts(kind, k.with));
  return k.only ? k.only : KINDS.filter((kind) => !k.except.includes(kind));
};

// "name: the kinds" lines, a kind list that is all of them said once.
const report = (byName, all) => [...byName].map(([name, kinds]) =>
  `  ${name}: ${kinds.length === all(name).length && all(name) === KINDS ? 'every window kind' : kinds.join(', ')}`).join('\n');

test('the table of kinds names real seams, real kinds and real features, each with only, except or with; every pop-out kind has its size and its starts', () => {
  for (const [name, k] of Object.entries(SEAM_KINDS)) {
    assert.ok(DECLARED.includes(name), `${name} is a seam`);
    assert.equal(('only' in k) + ('except' in k) + ('with' in k), 1, `${name}: only, except or with`);
    if (k.with) assert.ok(FEATURE_NAMES.includes(k.with), `${name}: ${k.with} is a feature`);
    else for (const kind of k.only || k.except) assert.ok(KINDS.includes(kind), `${name}: ${kind} is a window kind`);
  }
  for (const kind of KINDS) assert.ok(featuresOf(kind, { strict: true }), `${kind} has its starts`);
  assert.equal(new Set(KINDS).size, KINDS.length);
  for (const kind of POPOUT_KINDS) assert.ok(popoutSize(kind), `${kind} has a window size`);
});

// Every kind started once, each in a process of its own: [{ kind, unprovided, modules, dropped }].
let census;
const censusResults = () => census ??= (async () => {
  const script = path.join(root, 'tests', 'web', 'support', 'census-window.mjs');
  const results = [];
  const queue = [...KINDS];
  const worker = async () => {
    while (queue.length) {
      const kind = queue.shift();
      const { stdout } = await run(process.execPath, [script, kind], { cwd: root, timeout: 60000 });
      results.push(JSON.parse(stdout.trim().split('\n').at(-1)));
    }
  };
  await Promise.all(Array.from({ length: Math.min(8, os.availableParallelism?.() ?? 4) }, worker));
  return results;
})();

test('every window kind, started as the entry script starts it, provides each seam the code it loads can call', async () => {
  const results = await censusResults();
  assert.deepEqual(results.map((r) => r.kind).sort(), [...KINDS].sort());

  const missing = new Map();  // seam -> kinds whose loaded code calls it and where it is still its default
  for (const { kind, unprovided, modules } of results) {
    const { called } = scanSeams(modules);
    for (const name of unprovided) {
      if (!called.has(name) || !needsIn(name).includes(kind)) continue;
      if (!missing.has(name)) missing.set(name, []);
      missing.get(name).push(kind);
    }
  }
  for (const kinds of missing.values()) kinds.sort((a, b) => KINDS.indexOf(a) - KINDS.indexOf(b));

  // The sections a kind drops are the page's own, and just those its table names.
  for (const { kind, dropped } of results) {
    assert.deepEqual([...dropped].sort(), sectionsDropped(kind).sort(), `${kind} drops its sections`);
  }

  assert.equal(missing.size, 0,
    `seams that product code can call and no product module provides, by window kind:\n${report(missing, needsIn)}`);
});

// What a kind never loads: the voice engine, and the folders of features it does not show.
const ENGINE = 'voice/room-voice.js';
const NOT_LOADED = [
  [['wallet', 'profile', 'leaderboard', 'gift', 'addfriend', 'editprofile', 'whatsnew'], ['voice/', 'admin/', 'music/', 'games/', 'media/', 'settings/']],
  [['settings', 'members', 'subscriptions', 'auditlogs'], ['voice/', 'music/', 'games/', 'media/']],
  [['dm', 'dmcall'], ['voice/', 'admin/', 'music/', 'games/', 'media/', 'settings/']],
  // The stream windows use the peer-connection helpers of voice/, not its engine.
  [['cam', 'screen', 'viewers'], [ENGINE, 'admin/', 'music/', 'games/', 'settings/']],
];

test('a pop-out loads only its share: a wallet or profile window no voice engine, administration or music player', async () => {
  const results = await censusResults();
  const modulesOf = (kind) => results.find((r) => r.kind === kind).modules.map((f) => f.replace('web/native/', ''));
  const all = modulesOf('main');
  const under = (f, prefixes) => prefixes.some((p) => f.startsWith(p));
  for (const [kinds, prefixes] of NOT_LOADED) {
    for (const kind of kinds) {
      assert.deepEqual(modulesOf(kind).filter((f) => under(f, prefixes)), [], `${kind} loads none of ${prefixes.join(', ')}`);
    }
  }
  for (const prefix of new Set(NOT_LOADED.flatMap(([, p]) => p))) {
    assert.ok(all.some((f) => f.startsWith(prefix)), `the main window loads ${prefix}`);
  }
  assert.ok(modulesOf('room').includes(ENGINE), 'a room window loads the voice engine');
});

test('every declared seam is called by product code, through forms this check reads', async () => {
  const { called, provided, listened, problems } = scanSeams(await clientModules());
  assert.deepEqual(problems, []);
  const unknown = [...new Set([...called.keys(), ...provided.keys(), ...listened.keys()])].filter((n) => !DECLARED.includes(n));
  assert.deepEqual(unknown, [], 'names used that core/seams.js does not declare');
  assert.deepEqual(DECLARED.filter((n) => !called.has(n)), [], 'declared, perhaps provided, and never called');
});

test('every declared seam is provided, or as a hook listened to, by product code', async () => {
  const { provided, listened } = scanSeams(await clientModules());
  const none = DECLARED.filter((n) => !provided.has(n) && !listened.has(n));
  assert.equal(none.length, 0, `called and never provided:\n${none.map((n) => `  ${n}`).join('\n')}`);
});

test('the reading of the modules: every form of providing, listening and calling, and the forms it refuses', () => {
  const sources = {
    'a.js': `import { onHook, provide, seams } from '../core/seams.js';
      // seams.inAComment() is no call, nor is provide({ inAComment })
      const re = /seams.inARegex/;
      provide({
        one,
        two: () => seams.three(),
        'four': 1, async five() {}, six(x) { return { notAKey: x }; },
      });
      onHook('roomWired', () => \`\${seams.seven(\`\${'}'}\`)}\`);
      safe(seams.eight);`,
    'b.js': `import { provide, seams } from '../core/seams.js';
      provide(parts);
      provide({ ...more });
      seams.nine = () => {};
      const { ten } = seams;
      onHook(name, fn);
      seams[key]();`,
  };
  const r = scanSeams(Object.keys(sources), (f) => sources[f]);
  assert.deepEqual([...r.provided.keys()], ['one', 'two', 'four', 'five', 'six']);
  assert.deepEqual([...r.called.keys()], ['three', 'seven', 'eight']);
  assert.deepEqual([...r.listened.keys()], ['roomWired']);
  assert.deepEqual(r.problems.map((p) => p.replace(/:\d+:/, ':')), [
    'b.js: seams.nine is assigned; provide({ nine }) is the one way in',
    'b.js: seams used whole or by a computed name',
    'b.js: seams used whole or by a computed name',
    'b.js: provide without an object literal',
    'b.js: provide entry "...more" names no seam',
    'b.js: onHook without a hook named as text',
  ]);
  assert.equal(withoutComments('a // b\n/* c */d'), 'a     \n       d');
});
