// Finding a setting: the navigation keeps the items whose name or section mentions the text; a group
// heading goes when none of its items is left; Enter opens the first match, Escape clears.
import { byId, hide, show } from '../util/dom.js';

const FILTERED = 'nav-filtered-out';

const nav = () => byId('settings-nav');
// Items hidden by their own rules (administrators, badges) are never brought back by a search.
const ruledOut = (el) => el.style.display === 'none';

// Each group heading with the items under it.
function groups() {
  const out = [];
  let current = { heading: null, items: [] };
  out.push(current);
  for (const el of nav()?.children || []) {
    if (el.classList.contains('settings-nav-group')) {
      current = { heading: el, items: [] };
      out.push(current);
    } else if (el.classList.contains('settings-nav-item')) {
      current.items.push(el);
    }
  }
  return out;
}

function itemText(item) {
  const section = item.dataset.target ? byId(item.dataset.target) : null;
  return `${item.textContent} ${section?.textContent || ''}`.toLowerCase();
}

function applySearch(text) {
  const q = String(text ?? '').trim().toLowerCase();
  let any = false;
  for (const { heading, items } of groups()) {
    let groupHas = false;
    for (const item of items) {
      const match = !q || itemText(item).includes(q);
      item.classList.toggle(FILTERED, !match);
      if (match && !ruledOut(item)) groupHas = true;
    }
    if (heading) heading.classList.toggle(FILTERED, !!q && !groupHas);
    if (groupHas) any = true;
  }
  const empty = byId('settings-nav-empty');
  if (q && !any) show(empty);
  else hide(empty);
}

const visibleMatches = () => [...(nav()?.querySelectorAll('.settings-nav-item') || [])]
  .filter((i) => !ruledOut(i) && !i.classList.contains(FILTERED));

export function clearSearch() {
  const field = byId('settings-nav-search');
  if (field) field.value = '';
  applySearch('');
}

export function bindSearch() {
  const field = byId('settings-nav-search');
  if (!field) return;
  field.addEventListener('input', () => applySearch(field.value));
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      visibleMatches()[0]?.click();
    } else if (e.key === 'Escape' && field.value) {
      e.preventDefault();
      e.stopPropagation();
      clearSearch();
    }
  });
}
