// GIF search through the chat server: access by mode, trending and search over one provider seam
// (the local one answers from tests/data/gifs, served here), the administrators' settings, key test,
// usage and a rate limit per token. state.gif.provider may be replaced; state.script.gifResults
// ({ results, next, hasMore } or a function of the query) scripts what the provider answers.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LOCAL_GIFS, LOCAL_TEST_KEY } from '../gif-seed.mjs';

const dataDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'data', 'gifs');
const MODES = ['free', 'subscription', 'hidden'];
const RATINGS = ['g', 'pg', 'pg-13', 'r'];
const MINUTE_MS = 60000;

class ProviderError extends Error {}

// The local provider: the seeded files, matched by title, paged; only the test key is accepted. The
// files are named on the origin the request came to: a whole-app client reaches this server under
// the origin it was built for, and takes media only from there.
function localProvider(ctx) {
  return {
    async fetch({ q, offset, limit, key, analytics, origin = ctx.url }) {
      if (key !== LOCAL_TEST_KEY) throw new ProviderError('GIPHY rejected the API key (401).');
      const scripted = ctx.state.script.gifResults;
      if (scripted) return typeof scripted === 'function' ? scripted({ q, offset, limit }) : scripted;
      const words = String(q || '').toLowerCase().split(/\s+/).filter(Boolean);
      const all = LOCAL_GIFS.filter((g) => words.every((w) => g.title.toLowerCase().includes(w.replace(/s$/, ''))));
      const page = all.slice(offset, offset + limit).map((g, i) => {
        const url = `${origin}/__gifs/${g.file}.gif`;
        const result = { id: `${g.file}-${offset + i}`, title: g.title, tiny: url, full: url };
        if (analytics) {
          result.analytics = Object.fromEntries(['onload', 'onclick', 'onsent']
            .map((k) => [k, `${origin}/__gif-ping/${k}?id=${g.file}`]));
        }
        return result;
      });
      const next = offset + page.length;
      return { results: page, next, hasMore: next < all.length };
    },
  };
}

