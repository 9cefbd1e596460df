// The message renderer's rules at their edges, one table against the real renderer with the page's
// link layer: each limit from both sides, and the case rules (what counts as a mention of oneself,
// as a message of emoji only, as a link, as a tag or a colour).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { resetClientState, setMe } from '../../web/native/state/client-state.js';
import { MessageRenderer, renderEmojiText, renderMessageBody } from '../../web/native/messages/renderer.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';
import { linkifyMessageHtml, statusHtml } from '../../web/native/links/linkify.js';

const BASE = 'https://chat.example';
beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  resetClientState();
  ServerPicker.base = BASE;
  // The shorter "=)" before the longer "=))": longer codes win whatever the table's order.
  setCustomEmoji([
    { name: 'biggrin', code: ':biggrin:', url: '/uploads/biggrin.png' },
    { name: 'smirk', code: '=)', url: '/uploads/smirk.png' },
    { name: 'laughing', code: '=))', url: '/uploads/laughing.png', size: 's' },
    { name: 'xd', code: 'xd', url: '/uploads/xd.png', size: 'xl' },
    { name: 'smile', code: ':-)', url: '/uploads/smile.png' },
    { name: 'bee', code: 'bee:', url: '/uploads/bee.png' },
    { name: 'bad', code: 'zz', url: 'javascript:alert(1)' },
    { name: 'tiny', url: '/uploads/tiny.png', size: 'xxs' },
    { name: 'small', url: '/uploads/small.png', size: 'xs' },
    { name: 'huge', url: '/uploads/huge.png', size: 'xxl' },
    { name: 5, code: 'q', url: '/uploads/q.png' },
  ]);
  globalThis.StatusLinks = { linkifyMessageHtml };
});

const img = (src, alt = '') => `<img class="chat-image" src="${src}" alt="${alt}" loading="lazy" decoding="async">`;
const link = (href, text = href) => `<a class="msg-link" href="${href}" target="_blank" rel="noopener noreferrer nofollow">${text}</a>`;
const mention = (name, self = false) => `<span class="mention${self ? ' mention-self' : ''}">@${name}</span>`;
const only = (html) => `<span class="emoji-only-msg">${html}</span>`;
const xd = `<img class="custom-emoji size-xl" src="${BASE}/uploads/xd.png" alt="xd" title="xd">`;
const laughing = `<img class="custom-emoji size-s" src="${BASE}/uploads/laughing.png" alt="laughing" title="=))">`;
const custom = (name, size = 'm', title = name) => `<img class="custom-emoji size-${size}" src="${BASE}/uploads/${name}.png" alt="${name}" title="${title}">`;
const biggrin = custom('biggrin');
// The top-level names the bare-domain linkifier knows, in the order given for them.
const TOP_LEVEL_NAMES = `com net org ph io co gg me app dev tv xyz info biz edu gov mil int top site online store shop link live ly be
  to us uk ca au nz asia ai so fm club page blog news tech games social chat art vip pro cc ws eu de fr es it nl jp kr cn hk tw sg my id
  in th vn cloud space website fun world lol fyi wiki mobi name gl gd sh ms im ac tk ml ga cf gq ink one zone team work email media
  video music stream events today global digital network studio design`.split(/\s+/);
const meta = (name, size) => `<div class="file-attachment-meta"><span class="file-attachment-name">${name}</span>` +
  `<span class="file-attachment-size">${size}</span></div>`;
const download = (name, icon) => `<a class="file-attachment file-attachment-link" href="${BASE}/uploads/f" target="_blank" ` +
  `rel="noopener noreferrer" download="${name}"><span class="file-attachment-icon">${icon}</span>${meta(name, '1 KB')}</a>`;
const player = (tag, name) => `<div class="file-attachment"><${tag}${tag === 'video' ? ' class="chat-video"' : ''} controls="" src="${BASE}/uploads/f">` +
  `</${tag}>${meta(name, '1 KB')}</div>`;
const a30 = 'a'.repeat(30);
const x500 = 'x'.repeat(500);
const colour30 = 'rgba(100,100,100,0.1234567890)';
const colour31 = 'rgba(100,100,100,0.12345678901)';

