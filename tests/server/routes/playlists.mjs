// Music and karaoke playlists per user on the test server (bearer): music up to 500 tracks (answers
// `skipped`), karaoke up to 200 (answers `added`); state.script.playlistError = { status, body } fails the next call.
export function register(ctx) {
  const { state } = ctx;
  state.playlists = { music: new Map(), karaoke: new Map() };  // kind -> username -> [playlist]
  let nextId = 1;
  const KINDS = {
    music: { limit: 500, valid: (t) => t && /^https?:\/\//.test(String(t.url || '')),
      clean: (t) => ({ url: String(t.url), title: String(t.title || '').trim() || 'Untitled track', artist: String(t.artist || '') }),
      covers: (p) => p.tracks.slice(0, 4).map((t) => t.url) },
    karaoke: { limit: 200, valid: (t) => t && /^[A-Za-z0-9_-]{11}$/.test(String(t.videoId || '')),
      clean: (t) => ({ videoId: t.videoId, title: String(t.title || '').trim() || 'Untitled song', channel: String(t.channel || ''),
        embeddable: t.embeddable !== false, thumbnail: String(t.thumbnail || '') }),
      covers: (p) => p.tracks.slice(0, 4).map((t) => t.videoId) },
  };
  const summary = (k, p) => ({ id: p.id, name: p.name, count: p.tracks.length, covers: KINDS[k].covers(p), updatedAt: p.updatedAt });
  const RE = /^\/api\/(?<kind>music|karaoke)\/playlists(?:\/(?<id>[^/]+))?$/;
  ctx.route('*', RE, ({ req, params, json }) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Authentication required' } };
    const scripted = state.script.playlistError;
    if (scripted) { state.script.playlistError = null; return scripted; }
    const kind = params.kind;
    const K = KINDS[kind];
    if (!state.playlists[kind].has(user.username)) state.playlists[kind].set(user.username, []);
    const mine = state.playlists[kind].get(user.username);
    const id = params.id !== undefined ? decodeURIComponent(params.id) : null;
    const take = (list, room) => {
      const valid = (Array.isArray(list) ? list : []).filter(K.valid).map(K.clean);
      return { taken: valid.slice(0, Math.max(0, room)), skipped: Math.max(0, valid.length - Math.max(0, room)) };
    };
    const touch = (p) => { p.updatedAt = new Date().toISOString(); };
    if (id === null) {
      if (req.method === 'GET') return { body: { playlists: mine.map((p) => summary(kind, p)) } };
      if (req.method === 'POST') {
        const name = String(json?.name || '').trim().slice(0, 80);
        if (!name) return { status: 400, body: { error: 'A playlist needs a name' } };
        const { taken, skipped } = take(json?.tracks, K.limit);
        const p = { id: nextId++, name, tracks: taken, updatedAt: '' };
        touch(p);
        mine.push(p);
        return { body: { playlist: p, skipped, added: taken.length } };
      }
      return { status: 405, body: {} };
    }
    const p = mine.find((x) => String(x.id) === id);
    if (!p) return { status: 404, body: { error: 'Playlist not found' } };
    if (req.method === 'GET') return { body: { playlist: p } };
    if (req.method === 'DELETE') { mine.splice(mine.indexOf(p), 1); return { body: {} }; }
    if (req.method === 'PUT') {
      if (typeof json?.name === 'string') {
        const name = json.name.trim().slice(0, 80);
        if (!name) return { status: 400, body: { error: 'A playlist needs a name' } };
        p.name = name;
        touch(p);
        return { body: { playlist: p, skipped: 0, added: 0 } };
      }
      if (Array.isArray(json?.append)) {
        const fresh = json.append.filter((t) => !(kind === 'karaoke' && p.tracks.some((x) => x.videoId === t?.videoId)));
        const { taken, skipped } = take(fresh, K.limit - p.tracks.length);
        p.tracks.push(...taken);
        touch(p);
        return { body: { playlist: p, skipped, added: taken.length } };
      }
      if (Array.isArray(json?.tracks)) {
        const { taken, skipped } = take(json.tracks, K.limit);
        p.tracks = taken;
        touch(p);
        return { body: { playlist: p, skipped, added: taken.length } };
      }
      return { status: 400, body: { error: 'Nothing to change' } };
    }
    return { status: 405, body: {} };
  });
}
