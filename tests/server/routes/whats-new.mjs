// What's New: a feed per user with what it has not seen yet (seen up to a server time per user),
// marking as seen, and POST /__test/announce { item } publishing a new item to every socket.
// Scriptable: state.script.whatsNew = { shouldShow, recap } for the next feeds.
import crypto from 'node:crypto';
import { seedAnnouncements } from '../whats-new-seed.mjs';

const SHOW_DAYS = 3;
const DAY_MS = 86400000;

const forPlatform = (item, platform) => {
  const p = String(item.platforms || 'all');
  return p === 'all' || !p || p.split(',').map((s) => s.trim()).includes(platform);
};

export function register(ctx) {
  const { state } = ctx;
  state.whatsNewItems = ctx.seeded ? seedAnnouncements() : [];
  state.whatsNewSeen = new Map();  // user id -> ms
  state.script.whatsNew = {};

  ctx.route('GET', '/api/announcements', ({ req, url }) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Unauthorized' } };
    const platform = url.searchParams.get('platform') || 'all';
    const now = Date.now();
    const seen = state.whatsNewSeen.get(user.id) || 0;
    const items = state.whatsNewItems.filter((i) => forPlatform(i, platform));
    const unseenIds = items.filter((i) => Date.parse(i.publishedAt) > seen).map((i) => i.id);
    const freshIds = items.filter((i) => i.kind === 'announcement' && now - Date.parse(i.publishedAt) < SHOW_DAYS * DAY_MS)
      .map((i) => i.id);
    const releases = items.filter((i) => i.kind === 'release')
      .sort((a, b) => Date.parse(b.publishedAt) - Date.parse(a.publishedAt));
    const script = state.script.whatsNew || {};
    return { body: { items, unseenIds, freshIds, showDays: SHOW_DAYS, recap: script.recap ?? null,
      latestRelease: releases[0] || null, serverTime: now, shouldShow: !!script.shouldShow } };
  });

  ctx.route('POST', '/api/announcements/seen', ({ req, json }) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Unauthorized' } };
    const until = Number(json?.until);
    if (!Number.isFinite(until)) return { status: 400, body: { error: 'until is required' } };
    state.whatsNewSeen.set(user.id, Math.max(state.whatsNewSeen.get(user.id) || 0, until));
    return { body: { success: true } };
  });

  const announce = (item) => {
    const full = { kind: 'announcement', platforms: 'all', priority: 'normal', ...item,
      id: item.id || `ann-${crypto.randomBytes(4).toString('hex')}`, publishedAt: new Date().toISOString() };
    state.whatsNewItems.push(full);
    const { kind, version, title, priority, platforms } = full;
    ctx.io.emit('announcement:published', { kind, version, title, priority, platforms });
    return full;
  };
  ctx.commands.announce = announce;
  ctx.route('POST', '/__test/announce', ({ json }) => {
    if (!json?.item || typeof json.item !== 'object') return { status: 400, body: { error: 'item is required' } };
    return { body: announce(json.item) };
  });
}
