// The link script's logic in jsdom: both linkifiers, LinkRiskCheck, trust for a run across a
// reload and a new start, where a link was found, and which addresses may ever be opened.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { timersFired, until } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { linkifyMessageHtml, statusHtml } from '../../web/native/links/linkify.js';
import { COMMUNITY_DOMAIN, isDanger, LinkRiskCheck, SHORTENERS } from '../../web/native/links/risk.js';
import { isTrustedForRun, startRun, trustForRun } from '../../web/native/links/trust.js';
import { openAddress, openLink, sourceDescription, startNewWindowRequests } from '../../web/native/links/link-open.js';
import { startLinkInterception } from '../../web/native/links/intercept.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { mountWindow } from '../../web/native/links/extlink-page.js';
import { MessageRenderer } from '../../web/native/messages/renderer.js';

beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  useFramework(null);
});

// The anchors of a piece of HTML as [class, href, text], with the text outside them.
function anchors(html) {
  const box = document.createElement('div');
  box.innerHTML = html;
  return { links: [...box.querySelectorAll('a')].map((a) => [a.className, a.getAttribute('href'), a.textContent]), text: box.textContent };
}

test('status linkifier: addresses become links, the rest stays escaped text', () => {
  const rows = [
    ['see example.com/docs). ok', [['status-link', 'https://example.com/docs', 'example.com/docs']], 'see example.com/docs). ok'],
    ['(example.com/docs).', [['status-link', 'https://example.com/docs', 'example.com/docs']], '(example.com/docs).'],
    ['wiki.example.org/Foo_(bar).', [['status-link', 'https://wiki.example.org/Foo_(bar)', 'wiki.example.org/Foo_(bar)']], null],
    ['mail me: bob@example.com or x.io@y.com', [], null],
    ['www.test.dev, http://a.example:8080/x?y=1!', [['status-link', 'https://www.test.dev/', 'www.test.dev'],
      ['status-link', 'http://a.example:8080/x?y=1', 'http://a.example:8080/x?y=1']], null],
    ['shop.co.uk and site.community and 1.5', [['status-link', 'https://shop.co.uk/', 'shop.co.uk']], null],
    ['<b>x</b> "quoted.com"', [['status-link', 'https://quoted.com/', 'quoted.com']], '<b>x</b> "quoted.com"'],
    ['javascript:alert(1) and data:text/html,x', [], 'javascript:alert(1) and data:text/html,x'],
  ];
  for (const [text, links, shown] of rows) {
    const got = anchors(statusHtml(text));
    assert.deepEqual(got.links, links, text);
    if (shown) assert.equal(got.text, shown, text);
  }
  const html = statusHtml('go example.com');
  assert.match(html, /target="_blank" rel="noopener noreferrer nofollow"/);
  assert.match(html, /title="https:\/\/example\.com\/"/);
  assert.equal(statusHtml('<img src=x onerror=alert(1)>'), '&lt;img src=x onerror=alert(1)&gt;');
});

test('message linkifier: bare names in text parts only, punctuation and entities outside, escaped both ways', () => {
  const rows = [
    ['visit example.com/a.', [['msg-link', 'https://example.com/a', 'example.com/a']], 'visit example.com/a.'],
    ['&quot;www.site.io&quot;', [['msg-link', 'https://www.site.io/', 'www.site.io']], '"www.site.io"'],
    ['a@example.com, x/example.com, .z.example, y.example.com', [['msg-link', 'https://y.example.com/', 'y.example.com']], null],
    ['<a href="https://k.example/">k.example.com</a> <code>c.example.com</code> `t.example.com` <b>b.example.com</b>',
      [['', 'https://k.example/', 'k.example.com'], ['msg-link', 'https://b.example.com/', 'b.example.com']], null],
    ['tag.com/&lt;img&gt;', [['msg-link', 'https://tag.com/%3Cimg', 'tag.com/<img']], 'tag.com/<img>'],
  ];
  for (const [html, links, shown] of rows) {
    const out = linkifyMessageHtml(html);
    const got = anchors(out);
    assert.deepEqual(got.links, links, html);
    if (shown) assert.equal(got.text, shown, html);
  }
  const out = linkifyMessageHtml('tag.com/&lt;img&gt;');
  assert.ok(!/<img/i.test(out), 'escaped text never becomes markup');
  assert.match(out, /href="https:\/\/tag\.com\/%3Cimg"/);
});

