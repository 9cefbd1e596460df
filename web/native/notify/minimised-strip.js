// MinimizedPreviews, the main window's side: the strip of minimised pop-outs on the home screen, the
// preview card of a chip, restoring and closing their windows, and pruning entries whose windows went.
import { emit, listen } from '../host/framework.js';
import { button, el } from '../ui/elements.js';
import { hexColour } from '../util/colour.js';
import { byId, hide, show } from '../util/dom.js';
import { relativeTime } from '../util/relative-time.js';
import { bringForward, quiet, windowByLabel } from '../windows/window-factory.js';
import { REPORT_EVENT, REQUEST_EVENT } from './minimised-reporter.js';

const KIND_WORDS = { dm: 'Direct message', room: 'Room', rooms: 'Available Rooms' };
const BUMP_MS = 700;
const HOVER_MS = 160;
const LEAVE_MS = 220;
const REDRAW_MS = 30000;
const PRUNE_MS = 5000;

export const minimised = new Map();  // label -> MinimizedWindowReport

const kindWord = (kind) => KIND_WORDS[kind] || 'Window';
const titleOf = (r) => (typeof r.title === 'string' && r.title) || kindWord(r.kind);
const unreadOf = (r) => (Number.isFinite(Number(r.unread)) && Number(r.unread) > 0 ? Math.floor(Number(r.unread)) : 0);
const chipBadge = (n) => (n > 99 ? '99+' : String(n));

// A minimised window's age: just now for its first 45 s, and never a date.
export const MINIMISED_AGE = { justNowMs: 45 * 1000 };

