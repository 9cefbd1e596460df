// The name-colour pieces of the services shop (QVColorStudio): the member's own name colour, the
// tier cards with their perks and upgrade ladder, the services panel, and the way into the Color
// Studio. Its functions run with the client's state and helpers as their receiver.
import { escapeHtml as esc } from '../util/escape.js';
import { QVNameGradients as NG } from './name-gradients.js';
import * as Dialog from './colour-studio-dialog.js';

const PAINTABLE = /^#(?:[0-9A-F]{3,4}|[0-9A-F]{6}|[0-9A-F]{8})$/i;
const DEFAULT_COLOUR = '#4338CA';
const OPEN_AFTER_PURCHASE_MS = 250;

const isHex = NG.isHex;
const upper = (v) => String(v).toUpperCase();
const hasId = (id) => id !== undefined && id !== null && id !== '';

// ---- Own state and the shop's pieces ----

let mine = { tier: null, color: null, recent: [] };
let purchaseAwaited = false;

const call = (host, name, ...args) => {
  const fn = host?.[name];
  if (typeof fn !== 'function') return undefined;
  try { return fn.call(host, ...args); } catch (e) { console.error(e); return undefined; }
};
const running = (record) => {
  if (!record?.tier) return false;
  if (!record.expires_at) return true;
  const t = Date.parse(record.expires_at);
  return !isNaN(t) && t > Date.now();
};
const catalogList = (host, name) => {
  const list = host._serviceCatalog?.[name];
  return Array.isArray(list) ? list.filter((e) => e && typeof e === 'object' && e.active !== false) : [];
};
const sorted = (list) => list.slice().sort((a, b) => (Number(a.sortOrder) || 0) - (Number(b.sortOrder) || 0));
const entry = (host, list, id) => {
  if (!hasId(id)) return null;
  return catalogList(host, list).find((e) => String(e.id) === String(id)) || null;
};
const shortDate = (v) => {
  const t = Date.parse(v);
  return isNaN(t) ? '' : new Date(t).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
};
const tierColourOf = (v, fallback) => (typeof v === 'string' && PAINTABLE.test(v) ? v : fallback);

function normalised(state) {
  if (!state || typeof state !== 'object') return { tier: null, color: null, recent: [] };
  const palette = Array.isArray(state.palette) ? state.palette.filter(isHex).map(upper) : [];
  const recent = Array.isArray(state.recent) ? state.recent.map(NG.checkedValue).filter(Boolean) : [];
  return {
    tier: hasId(state.tier) ? String(state.tier) : null,
    color: NG.checkedValue(state.color),
    recent,
    palette,
    freePick: state.freePick !== false,
    animate: !!state.animate,
    expires_at: state.expires_at || null,
    perkTier: hasId(state.perkTier) ? String(state.perkTier) : null,
  };
}

function ownName(host) {
  const u = host.user || {};
  return u.displayName || u.username || 'You';
}

// Classes and custom properties that show a value's stops: { classes: [...], style: '...' }.
function animAttrs(host, value) {
  const stops = NG.stopsOf(value);
  if (!stops) return { classes: [], style: '' };
  if (value === 'RAINBOW') return { classes: ['ncs-is-rainbow'], style: '' };
  const classes = ['ncs-is-rainbow', 'ncs-has-ncg'];
  let style = `--ncg:linear-gradient(90deg,${stops.join(',')});--ncc:conic-gradient(${stops.concat(stops[0]).join(',')});`;
  const active = QVColorStudio._ncActive.call(host);
  if (active?.animate) {
    classes.push('ncs-flow');
    style += `--ncgf:linear-gradient(90deg,${stops.concat(stops[0]).join(',')});`;
  }
  return { classes, style };
}

function perkList(host, tierId) {
  const t = entry(host, 'user', tierId);
  if (!t) return [];
  const out = [];
  const limit = Number(t.roomOwnerLimit);
  if (t.roomOwnerLimit !== undefined && t.roomOwnerLimit !== null) {
    out.push(limit >= 999999 ? '🏠 Join or own unlimited rooms'
      : `🏠 Join or own up to ${limit} room${limit === 1 ? '' : 's'} at once`);
  }
  if (Number(t.nicknameCharLimit) > 0) out.push(`✏️ Custom nickname (up to ${Number(t.nicknameCharLimit)} characters)`);
  [['featureViewHistory', '📜 View message history'], ['featureReadReceipts', '👀 DM read receipts'], ['featureYtmusic', '🎵 Music'],
    ['featureKaraoke', '🎤 Karaoke'], ['featureScreenshare', '🖥️ Share screen'], ['featureImage', '🖼️ Send images/GIFs']]
    .forEach((p) => { if (t[p[0]]) out.push(p[1]); });
  return out;
}