test('the renderer with the real message linkifier: bare names linked, never inside a link of its own', () => {
  globalThis.StatusLinks = { linkifyMessageHtml };
  try {
    const rows = [
      ['see paypal.com now', [['msg-link', 'https://paypal.com/', 'paypal.com']]],
      ['[paypal.com](https://evil.example/login)', [['msg-link', 'https://evil.example/login', 'paypal.com']]],
      ['[**go** to x.com](https://a.example/) and y.com', [['msg-link', 'https://a.example/', 'go to x.com'], ['msg-link', 'https://y.com/', 'y.com']]],
      ['https://a.example/x www.b.com `c.com`', [['msg-link', 'https://a.example/x', 'https://a.example/x'], ['msg-link', 'https://www.b.com/', 'www.b.com']]],
    ];
    for (const [text, links] of rows) assert.deepEqual(anchors(MessageRenderer(text)).links, links, text);
    assert.match(MessageRenderer('[**go** to x.com](https://a.example/)'), /<strong>go<\/strong>/);
  } finally {
    delete globalThis.StatusLinks;
  }
});

test('LinkRiskCheck: each reason, in order', () => {
  const check = (url, shown) => LinkRiskCheck(url, shown).map((r) => [r.level, r.title]);
  const rows = [
    ['https://example.com/', '', []],
    ['https://example.com/', 'www.example.com', []],
    ['https://evil.example/', 'paypal.com', [['danger', 'Text doesn’t match the destination']]],
    ['https://user:pw@example.com/', '', [['danger', 'Hidden sign-in details']]],
    ['https://192.168.1.20/', '', [['danger', 'IP address, not a website name']]],
    ['https://[::1]/', '', [['danger', 'IP address, not a website name']]],
    ['https://xn--pple-43d.com/', '', [['danger', 'Look-alike characters']]],
    ['https://apple.com/', 'https://аpple.com', [['danger', 'Text doesn’t match the destination'], ['danger', 'Look-alike characters']]],
    ['http://example.com:8080/', '', [['warn', 'Not secure (HTTP)'], ['warn', 'Unusual port (8080)']]],
    ['https://www.bit.ly/x', '', [['warn', 'Shortened link']]],
    ['https://example.com:443/', '', []],
    ['https://quel-vane-login.example/', '', [['danger', 'Not an official Quelvane site']]],
    [`https://forum.${COMMUNITY_DOMAIN}/`, '', []],
    ['https://get.quelvane.app/', '', []],
    ['https://example.com/setup.ZIP?x=1', '', [['warn', 'Downloads a file']]],
    ['https://example.com/app.js#top', '', [['warn', 'Downloads a file']]],
    ['https://example.com/zip', '', []],
    ['not a url', '', []],
    ['https://:pw@example.com/', '', [['danger', 'Hidden sign-in details']]],
    ['https://1.2.3.4.nip.io/', '', []],
    ['https://example.com/setup.exe.html', '', []],
    ['https://example.com:80/', '', []],
    ['http://example.com:443/', '', [['warn', 'Not secure (HTTP)']]],
    ['https://example.com:444/', '', [['warn', 'Unusual port (444)']]],
  ];
  for (const [url, shown, want] of rows) assert.deepEqual(check(url, shown), want, `${url} / ${shown}`);
  // Every shortener by its own name, with or without "www.".
  const shorteners = ['bit.ly', 'bitly.com', 'tinyurl.com', 't.co', 'goo.gl', 'ow.ly', 'is.gd', 'buff.ly', 'rebrand.ly', 'cutt.ly',
    'shorturl.at', 'tiny.cc', 'bl.ink', 'rb.gy', 't.ly', 'v.gd', 's.id', 'lnkd.in', 'shorte.st', 'adf.ly'];
  assert.deepEqual([...SHORTENERS].sort(), [...shorteners].sort());
  for (const host of shorteners) {
    for (const h of [host, `www.${host}`]) assert.deepEqual(check(`https://${h}/abc`, ''), [['warn', 'Shortened link']], h);
  }
  assert.deepEqual(check('https://notbit.ly/abc', ''), [], 'a longer name is no shortener');
  // The words of each reason.
  const texts = (url, shown = '') => LinkRiskCheck(url, shown).map((r) => r.text);
  assert.deepEqual(texts('http://u@10.0.0.1:8080/x.apk'), [
    'Text before the “@” disguises the real site: 10.0.0.1. A common phishing trick.',
    'You can’t tell who runs this server.', 'Anything you send can be read by others.', 'Normal websites rarely use this.',
    'Only open it if you trust the sender.']);
  assert.deepEqual(texts('https://xn--pple-43d.com/'), ['The name may imitate a well-known site. Check the spelling.']);
  assert.deepEqual(texts('https://bit.ly/x'), ['The real destination is hidden until it opens.']);
  assert.deepEqual([isDanger(LinkRiskCheck('https://bit.ly/x')), isDanger(LinkRiskCheck('https://u@bit.ly/x')), isDanger([])],
    [false, true, false]);
  const [first] = LinkRiskCheck('https://evil.example/', 'see paypal.com now');
  assert.equal(first.text, 'It says paypal.com but opens evil.example.');
  assert.equal(LinkRiskCheck('http://a.example:8080/')[1].text, 'Normal websites rarely use this.');
  assert.equal(LinkRiskCheck('https://quelvane.help/').at(-1).text, `Only ${COMMUNITY_DOMAIN} is ours. Don’t sign in here.`);
});

