// The build's style sheet of a pop-out kind: which rules of the page's sheets it keeps, on a small
// page and sheet where each rule shows one reason to keep it or let it go.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import postcss from 'postcss';
import { kindSheet } from '../../tools/kind-sheets.mjs';

const page = (body) => `<!DOCTYPE html><html><head>
<script data-sheets="a" data-room-sheets="r" data-room-kinds="room" data-kinds="room wallet"></script>
</head><body>${body}</body></html>`;

const PAGE = page(`<div id="kept" class="card"><span class="card-title"></span></div>
<div id="gone" class="gone-box"><span class="gone-label"></span></div>`);

function sheetOf({ a, r = '', kind = 'wallet', code = '', html = PAGE, dropped = ['gone'] }) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-kind-sheets-'));
  try {
    fs.mkdirSync(path.join(out, 'css'));
    fs.writeFileSync(path.join(out, 'css', 'a.css'), a);
    fs.writeFileSync(path.join(out, 'css', 'r.css'), r);
    return kindSheet({ out, pageHtml: html, droppedIds: dropped, code, kind });
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

// The selectors of the rules a sheet keeps, in order, and the preludes of its blocks before their rules.
function selectors(css) {
  const out = [];
  postcss.parse(css).walk((node) => {
    if (node.type === 'rule' && !/keyframes$/i.test(node.parent?.name || '')) out.push(node.selector);
    else if (node.type === 'atrule' && !/keyframes$/i.test(node.name)) out.push(`@${node.name} ${node.params}`);
  });
  return out;
}

test('a kind keeps the rules that can match what it shows, and only those', () => {
  const cases = [
    // [what the case shows, sheet, code the kind loads, selectors kept]
    ['a class of the kept page stays; one only a dropped section has goes',
      '.card{color:red}.gone-box{color:blue}.gone-label{color:green}', '', ['.card']],
    ['an id of the kept page stays, one of a dropped section goes, one the page lacks stays where the code names it',
      '#kept{color:red}#gone{color:blue}#made-later{color:green}#never{color:gray}',
      "el.id = 'made-later'", ['#kept', '#made-later']],
    ['a class the code names whole stays', '.toast{color:red}.other{color:blue}', "el.className = 'toast'", ['.toast']],
    ['a class the code completes at run time stays by its named piece',
      '.wm-tx{color:red}.wm-rx{color:red}.xm-tx{color:blue}', 'el.className = `wm-${dir}`', ['.wm-tx', '.wm-rx']],
    ['every class of a compound selector must be shown', '.card.gone-box{color:red}.card.card-title{color:blue}', '',
      ['.card.card-title']],
    ['what :not() names is not required', '.card:not(.gone-box){color:red}.gone-box:not(.card){color:blue}', '',
      ['.card:not(.gone-box)']],
    ['a selector list keeps the selectors that can match', '.card, .gone-box, p{color:red}', '', ['.card, p']],
    ['a rule of elements, attributes and the root stays', 'p{margin:0}[data-x]{color:red}:root{--c:1}', '',
      ['p', '[data-x]', ':root']],
    ['a block left with no rule goes; one with a rule stays',
      '@media (max-width:1px){.gone-box{color:red}}@media (min-width:2px){.card{color:red}}', '',
      ['@media (min-width:2px)', '.card']],
    ['a piece of one or two characters names nothing', '.x-a{color:red}', "name = '-' + s + 'x-'", []],
  ];
  for (const [what, a, code, kept] of cases) assert.deepEqual(selectors(sheetOf({ a, code })), kept, what);
});

test('keyframes stay where a kept rule or the code names them', () => {
  const css = sheetOf({
    a: '@keyframes spin{to{transform:rotate(1turn)}}@keyframes gone{to{opacity:0}}@keyframes pulse{to{opacity:.5}}' +
      '@keyframes fade{to{opacity:0}}.card{animation:spin 1s infinite}.gone-box{animation:gone 1s}',
    code: "el.style.animationName = 'pulse'",
  });
  assert.deepEqual([...css.matchAll(/@keyframes (\w+)/g)].map((m) => m[1]), ['spin', 'pulse']);
});

test("the rooms' sheets come first for a kind that shows rooms, and in no other kind", () => {
  const a = '.card{color:red}';
  const r = '.card{margin:0}';
  assert.deepEqual(selectors(sheetOf({ a, r, kind: 'room' })), ['.card', '.card']);
  assert.match(sheetOf({ a, r, kind: 'room' }), /\/\* css\/r\.css \*\/[^]*\/\* css\/a\.css \*\//);
  assert.doesNotMatch(sheetOf({ a, r, kind: 'wallet' }), /margin/);
});

test('a sheet whose addresses would move with it stops the build', () => {
  assert.throws(() => sheetOf({ a: '.card{background:url(../images/x.png)}' }), /would move with the sheet/);
  assert.throws(() => sheetOf({ a: '@import "b.css";.card{color:red}' }), /would move with the sheet/);
  assert.doesNotThrow(() => sheetOf({ a: '.card{background:url("data:image/svg+xml,%3Csvg%3E")}' }));
  assert.throws(() => sheetOf({ a: '.card{}', html: '<!DOCTYPE html><html><head></head><body></body></html>' }),
    /no head script with the sheets/);
});
