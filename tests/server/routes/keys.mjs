// Encryption keys on the test server, per user: the published public key with its conflict rule (a
// different key is refused unless forced; a change reaches every conversation partner as
// "public-key-result"), partners' keys on request, and the wrapped backup. Only the public members
// of a key are kept. commands.keySync(username) pushes "e2e-key-sync".
import { ensureDirectMessages, sendTo, userById } from '../dm-store.mjs';

const MAX_TEXT = 20000;
const text = (v) => typeof v === 'string' && v !== '' && v.length <= MAX_TEXT;
const publicKey = (jwk) => (jwk && typeof jwk === 'object' && jwk.kty === 'EC' && jwk.crv === 'P-256' && text(jwk.x) && text(jwk.y)
  ? { kty: 'EC', crv: 'P-256', x: jwk.x, y: jwk.y } : null);

export function register(ctx) {
  const { state } = ctx;
  ensureDirectMessages(state);
  const me = (s) => s.data.user;
  const keysOf = (id) => {
    if (!state.keys.has(id)) state.keys.set(id, { publicKey: null, backup: null });
    return state.keys.get(id);
  };
  const partnersOf = (id) => [...new Set(state.conversations.filter((c) => c.members.includes(id))
    .flatMap((c) => c.members).filter((m) => m !== id))];

  ctx.onEvent('publish-public-key', (s, p) => {
    const jwk = publicKey(p?.jwk);
    if (!jwk) return { success: false, error: 'Invalid key.' };
    const keys = keysOf(me(s).id);
    const old = keys.publicKey;
    if (old && old.x !== jwk.x && p.force !== true) {
      s.emit('public-key-conflict', { existing: old });
      return undefined;
    }
    keys.publicKey = jwk;
    s.emit('public-key-published', { success: true });
    if (!old || old.x !== jwk.x) {
      for (const id of partnersOf(me(s).id)) sendTo(ctx, id, 'public-key-result', { userId: me(s).id, jwk });
    }
    return undefined;
  });

  ctx.onEvent('get-public-key', (s, p) => {
    const user = userById(state, p?.userId);
    s.emit('public-key-result', { userId: p?.userId ?? null, jwk: user ? keysOf(user.id).publicKey : null });
  });

  ctx.onEvent('get-encrypted-key', (s) => {
    const backup = keysOf(me(s).id).backup;
    s.emit('encrypted-key-result', backup ? { ...backup } : { encryptedKey: null, salt: null });
  });

  ctx.onEvent('store-encrypted-key', (s, p) => {
    if (!text(p?.encryptedKey) || !text(p?.salt)) return { success: false, error: 'Invalid backup.' };
    keysOf(me(s).id).backup = { encryptedKey: p.encryptedKey, salt: p.salt };
    s.emit('encrypted-key-stored', { success: true });
    return undefined;
  });

  Object.assign(ctx.commands, {
    keysOf: (username) => keysOf(state.users.get(username).id),
    keySync: (username) => sendTo(ctx, state.users.get(username).id, 'e2e-key-sync', {}),
  });
}
