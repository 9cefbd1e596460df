// The gift window (GiftWindow): one paid perk for another user, its tier and duration, the price in
// coins and the send; as the gift pop-out's whole page or as a draggable overlay of this page.
import { onServerEvent } from '../net/events/features.js';
import { popoutKind } from '../host/window-kind.js';
import { displayCoins } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { giftTitle } from '../windows/popout-options.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { grouped, iconNode } from './elements.js';
import {
  affordable, durationOf, GIFT_DURATIONS, giftKind, giftPrice, giftTiers, insufficientEvent, kindName, lockedTiers,
} from './gift-model.js';
import { walletHeard } from './wallet.js';

const ANSWER_WAIT_MS = 1400;
const RAINBOW = 'conic-gradient(#F03E3E, #F76707, #F59F00, #37B24D, #1C7ED6, #7048E8, #D6336C, #F03E3E)';

const inPopout = () => popoutKind() === 'gift';
const num = (v) => Math.trunc(Number(v) || 0);

// The window on screen: its target record, what is chosen, and the parts the price step changes.
export const gift = { record: null, tier: null, duration: 1, balance: 0, parts: null, waiting: null, dragging: false };

export const giftWindowOpen = () => !!gift.parts;

export function normaliseRecord(r, previous = null) {
  const p = r && typeof r === 'object' ? r : {};
  const text = (v) => (v === undefined || v === null ? '' : String(v));
  return {
    kind: kindName(p.kind),
    uid: text(p.uid),
    name: text(p.name) || 'this user',
    tier: text(p.tier),
    code: text(p.code),
    bal: p.bal !== undefined && p.bal !== null && p.bal !== '' ? num(p.bal) : num(previous?.bal),
  };
}

// Until this pop-out has heard its own wallet, the balance the opener saw stands in for an empty one.
function shownBalance(record = gift.record) {
  const own = displayCoins();
  if (inPopout() && !walletHeard() && own === 0 && record?.bal) return record.bal;
  return own;
}

function mark(kind, tier) {
  if (kind === 'namecolor' || kind === 'color' || kind === 'highlight') {
    const swatch = el('span', 'gift-tier-swatch');
    swatch.style.background = kind === 'namecolor' && tier.freePick ? RAINBOW : tier.color;
    return swatch;
  }
  return iconNode(tier.icon, giftKind(kind).icon, 'gift-tier-icon');
}

function stopWaiting() {
  if (!gift.waiting) return;
  clearTimeout(gift.waiting.timer);
  gift.waiting.off();
  gift.waiting = null;
}

function removeWindow() {
  stopWaiting();
  document.querySelector('.gift-window-overlay')?.remove();
  document.querySelector('.gift-window')?.remove();
  gift.parts = null;
  gift.dragging = false;
}

// The target is forgotten; a pop-out hides so that it can be retargeted later.
export function closeGiftWindow() {
  removeWindow();
  gift.record = null;
  gift.tier = null;
  gift.duration = 1;
  if (inPopout()) {
    const win = currentWindow();
    if (win) win.hide().catch(() => quiet(() => win.close()));
  }
}

function updatePrice() {
  const p = gift.parts;
  if (!p) return;
  const kind = gift.record.kind;
  const tier = p.tiers.find((t) => t.id === gift.tier && !p.locked.has(t.id)) || null;
  for (const b of p.tierButtons) b.classList.toggle('active', b.dataset.tier === tier?.id);
  for (const b of p.durationButtons) b.classList.toggle('active', b.dataset.duration === String(gift.duration));
  p.value.classList.remove('is-short');
  p.hint.classList.remove('is-short');
  if (!tier) {
    p.win.style.removeProperty('--gift-accent');
    p.value.textContent = '— QV';
    p.hint.textContent = `Pick ${kind === 'badge' ? 'a badge' : 'a tier'} to see the price`;
    p.send.disabled = true;
    return;
  }
  const duration = durationOf(gift.duration);
  const total = giftPrice(tier.cost, duration);
  const ok = affordable(gift.balance, total);
  p.win.style.setProperty('--gift-accent', tier.color);
  p.value.textContent = `${grouped(total)} QV`;
  p.value.classList.toggle('is-short', !ok);
  p.hint.textContent = ok ? `${tier.name} ${giftKind(kind).noun} · ${duration.label}` : `Need ${total - gift.balance} more QV`;
  p.hint.classList.toggle('is-short', !ok);
  p.send.disabled = !ok;
}