test('trust for a run: kept across a reload of the main window, gone after a new start', () => {
  startRun('main');
  trustForRun('Example.COM');
  assert.equal(isTrustedForRun('example.com'), true);
  // A reload keeps the window's session store: the run stays.
  startRun('main');
  assert.equal(isTrustedForRun('example.com'), true);
  startRun('room-lobby');
  assert.equal(isTrustedForRun('example.com'), true, 'other windows never start a run');
  // A pop-out has a session store of its own, empty when it opens: it still starts no run.
  sessionStorage.clear();
  startRun('room-lobby');
  assert.equal(isTrustedForRun('example.com'), true, 'a new pop-out keeps the run');
  trustForRun('');
  assert.equal(isTrustedForRun(''), false, 'no host is ever trusted');
  // A new start of the application: a fresh session store in the main window.
  sessionStorage.clear();
  startRun('main');
  assert.equal(isTrustedForRun('example.com'), false);
  localStorage.setItem('qv-ext-link-trust', '{broken');
  assert.equal(isTrustedForRun('example.com'), false);
  // Trust given while no run was known counts for no run, not even while none is known still.
  localStorage.removeItem('qv-app-boot-id');
  trustForRun('example.com');
  assert.equal(JSON.parse(localStorage.getItem('qv-ext-link-trust')).boot, null);
  assert.equal(isTrustedForRun('example.com'), false);
});

test('where a link was found', () => {
  document.body.innerHTML = `<a class="msg-link" id="m" href="https://a.example/">a</a>
    <div id="user-bar-custom-status"><a class="status-link" id="own" href="https://a.example/">a</a></div>
    <ul><li><span class="friend-name"> Rio </span><span class="friend-status-text"><a class="status-link" id="friend" href="https://a.example/">a</a></span></li></ul>
    <span data-status-tip="Status"><a class="status-link" id="anon" href="https://a.example/">a</a></span>
    <a class="status-link" id="loose" href="https://a.example/">a</a>`;
  const of = (id) => sourceDescription(document.getElementById(id));
  assert.deepEqual(['m', 'own', 'friend', 'anon', 'loose'].map(of),
    ['a chat message', 'your own custom status', 'Rio’s custom status', 'a user’s custom status', 'a user’s custom status']);
});

