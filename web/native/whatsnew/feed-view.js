// The What's New view: its header, the Latest, Announcements and History tabs, and the footer. A view
// is { opts, root, feed, failed, tab, query, type, onMinimize, close() }; drawView draws it anew.
import { button, el } from '../ui/elements.js';
import { isRecord as isObj } from '../util/records.js';
import { body, dateText, inline, picture, relative, str } from './feed-text.js';

const TYPE_ORDER = ['new', 'security', 'improved', 'fixed', 'removed'];
const TYPE_LABEL = { new: 'New', improved: 'Improved', fixed: 'Fixed', security: 'Security', removed: 'Removed' };
const HISTORY_CHIPS = [['', 'All'], ['new', 'New'], ['improved', 'Improved'], ['fixed', 'Fixed'], ['security', 'Security']];
const TABS = [['latest', 'Latest'], ['announcements', 'Announcements'], ['history', 'History']];

export const list = (v) => (Array.isArray(v) ? v : []);
const typeOf = (c) => (TYPE_LABEL[c && c.type] ? c.type : 'improved');

// ---- versions and feed facts ----
function compareVersions(a, b) {
  const x = str(a).split('.').map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
  const y = str(b).split('.').map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d) return d < 0 ? -1 : 1;
  }
  return 0;
}

const items = (feed) => list(feed && feed.items).filter(isObj);
const releases = (feed) => items(feed).filter((i) => i.kind === 'release');
const announcements = (feed) => items(feed).filter((i) => i.kind !== 'release');
const unseen = (feed, item) => list(feed && feed.unseenIds).indexOf(item.id) >= 0;
const fresh = (feed, item) => list(feed && feed.freshIds).indexOf(item.id) >= 0;
const versionText = (item) => (item && item.version ? `v${str(item.version)}` : '');

export function defaultTab(feed) {
  return releases(feed).length || !items(feed).length ? 'latest' : 'announcements';
}

function typeCounts(changes) {
  const counts = {};
  for (const c of list(changes)) { const t = typeOf(c); counts[t] = (counts[t] || 0) + 1; }
  const row = el('div', 'vwn-counts');
  for (const t of TYPE_ORDER) {
    if (counts[t]) row.appendChild(el('span', `vwn-count vwn-type-${t}`, `${counts[t]} ${TYPE_LABEL[t]}`));
  }
  return row;
}

// ---- drawing ----
function changeRow(opts, c, query) {
  const li = el('li', `vwn-change vwn-type-${typeOf(c)}`);
  li.appendChild(el('span', 'vwn-change-type', TYPE_LABEL[typeOf(c)]));
  const text = inline(opts, str(c.text), el('span', 'vwn-change-text'), true);
  if (query && str(c.text).toLowerCase().indexOf(query) >= 0) text.classList.add('vwn-mark');
  li.appendChild(text);
  if (c.version) li.appendChild(el('span', 'vwn-version-tag', versionText(c)));
  const img = picture(opts, c.image);
  if (img) li.appendChild(img);
  return li;
}

function changeList(opts, changes, cls = 'vwn-highlights') {
  const ul = el('ul', cls);
  for (const c of changes) ul.appendChild(changeRow(opts, c));
  return ul;
}

// Changes grouped by area: groups by size, changes by type order; `openCount` groups start open.
function byArea(opts, changes, openCount, query) {
  const groups = {};
  const order = [];
  for (const c of list(changes).filter(isObj)) {
    const area = str(c.area) || 'General';
    if (!groups[area]) { groups[area] = []; order.push(area); }
    groups[area].push(c);
  }
  order.sort((a, b) => groups[b].length - groups[a].length);
  const box = el('div', 'vwn-areas');
  order.forEach((area, i) => {
    const d = el('details', 'vwn-area');
    if (i < openCount) d.open = true;
    d.appendChild(el('summary', 'vwn-area-name', `${area} (${groups[area].length})`));
    const ul = el('ul', 'vwn-changes');
    groups[area].slice().sort((a, b) => TYPE_ORDER.indexOf(typeOf(a)) - TYPE_ORDER.indexOf(typeOf(b)))
      .forEach((c) => ul.appendChild(changeRow(opts, c, query)));
    d.appendChild(ul);
    box.appendChild(d);
  });
  return box;
}

