// The attachment upload against the local test chat server: what is sent on success, and that a
// refusal, a failure or an answer without an address sends nothing.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { startServer } from '../server/server.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { provide } from '../../web/native/core/seams.js';
import { clientState, resetClientState, setMe } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { isBannerImage, postImage, uploadAttachment, uploadBanner, uploadSizeText } from '../../web/native/messages/upload.js';
import { MessageRenderer } from '../../web/native/messages/renderer.js';
import { keepSeams } from './support/seams.mjs';

const MB = 1024 * 1024;
let chat;
keepSeams();
before(async () => { chat = await startServer({ port: 0 }); });
after(() => chat.close());

let sent;
beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  resetClientState();
  resetNotifications();
  ServerPicker.base = chat.url;
  sessionStorage.setItem('zomel_token', chat.state.issueToken('river'));
  sent = [];
  clientState.socket = { emit: (event, payload) => sent.push([event, payload]) };
  chat.state.script.uploadFile = undefined;
});

const png = () => new File([solidPng(4, 4, [1, 2, 3])], 'pic.png', { type: 'image/png' });
const lastNotice = () => notifications.list[0] ? [notifications.list[0].title, notifications.list[0].message] : null;
const uploadsSince = (at) => chat.log.slice(at).filter((e) => e.path === '/api/upload-file');

test('an image goes as its address, another file as a card; both are served with their type', async () => {
  const content = await uploadAttachment(png(), 'lobby');
  assert.match(content, /^\/uploads\/[\w-]+\.png$/);
  assert.deepEqual(sent, [['send-message', { code: 'lobby', content }]]);
  const res = await fetch(chat.url + content, { headers: { Origin: 'app://localhost' } });
  assert.equal(res.headers.get('content-type'), 'image/png');
  assert.equal(res.headers.get('access-control-allow-origin'), 'app://localhost');
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), solidPng(4, 4, [1, 2, 3]));

  const name = '<img src=x onerror=alert(1)>.pdf';
  const card = await uploadAttachment(new File(['%PDF-1.4 x'.repeat(200)], name, { type: 'application/pdf' }), 'lobby');
  assert.match(card, /^\[file:<img src=x onerror=alert\(1\)>\.pdf\]\(\/uploads\/[\w-]+\.pdf\|2\.0 KB\)$/);
  assert.deepEqual(sent[1], ['send-message', { code: 'lobby', content: card }]);
  const cell = document.createElement('div');
  cell.innerHTML = MessageRenderer(card);
  assert.equal(cell.querySelector('.file-attachment-name').textContent, name);
  assert.equal(cell.querySelector('img'), null);
  assert.equal(lastNotice(), null);
  assert.equal(chat.log.filter((e) => e.path === '/api/upload-file').at(-1).headers.authorization.startsWith('Bearer '), true);
});

test('a refused, failed or empty answer is reported and sends nothing', async () => {
  const cases = [
    [{ body: { error: 'Virus found' } }, 'Virus found'],
    [{ status: 500, body: { error: 'Disk full' } }, 'Disk full'],
    [{ status: 502, body: {} }, 'Upload failed'],
    [{ status: 200, body: { isImage: true, originalName: 'pic.png' } }, 'Upload failed'],
    [{ status: 200, body: { url: '' } }, 'Upload failed'],
    [{ status: 200, body: { url: 42, isImage: true } }, 'Upload failed'],
    [{ status: 200, raw: 'not json', headers: { 'Content-Type': 'text/plain' } }, 'Upload failed'],
  ];
  for (const [answer, message] of cases) {
    chat.state.script.uploadFile = answer;
    assert.equal(await uploadAttachment(png(), 'lobby'), undefined, message);
    assert.deepEqual(lastNotice(), ['Error', message], JSON.stringify(answer));
  }
  assert.deepEqual(sent, []);
  ServerPicker.base = 'http://127.0.0.1:9';
  assert.equal(await uploadAttachment(png(), 'lobby'), undefined);
  assert.deepEqual(lastNotice(), ['Error', 'Upload failed.'], 'a network failure');
  assert.deepEqual(sent, []);
});