test('only http and https addresses are ever opened, from a link, a call or the window\'s query', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  for (const bad of ['javascript:window.__pwned=1', 'file:///etc/passwd', 'data:text/html,<b>x</b>', 'vbscript:x', '//evil.example/',
    'JAVASCRIPT:alert(1)', ' javascript:alert(1)', 'mailto:a@b.example']) {
    assert.equal(await openAddress(bad), false, bad);
    openLink(bad, { textContent: bad });
  }
  await timersFired();
  assert.deepEqual(hub.calls.map((c) => c.cmd), [], 'the opener and the window constructor were never called');
  assert.equal(document.querySelector('.ext-link-overlay'), null);

  for (const bad of ['javascript:alert(1)', 'file:///etc/passwd', '']) {
    installDom({ html: '<!DOCTYPE html><body></body>', url: `http://127.0.0.1/extlink.html?url=${encodeURIComponent(bad)}` });
    const calls = hub.calls.length;
    assert.equal(mountWindow(), null, bad);
    await timersFired();
    assert.deepEqual(hub.calls.slice(calls).map((c) => c.cmd), ['plugin:window|close'], `${bad}: the window closes itself`);
  }
  assert.equal(globalThis.__pwned, undefined);
});

test('a trusted host opens at once through the opener; others ask in a window first', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  startRun('main');
  openLink(`https://${COMMUNITY_DOMAIN}/rules`, { textContent: '' });
  await timersFired();
  assert.deepEqual(hub.callsOf('plugin:opener|open_url').map((c) => c.args.url), [`https://${COMMUNITY_DOMAIN}/rules`]);
  trustForRun('trusted.example');
  openLink('https://trusted.example/x', { textContent: '' });
  await timersFired();
  assert.equal(hub.callsOf('plugin:opener|open_url').length, 2);

  openLink('https://other.example/a?b=1', { textContent: 'other.example', matches: (s) => s.includes('.msg-link') });
  await hub.waitForCall('plugin:webview|create_webview_window');
  const [create] = hub.callsOf('plugin:webview|create_webview_window');
  const { label, url, ...options } = create.args.options;
  assert.match(label, /^extlink-\d+$/);
  const q = new URLSearchParams(url.replace(/^extlink\.html\?/, ''));
  assert.deepEqual(Object.fromEntries(q), { url: 'https://other.example/a?b=1', src: 'a chat message', shown: 'other.example' });
  assert.deepEqual(options, { title: 'Leaving Quelvane', width: 460, height: 560, center: true, decorations: false,
    resizable: false, alwaysOnTop: true, focus: true, visible: false });
  assert.equal(hub.callsOf('plugin:opener|open_url').length, 2, 'nothing opened before the confirmation');
});

test('what a file card from outside the uploads opens, and what the shell was asked a new window for, asks first', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  ServerPicker.base = 'https://chat.example';
  startLinkInterception();
  await startNewWindowRequests();
  const queries = () => hub.callsOf('plugin:webview|create_webview_window')
    .map((c) => Object.fromEntries(new URLSearchParams(c.args.options.url.replace(/^extlink\.html\?/, ''))));

  // The card's name is what the user saw: a name that is another host's is the first danger.
  for (const [name, address] of [['Q3-invoice.pdf', 'https://evil.example/invoice.pdf.exe'], ['paypal.com', 'https://evil.example/p']]) {
    document.body.innerHTML = `<div class="message-content">${MessageRenderer(`[file:${name}](${address}|48.2 KB)`)}</div>`;
    document.querySelector('.file-attachment').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  }
  hub.emit('framework://new-window-requested', { url: 'https://player.example/watch?v=1' });
  hub.emit('framework://new-window-requested', { url: 'javascript:alert(1)' });
  await hub.waitFor(() => queries().length === 3);
  await timersFired();
  assert.deepEqual(queries(), [
    { url: 'https://evil.example/invoice.pdf.exe', src: 'a chat message', shown: 'Q3-invoice.pdf' },
    { url: 'https://evil.example/p', src: 'a chat message', shown: 'paypal.com' },
    { url: 'https://player.example/watch?v=1', src: 'this window', shown: '' },
  ]);
  assert.deepEqual(hub.callsOf('plugin:opener|open_url'), [], 'nothing opened before the confirmation');
  ServerPicker.base = '';
});

