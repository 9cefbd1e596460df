// One signed-in window for tests of the economy: the people world with the name-colour script, the
// economy plugged in, its seams kept across sign-ins, and fetch answered by a table of routes.
import { provide, seams } from '../../../web/native/core/seams.js';
import { startPeopleWorld, signIn, stopPeopleTimers } from './people.mjs';

const ECONOMY_SEAMS = ['loadRankings', 'refreshServicesModal', 'openServicesInPage', 'openGiftInPage', 'hasGiftWindow', 'giftColor',
  'giftBadge', 'giftCrown', 'giftHighlight', 'giftNameColor', 'prepareGiftWindow'];
let economySeams = {};

// answers: path -> { status, body } or a function (url, init) -> that; anything else is a 404.
export const http = { answers: {}, asked: [] };

function installFetch() {
  globalThis.fetch = Object.assign(async (url, init = {}) => {
    const path = new URL(String(url), 'http://127.0.0.1').pathname;
    http.asked.push({ path, headers: { ...(init.headers || {}) } });
    const entry = http.answers[path];
    const answer = typeof entry === 'function' ? entry(url, init) : entry;
    if (answer === 'fail') throw new TypeError('network down');
    if (!answer) return new Response('{}', { status: 404 });
    return new Response(JSON.stringify(answer.body ?? {}), { status: answer.status ?? 200 });
  }, { stubbed: true });
}

export async function startEconomyWorld({ url } = {}) {
  installFetch();
  await startPeopleWorld({ url });
  // The name-colour page script as the page runs it: its globals where the modules look for them.
  globalThis.MutationObserver = window.MutationObserver;
  await import('../../../web/native/economy/colour-studio-page.js');
  globalThis.QVColorStudio = window.QVColorStudio;
  globalThis.QVNameGradients = window.QVNameGradients;
  const { startEconomy } = await import('../../../web/native/economy/economy.js');
  startEconomy();
  economySeams = Object.fromEntries(ECONOMY_SEAMS.map((k) => [k, seams[k]]));
}

export async function signInEconomy(user, options = {}) {
  http.asked.length = 0;
  const r = await signIn(user, { ...options, provided: { ...economySeams, ...(options.provided || {}) } });
  return r;
}

export async function stopEconomyTimers() {
  const { stopAccessTimers } = await import('../../../web/native/economy/access.js');
  stopAccessTimers();
  await stopPeopleTimers();
}

// The fake clock of a test. The idle timer is stopped first: a click under the fake clock could not
// clear the real one, which would then outlive the test file.
export async function fakeClock(mock) {
  const { stopAutoAway } = await import('../../../web/native/home/auto-away.js');
  stopAutoAway();
  mock.timers.enable({ apis: ['setTimeout'] });
}

export { provide, seams };

// A catalogue with every kind the economy shows, as the test server seeds it.
export const CATALOG = {
  user: [
    { id: 'basic', name: 'Basic', badge: '🔹', color: '#3B82F6', cost_qv: 30, active: true, sortOrder: 1, roomOwnerLimit: 1, features: ['Colored nickname'] },
    { id: 'pro', name: 'Pro', badge: '💎', color: '#8B5CF6', cost_qv: 100, active: true, sortOrder: 2, roomOwnerLimit: 5, featureYtmusic: true },
    { id: 'apex', name: 'Apex', badge: '🔥', color: '#EF4444', cost_qv: 900, active: true, sortOrder: 3, roomOwnerLimit: 999999 },
    { id: 'old', name: 'Old', cost_qv: 5, active: false },
  ],
  room: [{ id: 'glow', name: 'Glow', badge: '🌟', color: '#22C55E', cost_qv: 50, active: true, maxUsers: 100 }],
  crown: [{ id: 'gold', name: 'Gold Crown', badge: '👑', color: '#FFD700', cost_qv: 40, active: true },
    { id: 'silver', name: 'Silver Crown', badge: '/img/silver.png', color: '#C0C0C0', cost_qv: 20, active: true }],
  badge: [{ id: 'star', name: 'Star Badge', badge: '⭐', cost_qv: 10, active: true, description: 'A star.' },
    { id: 'moon', name: 'Moon Badge', badge: '🌙', cost_qv: 25, active: true }],
  id: [{ id: 'vip-id', name: 'VIP ID', badge: '🪪', cost_qv: 500, active: true, description: 'Short.' }],
  highlight: [{ id: 'sunrise', name: 'Sunrise', color: '#F5B301', cost_qv: 20, active: true },
    { id: 'ocean', name: 'Ocean', color: '#0EA5E9', cost_qv: 30, active: true }],
  icon: [],
  namecolor: [
    { id: 'pastel', name: 'Pastel', color: '#D7BDE2', cost_qv: 40, active: true, sortOrder: 1, freePick: false,
      palette: ['#F4A6C1', '#A6D8F4', '#B8E6B0', '#F9E79F', '#D7BDE2', '#F5CBA7'] },
    { id: 'spectrum', name: 'Spectrum', color: '#7E22CE', cost_qv: 150, active: true, sortOrder: 2, freePick: true, perkTier: 'pro' },
  ],
  voicerec: [{ id: 'voice', name: 'Studio Voice', cost_qv: 25, active: true, voiceRecordSeconds: 150, voiceRecordMax: 20,
    features: ['Clips up to 1 min', 'Duets'] }],
  soundfx: [{ id: 'fx', name: 'Sound Card', cost_qv: 15, active: true }],
  gif: [{ id: 'gif', name: 'GIF Picker', cost_qv: 12, active: true }],
};

export const inDays = (n) => new Date(Date.now() + n * 86400000).toISOString();