export function announcementCard(opts, feed, a) {
  const card = el('article', 'vwn-announcement');
  const head = el('div', 'vwn-card-head');
  head.appendChild(el('h3', 'vwn-card-title', str(a.title)));
  if (unseen(feed, a)) head.appendChild(el('span', 'vwn-chip vwn-chip-new', 'New'));
  if (a.pinned) head.appendChild(el('span', 'vwn-chip', 'Pinned'));
  if (a.priority === 'critical') head.appendChild(el('span', 'vwn-chip vwn-chip-critical', 'Action needed'));
  else if (a.priority === 'important') head.appendChild(el('span', 'vwn-chip', 'Important'));
  card.appendChild(head);
  card.appendChild(el('div', 'vwn-when', relative(a.publishedAt) + (a.expiresAt && dateText(a.expiresAt) ? ` · until ${dateText(a.expiresAt)}` : '')));
  const img = picture(opts, a.image);
  if (img) card.appendChild(img);
  card.appendChild(body(opts, a.body));
  return card;
}

export function releaseContent(opts, feed, rel) {
  const box = el('div', 'vwn-release');
  const changes = list(rel.changes).filter(isObj);
  if (!rel.summary && !rel.body && !rel.image && !changes.length) {
    box.appendChild(el('p', 'vwn-empty', 'Details for this update are coming soon.'));
    return box;
  }
  if (rel.summary) box.appendChild(el('p', 'vwn-summary', str(rel.summary)));
  if (rel.body) box.appendChild(body(opts, rel.body));
  const img = picture(opts, rel.image);
  if (img) box.appendChild(img);
  let highlights = changes.length > 2 ? changes.filter((c) => c.highlight === true || c.image).slice(0, 4) : [];
  const recap = isObj(feed.recap) ? feed.recap : null;
  if (!highlights.length && recap && Number(recap.releases) === 1) highlights = list(recap.highlights).filter(isObj).slice(0, 4);
  if (highlights.length) {
    box.appendChild(el('h3', 'vwn-heading', 'Highlights'));
    box.appendChild(changeList(opts, highlights));
  }
  if (changes.length) {
    box.appendChild(el('h3', 'vwn-heading', 'Everything in this update'));
    box.appendChild(byArea(opts, changes, 3));
  }
  return box;
}

function latestPanel(opts, feed) {
  const panel = el('div', 'vwn-latest');
  const shownAnnouncements = announcements(feed).filter((a) => unseen(feed, a) || fresh(feed, a));
  if (shownAnnouncements.length) {
    panel.appendChild(el('h3', 'vwn-heading', 'Announcements'));
    for (const a of shownAnnouncements) panel.appendChild(announcementCard(opts, feed, a));
  }
  const recap = isObj(feed.recap) ? feed.recap : null;
  if (recap && Number(recap.releases) > 1) {
    panel.appendChild(el('h3', 'vwn-heading', 'Catch-up recap'));
    panel.appendChild(el('p', 'vwn-recap-lead', 'Here\'s what changed while you were away'));
    if (recap.text) panel.appendChild(body(opts, recap.text));
    const top = list(recap.highlights).filter(isObj).slice().sort((a, b) => (b.image ? 1 : 0) - (a.image ? 1 : 0));
    if (top.length) {
      panel.appendChild(el('h3', 'vwn-heading', 'Top highlights'));
      panel.appendChild(changeList(opts, top));
    }
    const groups = list(recap.groups).filter(isObj);
    if (groups.length) {
      panel.appendChild(el('h3', 'vwn-heading', 'All changes by area'));
      const box = el('div', 'vwn-areas');
      groups.forEach((g, i) => {
        const d = el('details', 'vwn-area');
        if (i < 2) d.open = true;
        d.appendChild(el('summary', 'vwn-area-name', str(g.area) || 'General'));
        d.appendChild(changeList(opts, list(g.changes).filter(isObj), 'vwn-changes'));
        box.appendChild(d);
      });
      panel.appendChild(box);
    }
    return panel;
  }
  const latest = isObj(feed.latestRelease) ? feed.latestRelease : null;
  if (latest) panel.appendChild(releaseContent(opts, feed, latest));
  if (!panel.childElementCount) panel.appendChild(el('p', 'vwn-empty', 'You\'re all caught up.'));
  return panel;
}