function subline(host, state) {
  const v = state.color;
  let text;
  if (v === 'RAINBOW') text = 'Your color · 🌈 Rainbow';
  else if (v === 'RAINBOW_CLASSIC') text = 'Your color · 🌈 Classic rainbow';
  else if (NG.gradientStops(v)) text = 'Your color · ✨ Custom 7-color gradient';
  else if (isHex(v)) text = `Your color · ${v}`;
  else text = 'No color picked yet — choose one!';
  const until = QVColorStudio._ncExpiryText.call(host, state);
  return until ? `${text} · ${until}` : text;
}

function nameMarkup(host, value) {
  const attrs = animAttrs(host, value);
  const paint = NG.paintColour(value, host.user?.id, QVColorStudio._ncActive.call(host) && mine.animate);
  const style = `${paint ? `color:${paint};` : ''}${attrs.style}`;
  return `<span class="nc-own-name ${attrs.classes.join(' ')}"${style ? ` style="${style}"` : ''}>${esc(ownName(host))}</span>`;
}

function tierCard(host, t, opts) {
  const cost = Number(t.cost_qv) || 0;
  const colour = tierColourOf(t.color, DEFAULT_COLOUR);
  const palette = (Array.isArray(t.palette) ? t.palette : []).filter(isHex).slice(0, 12);
  const ladder = QVColorStudio._ncLadder.call(host, 'namecolor', t.id);
  const own = mine.tier === String(t.id) && QVColorStudio._ncActive.call(host);
  let html = `<div class="svc-card nc-tier-card" data-nc-tier="${esc(t.id)}" style="--tier:${colour}">` +
    `<div class="nc-tier-head"><span class="nc-tier-icon">${t.freePick ? '🌈' : '🎨'}</span>` +
    `<span class="nc-tier-name">${esc(t.name || t.id)}</span>` +
    `<span class="nc-tier-range">${t.freePick ? 'Any color' : `${palette.length} colors`}</span></div>` +
    `<div class="nc-swatches">${t.freePick ? '<span class="nc-swatch nc-swatch-rainbow" title="Any color"></span>' : ''}` +
    `${palette.map((c) => `<span class="nc-swatch" style="background:${c}"></span>`).join('')}</div>`;
  if (hasId(t.perkTier)) {
    const perks = perkList(host, t.perkTier).map((p) => `<li>${esc(p)}</li>`).join('');
    html += `<div class="nc-perk-head">👑 Includes all ${esc(QVColorStudio._ncPerkName.call(host, t.perkTier))} privileges</div>` +
      `<ul class="nc-perks">${perks}</ul>`;
  }
  if (t.description) html += `<div class="svc-card-desc">${esc(t.description)}</div>`;
  const features = Array.isArray(t.features) ? t.features : [];
  if (features.length) html += `<ul class="svc-features">${features.map((f) => `<li>${esc(f)}</li>`).join('')}</ul>`;
  if (own) {
    const until = mine.expires_at ? shortDate(mine.expires_at) : '';
    html += `<div class="nc-active">✓ Active${until ? ` — expires ${esc(until)}` : ''}</div>`;
  }
  if (cost) html += `<div class="svc-price" data-cost="${cost}">${cost} QV/mo</div>`;
  const buy = ` data-tier="${esc(t.id)}" data-subtype="namecolor" data-cost="${cost}" data-months="1"` +
    ` data-name="${esc(t.name || t.id)}"`;
  const balance = Number(opts?.balance) || 0;
  if (opts?.enabled === false) {
    html += '<button type="button" class="svc-pay-btn" disabled>Unavailable</button>';
  } else if (ladder.state === 'locked') {
    html += '<button type="button" class="svc-pay-btn is-locked" disabled title="Only a higher tier can replace your current one">' +
      `🔒 ${esc(ladder.label)}</button>`;
  } else if (own) {
    html += `<button type="button" class="svc-pay-btn nc-buy is-outline" data-action="Extend"${buy}>Extend · ${cost} QV</button>`;
  } else if (balance >= cost * 100) {
    const action = ladder.state === 'upgrade' ? 'Upgrade' : 'Get';
    html += `<button type="button" class="svc-pay-btn nc-buy" data-action="${action}"${buy}>${action} · ${cost} QV</button>`;
  } else {
    html += `<button type="button" class="svc-pay-btn" disabled>Need ${cost} QV — Balance: ${Math.floor(balance / 100)} QV</button>` +
      '<button type="button" class="svc-my-topup-btn">🪙 Top Up</button>';
  }
  return `${html}</div>`;
}