function refuse(text) {
  const p = gift.parts;
  if (!p) return;
  p.send.textContent = giftKind(gift.record.kind).button;
  updatePrice();
  p.hint.textContent = text;
  p.hint.classList.add('is-short');
}

function sendGift() {
  const p = gift.parts;
  const tier = p && p.tiers.find((t) => t.id === gift.tier && !p.locked.has(t.id));
  if (!tier || p.send.disabled) return;
  const s = clientState.socket;
  // A gift sent into a dead socket would be lost while the window claimed it went out.
  if (!s?.connected) { refuse('Not connected.'); return; }
  const record = gift.record;
  const kind = giftKind(record.kind);
  p.send.disabled = true;
  p.send.textContent = 'Gifting…';
  const uid = /^\d+$/.test(record.uid) ? Number(record.uid) : record.uid;
  s.emit(kind.event, { targetUserId: uid, tier: tier.id, duration: durationOf(gift.duration).value, channelCode: record.code || null });
  if (!inPopout()) { closeGiftWindow(); return; }
  const off = onServerEvent(insufficientEvent(record.kind), (answer) => {
    if (gift.waiting?.off !== off) return;
    stopWaiting();
    refuse(`Not enough QV — need ${Number(answer?.need) || 0} QV`);
  });
  gift.waiting = { off, timer: setTimeout(() => { stopWaiting(); closeGiftWindow(); }, ANSWER_WAIT_MS) };
}

function header(record, bar) {
  const kind = giftKind(record.kind);
  const to = el('div', 'gift-window-to', 'to ');
  to.append(el('b', '', record.name));
  const titles = el('div', 'gift-window-titles');
  titles.append(el('div', 'gift-window-title', giftTitle(record.kind)), to);
  const close = button('gift-window-close', '✕', { title: 'Close' });
  close.addEventListener('click', closeGiftWindow);
  bar.append(el('span', 'gift-window-icon', kind.icon), titles, close);
}

function meta(record, tiers) {
  const line = el('div', 'gift-window-meta');
  const dot = '\u00a0·\u00a0';
  if (record.kind === 'color') {
    const current = el('span', 'gift-meta-item', `Current${dot}`);
    const tier = tiers.find((t) => t.id === record.tier);
    if (tier) {
      const chip = el('span', 'gift-meta-chip', tier.name);
      chip.style.setProperty('--chip', tier.color);
      current.append(chip);
    } else {
      current.append(document.createTextNode('none'));
    }
    line.append(current);
  }
  const balance = el('span', 'gift-meta-item gift-meta-balance', `Balance${dot}🪙 `);
  balance.append(el('b', '', `${grouped(gift.balance)} QV`));
  line.append(balance);
  return line;
}

function tierSection(record, tiers, locked, tierButtons) {
  const section = el('div', 'gift-window-section');
  section.append(el('div', 'gift-window-label', record.kind === 'badge' ? 'Choose a badge' : 'Choose a tier'));
  if (!tiers.length) {
    section.append(el('div', 'gift-window-empty', 'Nothing available to gift yet.'));
    return section;
  }
  const grid = el('div', 'gift-tiers');
  for (const t of tiers) {
    const b = button('gift-tier-btn');
    b.dataset.tier = t.id;
    const price = el('span', 'gift-tier-price');
    price.append(el('b', '', grouped(t.cost)), document.createTextNode(' QV'), el('span', 'gift-tier-per', '/mo'));
    b.append(mark(record.kind, t), el('span', 'gift-tier-name', t.name), price);
    if (locked.has(t.id)) {
      b.disabled = true;
      b.classList.add('is-owned');
      b.append(el('span', 'gift-tier-flag', 'Owned'));
    }
    b.addEventListener('click', () => { gift.tier = t.id; updatePrice(); });
    tierButtons.push(b);
    grid.append(b);
  }
  section.append(grid);
  return section;
}

