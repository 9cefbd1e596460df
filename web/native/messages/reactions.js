// The reaction row of a message: one badge per emoji with its count, the reactors' names in its
// label and in the one hover tip of the page.
import { seams } from '../core/seams.js';
import { renderMessageBody } from './renderer.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { hexColour, MUTED, userColour } from '../util/colour.js';
import { isRecord } from '../util/records.js';
import { text } from './message-basics.js';

const LISTED = 12;
const TIP_MARGIN = 8;
const TIP_GAP = 9;

const reactorsOf = new WeakMap();  // badge -> [{ name, colour }]

function reactor(code, r) {
  const you = clientState.me?.id !== undefined && String(r.user_id) === String(clientState.me.id);
  const name = you ? 'You' : nickname(r.user_id, text(r.username)) || 'Someone';
  const colour = hexColour(r.subColor) || hexColour(r.roleColor) || userColour(seams.roomMember(code, r.user_id)) || MUTED;
  return { you, name, colour };
}

// "You" first, then at most twelve names, then "+N more".
function reactorNames(code, list) {
  const all = list.map((r) => reactor(code, r));
  const ordered = [...all.filter((r) => r.you), ...all.filter((r) => !r.you)];
  const shown = ordered.slice(0, LISTED);
  const rest = ordered.length - shown.length;
  return rest > 0 ? [...shown, { name: `+${rest} more`, colour: '' }] : shown;
}

function badge(code, emoji, list) {
  const b = el('button', 'reaction-badge');
  b.type = 'button';
  b.dataset.emoji = emoji;
  if (list.some((r) => reactor(code, r).you)) b.classList.add('own');
  const face = el('span', 'reaction-emoji');
  renderMessageBody(face, emoji);
  for (const img of face.querySelectorAll('img.custom-emoji')) {
    for (const c of [...img.classList]) if (c.startsWith('size-')) img.classList.remove(c);
    img.classList.add('reaction-custom-emoji', 'size-m');
  }
  b.append(face, ' ', el('span', 'reaction-count', String(list.length)));
  const names = reactorNames(code, list);
  reactorsOf.set(b, names);
  b.setAttribute('aria-label', `${names.map((n) => n.name).join(', ')} reacted with ${emoji}`);
  return b;
}

// Grouped by emoji in order of first appearance.
export function fillReactionRow(row, code, reactions) {
  row.replaceChildren();
  const groups = new Map();
  for (const r of Array.isArray(reactions) ? reactions : []) {
    if (!isRecord(r) || typeof r.emoji !== 'string' || !r.emoji) continue;
    if (!groups.has(r.emoji)) groups.set(r.emoji, []);
    groups.get(r.emoji).push(r);
  }
  for (const [emoji, list] of groups) row.append(badge(code, emoji, list));
  return row;
}

export function reactionRow(code, messageId, reactions) {
  const row = el('div', 'message-reactions');
  if (messageId !== null) row.dataset.messageId = String(messageId);
  return fillReactionRow(row, code, reactions);
}

let tip = null;

function hideTip() {
  if (tip) tip.style.display = 'none';
}

function tipElement() {
  if (tip?.isConnected) return tip;
  tip = el('div', 'reaction-tip-pop');
  tip.style.display = 'none';
  document.body.appendChild(tip);
  document.addEventListener('scroll', hideTip, true);
  window.addEventListener('resize', hideTip);
  document.addEventListener('click', hideTip, true);
  return tip;
}

// Centred above the badge, below it when there is no room above.
export function showReactionTip(b) {
  const names = reactorsOf.get(b);
  if (!names?.length) return;
  const t = tipElement();
  t.replaceChildren(...names.map((n, i) => {
    const span = el('span', 'reaction-tip-name', `${n.name}${i < names.length - 1 ? ', ' : ''}`);
    if (n.colour) span.style.color = n.colour;
    return span;
  }));
  t.style.display = '';
  const r = b.getBoundingClientRect();
  const w = t.offsetWidth;
  const h = t.offsetHeight;
  const left = Math.max(TIP_MARGIN, Math.min(window.innerWidth - w - TIP_MARGIN, r.left + r.width / 2 - w / 2));
  const above = r.top - TIP_GAP - h;
  t.style.left = `${Math.round(left)}px`;
  t.style.top = `${Math.round(above >= TIP_MARGIN ? above : r.bottom + TIP_GAP)}px`;
}

export { hideTip as hideReactionTip };
