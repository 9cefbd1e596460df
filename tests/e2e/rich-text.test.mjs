// Chat markup in Chromium: the editor's serialisation over one table of contents, round trips
// through the editor conversion, hostile text staying text both ways, paste cleaning, and the
// pending format while typing with real key input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';

let h;
let page;

before(async () => {
  h = await startHarness();
  page = await h.open({ path: '__blank.html', framework: false });
  await page.evaluate(async () => {
    const [markup, editor, paste, fonts] = await Promise.all(['chat/markup.js', 'chat/rich-text-editor.js',
      'chat/paste-clean.js', 'messages/chat-fonts.js'].map((m) => import(`/__src/${m}`)));
    window.t = { markup, editor, paste, fonts };
  });
});
after(() => h?.close());

// Each row: the editor's content (test markup) and the chat markup it serialises to.
const SERIALISE = [
  ['plain text', 'hello world', 'hello world'],
  ['bold red large: size outside colour outside bold',
    '<span style="font-size:17.55px"><span style="color:#FF0000"><b>hot</b></span></span>', '[size=m][color=#ff0000][b]hot[/b][/color][/size]'],
  ['a font goes outside everything',
    '<span style="font-family:\'Great Vibes\', cursive"><span style="font-size:22.82px"><i><u>x</u></i></span></span>',
    '[font=vibes][size=l][u][i]x[/i][/u][/size][/font]'],
  ['weights 600 and bolder count as bold, 500 does not',
    '<span style="font-weight:600">a</span><span style="font-weight:bolder">b</span><span style="font-weight:500">c</span>', '[b]ab[/b]c'],
  ['rgb() and rgba() become lower-case hex', '<span style="color:rgb(18, 52, 86)">a</span><span style="color:rgba(171,205,239,0.5)">b</span>',
    '[color=#123456]a[/color][color=#abcdef]b[/color]'],
  ['the normal size carries no tag', '<span style="font-size:13.5px">n</span>', 'n'],
  ['an address alone is never wrapped', '<b>https://example.org/a?b=1</b>', 'https://example.org/a?b=1'],
  ['an address in a sentence is', '<b>see https://example.org</b>', '[b]see https://example.org[/b]'],
  ['equal neighbours merge into one pair', '<b>ab</b><strong>cd</strong><span style="font-weight:bold">ef</span>', '[b]abcdef[/b]'],
  ['BR, DIV and P start lines', 'one<br>two<div>three</div><p>four</p>', 'one\ntwo\nthree\nfour'],
  ['a first DIV starts no line', '<div>only</div>', 'only'],
  ['emoji images give their codes', '<img class="custom-emoji" title=":biggrin:" alt="biggrin"><img class="yahoo-emoji" alt="=))">' +
    '<img class="custom-emoji" alt="wave"><img class="custom-emoji"><img src="x.png">', ':biggrin:=)):wave:'],
  ['zero-width spaces are dropped', '<span style="font-weight:bold">\u200B</span>a\u200Bb', 'ab'],
  ['the editor element\'s own style serves', null, '[size=m][color=#00ff00]own[/color][/size]'],
  ['nearest weight decides', '<b>a<span style="font-weight:normal">b</span></b>', '[b]a[/b]b'],
];

test('serialisation: one table of editor contents to chat markup', async () => {
  const got = await page.evaluate((rows) => rows.map(([, html]) => {
    const ed = document.createElement('div');
    if (html === null) {
      ed.style.color = 'rgb(0, 255, 0)';
      ed.style.fontSize = '17.55px';
      ed.textContent = 'own';
    } else {
      ed.innerHTML = html;
    }
    document.body.appendChild(ed);
    const out = window.t.markup.serialise(ed);
    ed.remove();
    return out;
  }), SERIALISE);
  SERIALISE.forEach(([label, , want], i) => assert.equal(got[i].text, want, label));
  assert.equal(got[0].hasStyling, false);
  assert.equal(got[1].hasStyling, true);
  assert.equal(got[5].hasStyling, false, 'a size alone is no styling');
});

const ROUND_TRIPS = [
  '[b]bold[/b] plain [i]it[/i] [u]under[/u]',
  '[size=m][color=#ff0000][b]hot[/b][/color][/size]',
  '[font=vibes]fancy[/font] and [size=l]big[/size]',
  'two\nlines\n\nand a gap',
  ':biggrin: =)) emoji codes stay text',
  '**markdown** and ~~marks~~ stay as typed',
];

test('round trips: markup to the editor and back is the same markup', async () => {
  const got = await page.evaluate((rows) => rows.map((text) => {
    const ed = document.createElement('div');
    ed.append(window.t.markup.markupToEditor(text));
    return window.t.markup.serialise(ed).text;
  }), ROUND_TRIPS);
  assert.deepEqual(got, ROUND_TRIPS);
});

// The tag kinds in the order the editor writes them, outermost first.
const KIND_TAGS = [['[font=vibes]', '[/font]'], ['[size=m]', '[/size]'], ['[color=#ff0000]', '[/color]'], ['[u]', '[/u]'],
  ['[i]', '[/i]'], ['[b]', '[/b]']];
const wrap = (text, ...kinds) => kinds.reduceRight((s, [open, close]) => `${open}${s}${close}`, text);

// Each pair of kinds nested either way, with text around the inner pair: the inner text has both
// formats, the text beside it only the outer one, and the editor writes them in its own order.
const NESTINGS = KIND_TAGS.flatMap((a, i) => KIND_TAGS.slice(i + 1).flatMap((b) => [[a, b], [b, a]].map(([outer, inner]) => [
  `p${wrap(`q${wrap('x', inner)}r`, outer)}s`,
  `p${wrap('q', outer)}${wrap('x', a, b)}${wrap('r', outer)}s`,
])));