const hhmm = (ms) => {
  const d = new Date(ms);
  return Number.isNaN(d.getTime()) || !ms ? '' : `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

const PICTURE = /^(?:https?:|data:image\/|asset:|app:)/i;

// Pictures only from addresses the page may load; otherwise the letter on a checked colour.
function avatarElement(av, cls, roomHash) {
  const box = el('span', cls);
  if (roomHash) {
    box.textContent = '#';
    return box;
  }
  if (av && typeof av.src === 'string' && PICTURE.test(av.src)) {
    const img = el('img');
    img.alt = '';
    img.src = av.src;
    box.append(img);
    return box;
  }
  box.textContent = Array.from(String(av?.letter || '?')).slice(0, 2).join('');
  const bg = hexColour(av?.bg);
  if (bg) box.style.background = bg;
  return box;
}

const strip = () => byId('home-minimized-strip');
const pop = () => byId('home-minprev-pop');

const state = { hoverTimer: null, leaveTimer: null, redrawTimer: null, pruneTimer: null, open: null, bumps: new Map() };

async function restore(label) {
  minimised.delete(label);
  redraw();
  await bringForward(await windowByLabel(label));
}

async function closeWindow(label) {
  minimised.delete(label);
  redraw();
  const win = await windowByLabel(label);
  if (win) await quiet(() => win.close());
}

async function restoreAll() {
  const labels = [...minimised.keys()];
  minimised.clear();
  redraw();
  for (const label of labels) await bringForward(await windowByLabel(label));
}

function chip(r, grew) {
  const n = unreadOf(r);
  const title = titleOf(r);
  const c = el('div', `home-min-chip home-min-kind-${/^[a-z]+$/.test(r.kind) ? r.kind : 'other'}`);
  if (n) c.classList.add('has-unread');
  c.dataset.label = r.label;
  if (grew) {
    c.classList.add('is-bumped');
    clearTimeout(state.bumps.get(r.label));
    state.bumps.set(r.label, setTimeout(() => {
      const shown = [...(strip()?.children || [])].find((e) => e.dataset.label === r.label);
      shown?.classList.remove('is-bumped');
    }, BUMP_MS));
  }
  const main = el('button', 'home-min-chip-main');
  main.type = 'button';
  main.title = `Open ${title}`;
  main.setAttribute('aria-label', `${title}${n ? `, ${n} new` : ''} — minimized. Open`);
  main.append(avatarElement(r.av, 'home-min-chip-avatar', r.kind === 'room'), el('span', 'home-min-chip-title', title));
  if (n) main.append(el('span', 'home-min-chip-badge', chipBadge(n)));
  main.addEventListener('click', () => { hidePreview(); restore(r.label); });
  main.addEventListener('mouseenter', () => hoverPreview(r.label));
  main.addEventListener('mouseleave', leavePreview);
  main.addEventListener('focus', () => showPreview(r.label));
  main.addEventListener('blur', leavePreview);
  const close = button('home-min-chip-close', '×', { label: 'Close window' });
  close.addEventListener('click', (e) => {
    e.stopPropagation();
    hidePreview();
    closeWindow(r.label);
  });
  c.append(main, close);
  return c;
}

let lastUnread = new Map();

function redraw() {
  const box = byId('home-minimized');
  const s = strip();
  if (!box || !s) return;
  const entries = [...minimised.values()].sort((a, b) => (Number(b.since) || 0) - (Number(a.since) || 0));
  const unread = new Map(entries.map((r) => [r.label, unreadOf(r)]));
  s.replaceChildren(...entries.map((r) => chip(r, lastUnread.has(r.label) && unread.get(r.label) > lastUnread.get(r.label))));
  lastUnread = unread;
  const count = byId('home-minimized-count');
  if (count) count.textContent = String(entries.length);
  const all = byId('home-minimized-restore-all');
  if (all) all.style.display = entries.length >= 2 ? '' : 'none';
  if (entries.length) show(box);
  else hide(box);
  if (state.open) {
    if (minimised.has(state.open)) drawPreview(state.open);
    else hidePreview();
  }
  clearTimeout(state.pruneTimer);
  if (entries.length) state.pruneTimer = setTimeout(prune, PRUNE_MS);
}

// Entries whose window is gone or no longer minimised go; a failed question keeps the entry.
export async function prune() {
  let removed = false;
  for (const label of [...minimised.keys()]) {
    const win = await windowByLabel(label);
    const gone = !win || (await quiet(() => win.isMinimized())) === false;
    if (gone && minimised.delete(label)) removed = true;
  }
  if (removed) redraw();
}

function previewItem(item, previous) {
  if (item.sys) {
    const line = el('div', 'home-minprev-sys', String(item.text ?? ''));
    if (item.fresh) line.classList.add('is-fresh');
    return line;
  }
  const name = item.own ? 'You' : (String(item.name || '') || 'User');
  const row = el('div', 'home-minprev-item');
  if (item.fresh) row.classList.add('is-fresh');
  const grouped = previous && !previous.sys && (previous.own ? 'You' : (previous.name || 'User')) === name;
  if (!grouped) {
    row.append(avatarElement(item.av, 'home-minprev-item-avatar'));
    const head = el('div', 'home-minprev-item-head');
    const who = el('span', 'home-minprev-item-name', name);
    const colour = item.own ? '' : hexColour(item.color);
    if (colour) who.style.color = colour;
    head.append(who);
    if (item.whisper) head.append(el('span', 'home-minprev-tag', 'whisper'));
    if (item.buzz) head.append(el('span', 'home-minprev-tag', 'buzz'));
    head.append(el('span', 'home-minprev-item-time', hhmm(item.ts)));
    row.append(head);
  } else {
    row.classList.add('is-grouped');
  }
  row.append(el('div', 'home-minprev-item-text', String(item.text ?? '')));
  return row;
}

function drawPreview(label) {
  const card = pop();
  const r = minimised.get(label);
  if (!card || !r) return;
  const title = titleOf(r);
  const n = unreadOf(r);
  const head = el('div', 'home-minprev-head');
  head.append(avatarElement(r.av, 'home-minprev-avatar', r.kind === 'room'));
  const titles = el('div', 'home-minprev-titles');
  titles.append(el('div', 'home-minprev-title', title));
  const sub = el('div', 'home-minprev-sub');
  if (r.kind === 'dm') {
    if (r.online) sub.append(el('span', 'home-minprev-online'));
    sub.append(document.createTextNode(typeof r.subtitle === 'string' && r.subtitle ? r.subtitle : 'Direct message'));
  } else {
    const word = kindWord(r.kind);
    sub.textContent = typeof r.subtitle === 'string' && r.subtitle && r.subtitle !== word ? `${word} · ${r.subtitle}` : word;
  }
  titles.append(sub);
  head.append(titles);
  if (n) head.append(el('span', 'home-minprev-new', `${n} new`));
  const list = el('div', 'home-minprev-list');
  const items = Array.isArray(r.items) ? r.items.filter((i) => i && typeof i === 'object') : [];
  if (!items.length) list.append(el('div', 'home-minprev-empty', r.kind === 'rooms' ? 'No rooms listed' : 'No messages yet'));
  items.forEach((item, i) => list.append(previewItem(item, items[i - 1])));
  const foot = el('div', 'home-minprev-foot');
  const open = el('button', 'home-minprev-open', 'Open');
  open.type = 'button';
  foot.append(el('span', 'home-minprev-age', `Minimized ${relativeTime(r.since, MINIMISED_AGE)}`), open);
  card.replaceChildren(head, list, foot);
  card.dataset.label = label;
  list.scrollTop = list.scrollHeight;
}

export function showPreview(label) {
  clearTimeout(state.hoverTimer);
  clearTimeout(state.leaveTimer);
  if (!minimised.has(label)) return;
  state.open = label;
  drawPreview(label);
  show(pop());
  clearInterval(state.redrawTimer);
  state.redrawTimer = setInterval(() => { if (state.open) drawPreview(state.open); }, REDRAW_MS);
}

export function hidePreview() {
  clearTimeout(state.hoverTimer);
  clearTimeout(state.leaveTimer);
  clearInterval(state.redrawTimer);
  state.open = null;
  hide(pop());
}

function hoverPreview(label) {
  clearTimeout(state.leaveTimer);
  clearTimeout(state.hoverTimer);
  if (state.open) showPreview(label);
  else state.hoverTimer = setTimeout(() => showPreview(label), HOVER_MS);
}

function leavePreview() {
  clearTimeout(state.hoverTimer);
  clearTimeout(state.leaveTimer);
  state.leaveTimer = setTimeout(hidePreview, LEAVE_MS);
}

export function receiveReport(r) {
  if (!r || typeof r !== 'object' || typeof r.label !== 'string' || !r.label) return;
  if (r.gone || !r.minimized) minimised.delete(r.label);
  else minimised.set(r.label, r);
  redraw();
}

export async function startMinimisedStrip() {
  const card = pop();
  card?.addEventListener('mouseenter', () => clearTimeout(state.leaveTimer));
  card?.addEventListener('mouseleave', leavePreview);
  card?.addEventListener('click', () => {
    const label = card.dataset.label;
    hidePreview();
    if (label) restore(label);
  });
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && state.open) hidePreview(); });
  byId('home-minimized-restore-all')?.addEventListener('click', () => { hidePreview(); restoreAll(); });
  await listen(REPORT_EVENT, (e) => receiveReport(e?.payload));
  emit(REQUEST_EVENT, {});
}