// [rule, the text as stored, the cell's markup]. The own user is "Demo".
const RULES = [
  // the decrypt-failure placeholder, exactly
  ['the placeholder with a blank before it is text', ' [Encrypted — unable to decrypt]', ' [Encrypted — unable to decrypt]'],
  ['the placeholder in another case is text', '[encrypted — unable to decrypt]', '[encrypted — unable to decrypt]'],
  // an uploaded picture alone
  ['an upload path in capitals is a picture', '/uploads/a.JPEG', img(`${BASE}/uploads/a.JPEG`)],
  ['.webp is a picture', '/uploads/a.webp', img(`${BASE}/uploads/a.webp`)],
  ['.gif with a query is a picture', '/uploads/a.gif?x=1', img(`${BASE}/uploads/a.gif?x=1`)],
  ['.bmp is not', '/uploads/a.bmp', '/uploads/a.bmp'],
  ['a longer extension is not', '/uploads/a.pngx', '/uploads/a.pngx'],
  ['a plus sign in the path is not', '/uploads/a+b.png', '/uploads/a+b.png'],
  ['outside /uploads/ is not', '/uploadsa.png', '/uploadsa.png'],
  ['a path after other text is not', 'see /uploads/a.png', 'see /uploads/a.png'],
  ['.jpg is a picture', '/uploads/a.jpg', img(`${BASE}/uploads/a.jpg`)],
  // the file form, by extension in any case
  ['an .MP3 plays', '[file:SONG.MP3](/uploads/f|1 KB)', player('audio', 'SONG.MP3')],
  ...['wav', 'ogg', 'm4a', 'flac'].map((e) => [`.${e} plays`, `[file:a.${e}](/uploads/f|1 KB)`, player('audio', `a.${e}`)]),
  ...['mp4', 'webm', 'mov', 'mkv'].map((e) => [`.${e} is a video`, `[file:a.${e}](/uploads/f|1 KB)`, player('video', `a.${e}`)]),
  ['the last extension counts', '[file:a.mp3.txt](/uploads/f|1 KB)', download('a.mp3.txt', '📎')],
  ['a .PDF is a document', '[file:a.PDF](/uploads/f|1 KB)', download('a.PDF', '📄')],
  ...['zip', 'rar', '7z', 'tar', 'gz'].map((e) => [`.${e} is an archive`, `[file:a.${e}](/uploads/f|1 KB)`, download(`a.${e}`, '📦')]),
  ['blanks around the form', '  [file:a.pdf](/uploads/f|1 KB)\n', download('a.pdf', '📄')],
  ['the form after other text is text', 'see [file:a.pdf](/uploads/f|1 KB)', 'see [file:a.pdf](/uploads/f|1 KB)'],
  ['the form before other text is text', '[file:a.pdf](/uploads/f|1 KB) more', '[file:a.pdf](/uploads/f|1 KB) more'],
  ['an address that does not parse leaves the form as text', '[file:a.pdf](https://[x|1 KB)', '[file:a.pdf](https://[x|1 KB)'],
  ['a name without a dot has no extension', '[file:pdf](/uploads/f|1 KB)', download('pdf', '📎')],
  ['a name that is only an extension', '[file:.pdf](/uploads/f|1 KB)', download('.pdf', '📄')],
  // emoji only: at most 24 code units, of the emoji ranges and blanks
  ['twelve emoji outside the basic plane are 24 units', '😀'.repeat(12), only('😀'.repeat(12))],
  ['one unit more is not emoji only', `${'😀'.repeat(12)}☀`, `${'😀'.repeat(12)}☀`],
  ['blanks around do not count', ` ${'😀'.repeat(12)} `, only(` ${'😀'.repeat(12)} `)],
  ...[[0x1F300, true], [0x1F2FF, false], [0x1FAFF, true], [0x1FB00, false], [0x2600, true], [0x25FF, false], [0x27BF, true],
    [0x27C0, false], [0x2190, true], [0x218F, false], [0x21FF, true], [0x2200, false], [0x2B00, true], [0x2AFF, false],
    [0x2BFF, true], [0x2C00, false]].map(([cp, yes]) => {
    const c = String.fromCodePoint(cp);
    return [`U+${cp.toString(16).toUpperCase()} ${yes ? 'is' : 'is not'} an emoji`, c, yes ? only(c) : c];
  }),
  ['a joined family is emoji only', '👨‍👩‍👧', only('👨‍👩‍👧')],
  ['a heart with its variation selector', '❤️', only('❤️')],
  ['blanks alone are not', '   ', '   '],
  // code blocks
  ['a language word of letters, digits, +, - and _', '```c++_1\nx```', '<div class="code-block" data-lang="c++_1"><pre><code>x</code></pre></div>'],
  ['the language word ends at a dot', '```a.b\nx```', '<div class="code-block" data-lang="a"><pre><code>.b\nx</code></pre></div>'],
  // markdown pictures and links: the alt text up to 500, the label 1 to 500
  ['an alt text of 500', `![${x500}](https://x.example/p.png)`, img('https://x.example/p.png', x500)],
  ['an alt text of 501 is no markdown picture', `![${x500}x](https://x.example/p.png)`, `![${x500}x](${img('https://x.example/p.png')})`],
  ['an empty alt text', '![](https://x.example/p.png)', img('https://x.example/p.png')],
  ['a label of 500', `[${x500}](https://x.example/)`, link('https://x.example/', x500)],
  ['a label of 501 is no markdown link', `[${x500}x](https://x.example/)`, `[${x500}x](${link('https://x.example/')})`],
  ['an empty label is no markdown link', '[](https://x.example/)', `[](${link('https://x.example/')})`],
  ['HTTPS in capitals is a markdown link', '[a](HTTPS://X.EXAMPLE/)', link('https://x.example/', 'a')],
  ['an http markdown picture', '![a](http://x.example/p.png)', img('http://x.example/p.png', 'a')],
  ['an http markdown link', '[a](http://x.example/)', link('http://x.example/', 'a')],
  ['a markdown picture whose address does not parse is text', '![a](https://[x)', '![a](https://[x)'],
  ['a code block in an alt text leaves it', '![a```b```](https://x.example/p.png)', img('https://x.example/p.png', 'a')],
  ['brackets in a picture\'s address are its own', '![a](https://x.example/a<b>.png)', img('https://x.example/a%3Cb%3E.png', 'a')],
  ['quotes in a link\'s address are its own', `[a](https://x.example/?q="1"&r='2')`, link('https://x.example/?q=%221%22&amp;r=%272%27', 'a')],
  ['text around a markdown link stays once', 'a [x](https://b.example/) c', `a ${link('https://b.example/', 'x')} c`],
  ['an address inside a link\'s label is no link of its own',
    '[![a](https://x.example/a.gif) https://y.example/](https://z.example/)', link('https://z.example/', `${img('https://x.example/a.gif', 'a')} https://y.example/`)],
  ['a code block before an address and a link', '```c``` https://a.example/ [x](https://b.example/)',
    `<div class="code-block" data-lang="c"><pre><code></code></pre></div> ${link('https://a.example/')} ${link('https://b.example/', 'x')}`],
  // bare addresses
  ['at the start, after a blank and after a bracket', 'https://a.example/ x https://b.example/ (https://c.example/)',
    `${link('https://a.example/')} x ${link('https://b.example/')} (${link('https://c.example/')})`],
  ['not inside a word', 'xhttps://a.example/', 'xhttps://a.example/'],
  ['an http address', 'http://x.example/', link('http://x.example/')],
  ['an address that does not parse is text', 'https://%zz/', 'https://%zz/'],
  ['a scheme in capitals', 'HTTP://A.EXAMPLE/X', link('http://a.example/X', 'HTTP://A.EXAMPLE/X')],
  ['every trailing mark goes after the link', 'https://x.example/a.,;:!?)', `${link('https://x.example/a')}.,;:!?)`],
  ['a picture address with a query', 'https://x.example/a.png?size=2', img('https://x.example/a.png?size=2')],
  ['a picture address in capitals', 'https://x.example/A.PNG', img('https://x.example/A.PNG')],
  ['a longer extension is a link', 'https://x.example/a.pngx', link('https://x.example/a.pngx')],
  ['.jpeg, .jpg and .webp are pictures', 'https://x.example/a.jpeg https://x.example/b.jpg https://x.example/c.webp',
    `${img('https://x.example/a.jpeg')} ${img('https://x.example/b.jpg')} ${img('https://x.example/c.webp')}`],
  ['a GIPHY media host is a picture', 'https://i.giphy.com/abc', img('https://i.giphy.com/abc')],
  ['GIPHY\'s site is a link', 'https://giphy.com/gifs/abc', link('https://giphy.com/gifs/abc')],
  // the link layer: bare domains and www. names
  ['a bare domain', 'see example.com now', `see ${link('https://example.com/', 'example.com')} now`],
  ['a domain in capitals', 'EXAMPLE.COM', link('https://example.com/', 'EXAMPLE.COM')],
  ['a www. name', 'www.example.org/a', link('https://www.example.org/a', 'www.example.org/a')],
  ['an unknown top-level name', 'example.comx example.zzz', 'example.comx example.zzz'],
  ['a mail address stays text', 'a@example.com', 'a@example.com'],
  ['a domain before an at sign stays text', 'example.com@x', 'example.com@x'],
  ['a port of two to five digits', 'example.com:8080/x', link('https://example.com:8080/x', 'example.com:8080/x')],
  ['one digit is no port', 'example.com:1', `${link('https://example.com/', 'example.com')}:1`],
  ['trailing marks of a domain', 'example.com.', `${link('https://example.com/', 'example.com')}.`],
  ['a domain inside code stays text', '`example.com`', '<code>example.com</code>'],
  ['every known top-level name', TOP_LEVEL_NAMES.map((t) => `a.${t}`).join(' '),
    TOP_LEVEL_NAMES.map((t) => link(`https://a.${t}/`, `a.${t}`)).join(' ')],
  ['a www. name with an address in its query', 'www.example.com/?u=https://x',
    link('https://www.example.com/?u=https://x', 'www.example.com/?u=https://x')],
  ['an ampersand in a domain\'s query', 'example.com/?a=1&b=2', link('https://example.com/?a=1&amp;b=2', 'example.com/?a=1&amp;b=2')],
  ['an angle bracket in a domain\'s path', 'example.com/a>b', link('https://example.com/a%3Eb', 'example.com/a&gt;b')],
  ['a quote in a domain\'s path', 'example.com/a"b', link('https://example.com/a%22b', 'example.com/a"b')],
  ['an apostrophe in a domain\'s path', "example.com/it's", link("https://example.com/it's", "example.com/it's")],
  ['several trailing marks of a domain', 'example.com.,', `${link('https://example.com/', 'example.com')}.,`],
  ['several trailing marks of a domain\'s path', 'example.com/a.,', `${link('https://example.com/a', 'example.com/a')}.,`],
  ['a www. name that does not parse is text', 'www.%zz', 'www.%zz'],
  // mentions: 1 to 30 word characters after the start or a blank; oneself without regard to case
  ['thirty characters', `@${a30}`, mention(a30)],
  ['the thirty-first is text', `@${a30}b`, `${mention(a30)}b`],
  ['an at sign alone', '@ x', '@ x'],
  ['oneself in capitals', '@DEMO', mention('DEMO', true)],
  ['oneself in lower case', '@demo', mention('demo', true)],
  ['a longer name is another user', '@demox', mention('demox')],
  ['a shorter name is another user', '@dem', mention('dem')],
  ['after a tab', 'a\t@demo', `a\t${mention('demo', true)}`],
  ['after a bracket it is text', '(@demo)', '(@demo)'],
  // spoilers
  ['two bars each side', '||a||', '<span class="spoiler">a</span>'],
  ['nothing between them', '||||', '||||'],
  ['one bar each side', '|a|', '|a|'],
  ['text after a spoiler is outside it', '||a|| b', '<span class="spoiler">a</span> b'],
  // custom emoji: names without regard to case, free codes as words of their own, "=" codes anywhere
  ['a name in capitals', ':BIGGRIN:', biggrin],
  ['a name with a blank is text', ':big grin:', ':big grin:'],
  ...['!', '?', ',', '.', ')'].map((mark) => [`a code before "${mark}"`, `xd${mark}`, `${xd}${mark}`]),
  ['a code before a colon is text', 'xd:', 'xd:'],
  ['a code inside a word is text', 'axd xda', 'axd xda'],
  ['a code inside a spoiler', '||xd||', `<span class="spoiler">${xd}</span>`],
  ['a code after an emoji', ':biggrin:xd', `${biggrin}${xd}`],
  ['an "=" code inside a word', 'a=))b', `a${laughing}b`],
  ['the shorter "=" code alone', 'a=)b', `a${custom('smirk', 'm', '=)')}b`],
  ['an "=" code twice in a row', '=))=))', `${laughing}${laughing}`],
  ['a code that begins with a colon only', ':-)', custom('smile', 'm', ':-)')],
  ['a code that ends with a colon only', 'bee:', custom('bee', 'm', 'bee:')],
  ['a code whose picture may not load stays text', 'zz', 'zz'],
  ['every size class', ':tiny: :small: :huge:', `${custom('tiny', 'xxs')} ${custom('small', 'xs')} ${custom('huge', 'xxl')}`],
  ['a malformed entry of the table is passed over', 'q :biggrin:', `q ${biggrin}`],
  // the action line and the inline marks
  ['the whole text between underscores', '_waves_', '<em class="action-text">waves</em>'],
  ['across lines', '_a\nb_', '<em class="action-text">a<br>b</em>'],
  ['one underscore', '_waves', '_waves'],
  ['text after the closing one', '_a_ b', '_a_ b'],
  ['bold on one line', '**a**', '<strong>a</strong>'],
  ['an action line after other text is text', 'a _b_', 'a _b_'],
  ['italics of two letters', '*ab*', '<em>ab</em>'],
  ['struck out, two letters', '~~ab~~', '<del>ab</del>'],
  ['bold across lines is text', '**a\nb**', '**a<br>b**'],
  ['struck out across lines is text', '~~a\nb~~', '~~a<br>b~~'],
  ['code across lines is text', '`a\nb`', '`a<br>b`'],
  // block marks
  ['"#" without a blank', '#a', '#a'],
  ['three "#"', '### a', '<div class="chat-heading chat-h3">a</div>'],
  ['two blanks after "#"', '#  a', '<div class="chat-heading chat-h1">a</div>'],
  ['a rule of three hyphens with blanks around', 'a\n --- ', 'a<hr class="chat-hr">'],
  ['two hyphens are text', 'a\n--', 'a<br>--'],
  ['a rule only as the whole line', 'x\na---\n---a', 'x<br>a---<br>---a'],
  ['one underscore is no rule', 'x\n_', 'x<br>_'],
  ['a rule of underscores under a line', 'a\n___', 'a<hr class="chat-hr">'],
  ['a quote keeps a second blank', '>  q', '<blockquote class="chat-blockquote"> q</blockquote>'],
  ['a hyphen without a blank is no list', '-x', '-x'],
  ['a hyphen after other text is no list', 'a- x', 'a- x'],
  ['blanks after the hyphen', '-  two words', '<ul class="chat-list"><li>two words</li></ul>'],
  ['ten and a dot', '10. x', '<ol class="chat-list"><li>x</li></ol>'],
  ['a number without a blank', '1.x', '1.x'],
  ['a number after other text', 'a1. x', 'a1. x'],
  ['blanks after the number', '1.  x', '<ol class="chat-list"><li>x</li></ol>'],
  // bracket tags: any case; a value of at most 30 characters that passes the colour check
  ['tags in capitals', '[B]b[/B] [SUP]s[/sup]', '<strong>b</strong> <sup>s</sup>'],
  ['a colour value of 30 characters', `[color=${colour30}]c[/color]`, `<span class="chat-colored-text" style="color:${colour30}">c</span>`],
  ['a colour value of 31 characters', `[color=${colour31}]c[/color]`, 'c'],
  ['a colour name in capitals', '[color=RED]c[/color]', '<span class="chat-colored-text" style="color:red">c</span>'],
  ['just over the light limit', '[color=#d9d9d9]c[/color]', '<span class="chat-colored-text" style="color:#000000">c</span>'],
  ['just under it', '[color=#d8d8d8]c[/color]', '<span class="chat-colored-text" style="color:#d8d8d8">c</span>'],
  ['a size in capitals', '[size=S]s[/size]', '<span class="chat-sized-text" style="font-size:13.5px">s</span>'],
  ['a size not in the table', '[size=xl]s[/size]', 's'],
  ['a highlight', '[bg=#ff0]h[/bg]', '<mark class="chat-highlight" style="background-color:#ff0">h</mark>'],
  ['a font key with a blank', '[font=great vibes]f[/font]', 'f'],
  ['a closing tag before any opening one', '[/b] [b]x', ' x'],
];

