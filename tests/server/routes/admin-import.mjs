// Elite bots and the Discord import on the test server. The import reads an uploaded .json export
// or a .zip of them, or reaches the outside service through one seam (its base URL; here a loopback
// stand-in inside this server answering the token "test-bot-token"), then creates rooms and messages.
import zlib from 'node:zlib';
import { isStaff, refusedRoute } from '../admin-rights.mjs';
import { parseMultipart } from './uploads.mjs';

const STANDIN_TOKEN = 'test-bot-token';
const MAX_BOTS = 20;

// The entries of a zip archive: [{ name, data }] (stored or deflated entries only).
export function readZip(buf) {
  const out = [];
  const end = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) return out;
  const count = buf.readUInt16LE(end + 10);
  let at = buf.readUInt32LE(end + 16);
  for (let i = 0; i < count && at + 46 <= buf.length; i += 1) {
    if (buf.readUInt32LE(at) !== 0x02014b50) break;
    const method = buf.readUInt16LE(at + 10);
    const size = buf.readUInt32LE(at + 20);
    const nameLen = buf.readUInt16LE(at + 28);
    const extra = buf.readUInt16LE(at + 30);
    const comment = buf.readUInt16LE(at + 32);
    const local = buf.readUInt32LE(at + 42);
    const name = buf.subarray(at + 46, at + 46 + nameLen).toString('utf8');
    const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const raw = buf.subarray(start, start + size);
    if (method === 0) out.push({ name, data: raw });
    else if (method === 8) out.push({ name, data: zlib.inflateRawSync(raw) });
    at += 46 + nameLen + extra + comment;
  }
  return out;
}

const STANDIN = {
  user: { id: '77', username: 'importer-bot' },
  guilds: [{ id: '900', name: 'Bass Club' }, { id: '950', name: 'Empty Hall' }],
  channels: { 900: [{ id: '901', name: 'general', topic: 'Anything goes', type: 0, parent_id: '899' },
    { id: '899', name: 'Text', type: 4 }, { id: '902', name: 'gear', topic: '', type: 0, parent_id: '899' }], 950: [] },
  threads: { 900: [{ id: '903', name: 'friday-gig', parent_id: '901' }], 950: [] },
  messages: { 901: [{ id: 'm1', content: 'Welcome', author: { username: 'ada' }, timestamp: '2025-01-02T10:00:00Z' },
    { id: 'm2', content: 'Hello <b>all</b>', author: { username: 'bob' }, timestamp: '2025-01-02T10:01:00Z' }],
  902: [{ id: 'm3', content: 'Strings', author: { username: 'bob' }, timestamp: '2025-01-03T09:00:00Z' }],
  903: [{ id: 'm4', content: 'See you there', author: { username: 'ada' }, timestamp: '2025-01-04T20:00:00Z' }] },
};

