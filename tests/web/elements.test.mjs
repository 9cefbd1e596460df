// The one element builder and the one button builder: classes, texts as text, tooltips, names and clicks.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { button, el, option } from '../../web/native/ui/elements.js';

beforeEach(() => installDom({ html: '<!doctype html><body></body>' }));

test('el builds an element with its class and its text, which stays text', () => {
  const cases = [
    [['div'], { tag: 'DIV', className: '', text: '', children: 0 }],
    [['span', 'a b'], { tag: 'SPAN', className: 'a b', text: '', children: 0 }],
    [['p', '', 'plain'], { tag: 'P', className: '', text: 'plain', children: 0 }],
    [['b', 'x', '<img src=x onerror=alert(1)>'], { tag: 'B', className: 'x', text: '<img src=x onerror=alert(1)>', children: 0 }],
    [['span', 'n', 42], { tag: 'SPAN', className: 'n', text: '42', children: 0 }],
    [['span', null, null], { tag: 'SPAN', className: '', text: '', children: 0 }],
    [['span', undefined, ''], { tag: 'SPAN', className: '', text: '', children: 0 }],
  ];
  for (const [args, want] of cases) {
    const e = el(...args);
    assert.deepEqual({ tag: e.tagName, className: e.className, text: e.textContent, children: e.children.length }, want,
      JSON.stringify(args));
  }
});

test('button: class first, then its text; a title, a label for a glyph, and a click handler', () => {
  const clicked = [];
  const cases = [
    [['btn', 'Save'], { className: 'btn', text: 'Save', title: '', label: null }],
    [['btn', 'Save', { title: 'Keep it' }], { className: 'btn', text: 'Save', title: 'Keep it', label: null }],
    [['x-close', '×', { label: 'Close' }], { className: 'x-close', text: '×', title: 'Close', label: 'Close' }],
    [['x', '×', { label: 'Close', title: 'Close the window' }], { className: 'x', text: '×', title: 'Close the window', label: 'Close' }],
    [['', '<b>no</b>', { onClick: () => clicked.push('on') }], { className: '', text: '<b>no</b>', title: '', label: null }],
  ];
  for (const [args, want] of cases) {
    const b = button(...args);
    assert.equal(b.tagName, 'BUTTON');
    assert.equal(b.type, 'button', 'never submits a form');
    assert.equal(b.children.length, 0);
    assert.deepEqual({ className: b.className, text: b.textContent, title: b.title, label: b.getAttribute('aria-label') }, want,
      JSON.stringify(args));
    b.click();
  }
  assert.deepEqual(clicked, ['on'], 'only the button given a handler runs one');
});

test('option keeps its label as text and its value', () => {
  const o = option('<i>Default</i>', '');
  assert.deepEqual([o.tagName, o.textContent, o.value, o.children.length], ['OPTION', '<i>Default</i>', '', 0]);
});
