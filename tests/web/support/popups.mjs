// The lifecycle every popup of the page keeps, checked over the real page with presses as a user makes
// them: one open at a time, placed inside the window, closed by a press outside it and by Escape (a key
// it takes), and every listener it put on the document or the window taken away again.
import assert from 'node:assert/strict';
import { mock } from 'node:test';
import { press } from './dom.mjs';

// The size every popup reports: jsdom lays nothing out.
export const POPUP = { width: 200, height: 150 };

// Elements matching a selector report that rect; the rest jsdom's empty one.
export function fakeRects(win, rects) {
  const proto = win.HTMLElement.prototype;
  const own = proto.getBoundingClientRect;
  proto.getBoundingClientRect = function rect() {
    const hit = rects.find(([selector]) => this.matches(selector));
    if (!hit) return own.call(this);
    const { left = 0, top = 0, width, height } = hit[1];
    return { x: left, y: top, left, top, width, height, right: left + width, bottom: top + height };
  };
}

// The listeners put on the document and the window and not taken away since it was made.
function listenerLedger(win) {
  const live = [];
  const capture = (options) => (typeof options === 'boolean' ? options : !!options?.capture);
  const undo = [];
  for (const target of [win.document, win]) {
    const { addEventListener: add, removeEventListener: remove } = target;
    target.addEventListener = function watched(type, fn, options) {
      live.push({ target, type, fn, capture: capture(options) });
      return add.call(this, type, fn, options);
    };
    target.removeEventListener = function watched(type, fn, options) {
      const i = live.findIndex((l) => l.target === target && l.type === type && l.fn === fn && l.capture === capture(options));
      if (i >= 0) live.splice(i, 1);
      return remove.call(this, type, fn, options);
    };
    undo.push(() => Object.assign(target, { addEventListener: add, removeEventListener: remove }));
  }
  return { left: () => live.map((l) => `${l.target === win ? 'window' : 'document'} ${l.type}`), stop: () => undo.forEach((u) => u()) };
}

const escape = () => {
  const e = new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  (document.activeElement || document.body).dispatchEvent(e);
  return e;
};

// c: { name, open() (the user's presses that open it), toggles (opening again closes it), popup() (its
// element or null), shown(el) (default: in the page), place: [left, top] expected, nextFrame (placed a frame later), armMs (outside presses
// count from then), inside() (a part of it to press, default the popup), outside() (default the body) }.
// setTimeout must be mocked (mock.timers), and requestAnimationFrame run on it.
export function checkLifecycle(c) {
  const shown = () => {
    const el = c.popup();
    return !!el && (c.shown ? c.shown(el) : el.isConnected);
  };
  const ledger = listenerLedger(window);
  try {
    c.open();
    c.open();
    if (c.toggles) {
      assert.equal(shown(), false, `${c.name}: its button again closes it`);
      c.open();
    }
    assert.ok(shown(), `${c.name}: opens`);
    assert.equal(document.querySelectorAll(`#${c.popup().id || 'none'}, .${c.popup().classList[0]}`).length, 1, `${c.name}: one open`);
    if (c.armMs !== undefined) {
      press((c.outside || (() => document.body))());
      assert.ok(shown(), `${c.name}: the press that opened it does not close it`);
      mock.timers.tick(c.armMs);
    }
    if (c.nextFrame) mock.timers.tick(20);
    assert.deepEqual([c.popup().style.left, c.popup().style.top], c.place.map((n) => `${n}px`), `${c.name}: inside the window`);

    press(c.inside ? c.inside() : c.popup());
    assert.ok(shown(), `${c.name}: a press on it keeps it`);
    press((c.outside || (() => document.body))());
    assert.equal(shown(), false, `${c.name}: a press outside closes it`);

    c.open();
    if (c.armMs !== undefined) mock.timers.tick(c.armMs);
    const key = escape();
    assert.equal(shown(), false, `${c.name}: Escape closes it`);
    assert.equal(key.defaultPrevented, true, `${c.name}: and takes the key`);
    assert.deepEqual(ledger.left(), [], `${c.name}: every listener it added is gone`);
    press(document.body);
    assert.equal(escape().defaultPrevented, false, `${c.name}: closed, it takes no key`);
  } finally {
    ledger.stop();
  }
}