function repaintNames(host, userId) {
  const id = String(userId).replace(/["\\]/g, '');
  const sel = `.message[data-user-id="${id}"] .message-author,` +
    `.dm-float-msg-wrap[data-user-id="${id}"] .dm-float-msg-name,` +
    `.dm-float-msg-wrap[data-user-id="${id}"] .dm-float-msg-author`;
  const own = host.user && String(host.user.id) === String(userId);
  const record = own ? host.user : { id: userId };
  const colour = tierColourOf(call(host, '_getUserColor', record), '') || (own ? tierColourOf(host.user.subColor, '') : '');
  document.querySelectorAll(sel).forEach((el) => { el.style.color = colour; });
  if (own) paintHeaderName(host);
}

function paintHeaderName(host) {
  const el = document.getElementById('home-username');
  if (!el || !host.user) return;
  el.style.color = tierColourOf(call(host, '_getUserColor', host.user), '') || tierColourOf(host.user.subColor, '');
}

export const QVColorStudio = {
  _onMyNameColor(state) {
    const before = mine.tier;
    const perkBefore = QVColorStudio._ncPerkTier.call(this);
    mine = normalised(state);
    call(this, '_refreshServicesModal');
    if (QVColorStudio._ncPerkTier.call(this) !== perkBefore) call(this, '_ncOnPerksChanged');
    call(this, '_ncOnMyColorChanged');
    if (Dialog.studioIsOpen() && !mine.tier) Dialog.closeStudio();
    if (purchaseAwaited && mine.tier && mine.tier !== before) {
      purchaseAwaited = false;
      setTimeout(() => { QVColorStudio._openColorStudio.call(this); }, OPEN_AFTER_PURCHASE_MS);
    }
  },
  _ncOnSubUpdated(record) {
    if (!record || typeof record !== 'object' || !hasId(record.userId)) return;
    if (record.subColor) return;
    repaintNames(this, record.userId);
  },
  _ncMyPaintColor() {
    const active = QVColorStudio._ncActive.call(this);
    const own = active && NG.paintColour(active.color, this.user?.id, active.animate);
    if (own) return own;
    const sub = this.user?.subColor;
    if (tierColourOf(sub, '')) return sub;
    const plan = this._mySubscription;
    return plan && tierColourOf(plan.color, '') ? plan.color : null;
  },
  _ncAnimClassAttrs(value) { return animAttrs(this, value); },
  _ncActive() { return running(mine) ? mine : null; },
  _ncPerkTier() {
    const sub = running(this._mySubscription) ? String(this._mySubscription.tier) : null;
    const active = QVColorStudio._ncActive.call(this);
    const perk = active?.perkTier;
    if (!sub || !perk) return sub || perk || null;
    const order = sorted(catalogList(this, 'user')).map((e) => String(e.id));
    return order.indexOf(perk) > order.indexOf(sub) ? perk : sub;
  },
  _ncLadder(kind, id) {
    const rank = (k, tierId) => {
      if (!hasId(tierId)) return -1;
      const at = sorted(catalogList(this, k)).map((e) => String(e.id)).indexOf(String(tierId));
      return at < 0 ? -1 : at + (k === 'namecolor' ? 1000 : 0);
    };
    const holdings = [];
    if (running(this._mySubscription)) holdings.push({ kind: 'user', id: String(this._mySubscription.tier) });
    const active = QVColorStudio._ncActive.call(this);
    if (active) holdings.push({ kind: 'namecolor', id: active.tier });
    if (!holdings.length) return { state: 'open', label: '' };
    const top = holdings.reduce((a, b) => (rank(b.kind, b.id) > rank(a.kind, a.id) ? b : a));
    if (top.kind === kind && top.id === String(id)) return { state: 'mine', label: '' };
    if (rank(kind, id) > rank(top.kind, top.id)) return { state: 'upgrade', label: '' };
    const named = entry(this, top.kind, top.id);
    return { state: 'locked', label: `You have ${named?.name ? named.name : top.id}` };
  },
  _ncPerkList(tierId) { return perkList(this, tierId); },
  _ncPerkName(id) {
    const t = entry(this, 'user', id);
    return t?.name ? t.name : String(id ?? '');
  },
  _ncTierColor() {
    const t = entry(this, 'namecolor', mine.tier);
    if (t && isHex(t.color)) return upper(t.color);
    const plan = this._mySubscription;
    return isHex(plan?.color) ? upper(plan.color) : null;
  },
  _ncExpiryText(state) {
    const s = state || mine;
    const date = s?.expires_at ? shortDate(s.expires_at) : '';
    return date ? `active until ${date}` : '';
  },
  _ncServicesPanelHtml() {
    const active = QVColorStudio._ncActive.call(this);
    if (!active || !catalogList(this, 'namecolor').length) return '';
    return '<div class="svc-section nc-panel"><div class="nc-panel-head">🎨 Custom Name Color</div>' +
      `<div class="nc-panel-name">${nameMarkup(this, active.color)}</div>` +
      `<div class="nc-panel-sub">${esc(subline(this, active))}</div>` +
      `<button type="button" class="btn btn-primary nc-open-studio">🎨 ${active.color ? 'Change color' : 'Pick my color'}</button></div>`;
  },
  _ncTierCardsHtml(opts) {
    const list = Array.isArray(opts?.catalog?.namecolor) ? opts.catalog.namecolor : catalogList(this, 'namecolor');
    return sorted(list.filter((t) => t && typeof t === 'object' && t.active !== false && hasId(t.id)))
      .map((t) => tierCard(this, t, opts || {})).join('');
  },
  _ncBindServicesPanel(root) {
    if (!root?.querySelectorAll) return;
    const apex = entry(this, 'user', 'apex');
    const named = (c) => {
      const name = c.querySelector('.svc-tier-name');
      return !!name && name.textContent === apex.name;
    };
    const anchor = apex ? [...root.querySelectorAll('.svc-tier-card')].find(named) : null;
    if (anchor) {
      let after = anchor;
      root.querySelectorAll('.nc-tier-card').forEach((card) => { after.after(card); after = card; });
    }
    root.querySelectorAll('.nc-open-studio').forEach((b) => {
      b.addEventListener('click', () => { QVColorStudio._openColorStudio.call(this); });
    });
    root.querySelectorAll('.nc-buy').forEach((b) => {
      b.addEventListener('click', () => { purchaseAwaited = true; });
    });
  },
  _openColorStudio() {
    if (!QVColorStudio._ncActive.call(this)) {
      const s = this.socket;
      if (s && typeof s.emit === 'function') s.emit('get-my-namecolor');
      return null;
    }
    return openStudio(this);
  },
};

// The studio for the member's own tier: its colours and names, painted and saved as the shop does.
function openStudio(host) {
  const tier = entry(host, 'namecolor', mine.tier);
  return Dialog.openStudio({
    free: mine.freePick !== false,
    palette: mine.palette || [],
    recent: mine.recent || [],
    current: mine.color,
    animate: mine.animate,
    tierName: tier?.name ? tier.name : 'Custom Name Color',
    tierColour: QVColorStudio._ncTierColor.call(host),
    defaultColour: DEFAULT_COLOUR,
    ownName: ownName(host),
    zIndex: (Number(call(host, '_getMaxFloatModalZ')) || 0) + 1000,
    paint(value) { return animAttrs(host, value); },
    socket() { return host.socket; },
    bringToFront(overlay) {
      if (typeof host._bringModalToFront === 'function') call(host, '_bringModalToFront', overlay);
    },
    onSaved(value, effective) {
      if (host.user) host.user.subColor = effective;
      paintHeaderName(host);
      const stops = NG.gradientStops(value);
      if (stops && host.user) NG.set(NG.UserMarkerColor(host.user.id, false), stops);
      call(host, '_ncOnMyColorChanged');
    },
  });
}

QVColorStudio._studio = {
  isOpen: Dialog.studioIsOpen,
  close: Dialog.closeStudio,
  highestReadable: Dialog.highestReadable,
  contrast: Dialog.contrast,
  readable: Dialog.readable,
  hsvHex: Dialog.hsvHex,
  state() { return mine; },
  reset() { Dialog.closeStudio(); mine = normalised(null); purchaseAwaited = false; },
};