test('the external-link page draws its query as text and takes only checked colours', async () => {
  const { fw, hub } = frameworkDouble({ label: 'extlink-1' });
  useFramework(fw);
  const q = new URLSearchParams({ url: 'http://x.example:8080/<b>hi</b>', src: '<img src=x onerror="window.__pwned=1">',
    shown: 'paypal.com', accent: 'red;background:url(x)', 'accent-rgb': '300, 1, 2' });
  installDom({ html: '<!DOCTYPE html><body></body>', url: `http://127.0.0.1/extlink.html?${q}` });
  const dialog = mountWindow();
  assert.ok(dialog.danger);
  assert.equal(document.querySelector('img, b b'), null);
  assert.equal(document.querySelector('.ext-link-url').textContent, 'http://x.example:8080/%3Cb%3Ehi%3C/b%3E');
  assert.match(document.querySelector('.ext-link-from').textContent, /^From <img src=x onerror="window.__pwned=1">\. /);
  assert.equal(document.documentElement.style.getPropertyValue('--accent'), '');
  assert.equal(document.documentElement.style.getPropertyValue('--accent-rgb'), '');
  assert.equal(document.querySelector('.ext-link-window').className, 'ext-link-window is-danger');
  assert.equal(document.querySelector('.ext-link-trust'), null, 'no trust checkbox in a danger dialog');
  assert.equal(document.querySelector('.ext-link-open').textContent, 'Open anyway');

  installDom({ html: '<!DOCTYPE html><body></body>', url: `http://127.0.0.1/extlink.html?${new URLSearchParams({
    url: 'https://fine.example/', accent: '#6366f1', 'accent-rgb': '99, 102, 241' })}` });
  mountWindow();
  assert.equal(document.documentElement.style.getPropertyValue('--accent'), '#6366f1');
  assert.equal(document.documentElement.style.getPropertyValue('--accent-rgb'), '99, 102, 241');
  assert.equal(document.querySelector('.ext-link-from').textContent, 'From a user’s custom status. Links aren’t reviewed.');
  document.querySelector('.ext-link-trust input').checked = true;
  document.querySelector('.ext-link-open').click();
  await hub.waitForCall('plugin:window|close');
  assert.deepEqual(hub.callsOf('plugin:opener|open_url').map((c) => c.args.url), ['https://fine.example/']);
  assert.equal(globalThis.__pwned, undefined);
});

// The overlay's answers: [how, answer, opened, trusted afterwards]
const OVERLAY_ANSWERS = [
  ['Go back', () => document.querySelector('.ext-link-back').click(), false, false],
  ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), false, false],
  ['a press beside the dialog', () => document.querySelector('.ext-link-overlay').dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true })),
    false, false],
  ['Open link, the box left unticked', () => document.querySelector('.ext-link-open').click(), true, false],
  ['Open link with the box ticked', () => {
    document.querySelector('.ext-link-trust input').checked = true;
    document.querySelector('.ext-link-open').click();
  }, true, true],
];

