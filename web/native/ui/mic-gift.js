// Microphone gifts: the effect over a room window and the "Send a Gift" dialog.
import { seams } from '../core/seams.js';
import { aboveRoomWindows } from './stacking.js';
import { displayCoins } from '../net/catalogues.js';
import { onServerEvent } from '../net/events/features.js';
import { clientState, nickname } from '../state/client-state.js';
import { assetUrl } from '../net/api.js';
import { request } from '../net/socket.js';
import { button } from './elements.js';
import { escapeHtml } from '../util/escape.js';
import { isRecord } from '../util/records.js';

const REPEAT_MS = 1500;
const CONFETTI = 28;
const CONFETTI_COLOURS = ['#ef476f', '#ffd166', '#06d6a0', '#118ab2', '#f78c6b', '#c77dff'];
const FADE_MS = 500;
const CLOSE_AFTER_SENT_MS = 650;
const recent = new Map();  // room + gift -> time shown

const clamp = (v, lo, hi, fallback) => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : fallback;
};

// Returns the effect element, or null when the room is not on screen or the same gift just played.
export function showMicGiftEffect(fx = {}, now = Date.now()) {
  // fx.host: where a preview plays (the gift manager), else the room window.
  const host = fx.host || (fx.channelCode ? seams.roomWindowHost(fx.channelCode) : null);
  if (!host) return null;
  const key = `${fx.channelCode}|${fx.giftId || fx.emoji}`;
  if (now - (recent.get(key) ?? -Infinity) < REPEAT_MS) return null;
  recent.set(key, now);

  const el = document.createElement('div');
  el.className = `mic-gift-fx${fx.fxAnimate === false ? ' is-steady' : ''}`;
  el.style.setProperty('--fx-scale', String(clamp(fx.fxSize, 25, 300, 100) / 100));
  const art = document.createElement(fx.iconUrl ? 'img' : 'span');
  art.className = 'mic-gift-fx-art';
  if (fx.iconUrl) { art.src = assetUrl(fx.iconUrl); art.alt = ''; } else art.textContent = fx.emoji || '🎁';
  el.appendChild(art);
  if (fx.fxConfetti !== false) {
    for (let i = 0; i < CONFETTI; i++) {
      const piece = document.createElement('i');
      piece.className = 'mic-gift-fx-confetti';
      const angle = Math.random() * Math.PI * 2;
      const distance = 90 + Math.random() * 110;
      piece.style.setProperty('--dx', `${Math.round(Math.cos(angle) * distance)}px`);
      piece.style.setProperty('--dy', `${Math.round(Math.sin(angle) * distance)}px`);
      piece.style.background = CONFETTI_COLOURS[i % CONFETTI_COLOURS.length];
      el.appendChild(piece);
    }
  }
  host.appendChild(el);
  const seconds = clamp(fx.fxDuration, 1, 30, 5);
  setTimeout(() => {
    el.classList.add('is-fading');
    setTimeout(() => el.remove(), FADE_MS);
  }, seconds * 1000);
  return el;
}

const REASONS = {
  no_mic_owner: "They're no longer on the mic.",
  not_on_camera: 'Their camera is off now.',
  target_changed: 'The mic changed hands — reopen to gift the new speaker.',
  not_viewing: 'Reopen this room, then try again.',
};

export function micGiftFailureText(ack = {}) {
  if (ack.reason === 'insufficient') {
    return `Not enough QV — you need <b>${escapeHtml(ack.need)}</b>, have <b>${escapeHtml(ack.have)}</b>.`;
  }
  if (REASONS[ack.reason]) return REASONS[ack.reason];
  if (ack.reason === 'error' && ack.message) return `Couldn't send that gift: ${escapeHtml(ack.message)}`;
  return "Couldn't send that gift. Try again.";
}

const targetName = (t) => nickname(t.id, '') || t.username || `User #${t.id}`;

// target: { id, username }; returns the dialog element.
export function openMicGiftDialog({ code, target, source = 'mic' }) {
  document.querySelector('.mic-gift-dialog-overlay')?.remove();
  const coins = displayCoins();
  const overlay = document.createElement('div');
  overlay.className = 'mic-gift-dialog-overlay';
  // Opened from a floating room window, it has to lie above every one of them.
  overlay.style.zIndex = aboveRoomWindows(1000);
  overlay.innerHTML = `<div class="mic-gift-dialog" role="dialog" aria-modal="true">
<div class="mic-gift-head"><div class="mic-gift-title">Send a Gift</div>
<div class="mic-gift-sub">to ${escapeHtml(targetName(target))}</div>
<div class="mic-gift-coins">${coins} QV</div>
<button type="button" class="mic-gift-close" aria-label="Close">✕</button></div>
<div class="mic-gift-grid"></div>
<div class="mic-gift-foot"><div class="mic-gift-note"></div><button type="button" class="mic-gift-send btn btn-small btn-primary" disabled>Send</button></div>
</div>`;
  const grid = overlay.querySelector('.mic-gift-grid');
  const message = overlay.querySelector('.mic-gift-note');
  const send = overlay.querySelector('.mic-gift-send');
  let chosen = null;

  for (const gift of clientState.giftCatalog) {
    const card = button('mic-gift-card');
    card.disabled = coins < Number(gift.cost);
    const art = gift.iconUrl
      ? `<img src="${escapeHtml(assetUrl(gift.iconUrl))}" alt="">`
      : escapeHtml(gift.emoji || '🎁');
    card.innerHTML = `<span class="mic-gift-art">${art}</span><span class="mic-gift-name">${escapeHtml(gift.name)}</span><span class="mic-gift-cost">${escapeHtml(gift.cost)} QV</span>`;
    card.addEventListener('click', () => {
      chosen = gift;
      for (const c of grid.children) c.classList.toggle('is-selected', c === card);
      message.innerHTML = `Send <b>${escapeHtml(gift.name)}</b> for <b>${escapeHtml(gift.cost)} QV</b>?`;
      send.disabled = false;
    });
    grid.appendChild(card);
  }

  const onKey = (e) => { if (e.key === 'Escape') close(); };
  function close() {
    document.removeEventListener('keydown', onKey, true);
    overlay.remove();
  }
  overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
  overlay.querySelector('.mic-gift-close').addEventListener('click', close);
  document.addEventListener('keydown', onKey, true);

  send.addEventListener('click', async () => {
    if (!chosen) return;
    send.disabled = true;
    send.textContent = 'Sending…';
    const ack = await request('mic-gift-send', { code, giftId: chosen.id, targetUserId: target.id, source });
    if (ack.ok) {
      message.innerHTML = `🎉 Sent <b>${escapeHtml(ack.name)}</b>!`;
      setTimeout(close, CLOSE_AFTER_SENT_MS);
      return;
    }
    send.disabled = false;
    send.textContent = 'Send';
    message.innerHTML = micGiftFailureText(ack);
  });

  document.body.appendChild(overlay);
  return overlay;
}

// The effect comes on its own ("mic-gift-fx") or with the room message that announces the gift.
export function startMicGiftEffects() {
  onServerEvent('mic-gift-fx', (p) => showMicGiftEffect(p));
  onServerEvent('new-message', (p) => {
    if (isRecord(p.message.mic_gift)) showMicGiftEffect({ ...p.message.mic_gift, channelCode: p.channelCode });
  });
}
