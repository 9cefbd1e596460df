// The 18+ confirmation dialog and the 18+ rules panel beside the room search (the page global
// AdultRooms of js/adult-rooms.js).
import { button, el } from '../ui/elements.js';

const COLLAPSE_KEY = 'adultRulesCollapsed';
let pending = null;

const TITLES = { create: 'Create an 18+ room', switch: 'Make this an 18+ room' };
const LEAD = '18+ rooms are for adults only. By continuing you confirm you are at least 18 years old.';
const RULES = [
  'Nudity, sexual content and anything alike are NOT allowed in these rooms — not in messages, photos, profile pictures, your camera, screen sharing or live streams.',
  'Breaking this rule results in an immediate ban.',
];
const OWNER_RULE = 'As the room owner, you are responsible for keeping your room within these rules.';
const PANEL_RULES = [
  'Adults only. You must be 18 or older to join.',
  'No nudity or sexual content — or anything alike.',
  'This covers everything you share — messages, photos, profile pictures, your camera, screen sharing and live streams.',
  'See something? Report it to the moderators.',
];

function confirmAdult(kind) {
  if (pending) return pending;
  pending = new Promise((resolve) => {
    const overlay = el('div', 'modal-overlay adult-rooms-overlay');
    const box = el('div', 'modal-card adult-rooms-dialog');
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    const title = el('h2', 'adult-rooms-title', TITLES[kind] || '18+ Rooms');
    title.id = 'adult-rooms-title';
    box.setAttribute('aria-labelledby', title.id);
    box.appendChild(el('div', 'adult-rooms-icon', '🔞'));
    box.appendChild(title);
    box.appendChild(el('p', 'adult-rooms-lead', LEAD));
    const list = el('ul', 'adult-rooms-rules');
    RULES.concat(kind === 'create' || kind === 'switch' ? [OWNER_RULE] : []).forEach((r) => {
      list.appendChild(el('li', '', r));
    });
    box.appendChild(list);
    const actions = el('div', 'modal-actions');
    const cancel = button('btn btn-secondary', 'Cancel');
    const ok = button('btn btn-primary danger', "I'm 18+ and I understand");
    actions.appendChild(cancel);
    actions.appendChild(ok);
    box.appendChild(actions);
    overlay.appendChild(box);
    document.body.appendChild(overlay);

    function settle(answer) {
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      pending = null;
      resolve(answer);
    }
    function onKey(e) {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      settle(false);
    }
    ok.addEventListener('click', () => { settle(true); });
    cancel.addEventListener('click', () => { settle(false); });
    overlay.addEventListener('click', (e) => { if (e.target === overlay) settle(false); });
    document.addEventListener('keydown', onKey, true);
    ok.focus();
  });
  return pending;
}

const collapsed = () => {
  try { return localStorage.getItem(COLLAPSE_KEY) !== '0'; } catch { return true; }
};

function buildPanel() {
  const panel = el('div', 'adult-rules');
  panel.setAttribute('role', 'note');
  panel.setAttribute('aria-label', '18+ room rules');
  const head = el('div', 'adult-rules-head');
  head.appendChild(el('span', 'adult-rules-badge', '18+'));
  const titles = el('div', 'adult-rules-titles');
  titles.appendChild(el('div', 'adult-rules-title', '18+ Room Rules'));
  titles.appendChild(el('div', 'adult-rules-line', 'Adults only — read before you join'));
  head.appendChild(titles);
  const toggle = button('adult-rules-toggle');
  head.appendChild(toggle);
  panel.appendChild(head);
  const list = el('ul', 'adult-rules-list');
  PANEL_RULES.forEach((r) => { list.appendChild(el('li', '', r)); });
  panel.appendChild(list);
  panel.appendChild(el('div', 'adult-rules-foot', 'Breaking these rules results in an immediate ban.'));
  toggle.addEventListener('click', () => {
    const now = !panel.classList.contains('collapsed');
    setCollapsed(panel, now);
    try { localStorage.setItem(COLLAPSE_KEY, now ? '1' : '0'); } catch { /* storage may be unavailable */ }
  });
  return panel;
}
function setCollapsed(panel, on) {
  panel.classList.toggle('collapsed', on);
  const toggle = panel.querySelector('.adult-rules-toggle');
  toggle.textContent = on ? 'Show rules' : 'Hide';
  toggle.setAttribute('aria-expanded', String(!on));
}

function syncRules(fieldId, show) {
  const field = document.getElementById(fieldId);
  // A field without a wrapper of its own (the rooms pop-out's) is its own wrapper.
  const wrap = field && (field.closest('.room-list-search-wrap') || field);
  if (!wrap || !wrap.parentNode) return;
  const host = wrap.parentNode;
  let panel = null;
  for (let i = 0; i < host.children.length; i++) {
    if (host.children[i].classList.contains('adult-rules')) { panel = host.children[i]; break; }
  }
  if (!show) {
    if (panel) panel.style.display = 'none';
    return;
  }
  const appearing = !panel || panel.style.display === 'none';
  if (!panel) {
    panel = buildPanel();
    host.insertBefore(panel, wrap.nextSibling);
  }
  panel.style.display = '';
  if (appearing) {
    const cs = getComputedStyle(wrap);
    panel.style.marginLeft = cs.marginLeft;
    panel.style.marginRight = cs.marginRight;
    panel.style.marginBottom = cs.marginTop;
    setCollapsed(panel, collapsed());
  }
}

export const AdultRooms = {
  isAdult(room) { return !!room && room.room_category === 'adult'; },
  confirm: confirmAdult,
  syncRules,
};
