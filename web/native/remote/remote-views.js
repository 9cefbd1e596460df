// What remote control draws: the inline cards of a room's message list, the request prompt (a card or a
// modal), the controlling side's modal with the picture, and the controlled side's banner. Texts are text.
import { appendCard } from '../rooms/index.js';
import { button, el } from '../ui/elements.js';

// The controlling side's card: "Requesting…" and its outcome.
export function statusCard(code, title, sub) {
  const card = el('div', 'system-message remote-control-inline-card');
  const head = el('div', 'remote-control-card-title', title);
  const line = el('div', 'remote-control-card-sub', sub);
  card.append(head, line);
  if (!appendCard(code, card)) return null;
  return {
    el: card,
    set(text) {
      head.textContent = text;
      line.remove();
    },
    remove: () => card.remove(),
  };
}

const countdownText = (seconds) => `Auto-declining in ${Math.max(0, seconds)}s`;

// The question to the controlled side, as a card in the room's list when there is one, else a modal.
// Decline takes the focus of the modal: a key pressed while it appears never gives control away.
export function requestPrompt(code, name, seconds, { onAnswer }) {
  const title = el('div', 'remote-control-card-title', `${name} wants to control your screen`);
  const body = el('div', 'remote-control-card-sub',
    'They’ll be able to move your mouse and type on your keyboard until you stop it.');
  const count = el('div', 'remote-control-countdown', countdownText(seconds));
  const decline = button('remote-control-decline btn-secondary', 'Decline');
  const accept = button('remote-control-accept btn-primary', 'Accept');
  const actions = el('div', 'remote-control-actions');
  actions.append(decline, accept);
  decline.addEventListener('click', () => onAnswer(false));
  accept.addEventListener('click', () => onAnswer(true));

  const card = el('div', 'system-message remote-control-inline-card remote-control-request-card');
  card.append(title, body, count, actions);
  let root = appendCard(code, card);
  if (!root) {
    root = el('div', 'remote-control-request-modal');
    root.setAttribute('role', 'alertdialog');
    root.setAttribute('aria-modal', 'true');
    const box = el('div', 'remote-control-request-box');
    box.append(title, body, count, actions);
    root.append(box);
    document.body.append(root);
    decline.focus();
  }
  return {
    el: root,
    setSeconds: (s) => { count.textContent = countdownText(s); },
    remove: () => root.remove(),
  };
}

// The controlling side's modal: the picture of the other screen and its status line.
export function controlModal(name, { onStop }) {
  const root = el('div', 'remote-control-modal');
  root.setAttribute('role', 'dialog');
  const head = el('div', 'remote-control-modal-head');
  const stop = button('remote-control-stop', 'Stop');
  stop.addEventListener('click', onStop);
  head.append(el('span', 'remote-control-modal-title', `Controlling ${name}’s screen`), stop);
  const video = document.createElement('video');
  video.className = 'remote-control-video';
  video.autoplay = true;
  video.playsInline = true;
  video.muted = true;
  video.tabIndex = 0;
  const status = el('div', 'remote-control-status', 'Connecting…');
  const stage = el('div', 'remote-control-stage');
  stage.append(video, status);
  root.append(head, stage);
  document.body.append(root);
  return {
    el: root,
    video,
    status: (text) => {
      status.textContent = text;
      status.hidden = false;
    },
    hideStatus: () => { status.hidden = true; },
    remove: () => root.remove(),
  };
}

export const ENABLE_CONTROL = 'Enable Mouse/Keyboard Control…';

// The controlled side's banner while someone controls this screen.
export function controlledBanner(name, trusted, { onEnable, onStop }) {
  const root = el('div', 'remote-control-banner');
  root.setAttribute('role', 'status');
  root.append(el('span', 'remote-control-dot'), el('span', 'remote-control-banner-text', `Being controlled by ${name}`));
  if (!trusted) {
    const enable = button('remote-control-enable', ENABLE_CONTROL);
    enable.addEventListener('click', onEnable);
    root.append(enable);
  }
  const stop = button('remote-control-stop', 'Stop');
  stop.addEventListener('click', onStop);
  root.append(stop);
  document.body.append(root);
  return { el: root, remove: () => root.remove() };
}