function announcementsPanel(opts, feed) {
  const panel = el('div', 'vwn-announcements');
  const all = announcements(feed).slice().sort((a, b) => {
    if (!!b.pinned !== !!a.pinned) return b.pinned ? 1 : -1;
    return (Date.parse(b.publishedAt) || 0) - (Date.parse(a.publishedAt) || 0);
  });
  if (!all.length) panel.appendChild(el('p', 'vwn-empty', 'No announcements right now.'));
  for (const a of all) panel.appendChild(announcementCard(opts, feed, a));
  return panel;
}

// The history with its filter: releases newest first by version; with a filter only matching changes.
export function historyList(opts, feed, query, type) {
  const box = el('div', 'vwn-history-list');
  const rels = releases(feed).slice().sort((a, b) => compareVersions(b.version, a.version));
  if (!rels.length) {
    box.appendChild(el('p', 'vwn-empty', 'No release history yet.'));
    return box;
  }
  const q = str(query).trim().toLowerCase();
  const filtering = !!q || !!type;
  let shown = 0;
  rels.forEach((rel, i) => {
    const changes = list(rel.changes).filter(isObj);
    const versionHit = !!q && str(rel.version).toLowerCase().indexOf(q) === 0;
    const matching = changes.filter((c) => {
      if (type && typeOf(c) !== type) return false;
      if (!q || versionHit) return true;
      return str(c.text).toLowerCase().indexOf(q) >= 0 || str(c.area).toLowerCase().indexOf(q) >= 0;
    });
    if (filtering && !matching.length) return;
    shown += 1;
    const d = el('details', 'vwn-history-release');
    d.dataset.version = str(rel.version);
    if (filtering) d.open = true;
    const sum = el('summary', 'vwn-history-head');
    sum.appendChild(el('span', 'vwn-history-version', versionText(rel) || str(rel.title)));
    if (rel.title) sum.appendChild(el('span', 'vwn-history-title', str(rel.title)));
    if (i === 0) sum.appendChild(el('span', 'vwn-chip', 'Latest'));
    if (unseen(feed, rel)) sum.appendChild(el('span', 'vwn-chip vwn-chip-new', 'New'));
    sum.appendChild(el('span', 'vwn-when', dateText(rel.publishedAt)));
    if (rel.summary) sum.appendChild(el('span', 'vwn-summary', str(rel.summary)));
    sum.appendChild(typeCounts(changes));
    d.appendChild(sum);
    // A closed release is filled when it first opens: a long history draws at once.
    let filled = false;
    const fill = () => {
      if (filled) return;
      filled = true;
      d.appendChild(byArea(opts, filtering ? matching : changes, Infinity, versionHit ? '' : q));
    };
    if (d.open) fill();
    else d.addEventListener('toggle', fill);
    box.appendChild(d);
  });
  if (!shown) box.appendChild(el('p', 'vwn-empty', 'No changes match your filter.'));
  return box;
}

function historyPanel(opts, feed, view) {
  const panel = el('div', 'vwn-history');
  const search = el('input', 'vwn-search');
  search.type = 'search';
  search.placeholder = 'Search all updates…';
  search.value = view.query;
  const chips = el('div', 'vwn-chips');
  const results = el('div', 'vwn-history-results');
  const redraw = () => results.replaceChildren(historyList(opts, feed, view.query, view.type));
  for (const [type, label] of HISTORY_CHIPS) {
    const b = button('vwn-chip-btn', label);
    b.dataset.type = type;
    b.setAttribute('aria-pressed', String(view.type === type));
    b.addEventListener('click', () => {
      view.type = type;
      chips.querySelectorAll('button').forEach((x) => x.setAttribute('aria-pressed', String(x === b)));
      redraw();
    });
    chips.appendChild(b);
  }
  search.addEventListener('input', () => { view.query = search.value; redraw(); });
  panel.append(search, chips, results);
  redraw();
  return panel;
}