test('nested kinds: every pair of tag kinds, either way round, converts whole and comes back in the editor\'s order', async () => {
  const rows = [...NESTINGS, ['[b]a[i]b[/b]c[/i]', '[b]a[/b][i][b]b[/b][/i][i]c[/i]']];
  const got = await page.evaluate((list) => list.map(([text]) => {
    const ed = document.createElement('div');
    ed.append(window.t.markup.markupToEditor(text));
    document.body.appendChild(ed);
    const out = window.t.markup.serialise(ed).text;
    ed.remove();
    return out;
  }), rows);
  assert.equal(rows.length, 31);
  rows.forEach(([text, want], i) => assert.equal(got[i], want, text));
});

test('unknown values keep their text; hostile text stays text both ways', async () => {
  const rows = [
    ['[size=huge]big[/size] [font=nope]f[/font] [color=blurple]c[/color]', 'big f c', 0],
    ['[size=s]normal[/size]', 'normal', 1],
    ['<img src=x onerror="window.__pwned=1">', '<img src=x onerror="window.__pwned=1">', 0],
    ['[color=red" onmouseover="window.__pwned=2]x[/color]', 'x', 0],
    ['[font=vibes\' onload=1]y[/font]', 'y', 0],
    ['[b]open without a close', '[b]open without a close', 0],
  ];
  const got = await page.evaluate((list) => list.map(([text]) => {
    const ed = document.createElement('div');
    ed.append(window.t.markup.markupToEditor(text));
    document.body.appendChild(ed);
    const attrs = [...ed.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n !== 'style');
    const out = { text: ed.textContent, elements: ed.querySelectorAll('img, script').length, attrs, spans: ed.querySelectorAll('span').length,
      markup: window.t.markup.serialise(ed).text };
    ed.remove();
    return out;
  }), rows);
  rows.forEach(([text, shown, spans], i) => {
    assert.equal(got[i].text, shown, text);
    assert.deepEqual([got[i].elements, got[i].attrs, got[i].spans], [0, [], spans], text);
  });
  assert.equal(got[2].markup, rows[2][0], 'markup-looking text serialises back as the same text');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

const PASTES = [
  ['dangerous elements go with their content',
    '<p>keep</p><script>window.__pwned=1</script><style>p{}</style><iframe src="x"></iframe><object>o</object><noscript>n</noscript>' +
    '<template><b>t</b></template><embed src="e"><meta name="x"><link rel="stylesheet" href="x">', 'keep'],
  ['inline formatting is kept, blocks become lines', '<div>one <b>two</b></div><p><i>three</i> <u>four</u></p><h1>five</h1>',
    'one <b>two</b><br><i>three</i> <u>four</u><br>five'],
  ['a span keeps only the allowed properties',
    '<span style="color:red;background:url(javascript:alert(1));font-weight:700;font-size:17.55px;position:fixed" onclick="x()">s</span>',
    '<span style="color: red; font-weight: bold; font-size: 17.55px;">s</span>'],
  ['a span with nothing allowed is unwrapped; font colours are read', '<span style="position:fixed">a</span><font color="#00ff00">b</font>',
    'a<span style="color: rgb(0, 255, 0);">b</span>'],
  ['an unknown size and a failing colour go', '<span style="font-size:40px;color:expression(x)">z</span>', 'z'],
  ['the server\'s emoji is kept with only its emoji class', '<img class="custom-emoji size-l evil" src="SERVER/uploads/e.png" alt="e" title=":e:" onerror="x()">',
    '<img class="custom-emoji" src="SERVER/uploads/e.png" alt="e" title=":e:">'],
  ['a look-alike origin is refused: the emoji becomes its code', '<img class="custom-emoji" src="SERVER.evil.test/uploads/e.png" title=":e:">', ':e:'],
  ['other pictures are dropped', 'a<img src="SERVER/x.png">b', 'ab'],
  ['blanks and breaks at both ends go, inside wrappers too', '<br> <b> <br>x</b> y <i>z<br> </i><br>', '<b>x</b> y <i>z</i>'],
  ['links and lists are unwrapped', '<ul><li><a href="javascript:alert(1)">l1</a></li><li>l2</li></ul>', 'l1<br>l2'],
];

test('paste cleaning: one table of clipboard markup', async () => {
  const server = h.chat.url;
  const got = await page.evaluate(({ rows, base }) => rows.map(([, html]) => {
    const frag = window.t.paste.cleanPastedHtml(html.replaceAll('SERVER', base), { serverBase: base });
    const box = document.createElement('div');
    box.append(frag);
    return box.innerHTML;
  }), { rows: PASTES, base: server });
  PASTES.forEach(([label, , want], i) => assert.equal(got[i], want.replaceAll('SERVER', server), label));
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

test('a 100 kB paste is cleaned in one pass', async () => {
  const size = await page.evaluate(() => {
    const chunk = '<div><span style="color:red">word</span> <b>bold</b> <script>x</script></div>';
    const html = chunk.repeat(Math.ceil(100000 / chunk.length));
    const frag = window.t.paste.cleanPastedHtml(html);
    return { len: html.length, brs: frag.querySelectorAll('br').length, scripts: frag.querySelectorAll('script').length };
  });
  assert.ok(size.len >= 100000);
  assert.equal(size.scripts, 0);
  assert.ok(size.brs > 1000);
});
