// The composer of a conversation pop-out on the main page, clicked and typed into as a user does:
// send (button and Enter), the emoji button and its picker, attach with its file chooser and queue
// bar, dropping a file, the gift menu and the buzz, each open and locked (friends only). Each row
// checks what the server is sent and what the window shows. And typing on while a message is sealed.
import { mock, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root } from './support/dom.mjs';
import { KeyServer, freshUser, loadE2E } from './support/e2e.mjs';
import { CODE, dmTestHooks, history, ids, lines, open, part, river } from './support/dm.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { runFeatures } from '../../web/native/net/events/features.js';
import { clientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { dms, dmState } from '../../web/native/dm/dm-registry.js';
import { closeGiftMenu } from '../../web/native/dm/dm-gift-menu.js';
import { e2e, startE2E, stopE2E } from '../../web/native/dm/dm-e2e.js';
import { flush, until } from './support/wait.mjs';

dmTestHooks();
globalThis.URL.createObjectURL ??= () => 'blob:x';
globalThis.URL.revokeObjectURL ??= () => {};

const type = (text) => dms.composers.get(CODE).insertText(text);
// A pressed button takes the focus, as it does in the browser.
const click = (name) => { part(name).focus(); part(name).click(); };
const lastLine = () => lines().at(-1) || null;
const notice = () => notifications.list[0]?.message || null;
const textFile = () => new File([new Uint8Array([1, 2, 3])], 'notes.txt', { type: 'text/plain' });

// What the file chooser was asked and gives: clicking the hidden input opens it; a choice is its change.
let chooserOpened;
function choose(file) {
  part('attach-btn').focus();
  Object.defineProperty(part('file-input'), 'files', { value: [file], configurable: true });
  part('file-input').dispatchEvent(new window.Event('change'));
}

function lock() {
  clientState.channels[0].dm_target = { ...river(), dmFriendsOnly: true };
  dmState(CODE).dmTarget = clientState.channels[0].dm_target;
  clientState.friends = [];
  runFeatures('friends-list', { friends: [] });
  assert.ok(document.getElementById(`dm-float-modal-${CODE}`).classList.contains('dm-friends-locked'));
}

function drag(type, file) {
  const e = new window.Event(type, { bubbles: true, cancelable: true });
  e.dataTransfer = { types: ['Files'], files: file ? [file] : [] };
  part('body').dispatchEvent(e);
  return e;
}

const upload = () => routeFetch({ '/api/upload-file': { body: { url: '/uploads/notes.txt', originalName: 'notes.txt', fileSize: 3 } } });

// given; act; sent: what the server is sent over the socket; line: the newest line's id prefix and
// text (null: no line); then more checks.
const ROWS = [
  { name: 'the send button sends the text and shows it at once', act: () => { type('hello there'); click('send-btn'); },
    sent: [['send-message', { code: CODE, content: 'hello there' }]], line: ['sending-', 'hello there'],
    then: () => {
      assert.equal(dms.composers.get(CODE).getText(), '', 'the editor is cleared');
      assert.equal(document.activeElement, part('input'));
    } },
  { name: 'Enter in the input sends; Shift+Enter does not', act: () => {
    type('by key');
    const press = (shiftKey) => part('input').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', shiftKey, bubbles: true,
      cancelable: true }));
    press(true);
    press(false);
  }, sent: [['send-message', { code: CODE, content: 'by key' }]], line: ['sending-', 'by key'] },
  { name: 'the send button with nothing typed sends nothing', act: () => { type('   '); click('send-btn'); }, sent: [], line: null },
  { name: 'the send button in a locked window sends nothing', given: lock, act: () => { type('hi'); click('send-btn'); }, sent: [],
    line: null },
  { name: 'the emoji button opens the picker; a choice goes into the message and closes it', act: () => {
    click('emoji-btn');
    assert.equal(part('emoji-picker').style.display, '');
    const search = part('emoji-picker').querySelector('.emoji-picker-search');
    search.value = 'grinning';
    search.dispatchEvent(new window.Event('input'));
    part('emoji-picker').querySelector('.emoji-picker-grid .emoji-picker-cell').click();
  }, sent: [], line: null,
  then: () => {
    assert.equal(part('emoji-picker').style.display, 'none');
    assert.equal(dms.composers.get(CODE).getText(), '😀');
    click('emoji-btn');
    click('emoji-btn');
    assert.equal(part('emoji-picker').style.display, 'none', 'the button closes it again');
  } },
  { name: 'attach opens the file chooser; the chosen file waits in the bar and goes with the next send',
    act: async () => {
      click('attach-btn');
      assert.equal(chooserOpened, 1, 'the chooser');
      choose(textFile());
      assert.deepEqual([part('file-queue-bar').style.display, part('file-queue-bar').textContent], ['', '📎notes.txt×']);
      assert.equal(document.activeElement, part('input'));
      const calls = upload();
      click('send-btn');
      await flush();
      assert.deepEqual(calls.map((c) => [c.method, c.path]), [['POST', '/api/upload-file']]);
    },
    sent: [['send-message', { code: CODE, content: '[file:notes.txt](/uploads/notes.txt|3 B)' }]], line: ['sent-file-', 'notes.txt'],
    then: () => {
      assert.equal(part('file-queue-bar').style.display, 'none', 'the bar is emptied');
      assert.equal(document.activeElement, part('input'), 'back to the input');
    } },
  { name: 'the bar\'s × takes the file back: the next send sends nothing', act: () => {
    click('attach-btn');
    choose(textFile());
    part('file-queue-bar').querySelector('.file-queue-remove').click();
    click('send-btn');
  }, sent: [], line: null, then: () => assert.equal(part('file-queue-bar').style.display, 'none') },
  { name: 'a queued picture opens in the image viewer', act: () => {
    mock.timers.enable({ apis: ['setTimeout'] });  // the viewer's copy of the picture is let go 5 s later
    click('attach-btn');
    choose(new File([new Uint8Array([1])], 'cat.png', { type: 'image/png' }));
    part('file-queue-bar').querySelector('.file-queue-thumb').click();
  }, sent: [], line: null,
  then: () => assert.equal(document.getElementById('image-lightbox').style.display, 'flex') },
  { name: 'attach with attachments off in conversations refuses without a chooser',
    given: () => { clientState.serverSettings.dm_attachments_enabled = 'false'; }, act: () => click('attach-btn'), sent: [], line: null,
    then: () => {
      assert.equal(chooserOpened, 0);
      assert.equal(notice(), 'Attachments are disabled in DMs');
    } },
  { name: 'a file dropped on the window waits in the bar', act: () => {
    assert.equal(drag('dragover').defaultPrevented, true);
    assert.ok(part('body').classList.contains('drag-over'));
    assert.equal(drag('drop', textFile()).defaultPrevented, true);
  }, sent: [], line: null,
  then: () => {
    assert.ok(!part('body').classList.contains('drag-over'));
    assert.equal(part('file-queue-bar').textContent, '📎notes.txt×');
  } },
  { name: 'the gift button without coins says so; again closes it', act: () => click('gift-btn'), sent: [], line: null,
    then: () => {
      assert.equal(document.getElementById('dm-gift-menu')?.textContent, 'You need QV to send gifts');
      click('gift-btn');
      assert.equal(document.getElementById('dm-gift-menu'), null);
    } },
  { name: 'the gift button with coins offers the five gifts', given: () => { clientState.wallet = { balance: 0, coins: 50, conversionRate: 1 }; },
    act: () => click('gift-btn'), sent: [], line: null,
    then: () => assert.deepEqual([...document.querySelectorAll('#dm-gift-menu .dm-gift-menu-item')].map((b) => b.textContent),
      ['🎁  Gift Color', '🏅  Gift Badge', '👑  Gift Crown', '✨  Gift Highlight', '🎨  Gift Name Color']) },
  { name: 'the gift button in a locked window opens nothing', given: lock, act: () => click('gift-btn'), sent: [], line: null,
    then: () => assert.equal(document.getElementById('dm-gift-menu'), null) },
  { name: 'the buzz button buzzes the partner and holds itself for the cooldown',
    act: () => {
      mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 });
      click('buzz-btn');
    },
    sent: [['dm-buzz', { code: CODE }]], line: ['buzz-', '⚡ BUZZ!'],
    then: async () => {
      clientState.socket.emitted.find((e) => e.event === 'dm-buzz').ack({ ok: true });
      await flush();
      assert.equal(part('buzz-btn').disabled, true);
      mock.timers.tick(5000);
      assert.equal(part('buzz-btn').disabled, false);
    } },
  { name: 'the buzz button in a locked window does nothing', given: lock, act: () => click('buzz-btn'), sent: [], line: null },
];

