// Name colours: each user's name-colour state and the gradient markers, sent at connection and on
// "get-my-namecolor"; "set-namecolor" checked as the client checks it (palette tiers take palette
// colours only), answered with the colour everyone now sees, and told to everyone.
import { ensureEconomy, subsOf } from '../economy-store.mjs';
import { sendTo } from '../people-store.mjs';

const HEX6 = /^#[0-9A-F]{6}$/i;
const RAINBOWS = { RAINBOW: '#8B00F9', RAINBOW_CLASSIC: '#8B00FA' };
const RECENT_MAX = 8;

const hex2 = (n) => n.toString(16).padStart(2, '0').toUpperCase();
export function markerOf(userId, animated = false) {
  const u = Number(userId) & 65535;
  return `#${hex2(112 + (u >> 12))}${hex2(((u >> 6) & 63) + (animated ? 64 : 0))}${hex2(192 + (u & 63))}`;
}

export const gradientStops = (value) => {
  if (typeof value !== 'string' || !value.startsWith('GRADIENT:')) return null;
  const stops = value.slice('GRADIENT:'.length).split(',');
  return stops.length === 7 && stops.every((c) => HEX6.test(c)) ? stops.map((c) => c.toUpperCase()) : null;
};

// The stored form of a colour value, or undefined when it is none of the forms.
export function checkedValue(value) {
  if (value === null) return null;
  if (typeof value !== 'string') return undefined;
  if (HEX6.test(value)) return value.toUpperCase();
  if (Object.hasOwn(RAINBOWS, value)) return value;
  const stops = gradientStops(value);
  return stops ? `GRADIENT:${stops.join(',')}` : undefined;
}

const isActive = (nc) => !!nc?.tier && (!nc.expires_at || Date.parse(nc.expires_at) > Date.now());

export function paintOf(userId, nc, fallback = null) {
  const v = isActive(nc) ? nc.color : null;
  if (!v) return fallback;
  if (Object.hasOwn(RAINBOWS, v)) return nc.animate ? markerOf(userId, true) : RAINBOWS[v];
  if (gradientStops(v)) return markerOf(userId, !!nc.animate);
  return v;
}

export function gradientMap(state) {
  const map = {};
  for (const [id, nc] of state.nameColours) {
    const stops = isActive(nc) && gradientStops(nc.color);
    if (stops) map[markerOf(id, !!nc.animate)] = stops;
  }
  return map;
}

export function register(ctx) {
  const { state } = ctx;
  ensureEconomy(state);
  const stateOf = (id) => state.nameColours.get(id) || null;
  const sendMine = (socket, id) => {
    socket.emit('my-namecolor', stateOf(id));
    socket.emit('namecolor-gradients', gradientMap(state));
  };

  // The handshake's own user lookup may not have run yet for this socket.
  ctx.onConnection((socket) => {
    const u = state.userByToken(socket.handshake.auth?.token);
    if (u) sendMine(socket, u.id);
  });
  ctx.onEvent('get-my-namecolor', (s) => { sendMine(s, s.data.user.id); });

  ctx.onEvent('set-namecolor', (s, p) => {
    const u = s.data.user;
    const nc = stateOf(u.id);
    if (!isActive(nc)) return { ok: false, error: 'You have no name color plan.' };
    const value = checkedValue(p?.color);
    const allowed = value === null || nc.freePick !== false ||
      (typeof value === 'string' && HEX6.test(value) && (nc.palette || []).some((c) => String(c).toUpperCase() === value));
    if (value === undefined || !allowed) return { ok: false, error: 'Invalid color' };
    nc.color = value;
    if (value) nc.recent = [value, ...(nc.recent || []).filter((c) => c !== value)].slice(0, RECENT_MAX);
    const effective = paintOf(u.id, nc, subsOf(state, u.id).user?.color ?? null);
    u.subColor = effective;
    ctx.io.emit('user-sub-updated', { userId: u.id, subTier: u.subTier ?? null, subColor: effective,
      nameGradient: gradientStops(value) });
    sendTo(ctx, u.id, 'my-namecolor', nc);
    return { ok: true, effective };
  });
}
