// The message renderer and its sanitiser: the rendering steps as DOM shape, hostile input kept as
// text, and the allow-list on its own.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState, setMe } from '../../web/native/state/client-state.js';
import { MessageRenderer, renderEmojiText, renderMessageBody } from '../../web/native/messages/renderer.js';
import { sanitiseHtml, safeUrl } from '../../web/native/messages/sanitise.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';
import { isTooLight, checkColour } from '../../web/native/messages/colour.js';
import { HOSTILE_CASES, HOSTILE_EMOJI, allowListViolations } from './fixtures/hostile-messages.mjs';

const BASE = 'https://chat.example';
const EMOJI = [
  { name: 'biggrin', code: ':biggrin:', url: '/uploads/biggrin.png' },
  { name: 'laughing', code: '=))', url: '/uploads/laughing.png', size: 's' },
  { name: 'smirk', code: '=)', url: 'https://cdn.example/smirk.png', size: 'huge' },
  { name: 'xd', code: 'xd', url: '/uploads/xd.png', size: 'xl' },
];

beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  resetClientState();
  ServerPicker.base = BASE;
  setCustomEmoji(EMOJI);
  delete globalThis.StatusLinks;
});

const img = (src, alt = '') => `<img class="chat-image" src="${src}" alt="${alt}" loading="lazy" decoding="async">`;
const link = (href, text = href) => `<a class="msg-link" href="${href}" target="_blank" rel="noopener noreferrer nofollow">${text}</a>`;
const emoji = (name, src, size = 'm', title = name) => `<img class="custom-emoji size-${size}" src="${src}" alt="${name}" title="${title}">`;
const meta = (name, size) => `<div class="file-attachment-meta"><span class="file-attachment-name">${name}</span><span class="file-attachment-size">${size}</span></div>`;