test('the conversation composer, clicked', async (t) => {
  for (const c of ROWS) {
    await t.test(c.name, async () => {
      await open();
      await history([]);
      clientState.serverSettings.dm_attachments_enabled = 'true';
      dms.composers.get(CODE).clear();
      part('file-queue-bar').replaceChildren();
      part('emoji-picker').style.display = 'none';
      chooserOpened = 0;
      const counter = () => { chooserOpened += 1; };
      part('file-input').addEventListener('click', counter);
      try {
        c.given?.();
        const from = clientState.socket.emitted.length;
        await c.act();
        await flush();
        const sent = clientState.socket.emitted.slice(from).filter((e) => e.event !== 'mark-read').map((e) => [e.event, e.payload]);
        assert.deepEqual(sent, c.sent, 'sent to the server');
        const line = c.line ? lastLine() : null;
        if (c.line) {
          assert.ok(line?.dataset.msgId.startsWith(c.line[0]), `the line ${line?.dataset.msgId}`);
          assert.match(line.textContent, new RegExp(c.line[1].replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
        } else {
          assert.deepEqual(ids(), [], 'no line');
        }
        await c.then?.();
      } finally {
        part('file-input').removeEventListener('click', counter);
        closeGiftMenu();
        dmState(CODE).pendingFile = null;
        document.getElementById('image-lightbox').style.display = 'none';
      }
    });
  }
});

test('what is typed while a message is sealed stays in the input, whether that message goes or not', async () => {
  const E2E = loadE2E();
  const WRAP = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'e2e-vectors.json'), 'utf8')).wrap[0].secret;
  await open();
  await history([]);
  const partner = new E2E(freshUser('river'));
  await partner.init(new KeyServer().socket(), WRAP);
  // The partner's key is asked for at the first send: the test answers when it chooses.
  let answerKey = null;
  const server = new KeyServer({ script: { 'get-public-key': (payload, s) => {
    answerKey = (jwk) => s.fire('public-key-result', { userId: payload.userId, jwk });
  } } });
  const socket = server.socket();
  clientState.socket = socket;
  clientState.me = { ...clientState.me, username: freshUser('demo'), differentCountryLogin: true };
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  try {
    assert.equal(await startE2E(), true);
    const composer = dms.composers.get(CODE);
    // The key is answered with jwk once meanwhile is typed; done() proves the send has ended.
    const sealedWhileTyping = async (message, meanwhile, jwk, done) => {
      composer.clear();
      type(message);
      click('send-btn');
      await until(() => answerKey, 'the partner key asked for');
      type(meanwhile);
      const answer = answerKey;
      answerKey = null;
      answer(jwk);
      await until(done, 'the send ended');
    };
    const sentMessages = () => socket.emitted.filter((e) => e.event === 'send-message');

    const refusal = 'Encryption failed — message not sent: Could not fetch encryption key for this DM.';
    await sealedWhileTyping('no key', ' yet', null, () => notice() === refusal);
    assert.deepEqual(sentMessages(), []);
    assert.equal(composer.getText(), 'no key yet', 'the message that did not go comes back before what was typed since');

    await sealedWhileTyping('sealed', 'the next one', partner.publicKeyJwk, () => sentMessages().length && lastLine());
    const [sent] = sentMessages();
    assert.equal(sent.payload.encrypted, true);
    assert.equal(await partner.decrypt(sent.payload.content, 1, e2e.instance.publicKeyJwk), 'sealed');
    assert.match(lastLine().textContent, /sealed/);
    assert.equal(composer.getText(), 'the next one');
  } finally {
    stopE2E();
  }
});
