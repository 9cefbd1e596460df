// A pop-out draws with its kind's own style sheet exactly as it would with every sheet of the page,
// in Chromium against the local test chat server: each kind, once its view is shown and still, has
// the computed style of every element it draws (and of their ::before and ::after) read, then gets
// the sheets the page loads without a sheet of its kind added after its own, and is read again. The
// kind's sheet is a part of those sheets in their order, so the two reads differ only where it lacks
// a rule the kind uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';
import { until } from './support/wait.mjs';

const KINDS = [
  // [label, query, what shows the kind's view]
  ['wallet-self', 'wallet&code=self', () => !!document.querySelector('.wm-tx-desc')],
  ['profile-2', 'profile&code=2&name=River', () => document.body.innerText.includes('River')],
  ['dm-dm-demo-river', 'dm&code=dm-demo-river',
    () => document.querySelectorAll('#dm-float-messages-dm-demo-river .dm-float-msg-wrap[data-msg-id]').length >= 2],
  ['rooms-self', 'rooms&code=self', () => !!document.querySelector('#home-room-items .room-list-item')],
  ['settings-self', 'settings&code=self',
    () => document.querySelector('#native-settings-modal .settings-nav-item.active')?.getClientRects().length > 0],
  ['room-lobby', 'room&code=lobby', () => document.getElementById('room-float-modal-lobby')?.style.display === 'flex'
    && !!document.querySelector('#room-float-messages-lobby > *')],
];

// In the page: counts the changes to what the page draws from now on, so that a read can tell it saw a still page.
function watchChanges() {
  window.__lookChanges = 0;
  window.__lookChanged = [];
  // An attribute written again with the value it had changes nothing.
  const count = (list) => {
    for (const m of list) {
      if (m.type === 'attributes' && m.oldValue === m.target.getAttribute(m.attributeName)) continue;
      window.__lookChanges += 1;
      window.__lookChanged.push(`${m.type} ${m.target.id || m.target.className || m.target.nodeName} ${m.attributeName || ''}`);
    }
  };
  new MutationObserver(count).observe(document.body,
    { subtree: true, childList: true, attributes: true, attributeOldValue: true, characterData: true });
  new MutationObserver(count).observe(document.documentElement, { attributes: true, attributeOldValue: true });
}

// In the page: every drawn element's computed style (and its ::before/::after where it has one),
// by its path from the root, with every animation held at its start.
function readLook() {
  for (const a of document.getAnimations()) { a.pause(); a.currentTime = 0; }
  const look = {};
  const pathOf = (el) => {
    const parts = [];
    for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
      parts.unshift(`${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''}:${[...e.parentElement.children].indexOf(e)}`);
    }
    return parts.join('>') || 'html';
  };
  const styleOf = (cs) => Object.fromEntries([...cs].map((p) => [p, cs.getPropertyValue(p)]));
  for (const el of [document.documentElement, ...document.querySelectorAll('body, body *')]) {
    if (el !== document.documentElement && el !== document.body && el.getClientRects().length === 0) continue;
    const key = pathOf(el);
    look[key] = styleOf(getComputedStyle(el));
    for (const pseudo of ['::before', '::after']) {
      const cs = getComputedStyle(el, pseudo);
      if (cs.content !== 'none' && cs.content !== 'normal') look[`${key}${pseudo}`] = styleOf(cs);
    }
  }
  return { look, changes: window.__lookChanges, changed: window.__lookChanged.slice(-10) };
}

// In the page: the sheets the page loads when a kind has none of its own, added after the kind's.
async function addEverySheet(kind) {
  const data = document.querySelector('head script[data-kinds]').dataset;
  const list = (s) => s.trim().split(/\s+/);
  const names = [...(list(data.roomKinds).includes(kind) ? list(data.roomSheets) : []), ...list(data.sheets)];
  await Promise.all(names.map((name) => new Promise((resolve, reject) => {
    const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href: `css/${name}.css` });
    link.dataset.every = '';
    link.onload = resolve;
    link.onerror = () => reject(new Error(`css/${name}.css did not load`));
    document.head.append(link);
  })));
  return names.length;
}

