// The test chat server's managers and import as a peer: uploads checked by their first bytes and
// size, refusals for members, the export file and zip, and the outside service's stand-in.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../server/server.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { root } from './support/dom.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const tokenOf = (name) => srv.state.issueToken(name);
const admin = tokenOf('admin');
const call = async (token, p, { method = 'GET', json, form } = {}) => {
  const res = await fetch(`${srv.url}${p}`, { method, headers: { Authorization: `Bearer ${token}`, ...(json ? { 'Content-Type': 'application/json' } : {}) },
    body: json ? JSON.stringify(json) : form });
  return { status: res.status, body: await res.json() };
};
const formOf = (fields) => {
  const f = new FormData();
  for (const [k, v] of fields) if (Array.isArray(v)) f.append(k, new Blob([v[0]]), v[1]); else f.append(k, v);
  return f;
};

test('emoji uploads: named after the file, checked by signature and size; members are refused', async () => {
  srv.state.settings.max_emoji_kb = '1';
  const big = Buffer.concat([solidPng(2, 2, [1, 2, 3]), Buffer.alloc(2048)]);
  const r = await call(admin, '/api/upload-emojis', { method: 'POST', form: formOf([['emojis', [solidPng(2, 2, [9, 9, 9]), 'Party-Parrot!.png']],
    ['emojis', ['<svg onload=alert(1)>', 'evil.png']], ['emojis', [big, 'big.png']]]) });
  assert.deepEqual(r.body.uploaded, ['party_parrot']);
  assert.equal(r.body.errors.length, 2);
  const served = await fetch(`${srv.url}${srv.state.emoji.list.find((e) => e.name === 'party_parrot').url}`);
  assert.equal(served.headers.get('content-type'), 'image/png');
  const demo = await call(tokenOf('demo'), '/api/upload-emojis', { method: 'POST', form: formOf([['emojis', [solidPng(2, 2, [1, 1, 1]), 'x.png']]]) });
  assert.deepEqual(demo, { status: 403, body: { error: 'Permission denied' } });
  assert.equal((await call(admin, `/api/emojis/${encodeURIComponent('..')}/size`, { method: 'PUT', json: { size: 'l' } })).status, 404);
});

test('fonts, gifts and sounds: bad files refused, built-ins kept', async () => {
  const bad = await call(admin, '/api/upload-font', { method: 'POST', form: formOf([['font', ['not a font', 'x.ttf']]]) });
  assert.deepEqual(bad.body, { error: 'Font file must be TTF, OTF, WOFF or WOFF2' });
  const ok = await call(admin, '/api/upload-font', { method: 'POST', form: formOf([['font', [Buffer.from('wOF2xxxx'), 'My_Font.woff2']], ['label', 'Mine']]) });
  assert.equal(ok.status, 200);
  const fonts = (await call(admin, '/api/fonts?all=1')).body.fonts;
  assert.equal(fonts.at(-1).label, 'Mine');
  assert.equal((await call(admin, '/api/fonts/vibes', { method: 'DELETE' })).status, 400);
  assert.equal((await call(admin, '/api/admin/gifts', { method: 'POST', form: formOf([['name', 'Rocket'], ['cost', '0'], ['emoji', '🚀']]) })).body.error,
    'Cost must be between 1 and 100000 QV');
  assert.equal((await call(admin, '/api/admin/gifts', { method: 'POST', form: formOf([['name', 'Rocket'], ['cost', '5'], ['icon', ['text', 'a.png']]]) })).body.error,
    'Icon must be JPG, PNG, GIF or WEBP');
  assert.equal((await call(admin, '/api/admin/gifts', { method: 'POST', form: formOf([['name', 'Rocket'], ['cost', '5'], ['emoji', '🚀']]) })).status, 200);
  assert.deepEqual((await call(admin, '/api/gifts')).body.gifts.map((g) => g.name), ['Rose', 'Rocket']);
  assert.equal((await call(admin, '/api/admin/gifts/rose', { method: 'DELETE' })).status, 400);
  const sounds = (await call(tokenOf('demo'), '/api/sounds')).body.sounds;
  assert.deepEqual(sounds.map((s) => s.name), ['Chime', 'Knock']);
  assert.equal((await call(tokenOf('demo'), '/api/sounds/Knock', { method: 'DELETE' })).status, 403);
  assert.equal((await call(admin, '/api/upload-sound', { method: 'POST', form: formOf([['sound', ['plain text', 'a.mp3']]]) })).status, 400);
});

test('the import: an export file, a zip of them, the stand-in by token, then rooms and messages', async () => {
  const json = fs.readFileSync(path.join(root, 'tests', 'data', 'discord-export.json'));
  const zip = fs.readFileSync(path.join(root, 'tests', 'data', 'discord-export.zip'));
  const one = await call(admin, '/api/import/discord/upload', { method: 'POST', form: formOf([['file', [json, 'export.json']]]) });
  assert.equal(one.body.totalMessages, 3);
  const two = await call(admin, '/api/import/discord/upload', { method: 'POST', form: formOf([['file', [zip, 'export.zip']]]) });
  assert.deepEqual(two.body.channels.map((c) => [c.name, c.messageCount]), [['general', 3], ['gear', 2]]);
  assert.equal((await call(admin, '/api/import/discord/connect', { method: 'POST', json: { discordToken: 'wrong' } })).body.error,
    'Discord rejected that bot token');
  const connected = await call(admin, '/api/import/discord/connect', { method: 'POST', json: { discordToken: 'test-bot-token' } });
  assert.deepEqual(connected.body.guilds.map((g) => g.name), ['Bass Club', 'Empty Hall']);
  const empty = await call(admin, '/api/import/discord/guild-channels', { method: 'POST', json: { discordToken: 'test-bot-token', guildId: '950' } });
  assert.equal(empty.body.error, 'No readable channels in that server');
  const chans = await call(admin, '/api/import/discord/guild-channels', { method: 'POST', json: { discordToken: 'test-bot-token', guildId: '900' } });
  assert.deepEqual([...chans.body.channels, ...chans.body.threads].map((c) => c.name), ['general', 'gear', 'friday-gig']);
  const fetched = await call(admin, '/api/import/discord/fetch', { method: 'POST', json: { discordToken: 'test-bot-token', guildName: 'Bass Club',
    channels: [{ id: '901', name: 'general' }, { id: '903', name: 'friday-gig' }] } });
  assert.equal(fetched.body.totalMessages, 3);
  const done = await call(admin, '/api/import/discord/execute', { method: 'POST', json: { importId: fetched.body.importId, selectedChannels: ['901'] } });
  assert.deepEqual(done.body, { channelsCreated: 1, messagesImported: 2 });
  assert.equal(srv.state.channels.some((c) => c.name === 'general'), true);
  assert.equal((await call(tokenOf('demo'), '/api/import/discord/connect', { method: 'POST', json: { discordToken: 'test-bot-token' } })).status, 403);
});
