// The pop-out side of the minimised previews: a DM, room or rooms pop-out watches its own minimised
// state and reports it, with its unread count and last lines, to the main window.
import { channelOf } from '../state/channels.js';
import { clientState, nickname } from '../state/client-state.js';
import { assetUrl } from '../net/api.js';
import { currentWindow, emitTo, listen } from '../host/framework.js';
import { popoutKind, queryParam } from '../host/window-kind.js';
import { byId } from '../util/dom.js';
import { quiet } from '../windows/window-factory.js';
import { avatarOf, colourHex, lineId, previewText, timeOfLine } from './preview-text.js';

export const REPORT_EVENT = 'quelvane-minprev';
export const REQUEST_EVENT = 'quelvane-minprev-req';
const ITEMS = 6;
const NAME_LOOKBACK = 80;
const REPORT_DELAY_MS = 450;
const TICK_MS = 1500;
const SETTLE_MS = 120;

const isSending = (id) => /^(?:sending-|sent-)/.test(String(id));
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
const firstNumber = (el) => (/\d+/.exec(el?.textContent || '') || [''])[0];

export const stripCount = (title) => String(title ?? '').replace(/^\(\d+\)\s/, '');

// The message list of this pop-out and its message lines.
function linesOf(kind, list) {
  if (!list) return [];
  const children = [...list.children];
  if (kind === 'dm') {
    return children.filter((el) => el.matches('.dm-float-msg-wrap') && lineId(el) !== null &&
      !el.matches('.dm-system-hidden, .user-blocked-hidden'));
  }
  return children.filter((el) => lineId(el) !== null &&
    ((el.matches('.message') && !el.matches('.user-blocked-hidden')) || el.matches('.system-message')));
}

const isSystemLine = (el) => el.matches('.system-message, .dm-gift-notice');

// A conversation's own lines carry the class its list gave them; a room line is own by its author.
function isOwnLineOfKind(kind, el) {
  if (kind === 'dm') return el.matches('.dm-float-msg-wrap-own');
  return clientState.me?.id !== undefined && el.dataset.userId === String(clientState.me.id);
}

const contentOf = (el) => el.querySelector('.message-content') || el;
const nameLineOf = (el) => el.querySelector('.dm-float-msg-name, .message-author');
const avatarElementOf = (el) => el.querySelector('.dm-float-msg-avatar, .message-avatar');

// One preview item per line; a DM line without its own name line borrows the nearest earlier one's.
function lineItem(kind, lines, at, freshIds) {
  const el = lines[at];
  const id = lineId(el);
  const fresh = !freshIds.has(String(id)) && !isSending(id);
  const ts = timeOfLine(el);
  if (isSystemLine(el)) return { sys: true, text: previewText(contentOf(el)), ts, fresh };
  let nameEl = nameLineOf(el);
  let avEl = avatarElementOf(el);
  if (kind === 'dm' && !nameEl) {
    for (let i = at - 1; i >= Math.max(0, at - NAME_LOOKBACK); i--) {
      const earlier = nameLineOf(lines[i]);
      if (earlier) {
        nameEl = earlier;
        avEl = avatarElementOf(lines[i]);
        break;
      }
    }
  }
  const item = {
    name: (nameEl?.textContent || '').trim(),
    color: colourHex(nameEl?.style?.color),
    av: avatarOf(avEl),
    own: isOwnLineOfKind(kind, el),
    ts,
    fresh,
    text: previewText(contentOf(el)),
  };
  if (kind === 'dm') item.buzz = el.matches('.dm-float-msg-wrap-buzz');
  else item.whisper = el.matches('.whisper-message');
  return item;
}

function roomListItems() {
  return [...document.querySelectorAll('#home-room-items .room-list-item')].slice(0, ITEMS).map((row) => ({
    name: (row.querySelector('.room-list-name')?.textContent || '').trim(),
    av: avatarOf(row.querySelector('.room-list-avatar')),
    text: (row.querySelector('.room-list-badges')?.textContent || '').replace(/\s+/g, ' ').trim(),
  }));
}

function pictureOrLetter(url, name) {
  if (typeof url === 'string' && url) return { src: assetUrl(url) };
  return { letter: Array.from(String(name || '?')).slice(0, 2).join('').toUpperCase() || '?', bg: '' };
}

export class MinimisedReporter {
  constructor({ kind = popoutKind(), code = queryParam('code'), win = currentWindow() } = {}) {
    this.kind = kind;
    this.code = kind === 'rooms' ? null : code;
    this.win = win;
    this.label = win?.label || '';
    this.minimized = false;
    this.since = 0;
    this.seen = new Set();
    this.baseTitle = '';
    this.lastTitle = null;
    this.observer = null;
    this.observed = null;
    this.pending = null;
    this.ticks = 0;
  }

