// The message renderer's rules at their edges, one table against the real renderer with the page's
// link layer: each limit from both sides, and the case rules (what counts as a mention of oneself,
// as a message of emoji only, as a link, as a tag or a colour).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { resetClientState, setMe } from '../../web/native/state/client-state.js';
import { MessageRenderer } from '../../web/native/messages/renderer.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';
import { linkifyMessageHtml } from '../../web/native/links/linkify.js';

const BASE = 'https://chat.example';
beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  resetClientState();
  ServerPicker.base = BASE;
  setCustomEmoji([
    { name: 'biggrin', code: ':biggrin:', url: '/uploads/biggrin.png' },
    { name: 'laughing', code: '=))', url: '/uploads/laughing.png', size: 's' },
    { name: 'xd', code: 'xd', url: '/uploads/xd.png', size: 'xl' },
  ]);
  globalThis.StatusLinks = { linkifyMessageHtml };
});

const img = (src, alt = '') => `<img class="chat-image" src="${src}" alt="${alt}" loading="lazy" decoding="async">`;
const link = (href, text = href) => `<a class="msg-link" href="${href}" target="_blank" rel="noopener noreferrer nofollow">${text}</a>`;
const mention = (name, self = false) => `<span class="mention${self ? ' mention-self' : ''}">@${name}</span>`;
const only = (html) => `<span class="emoji-only-msg">${html}</span>`;
const xd = `<img class="custom-emoji size-xl" src="${BASE}/uploads/xd.png" alt="xd" title="xd">`;
const laughing = `<img class="custom-emoji size-s" src="${BASE}/uploads/laughing.png" alt="laughing" title="=))">`;
const biggrin = `<img class="custom-emoji size-m" src="${BASE}/uploads/biggrin.png" alt="biggrin" title="biggrin">`;
const meta = (name, size) => `<div class="file-attachment-meta"><span class="file-attachment-name">${name}</span>`
  + `<span class="file-attachment-size">${size}</span></div>`;
const download = (name, icon) => `<a class="file-attachment file-attachment-link" href="${BASE}/uploads/f" target="_blank" `
  + `rel="noopener noreferrer" download="${name}"><span class="file-attachment-icon">${icon}</span>${meta(name, '1 KB')}</a>`;
const player = (tag, name) => `<div class="file-attachment"><${tag}${tag === 'video' ? ' class="chat-video"' : ''} controls="" src="${BASE}/uploads/f">`
  + `</${tag}>${meta(name, '1 KB')}</div>`;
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
  // the file form, by extension in any case
  ['an .MP3 plays', '[file:SONG.MP3](/uploads/f|1 KB)', player('audio', 'SONG.MP3')],
  ...['wav', 'ogg', 'm4a', 'flac'].map((e) => [`.${e} plays`, `[file:a.${e}](/uploads/f|1 KB)`, player('audio', `a.${e}`)]),
  ...['mp4', 'webm', 'mov', 'mkv'].map((e) => [`.${e} is a video`, `[file:a.${e}](/uploads/f|1 KB)`, player('video', `a.${e}`)]),
  ['the last extension counts', '[file:a.mp3.txt](/uploads/f|1 KB)', download('a.mp3.txt', '📎')],
  ['a .PDF is a document', '[file:a.PDF](/uploads/f|1 KB)', download('a.PDF', '📄')],
  ...['zip', 'rar', '7z', 'tar', 'gz'].map((e) => [`.${e} is an archive`, `[file:a.${e}](/uploads/f|1 KB)`, download(`a.${e}`, '📦')]),
  ['blanks around the form', '  [file:a.pdf](/uploads/f|1 KB)\n', download('a.pdf', '📄')],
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
  // bare addresses
  ['at the start, after a blank and after a bracket', 'https://a.example/ x https://b.example/ (https://c.example/)',
    `${link('https://a.example/')} x ${link('https://b.example/')} (${link('https://c.example/')})`],
  ['not inside a word', 'xhttps://a.example/', 'xhttps://a.example/'],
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
  // custom emoji: names without regard to case, free codes as words of their own, "=" codes anywhere
  ['a name in capitals', ':BIGGRIN:', biggrin],
  ['a name with a blank is text', ':big grin:', ':big grin:'],
  ...['!', '?', ',', '.', ')'].map((mark) => [`a code before "${mark}"`, `xd${mark}`, `${xd}${mark}`]),
  ['a code before a colon is text', 'xd:', 'xd:'],
  ['a code inside a word is text', 'axd xda', 'axd xda'],
  ['a code inside a spoiler', '||xd||', `<span class="spoiler">${xd}</span>`],
  ['a code after an emoji', ':biggrin:xd', `${biggrin}${xd}`],
  ['an "=" code inside a word', 'a=))b', `a${laughing}b`],
  // the action line and the inline marks
  ['the whole text between underscores', '_waves_', '<em class="action-text">waves</em>'],
  ['across lines', '_a\nb_', '<em class="action-text">a<br>b</em>'],
  ['one underscore', '_waves', '_waves'],
  ['text after the closing one', '_a_ b', '_a_ b'],
  ['bold on one line', '**a**', '<strong>a</strong>'],
  ['bold across lines is text', '**a\nb**', '**a<br>b**'],
  ['struck out across lines is text', '~~a\nb~~', '~~a<br>b~~'],
  ['code across lines is text', '`a\nb`', '`a<br>b`'],
  // block marks
  ['"#" without a blank', '#a', '#a'],
  ['three "#"', '### a', '<div class="chat-heading chat-h3">a</div>'],
  ['a rule of three hyphens with blanks around', 'a\n --- ', 'a<hr class="chat-hr">'],
  ['two hyphens are text', 'a\n--', 'a<br>--'],
  ['a rule of underscores under a line', 'a\n___', 'a<hr class="chat-hr">'],
  ['a quote keeps a second blank', '>  q', '<blockquote class="chat-blockquote"> q</blockquote>'],
  ['a hyphen without a blank is no list', '-x', '-x'],
  ['ten and a dot', '10. x', '<ol class="chat-list"><li>x</li></ol>'],
  ['a number without a blank', '1.x', '1.x'],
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
];

test('the renderer\'s rules at their edges', () => {
  setMe({ id: 1, username: 'Demo' });
  for (const [rule, text, want] of RULES) assert.equal(MessageRenderer(text), want, rule);
});

test('without an own name nobody is oneself', () => {
  assert.equal(MessageRenderer('@demo'), mention('demo'));
});