export function register(ctx) {
  const { state } = ctx;
  state.eliteBots = [];
  state.imports = new Map();  // import id -> { channels: [{ discordId, name, topic, messages }] }
  state.script.discordBase = undefined;  // the outside service's base URL; the stand-in when unset
  let nextBot = 9000;
  let nextImport = 1;
  const userOf = (req) => ctx.bearer(req)?.user;
  const staffRoute = (fn) => async (args) => (isStaff(userOf(args.req)) ? fn({ ...args, user: userOf(args.req) }) : refusedRoute());
  const base = () => state.script.discordBase || `${ctx.url}/discord-standin/api/v10`;

  ctx.route('GET', '/api/admin/elite-bots', staffRoute(() => ({ body: { bots: state.eliteBots, maxCount: MAX_BOTS } })));
  ctx.route('POST', '/api/admin/elite-bots/create', staffRoute(({ json }) => {
    const count = Number.isInteger(json?.count) ? json.count : 1;
    if (count < 1 || count > 20) return { status: 400, body: { error: 'Count must be 1-20' } };
    if (state.eliteBots.length + count > MAX_BOTS) return { status: 400, body: { error: `At most ${MAX_BOTS} elite bots` } };
    const created = [];
    for (let i = 0; i < count; i += 1) {
      const id = nextBot++;
      const bot = { id, username: `elite_${id}`, displayName: `Elite ${id}`, online: false, roomCode: null, roleId: json?.roleId ?? null };
      state.eliteBots.push(bot);
      created.push(bot);
    }
    return { body: { created } };
  }));
  for (const which of ['login', 'logout']) {
    ctx.route('POST', `/api/admin/elite-bots/${which}`, staffRoute(() => {
      if (state.script.eliteBotsRefuse) return { status: 500, body: { error: state.script.eliteBotsRefuse } };
      for (const b of state.eliteBots) b.online = which === 'login';
      return { body: { success: true } };
    }));
  }
  ctx.route('POST', '/api/admin/elite-bots/assign-room', staffRoute(({ json }) => {
    const room = state.channels.find((c) => c.code === json?.roomCode && !c.is_dm);
    if (!room) return { status: 400, body: { error: 'Room not found' } };
    const ids = Array.isArray(json?.botIds) ? json.botIds.map(String) : [];
    for (const b of state.eliteBots) if (ids.includes(String(b.id))) b.roomCode = room.code;
    return { body: { success: true } };
  }));
  ctx.route('DELETE', '/api/admin/elite-bots/delete-all', staffRoute(() => { state.eliteBots = []; return { body: { success: true } }; }));
  ctx.route('DELETE', /^\/api\/admin\/elite-bots\/(?<id>\d+)$/, staffRoute(({ params }) => {
    const before = state.eliteBots.length;
    state.eliteBots = state.eliteBots.filter((b) => String(b.id) !== params.id);
    return state.eliteBots.length === before ? { status: 404, body: { error: 'Bot not found' } } : { body: { success: true } };
  }));

  const prepare = (channels) => {
    const id = `imp${nextImport++}`;
    state.imports.set(id, { channels });
    return { importId: id, totalMessages: channels.reduce((n, c) => n + c.messages.length, 0),
      channels: channels.map((c) => ({ discordId: c.discordId, name: c.name, messageCount: c.messages.length })) };
  };
  const fromExport = (doc) => {
    if (!doc || typeof doc !== 'object' || !doc.channel || !Array.isArray(doc.messages)) return null;
    return { discordId: String(doc.channel.id), name: String(doc.channel.name || 'imported'), topic: doc.channel.topic || '',
      messages: doc.messages.map((m) => ({ author: String(m.author?.name || 'unknown'), content: String(m.content || ''), at: m.timestamp })) };
  };
  ctx.route('POST', '/api/import/discord/upload', staffRoute(({ req, body }) => {
    const file = parseMultipart(body, req.headers['content-type']).find((p) => p.name === 'file' && p.filename !== null);
    if (!file) return { status: 400, body: { error: 'No file uploaded' } };
    let docs = [];
    try {
      if (file.data.subarray(0, 4).equals(Buffer.from([0x50, 0x4b, 0x03, 0x04]))) {
        docs = readZip(file.data).filter((e) => e.name.endsWith('.json')).map((e) => JSON.parse(e.data.toString('utf8')));
      } else docs = [JSON.parse(file.data.toString('utf8'))];
    } catch {
      return { status: 400, body: { error: 'That file is not a Discord export' } };
    }
    const channels = docs.map(fromExport).filter(Boolean);
    if (!channels.length) return { status: 400, body: { error: 'That file is not a Discord export' } };
    return { body: prepare(channels) };
  }));

  const discord = async (token, path) => {
    const res = await fetch(`${base()}${path}`, { headers: { Authorization: `Bot ${token}` } });
    const body = await res.json().catch(() => ({}));
    if (!res.ok) throw new Error(res.status === 401 ? 'Discord rejected that bot token' : `Discord answered ${res.status}`);
    return body;
  };
  const tokenOf = (json) => (typeof json?.discordToken === 'string' ? json.discordToken.trim() : '');
  const outside = (fn) => staffRoute(async (args) => {
    const token = tokenOf(args.json);
    if (!token) return { status: 400, body: { error: 'A bot token is required' } };
    try { return { body: await fn(token, args.json) }; } catch (e) { return { status: 502, body: { error: e.message } }; }
  });
  ctx.route('POST', '/api/import/discord/connect', outside(async (token) => ({ user: await discord(token, '/users/@me'),
    guilds: await discord(token, '/users/@me/guilds') })));
  ctx.route('POST', '/api/import/discord/guild-channels', outside(async (token, json) => {
    const id = encodeURIComponent(String(json.guildId ?? ''));
    const all = await discord(token, `/guilds/${id}/channels`);
    const cats = new Map(all.filter((c) => c.type === 4).map((c) => [c.id, c.name]));
    const threads = (await discord(token, `/guilds/${id}/threads/active`)).threads || [];
    if (!all.length && !threads.length) throw new Error('No readable channels in that server');
    return { channels: all.filter((c) => c.type === 0).map((c) => ({ id: c.id, name: c.name, topic: c.topic || '', category: cats.get(c.parent_id) || null })),
      threads: threads.map((t) => ({ id: t.id, name: t.name, topic: '', category: null })) };
  }));
  ctx.route('POST', '/api/import/discord/fetch', outside(async (token, json) => {
    const wanted = Array.isArray(json.channels) ? json.channels.filter((c) => c && c.id !== undefined) : [];
    if (!wanted.length) throw new Error('No channels chosen');
    const channels = [];
    for (const c of wanted) {
      const msgs = await discord(token, `/channels/${encodeURIComponent(String(c.id))}/messages`);
      channels.push({ discordId: String(c.id), name: String(c.name || 'imported'), topic: c.topic || '',
        messages: msgs.map((m) => ({ author: String(m.author?.username || 'unknown'), content: String(m.content || ''), at: m.timestamp })) });
    }
    return prepare(channels);
  }));
  ctx.route('POST', '/api/import/discord/execute', staffRoute(({ json }) => {
    const prepared = state.imports.get(json?.importId);
    if (!prepared) return { status: 404, body: { error: 'Nothing to import — start over.' } };
    const chosen = new Set(Array.isArray(json.selectedChannels) ? json.selectedChannels.map(String) : []);
    let channelsCreated = 0;
    let messagesImported = 0;
    state.importedMessages = state.importedMessages || [];
    for (const c of prepared.channels.filter((x) => chosen.has(x.discordId))) {
      const id = 500 + state.channels.length + channelsCreated;
      const code = `imp-${c.name.toLowerCase().replace(/[^a-z0-9]+/g, '-')}-${id}`;
      state.channels.push({ id, code, name: c.name, is_dm: false, topic: c.topic, is_member: true, voice_enabled: 0,
        room_category: 'public', is_private: false, unreadCount: 0 });
      for (const m of c.messages) state.importedMessages.push({ code, author: m.author, content: m.content, at: m.at });
      channelsCreated += 1;
      messagesImported += c.messages.length;
    }
    state.imports.delete(json.importId);
    return { body: { channelsCreated, messagesImported } };
  }));

  // The outside service's stand-in, as far as the import reads it.
  const standin = (fn) => ({ req, params }) => ((req.headers.authorization || '') === `Bot ${STANDIN_TOKEN}`
    ? { body: fn(params) } : { status: 401, body: { message: '401: Unauthorized' } });
  ctx.route('GET', '/discord-standin/api/v10/users/@me', standin(() => STANDIN.user));
  ctx.route('GET', '/discord-standin/api/v10/users/@me/guilds', standin(() => STANDIN.guilds));
  ctx.route('GET', /^\/discord-standin\/api\/v10\/guilds\/(?<id>\d+)\/channels$/, standin((p) => STANDIN.channels[p.id] || []));
  ctx.route('GET', /^\/discord-standin\/api\/v10\/guilds\/(?<id>\d+)\/threads\/active$/, standin((p) => ({ threads: STANDIN.threads[p.id] || [] })));
  ctx.route('GET', /^\/discord-standin\/api\/v10\/channels\/(?<id>\d+)\/messages$/, standin((p) => STANDIN.messages[p.id] || []));
}