test('the overlay opens only on its button, and trusts the host only with the box ticked', async (t) => {
  const opened = [];
  globalThis.open = (url) => { opened.push(url); };
  try {
    for (const [how, answer, opens, trusts] of OVERLAY_ANSWERS) {
      // Each case on a page of its own (beforeEach runs for subtests too).
      await t.test(how, async () => {
        opened.length = 0;
        startRun('main');
        openLink('https://Fine.Example/page', { textContent: 'fine.example' });
        assert.ok(document.querySelector('.ext-link-overlay'), 'asked');
        assert.equal(document.querySelector('.ext-link-trust').textContent.trim(), 'Don’t ask again for fine.example this session');
        answer();
        await timersFired();
        assert.deepEqual(opened, opens ? ['https://fine.example/page'] : []);
        assert.equal(isTrustedForRun('fine.example'), trusts);
        // The next link to the host asks again unless it was trusted.
        await until(() => !document.querySelector('.ext-link-overlay'), 'the overlay gone');
        openLink('https://fine.example/other', { textContent: '' });
        assert.equal(Boolean(document.querySelector('.ext-link-overlay')), !trusts);
        assert.equal(opened.length, (opens ? 1 : 0) + (trusts ? 1 : 0));
        document.querySelector('.ext-link-back')?.click();
        await until(() => !document.querySelector('.ext-link-overlay'), 'the overlay gone');
      });
    }
  } finally {
    delete globalThis.open;
  }
});

test('the external-link page trusts the host only with the box ticked', async () => {
  for (const ticked of [false, true]) {
    const { fw, hub } = frameworkDouble({ label: 'extlink-1' });
    useFramework(fw);
    installDom({ html: '<!DOCTYPE html><body></body>', url: `http://127.0.0.1/extlink.html?${new URLSearchParams({ url: 'https://fine.example/' })}` });
    localStorage.setItem('qv-app-boot-id', 'run-1');
    mountWindow();
    document.querySelector('.ext-link-trust input').checked = ticked;
    document.querySelector('.ext-link-open').click();
    await hub.waitForCall('plugin:window|close');
    assert.deepEqual(hub.callsOf('plugin:opener|open_url').map((c) => c.args.url), ['https://fine.example/']);
    assert.equal(isTrustedForRun('fine.example'), ticked, `ticked: ${ticked}`);
  }
});

test('which hosts open at once: the community domain and its subdomains, whatever the case and a final dot, and hosts trusted for the run exactly', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  startRun('main');
  trustForRun('trusted.example');
  const rows = [
    [`https://${COMMUNITY_DOMAIN}/`, true],
    [`https://forum.${COMMUNITY_DOMAIN}/`, true],
    [`https://${COMMUNITY_DOMAIN.toUpperCase()}./x`, true],
    [`https://evil${COMMUNITY_DOMAIN}/`, false],
    [`https://${COMMUNITY_DOMAIN}.evil.example/`, false],
    [`https://${COMMUNITY_DOMAIN.replace('.', '-')}/`, false],
    ['https://TRUSTED.example/a', true],
    ['https://trusted.example./a', true],
    ['https://www.trusted.example/a', false],
    ['https://trusted.example.evil/a', false],
  ];
  for (const [url, atOnce] of rows) {
    const before = { opened: hub.callsOf('plugin:opener|open_url').length, asked: hub.callsOf('plugin:webview|create_webview_window').length };
    openLink(url, { textContent: '' });
    await hub.waitFor(() => hub.callsOf(atOnce ? 'plugin:opener|open_url' : 'plugin:webview|create_webview_window').length >
      before[atOnce ? 'opened' : 'asked']);
    await timersFired();
    assert.deepEqual([hub.callsOf('plugin:opener|open_url').length - before.opened, hub.callsOf('plugin:webview|create_webview_window').length - before.asked],
      atOnce ? [1, 0] : [0, 1], url);
  }
  // A look-alike of the community's name is a danger unless it is the community's own.
  for (const [url, danger] of [[`https://evil${COMMUNITY_DOMAIN}/`, true], [`https://${COMMUNITY_DOMAIN}.evil.example/`, true],
    [`https://${COMMUNITY_DOMAIN}./`, false], ['https://quelvane.app.evil.example/', true], ['https://dl.quelvane.app/', false]]) {
    assert.equal(LinkRiskCheck(url).some((r) => r.title === 'Not an official Quelvane site'), danger, url);
  }
});
