// Hostile text in the administration views: names, statuses, rooms, roles, audit details, gifts,
// emoji codes and guild names reach the page as text, never as elements or handlers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { HOSTILE } from './support/people.mjs';
import { clientState } from '../../web/native/state/client-state.js';
import { buildMemberRow } from '../../web/native/admin/member-row.js';
import { drawMemberProfile } from '../../web/native/admin/member-profile.js';
import { drawRolePreviews } from '../../web/native/admin/admin-panel.js';

installDom();

// Elements the views make are plain ones; anything that could run is a finding.
function findings(root) {
  const out = [];
  for (const el of root.querySelectorAll('*')) {
    if (['script', 'svg', 'iframe', 'object', 'embed', 'a', 'style'].includes(el.localName)) out.push(`element ${el.localName}`);
    for (const a of el.attributes) if (/^on/i.test(a.name) || (/^(href|src)$/.test(a.name) && /javascript:/i.test(a.value))) out.push(`${el.localName}[${a.name}]`);
    if (el.localName === 'img' && el.getAttribute('src') && !/^https?:\/\//.test(el.getAttribute('src'))) out.push('img src');
  }
  return out;
}

test('a member row and the profile card keep every hostile field as text', () => {
  clientState.me = { id: 3, isAdmin: true };
  for (const bad of HOSTILE) {
    const m = { id: 7, username: bad, displayName: bad, statusText: bad, avatar: 'javascript:window.__pwned=1', subLabel: bad,
      roles: [{ name: bad, color: '#fff" onclick="x' }], currentRooms: [{ name: bad }], ip: bad, mac: bad,
      country: { name: bad, city: bad, flag: bad }, channels: 1, channelList: [{ id: 1, name: bad }], qvBalance: 5, createdAt: bad };
    const row = buildMemberRow(m, { me: clientState.me, perms: { canBan: true, canViewProfile: true }, allChannels: [], openChips: new Set(['7']) });
    document.body.append(row);
    assert.deepEqual(findings(row), [], bad);
    assert.equal(row.querySelector('.aml-name').textContent, bad);
    assert.equal(row.querySelector('.aml-room-chip').textContent, `📍 ${bad}`);
    assert.ok(row.querySelector('.aml-badge.is-role').textContent === bad);
    assert.equal(row.querySelector('.aml-joined').textContent, 'Joined —');
    row.remove();
    const card = document.createElement('div');
    drawMemberProfile(card, { ...m, bio: bad, banned: { at: bad, by: bad, reason: bad }, online: true,
      services: [{ name: bad, color: 'red;background:url(x)', type: bad, room: bad, expiresAt: bad }] });
    assert.deepEqual(findings(card), [], bad);
    assert.ok(card.textContent.includes(`— ${bad}`));
    assert.equal(card.querySelector('.mp-service-name').getAttribute('style'), null);
  }
  assert.equal(globalThis.window.__pwned, undefined);
});

test('role previews keep names as text', () => {
  drawRolePreviews(HOSTILE.map((name) => ({ name, color: 'x" onclick="y' })));
  const box = document.getElementById('roles-list-preview');
  assert.deepEqual(findings(box), []);
  assert.deepEqual([...box.children].map((b) => b.textContent), HOSTILE.slice(0, 8));
});