export function register(ctx) {
  const { state } = ctx;
  state.script.gifResults = undefined;
  state.gif = {
    mode: 'free',
    settings: { rating: 'pg-13', lang: 'en', results: 24, rateLimit: 60, analytics: false },
    savedKey: LOCAL_TEST_KEY,
    usage: { since: Date.now(), searches: 0, trending: 0, errors: 0, lastError: null, lastErrorAt: null },
    ratings: null,
    subscribers: 0,
    activePlans: 0,
    hits: new Map(),   // token -> request times of the last minute
    provider: null,
  };
  state.gif.provider = localProvider(ctx);

  const envKey = () => process.env.GIPHY_API_KEY || '';
  const activeKey = () => state.gif.savedKey || envKey();
  const mask = (k) => (k ? `${k.slice(0, 4)}…${k.slice(-2)}` : '');
  const hasGifPlan = (user) => !!user.gifSubscription && Date.parse(user.gifSubscription.expiresAt) > Date.now();

  function access(user) {
    const { mode } = state.gif;
    const isAdmin = !!user.isAdmin;
    const allowed = mode === 'free' || (mode === 'subscription' && (isAdmin || hasGifPlan(user)));
    return { mode, allowed, hidden: mode === 'hidden', isAdmin, canManage: isAdmin, subscription: user.gifSubscription || null };
  }

  function record(user) {
    const key = activeKey();
    return {
      settings: { ...state.gif.settings },
      mode: state.gif.mode,
      key: { set: !!key, masked: mask(key), source: state.gif.savedKey ? 'database' : (envKey() ? 'env' : null),
        envFallback: !!envKey() },
      usage: { ...state.gif.usage },
      canEditKey: !!user.isAdmin,
      ...(state.gif.ratings ? { ratings: state.gif.ratings } : {}),
      subscribers: state.gif.subscribers,
      activePlans: state.gif.activePlans,
    };
  }

  function overLimit(token) {
    const now = Date.now();
    const times = (state.gif.hits.get(token) || []).filter((t) => now - t < MINUTE_MS);
    times.push(now);
    state.gif.hits.set(token, times);
    return times.length > state.gif.settings.rateLimit;
  }

  async function lookup({ req, url }, kind) {
    const who = ctx.bearer(req);
    if (!who) return { status: 401, body: { error: 'Unauthorized' } };
    const a = access(who.user);
    if (a.hidden) return { status: 403, body: { code: 'gif_hidden', error: 'GIFs are off.' } };
    if (!a.allowed) return { status: 403, body: { code: 'gif_locked', error: 'GIFs need a GIF Picker plan.' } };
    if (overLimit(who.token)) return { status: 429, body: { error: 'Too many GIF searches — wait a moment.' } };
    const key = activeKey();
    if (!key) return { status: 503, body: { error: 'gif_not_configured' } };
    const offset = Math.max(0, Number(url.searchParams.get('offset')) || 0);
    const q = kind === 'search' ? String(url.searchParams.get('q') || '').slice(0, 100) : '';
    state.gif.usage[kind === 'search' ? 'searches' : 'trending'] += 1;
    try {
      const page = await state.gif.provider.fetch({ q, offset, limit: state.gif.settings.results, key,
        rating: state.gif.settings.rating, lang: state.gif.settings.lang, analytics: state.gif.settings.analytics,
        origin: req.headers.host ? `http://${req.headers.host}` : ctx.url });
      return { body: page };
    } catch (e) {
      state.gif.usage.errors += 1;
      state.gif.usage.lastError = String(e.message || e);
      state.gif.usage.lastErrorAt = Date.now();
      return { status: 502, body: { error: state.gif.usage.lastError } };
    }
  }

  ctx.route('GET', /^\/__gifs\/(?<name>[a-z]+)\.gif$/, ({ params }) => {
    const file = path.join(dataDir, `${params.name}.gif`);
    if (!fs.existsSync(file)) return { status: 404, body: { error: 'Not found' } };
    return { status: 200, headers: { 'Content-Type': 'image/gif', 'Cache-Control': 'no-store' }, raw: fs.readFileSync(file) };
  });
  ctx.route('GET', /^\/__gif-ping\//, () => ({ status: 204, raw: '' }));

  ctx.route('GET', '/api/gif/me', ({ req }) => {
    const who = ctx.bearer(req);
    if (!who) return { status: 401, body: { error: 'Unauthorized' } };
    return { body: access(who.user) };
  });
  ctx.route('GET', '/api/gif/trending', (r) => lookup(r, 'trending'));
  ctx.route('GET', '/api/gif/search', (r) => lookup(r, 'search'));

  const adminOnly = (fn) => (r) => {
    const who = ctx.bearer(r.req);
    if (!who) return { status: 401, body: { error: 'Unauthorized' } };
    if (!who.user.isAdmin) return { status: 403, body: { error: 'Administrators only.' } };
    return fn({ ...r, user: who.user });
  };

  ctx.route('GET', '/api/admin/gif-settings', adminOnly(({ user }) => ({ body: record(user) })));

  ctx.route('POST', '/api/admin/gif-settings', adminOnly(({ json, user }) => {
    if (!json || typeof json !== 'object') return { status: 400, body: { error: 'Invalid request body' } };
    if (json.clearKey === true) {
      state.gif.savedKey = '';
      return { body: record(user) };
    }
    if (typeof json.apiKey === 'string') {
      const k = json.apiKey.trim();
      if (!k) return { status: 400, body: { error: 'The key is empty.' } };
      state.gif.savedKey = k;
      return { body: record(user) };
    }
    const s = state.gif.settings;
    if (json.rating !== undefined) {
      if (!RATINGS.includes(json.rating)) return { status: 400, body: { error: 'Unknown rating.' } };
      s.rating = json.rating;
    }
    if (json.lang !== undefined) s.lang = String(json.lang).slice(0, 8);
    if (json.results !== undefined) s.results = Math.min(50, Math.max(8, Math.round(Number(json.results)) || 24));
    if (json.rateLimit !== undefined) s.rateLimit = Math.min(300, Math.max(5, Math.round(Number(json.rateLimit)) || 60));
    if (json.analytics !== undefined) s.analytics = !!json.analytics;
    if (json.mode !== undefined) {
      if (!MODES.includes(json.mode)) return { status: 400, body: { error: 'Unknown mode.' } };
      if (json.mode !== state.gif.mode) {
        state.gif.mode = json.mode;
        ctx.io.emit('gif-access-changed', { mode: json.mode });
      }
    }
    return { body: record(user) };
  }));

  ctx.route('POST', '/api/admin/gif-settings/test', adminOnly(({ json }) => {
    const typed = typeof json?.apiKey === 'string' && json.apiKey.trim() ? json.apiKey.trim() : '';
    const key = typed || activeKey();
    const ok = key === LOCAL_TEST_KEY;
    return { body: { ok, tested: typed ? 'typed' : 'saved', message: ok ? 'GIPHY answered.' : 'GIPHY rejected the API key (401).' } };
  }));

  Object.assign(ctx.commands, {
    setGifMode(mode) {
      state.gif.mode = mode;
      ctx.io.emit('gif-access-changed', { mode });
    },
  });
}