function durationSection(durationButtons) {
  const section = el('div', 'gift-window-section');
  section.append(el('div', 'gift-window-label', 'Duration'));
  const row = el('div', 'gift-durations');
  for (const d of GIFT_DURATIONS) {
    const b = button('gift-dur-btn');
    b.dataset.duration = String(d.value);
    b.append(el('b', '', d.label), el('small', '', d.small || '–'));
    b.addEventListener('click', () => { gift.duration = d.value; updatePrice(); });
    durationButtons.push(b);
    row.append(b);
  }
  section.append(row);
  return section;
}

// Builds the window for a target; keep carries a tier and duration to choose again.
export function buildGiftWindow(record, keep = {}) {
  removeWindow();
  gift.record = record;
  gift.balance = shownBalance(record);
  const tiers = giftTiers(record.kind, clientState.serviceCatalog);
  const locked = lockedTiers(record.kind, tiers, record.tier);
  gift.duration = keep.duration ?? 1;
  gift.tier = keep.tier && tiers.some((t) => t.id === keep.tier && !locked.has(t.id)) ? keep.tier : null;

  const win = el('div', `gift-window${inPopout() ? ' gift-window--popout' : ''}`);
  const bar = el('div', 'gift-window-bar');
  header(record, bar);
  const tierButtons = [];
  const durationButtons = [];
  const footer = el('div', 'gift-window-footer');
  const total = el('div', 'gift-window-total');
  const value = el('span', 'gift-total-value');
  total.append(el('span', 'gift-total-label', 'Total'), value);
  const hint = el('div', 'gift-window-hint');
  const cancel = button('btn btn-secondary gift-window-cancel', 'Cancel');
  cancel.addEventListener('click', closeGiftWindow);
  const send = button('btn btn-primary gift-window-send', giftKind(record.kind).button);
  send.disabled = true;
  send.addEventListener('click', sendGift);
  const actions = el('div', 'gift-window-actions');
  actions.append(cancel, send);
  footer.append(total, hint, actions);
  win.append(bar, meta(record, tiers), tierSection(record, tiers, locked, tierButtons), durationSection(durationButtons), footer);
  gift.parts = { win, tiers, locked, tierButtons, durationButtons, value, hint, send };

  if (inPopout()) {
    bar.setAttribute('data-framework-drag-region', '');
    document.body.append(win);
  } else {
    const overlay = el('div', 'gift-window-overlay');
    overlay.style.zIndex = aboveRoomWindows(1000);
    win.style.zIndex = aboveRoomWindows(1001);
    overlay.addEventListener('pointerdown', (e) => { if (e.target === overlay) closeGiftWindow(); });
    bindDragging(bar, win);
    document.body.append(overlay, win);
  }
  updatePrice();
  return win;
}

// In the page the bar moves the window, which stays reachable on screen.
function bindDragging(bar, win) {
  bar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('button')) return;
    const rect = win.getBoundingClientRect();
    const dx = e.clientX - rect.left;
    const dy = e.clientY - rect.top;
    Object.assign(win.style, { position: 'fixed', left: `${rect.left}px`, top: `${rect.top}px`, margin: '0', transform: 'none' });
    gift.dragging = true;
    win.classList.add('gift-window-dragging');
    const move = (m) => {
      const left = Math.min(Math.max(m.clientX - dx, 60 - rect.width), window.innerWidth - 60);
      const top = Math.min(Math.max(m.clientY - dy, 8), window.innerHeight - 44);
      win.style.left = `${left}px`;
      win.style.top = `${top}px`;
    };
    const end = () => {
      gift.dragging = false;
      win.classList.remove('gift-window-dragging');
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', end);
      document.removeEventListener('pointercancel', end);
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', end);
    document.addEventListener('pointercancel', end);
    e.preventDefault();
  });
}

let rebuildTimer = null;

// After a catalogue load or a new balance: the same target, its duration and (when still open to
// choose) its tier again; never while the window is being dragged.
export function rebuildSoon({ balanceOnly = false } = {}) {
  if (!gift.parts || gift.dragging) return;
  if (balanceOnly && shownBalance() === gift.balance) return;
  clearTimeout(rebuildTimer);
  rebuildTimer = setTimeout(() => {
    if (!gift.parts || gift.dragging || gift.waiting) return;
    buildGiftWindow(gift.record, { tier: gift.tier, duration: gift.duration });
  }, 60);
}
