// The games' lines in a room's message list (escaped text, bold, coloured names), and the Game Master's
// award buttons on players' lines.
import { provide, seams } from '../core/seams.js';
import { appendBuiltLine, messageList } from '../rooms/index.js';
import { button } from '../ui/elements.js';
import { hexColour } from '../util/colour.js';
import { gameLineHtml } from './game-rules.js';

const NTT_TYPES = ['gameover', 'started', 'ended'];
const TRIVIA_TYPES = ['gameover', 'started', 'question', 'win'];
const GM_DELAY_MS = 80;

// A winner without a colour map gets the role colour of the room's member record (its `role.color`).
function coloursOf(code, map, winnerId) {
  if (map && typeof map === 'object' && Object.keys(map).length) return map;
  if (winnerId === undefined || winnerId === null) return {};
  const member = seams.roomMember(code, winnerId);
  const colour = hexColour(member?.role?.color);
  return member?.username && colour ? { [member.username]: colour } : {};
}

function gameLineElement(code, m, { kind, type }) {
  const el = document.createElement('div');
  const own = kind === 'ntt' ? NTT_TYPES : TRIVIA_TYPES;
  el.className = [`${kind}-announcement-msg`, own.includes(type) ? type : ''].filter(Boolean).join(' ');
  const content = typeof m.content === 'string' ? m.content : '';
  if (kind === 'ntt' && type === 'hint') {
    const at = content.indexOf(': ');
    if (at >= 0) {
      const label = document.createElement('span');
      label.className = 'ntt-hint-label';
      label.textContent = content.slice(0, at);
      const text = document.createElement('span');
      text.className = 'ntt-hint-text';
      text.textContent = content.slice(at + 2);
      el.append(label, text);
    } else {
      el.textContent = content;
    }
    return el;
  }
  const map = kind === 'ntt' ? m.ntt_score_colors : m.trivia_score_colors;
  const winner = kind === 'ntt' ? m.ntt_winner_id : m.trivia_winner_id;
  el.innerHTML = gameLineHtml(content, coloursOf(code, map, winner));
  return el;
}

function showGameLine(code, m, info) {
  const el = gameLineElement(code, m, info);
  appendBuiltLine(code, el, m.id);
  return true;
}

// The award buttons: on every player's line while the view is on, the lines that arrive later included.
const gm = new Map();  // code -> { on, timer, observer, onAward }

function addButton(line, onAward) {
  if (line.querySelector(':scope > .ntt-award-btn')) return;
  const uid = line.dataset.userId;
  if (!uid || uid === '0' || line.classList.contains('system-message')) return;
  const b = button('ntt-award-btn', '✓', { title: 'Mark as correct answer (NTT)' });
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    const name = line.querySelector('.message-author')?.textContent?.trim() || line.dataset.username || '';
    onAward({ userId: Number(uid), username: name });
  });
  line.append(b);
}

function applyGm(code) {
  const g = gm.get(code);
  const list = messageList(code);
  if (!g || !list) return;
  g.observer?.disconnect();
  g.observer = null;
  if (g.on) {
    list.classList.add('ntt-gm-active');
    for (const line of list.querySelectorAll('.message[data-user-id]')) addButton(line, g.onAward);
    g.observer = new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) if (n.nodeType === 1 && n.matches('.message[data-user-id]')) addButton(n, g.onAward);
      }
    });
    g.observer.observe(list, { childList: true });
  } else {
    list.classList.remove('ntt-gm-active');
    for (const b of list.querySelectorAll('.ntt-award-btn')) b.remove();
  }
}

// Switched 80 ms after the last change.
export function setGameMasterView(code, on, onAward) {
  const g = gm.get(code) || {};
  gm.set(code, g);
  g.on = !!on;
  if (onAward) g.onAward = onAward;
  clearTimeout(g.timer);
  g.timer = setTimeout(() => applyGm(code), GM_DELAY_MS);
}

export function dropGameMasterView(code) {
  const g = gm.get(code);
  if (!g) return;
  clearTimeout(g.timer);
  g.observer?.disconnect();
  gm.delete(code);
}

export function startGameLines() {
  provide({ showGameLine });
}