test('the size limit, a missing connection and a conversation without encryption stop before uploading', async () => {
  const at = chat.log.length;
  const big = (mb) => ({ size: mb * MB, name: 'big.bin', type: '' });
  const cases = [
    [undefined, big(25.5), 'File too large (max 25MB)'],
    ['0', big(25.5), 'File too large (max 25MB)'],
    ['soon', big(26), 'File too large (max 25MB)'],
    ['2.5', big(3), 'File too large (max 2.5MB)'],
  ];
  for (const [setting, file, message] of cases) {
    clientState.serverSettings = setting === undefined ? {} : { max_upload_mb: setting };
    await uploadAttachment(file, 'lobby');
    assert.deepEqual(lastNotice(), ['Error', message], String(setting));
  }
  assert.deepEqual(uploadsSince(at), []);
  // A file of exactly the limit is within it: it goes to the server (which has a smaller limit of its own).
  for (const [setting, size] of [[undefined, 25 * MB], ['2.5', 2.5 * MB]]) {
    resetNotifications();
    clientState.serverSettings = setting === undefined ? {} : { max_upload_mb: setting };
    const before = chat.log.length;
    await uploadAttachment(new File([new Uint8Array(size)], 'edge.bin'), 'lobby');
    assert.equal(uploadsSince(before).length, 1, `${size} bytes under ${setting ?? 'no setting'}`);
    assert.notEqual(lastNotice()?.[1], `File too large (max ${setting ?? 25}MB)`, 'not refused here');
  }
  sent.length = 0;
  const start = chat.log.length;
  clientState.serverSettings = {};
  clientState.socket = null;
  await uploadAttachment(png(), 'lobby');
  assert.deepEqual(lastNotice(), ['Error', 'Not connected to the server.']);

  clientState.socket = { emit: (event, payload) => sent.push([event, payload]) };
  clientState.dmCodes.add('dm-7');
  setMe({ id: 2, username: 'river', differentCountryLogin: true });
  await uploadAttachment(png(), 'dm-7');
  assert.deepEqual(lastNotice(), ['Error', "Encryption isn't ready yet — file not sent."]);
  assert.deepEqual(uploadsSince(start), []);
  assert.deepEqual(sent, []);
});

test('an encrypted conversation sends the sealed image only after its upload answered an address', async () => {
  clientState.channels = [{ code: 'dm-7', is_dm: true }];
  setMe({ id: 2, username: 'river', differentCountryLogin: true });
  const instance = {
    ready: true,
    encryptBytes: async (bytes) => Uint8Array.from(bytes, (b) => b ^ 0xff),
    encrypt: async (text) => `sealed(${text})`,
  };
  let key = { x: 'k' };
  provide({ dmEncryption: (code) => (code === 'dm-7' ? { instance, partnerId: 1, partnerKey: async () => key } : null) });

  const at = chat.log.length;
  const jpeg = await uploadAttachment(new File([solidPng(2, 2, [4, 5, 6])], 'pic.jpg', { type: 'image/jpeg' }), 'dm-7');
  assert.match(jpeg, /^sealed\(e2e-img:image\/jpeg:\/uploads\/[\w-]+\.enc\)$/, 'the picture keeps its own type');
  sent.length = 0;
  const content = await uploadAttachment(png(), 'dm-7');
  assert.match(content, /^sealed\(e2e-img:image\/png:\/uploads\/[\w-]+\.enc\)$/);
  assert.deepEqual(sent, [['send-message', { code: 'dm-7', content, encrypted: true }]]);
  const [upload] = uploadsSince(at);
  assert.match(upload.body, /filename="e2e-image\.enc"\r\nContent-Type: application\/octet-stream/);
  const stored = chat.state.uploads.get(content.match(/\/uploads\/([\w.-]+)\)$/)[1]);
  assert.deepEqual([...stored.bytes], [...solidPng(4, 4, [1, 2, 3])].map((b) => b ^ 0xff), 'the sealed bytes are what the server keeps');

  const cases = [
    [() => { key = null; }, png(), "Couldn't fetch encryption key — file not sent."],
    [() => { key = { x: 'k' }; }, new File(['x'], 'a.pdf', { type: 'application/pdf' }),
      "Encrypted file attachments aren't supported yet in DMs — only images can be sent here."],
    [() => { chat.state.script.uploadFile = { body: { error: 'Nope' } }; }, png(), 'Nope'],
    [() => { chat.state.script.uploadFile = { status: 200, body: {} }; }, png(), 'Upload failed'],
    [() => { chat.state.script.uploadFile = undefined; instance.encrypt = async () => { throw new Error('E2E not ready'); }; }, png(),
      'Encryption failed — file not sent.'],
  ];
  for (const [arrange, file, message] of cases) {
    arrange();
    assert.equal(await uploadAttachment(file, 'dm-7'), undefined, message);
    assert.deepEqual(lastNotice(), ['Error', message]);
  }
  assert.equal(sent.length, 1, 'nothing more was sent');
});