  list() {
    if (this.kind === 'rooms') return byId('home-room-items');
    if (this.kind === 'dm') return byId(`dm-float-messages-${this.code}`) || byId('dm-float-messages');
    return byId(`room-float-messages-${this.code}`);
  }

  lines() {
    return this.kind === 'rooms' ? [] : linesOf(this.kind, this.list());
  }

  observe() {
    const list = this.list();
    if (!list || list === this.observed || typeof MutationObserver !== 'function') return;
    this.observer?.disconnect();
    this.observed = list;
    this.observer = new MutationObserver(() => this.changed());
    this.observer.observe(list, { childList: true });
  }

  changed() {
    if (!this.minimized || this.pending) return;
    this.pending = setTimeout(() => {
      this.pending = null;
      if (this.minimized) this.report();
    }, REPORT_DELAY_MS);
  }

  async check() {
    const minimized = (await quiet(() => this.win.isMinimized())) === true;
    if (minimized && !this.minimized) {
      this.minimized = true;
      this.since = Date.now();
      this.seen = new Set(this.lines().map((el) => String(lineId(el))));
      const title = (await quiet(() => this.win.title())) || queryParam('title') || document.title;
      this.baseTitle = stripCount(title);
      this.lastTitle = null;
      this.observe();
      await this.report();
    } else if (!minimized && this.minimized) {
      this.minimized = false;
      this.since = 0;
      this.seen = new Set();
      await this.report();
    } else {
      this.observe();
    }
  }

  describe() {
    const ch = this.code ? channelOf(this.code) : null;
    if (this.kind === 'rooms') {
      const n = document.querySelectorAll('#home-room-items .room-list-item').length;
      return { title: 'Available Rooms', subtitle: n ? plural(n, 'room') : 'Rooms', av: { letter: '#', bg: '' } };
    }
    if (this.kind === 'dm') {
      const partner = ch?.dm_target || {};
      const name = partner.id !== undefined ? nickname(partner.id, partner.display_name || partner.username || '') : '';
      const online = partner.id !== undefined && clientState.onlineUsers.has(Number(partner.id));
      return { title: name || this.baseTitle, subtitle: online ? 'Online' : 'Direct message', online,
        av: pictureOrLetter(partner.avatar, name || this.baseTitle) };
    }
    const users = firstNumber(byId(`room-float-usercount-${this.code}`));
    const cameras = firstNumber(byId(`room-float-camera-count-${this.code}`)) || '0';
    let subtitle = users ? `${users} online` : '';
    if (subtitle && cameras !== '0') subtitle += ` · ${cameras} camera${cameras === '1' ? '' : 's'}`;
    return { title: ch?.name || this.baseTitle, subtitle: subtitle || 'Room', av: pictureOrLetter(ch?.avatar, '#') };
  }

  fullReport() {
    const lines = this.lines();
    let unread = 0;
    for (const el of lines) {
      const id = lineId(el);
      if (this.seen.has(String(id)) || isSending(id) || isSystemLine(el) || isOwnLineOfKind(this.kind, el)) continue;
      unread += 1;
    }
    const items = this.kind === 'rooms' ? roomListItems()
      : lines.slice(-ITEMS).map((_, i, tail) => lineItem(this.kind, lines, lines.length - tail.length + i, this.seen));
    return { label: this.label, kind: this.kind, code: this.code || undefined, minimized: true, since: this.since, unread,
      at: Date.now(), ...this.describe(), items };
  }

  async setTitle(title) {
    if (title === this.lastTitle) return;
    this.lastTitle = title;
    await quiet(() => this.win.setTitle(title));
  }

  async report() {
    if (this.minimized) {
      const r = this.fullReport();
      emitTo('main', REPORT_EVENT, r);
      await this.setTitle(r.unread > 0 ? `(${r.unread}) ${this.baseTitle}` : this.baseTitle);
    } else {
      emitTo('main', REPORT_EVENT, { label: this.label, kind: this.kind, code: this.code || undefined, minimized: false });
      if (this.baseTitle) await this.setTitle(this.baseTitle);
    }
  }

  gone() {
    emitTo('main', REPORT_EVENT, { label: this.label, gone: true });
  }

  start() {
    const soon = () => setTimeout(() => this.check(), SETTLE_MS);
    document.addEventListener('visibilitychange', () => this.check());
    window.addEventListener('focus', () => { this.check(); soon(); });
    window.addEventListener('blur', soon);
    window.addEventListener('resize', () => this.check());
    window.addEventListener('pagehide', () => this.gone());
    quiet(() => this.win.onFocusChanged(soon));
    listen(REQUEST_EVENT, () => this.report());
    this.timer = setInterval(() => {
      this.ticks += 1;
      const idle = this.minimized || document.visibilityState === 'hidden' || !document.hasFocus();
      if (idle || this.ticks % 4 === 0) this.check();
    }, TICK_MS);
    this.check();
    return this;
  }
}