function header(opts, feed, view, root) {
  const top = el('div', 'vwn-hero-top');
  const drag = el('div', 'vwn-drag');
  drag.setAttribute('data-framework-drag-region', '');
  const n = list(feed.unseenIds).length;
  top.appendChild(el('span', 'vwn-eyebrow', `What's new${n ? ` · ${n} unread` : ''}`));
  top.appendChild(drag);
  if (opts.canManage && typeof opts.openManager === 'function') {
    top.appendChild(button('btn btn-small vwn-manage', 'Manage', { onClick: () => opts.openManager() }));
  }
  if (typeof view.onMinimize === 'function') {
    top.appendChild(button('win-btn win-min vwn-min', '–', { title: 'Minimize', onClick: () => view.onMinimize() }));
  }
  top.appendChild(button('win-btn win-close vwn-close', '×', { title: 'Close', onClick: () => view.close() }));
  root.appendChild(top);

  const hero = el('div', 'vwn-hero');
  const latest = isObj(feed.latestRelease) ? feed.latestRelease : null;
  const recap = isObj(feed.recap) ? feed.recap : null;
  if (view.tab === 'latest' && recap && Number(recap.releases) > 1) {
    hero.appendChild(el('h2', 'vwn-title', `You're now on ${latest ? (versionText(latest) || str(latest.title) || 'Update') : 'the latest'}`));
    hero.appendChild(el('div', 'vwn-subtitle', `${Number(recap.releases)} updates since your last visit`));
    if (latest) hero.appendChild(el('div', 'vwn-when', `Latest released ${relative(latest.publishedAt)}`));
    const counts = el('div', 'vwn-counts');
    for (const t of TYPE_ORDER) {
      const c = isObj(recap.counts) ? Number(recap.counts[t]) : 0;
      if (c > 0) counts.appendChild(el('span', `vwn-count vwn-type-${t}`, `${c} ${TYPE_LABEL[t]}`));
    }
    hero.appendChild(counts);
  } else if (latest) {
    const v = versionText(latest) || str(latest.title) || 'Update';
    hero.appendChild(el('h2', 'vwn-title', `What's new in ${v}`));
    if (latest.title && str(latest.title).indexOf(str(latest.version)) < 0) hero.appendChild(el('div', 'vwn-subtitle', str(latest.title)));
    hero.appendChild(el('div', 'vwn-when', `Released ${dateText(latest.publishedAt)} · ${relative(latest.publishedAt)}`));
    hero.appendChild(typeCounts(latest.changes));
  } else {
    const first = items(feed)[0];
    hero.appendChild(el('h2', 'vwn-title', (first && str(first.title)) || 'What\'s new'));
    if (first) hero.appendChild(el('div', 'vwn-when', relative(first.publishedAt)));
  }
  root.appendChild(hero);
}

export function drawView(view) {
  const { opts, root } = view;
  const feed = view.feed || {};
  root.replaceChildren();
  root.className = 'vwn-root';
  header(opts, feed, view, root);
  const tabs = el('div', 'vwn-tabs');
  tabs.setAttribute('role', 'tablist');
  const unseenAnnouncements = announcements(feed).filter((a) => unseen(feed, a)).length;
  TABS.forEach(([tab, label], i) => {
    const b = button('vwn-tab', label + (tab === 'announcements' && unseenAnnouncements ? ` (${unseenAnnouncements})` : ''));
    b.dataset.tab = tab;
    b.setAttribute('role', 'tab');
    b.setAttribute('aria-selected', String(view.tab === tab));
    b.addEventListener('click', () => { view.tab = tab; drawView(view); });
    b.addEventListener('keydown', (e) => {
      const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
      if (!step) return;
      e.preventDefault();
      view.tab = TABS[(i + step + TABS.length) % TABS.length][0];
      drawView(view);
      const now = root.querySelector('.vwn-tab[aria-selected="true"]');
      if (now) now.focus();
    });
    tabs.appendChild(b);
  });
  root.appendChild(tabs);
  const panel = el('div', 'vwn-panel');
  if (view.failed) panel.appendChild(el('p', 'vwn-empty', 'Couldn\'t load updates. Check your connection and try again.'));
  else if (view.tab === 'announcements') panel.appendChild(announcementsPanel(opts, feed));
  else if (view.tab === 'history') panel.appendChild(historyPanel(opts, feed, view));
  else panel.appendChild(latestPanel(opts, feed));
  root.appendChild(panel);
  const footer = el('div', 'vwn-footer');
  if (view.tab !== 'history') {
    footer.appendChild(button('btn btn-secondary vwn-history-btn', 'History', { onClick: () => { view.tab = 'history'; drawView(view); } }));
  }
  footer.appendChild(button('btn btn-primary vwn-got-it', 'Got it', { onClick: () => view.close() }));
  root.appendChild(footer);
}
