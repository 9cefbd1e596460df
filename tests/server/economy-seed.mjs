// Seed data of the test server's economy: the service catalogue, demo's wallet and history, the name
// colours of demo and river, a gift that puts river on the leaderboard, Studio access.
import { addHistory, DAY_MS, ensureEconomy, recordGift, subsOf, walletOf } from './economy-store.mjs';

const inDays = (n) => new Date(Date.now() + n * DAY_MS).toISOString();

export const PASTEL = ['#F4A6C1', '#A6D8F4', '#B8E6B0', '#F9E79F', '#D7BDE2', '#F5CBA7'];
export const RIVER_GRADIENT = ['#FF0000', '#FF8800', '#FFEE00', '#22CC44', '#1C7ED6', '#5533CC', '#AA22BB'];

function catalogue(services) {
  services.user.push(
    { id: 'basic', name: 'Basic', badge: '🔹', color: '#3B82F6', cost_qv: 30, active: true, sortOrder: 1, roomOwnerLimit: 1,
      nicknameCharLimit: 20, features: ['Colored nickname'] },
    { id: 'pro', name: 'Pro', badge: '💎', color: '#8B5CF6', cost_qv: 100, active: true, sortOrder: 2, roomOwnerLimit: 5,
      nicknameCharLimit: 30, featureViewHistory: true, featureYtmusic: true, features: ['Music in rooms'] },
    { id: 'apex', name: 'Apex', badge: '🔥', color: '#EF4444', cost_qv: 900, active: true, sortOrder: 3, roomOwnerLimit: 999999,
      nicknameCharLimit: 40, featureViewHistory: true, featureReadReceipts: true, featureYtmusic: true, featureKaraoke: true,
      featureScreenshare: true, featureImage: true, features: ['Everything'] },
  );
  services.room.push({ id: 'glow', name: 'Glow', badge: '🌟', color: '#22C55E', cost_qv: 50, active: true, maxUsers: 100,
    features: ['A glowing room name'] });
  services.crown.push({ id: 'gold', name: 'Gold Crown', badge: '👑', color: '#FFD700', cost_qv: 40, active: true });
  services.badge.push({ id: 'star', name: 'Star Badge', badge: '⭐', badgeScale: 1, cost_qv: 10, active: true, description: 'A star beside your name.' });
  services.id.push({ id: 'vip-id', name: 'VIP ID', badge: '🪪', cost_qv: 500, active: true, description: 'A short number of your own.',
    features: ['Four digits'] });
  services.highlight.push({ id: 'sunrise', name: 'Sunrise', color: '#F5B301', cost_qv: 20, active: true,
    description: 'A warm glow around every message.' });
  services.namecolor.push(
    { id: 'pastel', name: 'Pastel', color: '#D7BDE2', cost_qv: 40, active: true, sortOrder: 1, freePick: false, palette: PASTEL },
    { id: 'spectrum', name: 'Spectrum', color: '#7E22CE', cost_qv: 150, active: true, sortOrder: 2, freePick: true, perkTier: 'pro',
      description: 'Any color, rainbows and your own gradient.' },
  );
  services.voicerec.push({ id: 'voice', name: 'Studio Voice', color: '#0EA5E9', cost_qv: 25, active: true, voiceRecordSeconds: 150,
    voiceRecordMax: 20, features: ['Clips up to 1 min', 'Duets with friends'] });
  services.soundfx.push({ id: 'fx', name: 'Sound Card', color: '#E0457B', cost_qv: 15, active: true, features: ['15 reverbs'] });
  services.gif.push({ id: 'gif', name: 'GIF Picker', color: '#10B981', cost_qv: 12, active: true, features: ['Trending GIFs'] });
}

export function seedEconomy(state) {
  ensureEconomy(state);
  catalogue(state.services);
  const user = (name) => state.users.get(name);
  Object.assign(walletOf(state, user('demo').id), { balance: 12345, coins: 5 });
  addHistory(state, user('demo').id, { type: 'admin_credit', amount: 10000, balance_after: 12845, description: 'Welcome bonus',
    ref: 'QV-WELCOME', created_at: '2026-01-05T09:30:00.000Z' });
  state.nameColours.set(user('demo').id, { tier: 'spectrum', color: null, recent: [], palette: [], freePick: true, animate: false,
    expires_at: inDays(30), perkTier: 'pro' });
  state.nameColours.set(user('river').id, { tier: 'spectrum', color: `GRADIENT:${RIVER_GRADIENT.join(',')}`, recent: [], palette: [],
    freePick: true, animate: false, expires_at: inDays(30), perkTier: 'pro' });
  recordGift(state, { from: user('admin').id, to: user('river').id, kind: 'color', tier: 'apex', duration: 12, cost: 1500 });
  state.studioAccess.add('demo');
  subsOf(state, user('admin').id).badges.push({ tier: 'star', expires_at: '2099-01-01T00:00:00.000Z' });
}