test('each rendering step gives the markup of its content cell', () => {
  setMe({ id: 1, username: 'Demo' });
  const cases = [
    // uploaded image paths
    ['  /uploads/ab_c-1/x.PNG?v=2  ', img(`${BASE}/uploads/ab_c-1/x.PNG?v=2`)],
    ['/uploads/a b.png', '/uploads/a b.png'],
    ['/uploads/a.png and more', '/uploads/a.png and more'],
    // file cards
    ['[file:song.mp3](/uploads/s.mp3|3.2 MB)',
      `<div class="file-attachment"><audio controls="" src="${BASE}/uploads/s.mp3"></audio>${meta('song.mp3', '3.2 MB')}</div>`],
    ['[file:clip.MOV](https://chat.example/uploads/c.mov|1 MB)',
      `<div class="file-attachment"><video class="chat-video" controls="" src="${BASE}/uploads/c.mov"></video>${meta('clip.MOV', '1 MB')}</div>`],
    ['[file:report.pdf](/uploads/r.pdf|12.0 KB)',
      `<a class="file-attachment file-attachment-link" href="${BASE}/uploads/r.pdf" target="_blank" rel="noopener noreferrer" download="report.pdf"><span class="file-attachment-icon">📄</span>${meta('report.pdf', '12.0 KB')}</a>`],
    ['[file:a.tar.gz](/uploads/a.gz|1 B)', /file-attachment-icon">📦</],
    ['[file:notes](/uploads/n|1 B)', /file-attachment-icon">📎</],
    // addresses
    ['see https://x.example/a.png. ok', `see ${img('https://x.example/a.png')}. ok`],
    ['(https://x.example/page)', `(${link('https://x.example/page')})`],
    ['"https://x.example/q"', `"${link('https://x.example/q')}"`],
    ['https://media.giphy.com/media/abc/giphy', img('https://media.giphy.com/media/abc/giphy')],
    ['a https://x.example/?a=1&b=2!', `a ${link('https://x.example/?a=1&amp;b=2', 'https://x.example/?a=1&amp;b=2')}!`],
    ['https://x.example/a.&!', `${link('https://x.example/a')}.&amp;!`],
    ['![pic](https://x.example/p.webp)', img('https://x.example/p.webp', 'pic')],
    ['![pic](ftp://x.example/p.webp)', '![pic](ftp://x.example/p.webp)'],
    ['[site](https://x.example/)', link('https://x.example/', 'site')],
    ['[site](mailto:a@x.example)', '[site](mailto:a@x.example)'],
    ['[![a](https://x.example/a.gif)](https://x.example/)', link('https://x.example/', img('https://x.example/a.gif', 'a'))],
    // mentions and spoilers
    ['@demo hi @bob', '<span class="mention mention-self">@demo</span> hi <span class="mention">@bob</span>'],
    ['mail a@bob', 'mail a@bob'],
    ['||a\nb||', '<span class="spoiler">a<br>b</span>'],
    // emoji
    [':biggrin: :SMILE: :nope:', `${emoji('biggrin', `${BASE}/uploads/biggrin.png`)} 😄 :nope:`],
    ['lol=)) axdb xd. (xd)', `lol${emoji('laughing', `${BASE}/uploads/laughing.png`, 's', '=))')} axdb ` +
      `${emoji('xd', `${BASE}/uploads/xd.png`, 'xl', 'xd')}. (${emoji('xd', `${BASE}/uploads/xd.png`, 'xl', 'xd')})`],
    ['=) =))', `${emoji('smirk', 'https://cdn.example/smirk.png', 'm', '=)')} ${emoji('laughing', `${BASE}/uploads/laughing.png`, 's', '=))')}`],
    // action line and inline marks
    ['_waves **hi**_', '<em class="action-text">waves **hi**</em>'],
    ['**b** *i* ~~d~~ `c` a*b', '<strong>b</strong> <em>i</em> <del>d</del> <code>c</code> a*b'],
    // blocks
    ['# One\n## Two\n#### four', '<div class="chat-heading chat-h1">One</div><div class="chat-heading chat-h2">Two</div>#### four'],
    ['a\n---\n> q1\n>q2\n- x\n- y\n1. one\n2. two\nend',
      'a<hr class="chat-hr"><blockquote class="chat-blockquote">q1<br>q2</blockquote><ul class="chat-list"><li>x</li><li>y</li></ul>' +
      '<ol class="chat-list"><li>one</li><li>two</li></ol>end'],
    ['```js\nif (a < b) **x**\n```', '<div class="code-block" data-lang="js"><pre><code>if (a &lt; b) **x**\n</code></pre></div>'],
    // bracket markup
    ['[b]B[/b][I]I[/i][u]U[/u][sup]p[/sup][sub]s[/sub]', '<strong>B</strong><em>I</em><u class="chat-underline">U</u><sup>p</sup><sub>s</sub>'],
    ['[color=white]w[/color] [color=#12ab]c[/color]', '<span class="chat-colored-text" style="color:#000000">w</span> ' +
      '<span class="chat-colored-text" style="color:#12ab">c</span>'],
    ['[color=notacolour]plain[/color] [b=x]y', 'plain y'],
    ['[bg=rgba(1,2,3,0.5)]h[/bg] [size=L]big[/size] [font=Vibes]f[/font] [font=nofont]n[/font]',
      '<mark class="chat-highlight" style="background-color:rgba(1,2,3,0.5)">h</mark> <span class="chat-sized-text" style="font-size:22.82px">big</span> ' +
      '<span class="chat-cursive-text" style="font-family:\'Great Vibes\', cursive">f</span> n'],
    // emoji-only and the decrypt placeholder
    ['😀 ❤️', '<span class="emoji-only-msg">😀 ❤️</span>'],
    ['😀'.repeat(13), '😀'.repeat(13)],
    ['😀a😀', '😀a😀'],
    ['[Encrypted — unable to decrypt]', '<span class="e2e-decrypt-fail" title="This device could not derive the key used for this message — click to try fixing it">' +
      '🔒 Encrypted — unable to decrypt <span class="e2e-fix-hint">(tap to fix)</span></span>'],
    ['', ''],
  ];
  for (const [text, expected] of cases) {
    const out = MessageRenderer(text);
    if (expected instanceof RegExp) assert.match(out, expected, text);
    else assert.equal(out, expected, JSON.stringify(text));
  }
  assert.equal(MessageRenderer(null), '');
  assert.equal(MessageRenderer(undefined), '');
  assert.equal(MessageRenderer(42), '42');
});

test('a file card naming an address outside the server\'s uploads is a message link: it plays and loads nothing', () => {
  const card = (href, icon, name, size) => `<a class="file-attachment file-attachment-link msg-link" href="${href}" target="_blank" ` +
    `rel="noopener noreferrer" download="${name}"><span class="file-attachment-icon">${icon}</span>${meta(name, size)}</a>`;
  const cases = [
    ['[file:Q3-invoice.pdf](https://evil.example/invoice.pdf.exe|48.2 KB)',
      card('https://evil.example/invoice.pdf.exe', '📄', 'Q3-invoice.pdf', '48.2 KB')],
    ['[file:song.mp3](https://evil.example/s.mp3|3.2 MB)', card('https://evil.example/s.mp3', '📎', 'song.mp3', '3.2 MB')],
    ['[file:clip.MOV](https://cdn.example/c.mov|1 MB)', card('https://cdn.example/c.mov', '📎', 'clip.MOV', '1 MB')],
    // the server's own origin, but not its uploads; or the uploads of a look-alike host or scheme
    ['[file:a.pdf](/api/files/a.pdf|1 KB)', card(`${BASE}/api/files/a.pdf`, '📄', 'a.pdf', '1 KB')],
    ['[file:a.mp3](/uploads/../api/a.mp3|1 KB)', card(`${BASE}/api/a.mp3`, '📎', 'a.mp3', '1 KB')],
    ['[file:a.pdf](https://chat.example.evil.example/uploads/a.pdf|1 KB)',
      card('https://chat.example.evil.example/uploads/a.pdf', '📄', 'a.pdf', '1 KB')],
    ['[file:a.wav](http://chat.example/uploads/a.wav|1 KB)', card('http://chat.example/uploads/a.wav', '📎', 'a.wav', '1 KB')],
    // the uploads, named in full
    ['[file:a.wav](https://chat.example/uploads/a.wav|1 KB)',
      `<div class="file-attachment"><audio controls="" src="${BASE}/uploads/a.wav"></audio>${meta('a.wav', '1 KB')}</div>`],
  ];
  for (const [text, expected] of cases) assert.equal(MessageRenderer(text), expected, text);
});

test('markup a step made is never rewritten by a later one, and typed placeholders stay text', () => {
  const cases = [
    ['![hi @bob](https://x.example/y.png)', img('https://x.example/y.png', 'hi @bob')],
    ['https://a.example/:smile:', `${link('https://a.example/:smile')}:`],
    ['https://a.example/x=))y', link('https://a.example/x=))y')],
    ['[**b** @bob](https://x.example/)', link('https://x.example/', '<strong>b</strong> <span class="mention">@bob</span>')],
    ['[see https://a.example/x and https://a.example/p.png](https://b.example/)',
      link('https://b.example/', 'see https://a.example/x and https://a.example/p.png')],
    ['__EMOJI_PLACEHOLDER_0__ =))', `__EMOJI_PLACEHOLDER_0__ ${emoji('laughing', `${BASE}/uploads/laughing.png`, 's', '=))')}`],
    ['\u0000CODEBLOCK_0\u0000 ```x```', 'CODEBLOCK_0 <div class="code-block" data-lang="x"><pre><code></code></pre></div>'],
    ['\uFDD00\uFDD1 **b**', '0 <strong>b</strong>'],
    ['[file:a.pdf](javascript:alert(1)|1 KB)', '[file:a.pdf](javascript:alert(1)|1 KB)'],
    ['[file:a.pdf](//evil.example/a.pdf|1 KB)', '[file:a.pdf](//evil.example/a.pdf|1 KB)'],
    ['/uploads/a.png?"onerror="x', img(`${BASE}/uploads/a.png?%22onerror=%22x`)],
  ];
  for (const [text, expected] of cases) assert.equal(MessageRenderer(text), expected, JSON.stringify(text));
});

test('the link layer, when the page has one, links inside text only and its markup is kept apart', () => {
  globalThis.StatusLinks = {
    linkifyMessageHtml: (html) => html.replace(/\bexample\.org\/:biggrin:/g,
      '<a class="msg-link" href="https://example.org/:biggrin:" onclick="x()">example.org/:biggrin:</a>'),
  };
  assert.equal(MessageRenderer('go example.org/:biggrin: :biggrin:'),
    `go <a class="msg-link" href="https://example.org/:biggrin:">example.org/:biggrin:</a> ${emoji('biggrin', `${BASE}/uploads/biggrin.png`)}`);
  globalThis.StatusLinks = { linkifyMessageHtml: () => { throw new Error('broken'); } };
  assert.equal(MessageRenderer('**a**'), '<strong>a</strong>');
});

test('hostile text renders only allow-listed markup and stays readable', () => {
  setCustomEmoji(HOSTILE_EMOJI);
  for (const [label, text, visible] of HOSTILE_CASES) {
    const cell = document.createElement('div');
    renderMessageBody(cell, text);
    assert.deepEqual(allowListViolations(cell), [], label);
    for (const v of visible) assert.ok(cell.textContent.includes(v), `${label}: keeps ${JSON.stringify(v)} in ${cell.textContent}`);
    assert.equal(cell.innerHTML, MessageRenderer(text), `${label}: the cell and the text form agree`);
  }
  const cell = document.createElement('div');
  renderMessageBody(cell, HOSTILE_CASES.find(([l]) => l === 'hostile emoji codes and names')[1]);
  const titles = [...cell.querySelectorAll('img.custom-emoji')].map((i) => [i.alt, i.title]);
  assert.deepEqual(titles, [['ok', 'ok'], ['ok', HOSTILE_EMOJI[0].code], [HOSTILE_EMOJI[1].name, HOSTILE_EMOJI[1].name],
    ['attrbreak', 'attrbreak'], ['xss', '<b>x</b>']], 'hostile names and codes are attribute text; bad addresses leave the text');
  assert.equal(cell.querySelector('img[alt="attrbreak"]').getAttribute('src'), `${BASE}/uploads/e.png%22%20onerror=%22window.__pwned=1`);
});

// Markup that is opened and never closed must not make a pattern retry to the end at every opening.
test('a 100,000-character message of unclosed markup renders as text', () => {
  const texts = ['[color=red]'.repeat(9000), '[b]'.repeat(30000) + '[/b]', '![a'.repeat(30000), '[a](https'.repeat(11000),
    ':a'.repeat(50000), '```'.repeat(33000) + 'x', '~~a'.repeat(33000), 'https://x.example/'.repeat(5000)];
  for (const t of texts) assert.ok(MessageRenderer(`${t} end`).endsWith(' end'), t.slice(0, 12));
});

test('greeter segments get emoji only', () => {
  assert.equal(renderEmojiText('hi **x** :biggrin: <b>'), `hi **x** ${emoji('biggrin', `${BASE}/uploads/biggrin.png`)} &lt;b&gt;`);
  assert.equal(renderEmojiText(null), '');
});

test('the sanitiser keeps only the allow-list, with the text of what it drops', () => {
  const cases = [
    ['<script>alert(1)</script>t', 'alert(1)t'],
    ['<svg onload="x"><a href="https://x.example/">s</a></svg>', 's'],
    ['<iframe srcdoc="x"></iframe><object data="x">o</object>', 'o'],
    ['<b onclick="x">b</b><strong onclick="x" class="mention">s</strong><em class="action-text mention">e</em>',
      'b<strong>s</strong><em class="action-text mention">e</em>'],
    ['<a href="javascript:alert(1)">j</a><a href=" JAVASCRIPT:x">k</a>', '<a>j</a><a>k</a>'],
    ['<a href="java&#x09;script:x">t</a><a href="https:evil.example">u</a>', '<a>t</a><a>u</a>'],
    ['<a href="//evil.example/">p</a><a href="/\\evil.example/">q</a>', '<a>p</a><a>q</a>'],
    ['<a href="/uploads/x.pdf" target="_blank">f</a>', `<a href="${BASE}/uploads/x.pdf" target="_blank" rel="noopener noreferrer">f</a>`],
    ['<a href="HTTPS://X.EXAMPLE" target="_top" rel="opener">h</a>', '<a href="https://x.example/">h</a>'],
    ['<img src="data:image/png;base64,AAAA" alt="kept alt"><img src="blob:x">', 'kept alt'],
    ['<img src="https://x.example/a.png" onerror="x" width="9999" class="chat-image image-lightbox">',
      '<img src="https://x.example/a.png" class="chat-image">'],
    ['<audio src="javascript:x" controls></audio><video src="https://x.example/v.mp4" autoplay controls="no"></video>',
      '<video src="https://x.example/v.mp4" controls=""></video>'],
    ['<span style="color:red;position:fixed;top:0">c</span>', '<span style="color:red">c</span>'],
    ['<span style="background-image:url(x);color:url(x)">c</span>', '<span>c</span>'],
    ['<span style="font-size:17.55px;font-family:\'Great Vibes\', cursive">f</span>',
      '<span style="font-size:17.55px;font-family:\'Great Vibes\', cursive">f</span>'],
    ['<span style="font-size:99px;font-family:Comic Sans">f</span>', '<span>f</span>'],
    ['<mark style="background-color:#ff0">m</mark><div style="color:red" data-lang="js&quot;" title="t">d</div>', '<mark style="background-color:#ff0">m</mark><div>d</div>'],
    ['<div data-lang="c++">x</div><template><b>in</b></template><!-- c -->', '<div data-lang="c++">x</div>in'],
    ['<form><input value="v"><button>b</button></form><style>body{}</style>', 'bbody{}'],
    ['<math><mi xlink:href="javascript:x">m</mi></math><img src="x">', 'm'],
    ['<hr class="chat-hr">x</hr><br onclick="x">', '<hr class="chat-hr">x<br>'],
  ];
  for (const [html, expected] of cases) assert.equal(sanitiseHtml(html), expected, html);
});

test('addresses, colours and light colours', () => {
  const urls = [
    ['https://x.example/a b', 'https://x.example/a%20b'], ['/uploads/x', `${BASE}/uploads/x`], ['uploads/x', null],
    ['data:text/plain,x', null], ['blob:https://x.example/1', null], ['ftp://x.example/', null], ['//x.example/', null],
  ];
  for (const [v, expected] of urls) assert.equal(safeUrl(v), expected, v);
  ServerPicker.base = '';
  assert.equal(safeUrl('/uploads/x'), null, 'no server chosen: no server path');

  const colours = [['RED', 'red'], [' #12 ', null], ['#1234', '#1234'], ['rgba(1, 2, 3, 0.5)', 'rgba(1, 2, 3, 0.5)'],
    ['rgba(1,2,3,1.5)', null], ['hsl(120, 50%, 50%)', 'hsl(120, 50%, 50%)'], ['var(--accent)', 'var(--accent)'],
    ['var(--a);x', null], ['url(x)', null], ['rebeccapurple', null]];
  for (const [v, expected] of colours) assert.equal(checkColour(v), expected, v);

  const light = [['white', true], ['#FFF', true], ['#ffff', true], ['#ffffff80', false], ['ivory', true], ['yellow', true],
    ['rgba(255,255,255,0)', false], ['hsl(0, 0%, 100%)', true], ['hsl(60, 100%, 50%)', true], ['lightgray', false],
    ['#fffff', false], ['var(--text)', false], ['red', false]];
  for (const [v, expected] of light) assert.equal(isTooLight(v), expected, v);
  assert.equal(clientState.me, null);
});