test('no file sends nothing; a conversation of an ordinary sign-in sends its file unsealed', async () => {
  const at = chat.log.length;
  assert.equal(await uploadAttachment(null, 'lobby'), undefined);
  assert.deepEqual([uploadsSince(at), sent, lastNotice()], [[], [], null]);
  clientState.dmCodes.add('dm-7');
  setMe({ id: 2, username: 'river' });
  const content = await uploadAttachment(png(), 'dm-7');
  assert.match(content, /^\/uploads\/[\w-]+\.png$/);
  assert.deepEqual(sent, [['send-message', { code: 'dm-7', content }]]);
  // A room is never sealed, also for a sign-in from another country.
  clientState.channels = [{ code: 'dm-8', is_dm: true }, { code: 'lobby' }];
  setMe({ id: 2, username: 'river', differentCountryLogin: true });
  const inRoom = await uploadAttachment(png(), 'lobby');
  assert.match(inRoom, /^\/uploads\/[\w-]+\.png$/);
  assert.deepEqual(sent[1], ['send-message', { code: 'lobby', content: inRoom }]);
  // A card takes the file's own name when the server's answer has none.
  chat.state.script.uploadFile = { status: 200, body: { url: '/uploads/x.pdf', fileSize: 10 } };
  assert.equal(await uploadAttachment(new File(['x'], 'notes.pdf', { type: 'application/pdf' }), 'lobby'), '[file:notes.pdf](/uploads/x.pdf|10 B)');
});

test('an announcement banner: the image\'s address, or none when refused, failed or answered without one', async () => {
  const url = await uploadBanner(new File([solidPng(2, 2, [9, 9, 9])], 'b.png', { type: 'image/png' }));
  assert.match(url, /^\/uploads\/[\w-]+\.png$/);
  const [upload] = chat.log.filter((e) => e.path === '/api/upload').slice(-1);
  assert.match(upload.body, /name="image"; filename="b\.png"/);
  assert.ok(upload.headers.authorization.startsWith('Bearer '));
  const nameless = new File([solidPng(2, 2, [9, 9, 9])], '', { type: 'image/png' });
  for (const [answer, banner, posted] of [
    [{ body: { error: 'Images only' } }, null, { error: 'Images only' }],
    [{ status: 500, body: {} }, null, { error: '' }],
    [{ status: 503, body: { url: '/uploads/stale.png' } }, null, { error: '' }],
    [{ status: 200, body: { url: '' } }, null, { error: '' }],
    [{ status: 200, body: { url: 42 } }, null, { error: '' }],
  ]) {
    chat.state.script.uploadImage = answer;
    assert.equal(await uploadBanner(nameless), banner, JSON.stringify(answer));
    assert.deepEqual(await postImage('/api/upload', 'image', nameless), posted, JSON.stringify(answer));
  }
  chat.state.script.uploadImage = undefined;
  const lastUpload = () => chat.log.filter((e) => e.path === '/api/upload').at(-1).body;
  assert.match(lastUpload(), /filename="image"/, 'a file without a name goes as "image"');
  await uploadBanner(nameless);
  assert.match(lastUpload(), /filename="banner"/, 'and as "banner" for an announcement');
  ServerPicker.base = 'http://127.0.0.1:9';
  assert.deepEqual(await postImage('/api/upload', 'image', nameless), { error: '' }, 'a network failure');
  assert.equal(await uploadBanner(nameless), null);
  const types = [['image/jpeg', true], ['image/png', true], ['image/webp', true], ['image/gif', true], ['IMAGE/PNG', true],
    ['image/svg+xml', false], ['application/pdf', false], ['', false]];
  for (const [type, ok] of types) assert.equal(isBannerImage({ type }), ok, type);
  assert.equal(isBannerImage(null), false);
});

test('size texts of uploads', () => {
  const cases = [[0, '0 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'], [MB - 1, '1024.0 KB'], [MB, '1.0 MB'],
    [25.5 * MB, '25.5 MB'], [undefined, '0 B']];
  for (const [bytes, text] of cases) assert.equal(uploadSizeText(bytes), text, String(bytes));
});