test('the renderer\'s rules at their edges', () => {
  setMe({ id: 1, username: 'Demo' });
  for (const [rule, text, want] of RULES) assert.equal(MessageRenderer(text), want, rule);
});

test('without an own name nobody is oneself', () => {
  assert.equal(MessageRenderer('@demo'), mention('demo'));
});

test('nothing renders as nothing, and reserved characters never reach the emoji text', () => {
  const cell = document.createElement('div');
  for (const none of [null, undefined]) {
    cell.textContent = 'before';
    renderMessageBody(cell, none);
    assert.equal(cell.innerHTML, '', String(none));
    assert.equal(renderEmojiText(none), '');
  }
  assert.equal(renderEmojiText('a\uFDD0b\u0000c :biggrin:'), `abc ${biggrin}`);
});

// A status text's addresses: [text, its markup].
const status = (href, text = href) => `<a class="status-link" href="${href}" title="${href}" target="_blank" rel="noopener noreferrer nofollow">${text}</a>`;
const STATUS = [
  ['https://x.example/a_(b).', `${status('https://x.example/a_(b)')}.`],
  ['https://x.example/a(b.', `${status('https://x.example/a(b')}.`],
  ['see x.example.com!', `see ${status('https://x.example.com/', 'x.example.com')}!`],
  ['https://%zz', 'https://%zz'],
  ['mail a@x.com', 'mail a@x.com'],
  ['x.com@y', 'x.com@y'],
];

test('a status text\'s addresses: a closing bracket kept when the address opened one', () => {
  for (const [text, want] of STATUS) assert.equal(statusHtml(text), want, text);
});