// In the page: the sheets added above switched off (the kind's own sheet alone) or on again.
function everySheet(on) {
  for (const link of document.querySelectorAll('link[data-every]')) link.sheet.disabled = !on;
  return [...document.styleSheets].filter((sheet) => !sheet.disabled).map((sheet) => sheet.ownerNode.getAttribute('href'))
    .filter((href) => href && !href.startsWith('https://'));
}

// Waits until the page's change count has stayed the same for a second and a half of polls.
async function still(page, what) {
  let last = { changes: -1, since: 0 };
  await until(async () => {
    const changes = await page.evaluate(() => window.__lookChanges);
    if (changes !== last.changes) last = { changes, since: Date.now() };
    return Date.now() - last.since >= 1500;
  }, { timeoutMs: 20000, interval: 50, what: `${what} to be still` });
  return last.changes;
}

function differences(before, after) {
  const out = [];
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (!before[key] || !after[key]) { out.push(`${key}: ${before[key] ? 'no longer drawn' : 'drawn only with every sheet'}`); continue; }
    for (const [p, v] of Object.entries(before[key])) if (after[key][p] !== v) out.push(`${key} ${p}: ${v} -> ${after[key][p]}`);
  }
  return out;
}

test('each pop-out kind looks the same with its own sheet as with every sheet of the page', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  for (const [label, query, shown] of KINDS) {
    const kind = query.split('&')[0];
    const page = await h.open({ label, path: `index.html?popout=${query}`, session: demoSession(h.chat),
      local: { quelvane_server_active: h.chat.url } });
    await page.waitForFunction(shown, null, { timeout: 20000 });
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('head link[rel=stylesheet]')]
      .map((l) => l.getAttribute('href')).filter((h) => !h.startsWith('https://'))), ['css/style.css', `css/kinds/${kind}.css`],
    `${kind} loads its own sheet`);
    await page.evaluate(watchChanges);
    const changes = await still(page, kind);
    const own = await page.evaluate(readLook);
    assert.equal(own.changes, changes, `${kind} stayed still`);
    assert.ok(Object.keys(own.look).length > 20, `${kind} draws its view`);
    assert.ok(await page.evaluate(addEverySheet, kind) >= 7);
    const every = await page.evaluate(readLook);
    assert.deepEqual(every.changed.slice(10 - (every.changes - own.changes)), [], `${kind} stayed still while the sheets were added`);
    assert.deepEqual(differences(own.look, every.look).slice(0, 30), [], `${kind} with every sheet`);
    await page.close();
  }
  assert.deepEqual(h.errors, []);
});

test("each page of the settings window looks the same with the window's own sheet as with every sheet", async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open({ label: 'settings-self', path: 'index.html?popout=settings&code=self', session: demoSession(h.chat),
    local: { quelvane_server_active: h.chat.url } });
  await page.waitForFunction(KINDS.find(([label]) => label === 'settings-self')[2], null, { timeout: 20000 });
  await page.evaluate(watchChanges);
  const added = await page.evaluate(addEverySheet, 'settings');
  const targets = await page.evaluate(() => [...document.querySelectorAll('#native-settings-modal .settings-nav-item')]
    .filter((el) => el.getClientRects().length > 0).map((el) => el.dataset.target));
  assert.ok(targets.length >= 5, targets.join(' '));
  for (const target of targets) {
    await page.click(`#native-settings-modal .settings-nav-item[data-target="${target}"]`);
    await still(page, target);
    assert.deepEqual(await page.evaluate(everySheet, false), ['css/style.css', 'css/kinds/settings.css'], 'the kind\'s own sheet alone');
    const own = await page.evaluate(readLook);
    assert.equal((await page.evaluate(everySheet, true)).length, 2 + added, 'every sheet');
    const every = await page.evaluate(readLook);
    assert.ok(Object.keys(own.look).length > 20, `${target} draws its page`);
    assert.deepEqual(every.changed.slice(10 - (every.changes - own.changes)), [], `${target} stayed still`);
    assert.deepEqual(differences(own.look, every.look).slice(0, 30), [], `${target} with every sheet`);
  }
  assert.deepEqual(h.errors, []);
});
