// The managers' server side: emoji uploads, sizes, codes and categories; fonts; mic gifts; sounds.
// Uploads are checked by their first bytes and size and served back under /uploads/.
import { holds, isStaff, refusedRoute } from '../admin-rights.mjs';
import { imageType } from './admin-settings.mjs';
import { parseMultipart, storeUpload } from './uploads.mjs';

const FONT_MAX = 5 * 1024 * 1024;
const ICON_MAX = 2 * 1024 * 1024;
const SIZES = ['xxs', 'xs', 's', 'm', 'l', 'xl', 'xxl'];

function fontType(b) {
  const head = b.subarray(0, 4);
  if (head.equals(Buffer.from([0, 1, 0, 0])) || head.toString('latin1') === 'true') return ['ttf', 'truetype', 'font/ttf'];
  if (head.toString('latin1') === 'OTTO') return ['otf', 'opentype', 'font/otf'];
  if (head.toString('latin1') === 'wOFF') return ['woff', 'woff', 'font/woff'];
  if (head.toString('latin1') === 'wOF2') return ['woff2', 'woff2', 'font/woff2'];
  return null;
}
function audioType(b) {
  const t = b.subarray(0, 4).toString('latin1');
  if (t.startsWith('ID3') || (b[0] === 0xff && (b[1] & 0xe0) === 0xe0)) return ['mp3', 'audio/mpeg'];
  if (t === 'OggS') return ['ogg', 'audio/ogg'];
  if (t === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WAVE') return ['wav', 'audio/wav'];
  return null;
}
// An emoji is named after its file: lower case, a-z 0-9 _ only.
export const emojiName = (file) => String(file || '').replace(/\.[^.]*$/, '').toLowerCase().replace(/[^a-z0-9_]+/g, '_').replace(/^_+|_+$/g, '').slice(0, 32);

export function register(ctx) {
  const { state } = ctx;
  state.adminGifts = ctx.seeded ? [{ id: 'rose', name: 'Rose', emoji: '🌹', iconUrl: null, cost: 10, enabled: true, isSystem: true,
    fxAnimate: true, fxConfetti: true, fxSize: 100, fxDuration: 5 }] : [];
  state.sounds = ctx.seeded ? [{ name: 'Chime', url: '/sounds/chime.mp3' }] : [];
  if (ctx.seeded) state.sounds.push({ name: 'Knock', url: storeUpload(state, 'sound-knock.mp3', Buffer.from([0x49, 0x44, 0x33, 3, 0, 0, 0, 0, 0, 0]), 'audio/mpeg') });
  let nextGift = 1;
  const userOf = (req) => ctx.bearer(req)?.user;
  const guard = (test, fn) => (args) => { const u = userOf(args.req); return u && test(u) ? fn({ ...args, user: u }) : (u ? refusedRoute() : { status: 401, body: { error: 'Authentication required' } }); };
  const emojiRight = (u) => holds(u, 'manage_emojis');
  const parts = (req, body) => parseMultipart(body, req.headers['content-type']);
  const field = (ps, name) => ps.find((p) => p.name === name && p.filename === null)?.data.toString('utf8');
  const tellAll = (event, payload = {}) => ctx.io.emit(event, payload);
  const emojiByName = (name) => state.emoji.list.find((e) => e.name === name);

  ctx.route('POST', '/api/upload-emojis', guard(emojiRight, ({ req, body }) => {
    const max = (Number(state.settings.max_emoji_kb) || 256) * 1024;
    const uploaded = [];
    const errors = [];
    for (const p of parts(req, body).filter((x) => x.name === 'emojis' && x.filename !== null)) {
      const type = imageType(p.data);
      const name = emojiName(p.filename);
      if (!type) { errors.push({ file: p.filename, error: 'Not an image' }); continue; }
      if (p.data.length > max) { errors.push({ file: p.filename, error: 'Too large' }); continue; }
      if (!name || emojiByName(name)) { errors.push({ file: p.filename, error: 'Name taken' }); continue; }
      const url = storeUpload(state, `emoji-${name}.${type.split('/')[1]}`, p.data, type);
      state.emoji.list.push({ name, code: '', url, size: 'm', category: 'Others' });
      uploaded.push(name);
    }
    if (uploaded.length) tellAll('emoji-updated', { added: uploaded });
    return { body: { uploaded, errors } };
  }));
  ctx.route('PUT', /^\/api\/emojis\/(?<name>[^/]+)\/(?<what>size|category|code)$/, guard(emojiRight, ({ params, json }) => {
    const e = emojiByName(decodeURIComponent(params.name));
    if (!e) return { status: 404, body: { error: 'Emoji not found' } };
    if (params.what === 'size') { if (!SIZES.includes(json?.size)) return { status: 400, body: { error: 'Invalid size' } }; e.size = json.size; }
    if (params.what === 'category') { if (typeof json?.category !== 'string') return { status: 400, body: { error: 'Invalid category' } }; e.category = json.category; }
    if (params.what === 'code') { const c = String(json?.code ?? ''); if (c.length > 20) return { status: 400, body: { error: 'Code too long' } }; e.code = c; }
    tellAll('emoji-updated', { changed: [e.name] });
    return { body: { success: true } };
  }));
  ctx.route('DELETE', /^\/api\/emojis\/(?<name>[^/]+)$/, guard(emojiRight, ({ params }) => {
    const name = decodeURIComponent(params.name);
    if (!emojiByName(name)) return { status: 404, body: { error: 'Emoji not found' } };
    state.emoji.list = state.emoji.list.filter((e) => e.name !== name);
    tellAll('emoji-updated', { removed: [name] });
    return { body: { success: true } };
  }));
  ctx.route('POST', '/api/emoji-categories', guard(emojiRight, ({ json }) => {
    const name = String(json?.name || '').trim().slice(0, 30);
    if (!name) return { status: 400, body: { error: 'Name is required' } };
    const key = name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
    if (state.emoji.categories.some((c) => c.key === key)) return { status: 409, body: { error: 'That category exists already' } };
    state.emoji.categories.push({ key, name, icon: '', sort_order: state.emoji.categories.length, is_system: false });
    tellAll('emoji-categories-updated');
    return { body: { success: true, key } };
  }));
  ctx.route('PUT', /^\/api\/emoji-categories\/(?<key>[^/]+)$/, guard(emojiRight, ({ params, json }) => {
    const c = state.emoji.categories.find((x) => x.key === decodeURIComponent(params.key));
    if (!c) return { status: 404, body: { error: 'Category not found' } };
    if (typeof json?.name === 'string' && json.name.trim()) c.name = json.name.trim().slice(0, 30);
    if (typeof json?.icon_code === 'string') c.icon = json.icon_code.slice(0, 40);
    if (Number.isInteger(json?.sort_order)) c.sort_order = json.sort_order;
    state.emoji.categories.sort((a, b) => a.sort_order - b.sort_order);
    tellAll('emoji-categories-updated');
    return { body: { success: true } };
  }));
  ctx.route('DELETE', /^\/api\/emoji-categories\/(?<key>[^/]+)$/, guard(emojiRight, ({ params }) => {
    const key = decodeURIComponent(params.key);
    const c = state.emoji.categories.find((x) => x.key === key);
    if (!c || c.is_system) return { status: 400, body: { error: 'Cannot delete that category' } };
    state.emoji.categories = state.emoji.categories.filter((x) => x.key !== key);
    for (const e of state.emoji.list) if (e.category === key) e.category = 'Others';
    tellAll('emoji-categories-updated');
    return { body: { success: true } };
  }));

  ctx.route('POST', '/api/upload-font', guard(isStaff, ({ req, body }) => {
    const ps = parts(req, body);
    const file = ps.find((p) => p.name === 'font' && p.filename !== null);
    if (!file) return { status: 400, body: { error: 'No font file' } };
    if (file.data.length > FONT_MAX) return { status: 413, body: { error: 'Font file is larger than 5 MB' } };
    const t = fontType(file.data);
    if (!t) return { status: 400, body: { error: 'Font file must be TTF, OTF, WOFF or WOFF2' } };
    const label = (field(ps, 'label') || file.filename.replace(/\.[^.]*$/, '')).trim().slice(0, 40) || 'Font';
    const key = `f${Date.now().toString(36)}${state.fonts.length}`;
    const src = storeUpload(state, `font-${key}.${t[0]}`, file.data, t[2]);
    const fallback = ['cursive', 'sans-serif', 'serif', 'monospace'].includes(field(ps, 'fallback')) ? field(ps, 'fallback') : 'cursive';
    state.fonts.push({ key, label, family: label, fallback, src_url: src, format: t[1], is_system: false, enabled: true, sort_order: state.fonts.length });
    tellAll('fonts-updated');
    return { body: { success: true, key } };
  }));
  ctx.route('PUT', /^\/api\/fonts\/(?<key>[^/]+)$/, guard(isStaff, ({ params, json }) => {
    const f = state.fonts.find((x) => x.key === decodeURIComponent(params.key));
    if (!f) return { status: 404, body: { error: 'Font not found' } };
    if (typeof json?.label === 'string' && json.label.trim()) f.label = json.label.trim().slice(0, 40);
    if (typeof json?.enabled === 'boolean') f.enabled = json.enabled;
    if (Number.isInteger(json?.sort_order)) f.sort_order = json.sort_order;
    tellAll('fonts-updated');
    return { body: { success: true } };
  }));
  ctx.route('DELETE', /^\/api\/fonts\/(?<key>[^/]+)$/, guard(isStaff, ({ params }) => {
    const f = state.fonts.find((x) => x.key === decodeURIComponent(params.key));
    if (!f) return { status: 404, body: { error: 'Font not found' } };
    if (f.is_system) return { status: 400, body: { error: "Built-in fonts can't be deleted" } };
    state.fonts = state.fonts.filter((x) => x !== f);
    tellAll('fonts-updated');
    return { body: { success: true } };
  }));

  // The manager's list; the catalogue that rooms use follows it once it holds any gift.
  const publish = () => { state.gifts = state.adminGifts.filter((g) => g.enabled); tellAll('gifts-updated'); };
  const giftFields = (g, ps, creating) => {
    const name = field(ps, 'name');
    if (name !== undefined) { if (!name.trim()) return 'Enter a name'; g.name = name.trim().slice(0, 40); }
    const cost = field(ps, 'cost');
    if (cost !== undefined) { if (!/^\d+$/.test(cost) || +cost < 1 || +cost > 100000) return 'Cost must be between 1 and 100000 QV'; g.cost = +cost; }
    const emoji = field(ps, 'emoji');
    if (emoji !== undefined) g.emoji = emoji.slice(0, 16);
    const icon = ps.find((p) => p.name === 'icon' && p.filename !== null);
    if (icon) {
      const type = imageType(icon.data);
      if (!type) return 'Icon must be JPG, PNG, GIF or WEBP';
      if (icon.data.length > ICON_MAX) return 'Icon image is larger than 2 MB';
      g.iconUrl = storeUpload(state, `gift-${g.id}-${Date.now()}.${type.split('/')[1]}`, icon.data, type);
    }
    for (const [k, key] of [['enabled', 'enabled'], ['fx_animate', 'fxAnimate'], ['fx_confetti', 'fxConfetti']]) {
      const v = field(ps, k);
      if (v !== undefined) g[key] = v === 'true';
    }
    const size = field(ps, 'fx_size');
    if (size !== undefined) g.fxSize = Math.min(300, Math.max(25, Number(size) || 100));
    const dur = field(ps, 'fx_duration');
    if (dur !== undefined) g.fxDuration = Math.min(30, Math.max(1, Number(dur) || 5));
    if (creating && !g.emoji && !g.iconUrl) return 'Provide an emoji or upload an icon image';
    return null;
  };
  ctx.route('POST', '/api/admin/gifts', guard(isStaff, ({ req, body }) => {
    const g = { id: `g${nextGift++}`, name: '', emoji: '', iconUrl: null, cost: 0, enabled: true, isSystem: false,
      fxAnimate: true, fxConfetti: true, fxSize: 100, fxDuration: 5 };
    const ps = parts(req, body);
    if (field(ps, 'name') === undefined) return { status: 400, body: { error: 'Enter a name' } };
    const problem = giftFields(g, ps, true);
    if (problem) return { status: 400, body: { error: problem } };
    state.adminGifts.push(g);
    publish();
    return { body: { success: true, id: g.id } };
  }));
  ctx.route('PUT', /^\/api\/admin\/gifts\/(?<id>[^/]+)$/, guard(isStaff, ({ req, body, params }) => {
    const g = state.adminGifts.find((x) => x.id === decodeURIComponent(params.id));
    if (!g) return { status: 404, body: { error: 'Gift not found' } };
    const copy = { ...g };
    const problem = giftFields(copy, parts(req, body), false);
    if (problem) return { status: 400, body: { error: problem } };
    Object.assign(g, copy);
    publish();
    return { body: { success: true } };
  }));
  ctx.route('DELETE', /^\/api\/admin\/gifts\/(?<id>[^/]+)$/, guard(isStaff, ({ params }) => {
    const g = state.adminGifts.find((x) => x.id === decodeURIComponent(params.id));
    if (!g) return { status: 404, body: { error: 'Gift not found' } };
    if (g.isSystem) return { status: 400, body: { error: "Built-in gifts can't be deleted" } };
    state.adminGifts = state.adminGifts.filter((x) => x !== g);
    publish();
    return { body: { success: true } };
  }));
  // ?all=1 is the manager's list, with disabled gifts; without it the catalogue that rooms use.
  ctx.route('GET', '/api/gifts', ({ url }) => ({ body: { gifts: url.searchParams.get('all') === '1' ? state.adminGifts : state.gifts } }));

  // The sound list is open to every account; uploads and deletions are staff's.
  ctx.route('GET', '/api/sounds', guard(() => true, () => ({ body: { sounds: state.sounds } })));
  ctx.route('POST', '/api/upload-sound', guard(isStaff, ({ req, body }) => {
    const ps = parts(req, body);
    const file = ps.find((p) => p.name === 'sound' && p.filename !== null);
    if (!file) return { status: 400, body: { error: 'No sound file' } };
    const max = (Number(state.settings.max_sound_kb) || 1024) * 1024;
    if (file.data.length > max) return { status: 413, body: { error: `Sound file is larger than ${max / 1024} KB` } };
    const t = audioType(file.data);
    if (!t) return { status: 400, body: { error: 'Not an audio file' } };
    const name = (field(ps, 'name') || file.filename.replace(/\.[^.]*$/, '')).trim().slice(0, 32) || 'Sound';
    if (state.sounds.some((s) => s.name === name)) return { status: 409, body: { error: 'A sound with that name exists' } };
    state.sounds.push({ name, url: storeUpload(state, `sound-${Date.now()}.${t[0]}`, file.data, t[1]) });
    return { body: { success: true } };
  }));
  ctx.route('DELETE', /^\/api\/sounds\/(?<name>[^/]+)$/, guard(isStaff, ({ params }) => {
    const s = state.sounds.find((x) => x.name === decodeURIComponent(params.name));
    if (!s || !s.url.startsWith('/uploads/')) return { status: 400, body: { error: 'Cannot delete that sound' } };
    state.sounds = state.sounds.filter((x) => x !== s);
    return { body: { success: true } };
  }));
}
