// The JavaScript rules of eslint.config.js over small sources placed in the tree's folders: each fault
// made by hand is caught by its rule where that folder's code could make it, and the forms the tree
// means to allow pass. A rule missing from a folder's block, or a folder's globals too wide, would let
// the real tree pass without checking it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ESLint } from 'eslint';
import { root } from './support/dom.mjs';

const eslint = new ESLint({ cwd: root });

async function rulesBroken(file, source) {
  const [result] = await eslint.lintText(source, { filePath: `${root}/${file}` });
  assert.equal(result.fatalErrorCount, 0, JSON.stringify(result.messages));
  return result.messages.map((m) => m.ruleId);
}

const lines = (n) => Array.from({ length: n }, (_, i) => `  total += ${i};`).join('\n');
// A function of n lines, its first and last line counted, with a blank line and a comment that are not.
const functionOf = (n) => `export function long() {\n  let total = 0;\n\n  // a note\n${lines(n - 4)}\n  return total;\n}\n`;

test('each fault made by hand is caught by its rule, in each folder where code could make it', async () => {
  const cases = [
    ['web/native/rooms/a.js', 'var count = 1;\nexport { count };\n', 'no-var'],
    ['web/native/rooms/a.js', 'export function f() {\n  let n = 1;\n  return n;\n}\n', 'prefer-const'],
    ['web/native/rooms/a.js', "import { sameId } from '../util/ids.js';\nexport const a = 1;\n", 'no-unused-vars'],
    ['web/native/rooms/a.js', 'export const f = (a, b) => a + 1;\n', 'no-unused-vars'],
    ['web/native/rooms/a.js', 'export function f() {\n  try { return 1; } catch (e) { return 0; }\n}\n', 'no-unused-vars'],
    ['web/native/rooms/a.js', 'export const same = (a, b) => a == b;\n', 'eqeqeq'],
    ['web/native/rooms/a.js', 'export const open = () => VuskWhatsNew.open();\n', 'no-undef'],
    ['web/native/rooms/a.js', 'export const f = () => { undeclared = 1; };\n', 'no-undef'],
    ['web/native/rooms/a.js', functionOf(151), 'max-lines-per-function'],
    ['web/native/rooms/a.js', 'export const f = (list) => list.map(function (x) { return x * 2; });\n', 'prefer-arrow-callback'],
    ['web/native/rooms/a.js', "export const f = (n) => 'rooms: ' + n;\n", 'prefer-template'],
    ['web/native/rooms/a.js', 'export const f = (a) => ({ a: a });\n', 'object-shorthand'],
    ['web/native/rooms/a.js', 'export const f = function (a) { return a; };\n', 'func-style'],
    ['web/native/rooms/a.js', 'export const f = (a) => "rooms: " + a.length;\n', '@stylistic/quotes'],
    ['web/native/rooms/a.js', 'export function f(a) {\n    return a;\n}\n', '@stylistic/indent'],
    ['web/native/config.js', 'export const F = __QV_MEDIA_HOSTS__;\n', 'no-undef'],
    ['web/js/a.js', '(function () {\n  var on = true;\n  window.A = on;\n})();\n', 'no-var'],
    ['web/js/a.js', 'function leaks() {}\nwindow.A = leaks;\n', 'no-implicit-globals'],
    ['tools/a.mjs', 'export const f = () => window.location;\n', 'no-undef'],
    ['tests/server/a.mjs', 'export const f = () => document.title;\n', 'no-undef'],
    ['tests/web/a.test.mjs', 'export const f = () => name;\n', 'no-undef'],
    ['tests/e2e/a.test.mjs', 'export const f = (page) => page.evaluate(() => status);\n', 'no-undef'],
    ['bench/a.mjs', 'var n = 1;\nexport const f = () => n == 2;\n', 'no-var'],
    ['bench/a.mjs', 'var n = 1;\nexport const f = () => n == 2;\n', 'eqeqeq'],
    ['tests/web/a.test.mjs', "import { test, before } from 'node:test';\ntest('t', () => {});\n", 'no-unused-vars'],
  ];
  for (const [file, source, rule] of cases) {
    assert.ok((await rulesBroken(file, source)).includes(rule), `${rule} in ${file}:\n${source}`);
  }
});

test('the forms the tree means pass: == null, a placeholder, a rest sibling, declared globals, 150 lines', async () => {
  const cases = [
    ['web/native/rooms/a.js', [
      "import { sameId } from '../util/ids.js';",
      'export const missing = (v) => v == null;',
      'export const second = (list) => list.map((_, i) => i);',
      'export const shown = ({ secret, ...rest }) => rest;',
      'export const on = (el, fn) => el.addEventListener(\'click\', () => fn(sameId(1, 1)));',
      'export const page = () => window.VuskWhatsNew && document.title && localStorage.length;',
      'export function later(hub) {',
      '  let handle;',
      '  hub.on(() => handle.close());',
      '  handle = hub.open();',
      '  return handle;',
      '}',
      'export function tries() {',
      '  try { return JSON.parse(\'1\'); } catch { return null; }',
      '}',
      '',
    ].join('\n')],
    ['web/native/rooms/a.js', functionOf(150)],
    ['web/native/config.js', "export const ORIGINS = typeof __QV_ALLOWED_ORIGINS__ !== 'undefined' ? __QV_ALLOWED_ORIGINS__ : [];\n"],
    ['tests/web/a.test.mjs', "import { test } from 'node:test';\ntest('t', () => { document.body.append(new KeyboardEvent('keydown').type); });\n"],
    ['tests/e2e/a.test.mjs', 'export const f = (page) => page.evaluate(() => new MutationObserver(() => {}) && getComputedStyle(document.body));\n'],
    ['tools/a.mjs', "import fs from 'node:fs';\nexport const f = () => fs.existsSync(process.cwd()) && setTimeout(() => {}, 0);\n"],
  ];
  for (const [file, source] of cases) assert.deepEqual(await rulesBroken(file, source), [], `${file}:\n${source}`);
});
