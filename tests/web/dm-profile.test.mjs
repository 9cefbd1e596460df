// A partner's profile change in the conversation pop-out, with the home and the conversation features
// the pop-out runs: the header, the window's title, the partner record and the lines of the partner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CODE, at, dmTestHooks, history, lines, msg, open, part } from './support/dm.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { dmState } from '../../web/native/dm/dm-registry.js';
import { startHome } from '../../web/native/home/home.js';

startHome();
dmTestHooks();

const nameOf = (line) => line.querySelector('.dm-float-msg-name')?.textContent ?? null;
const avatarOf = (line) => {
  const box = line.querySelector('.dm-float-msg-avatar');
  return { classes: [...box.classList], initial: box.querySelector(':scope > .avatar-initial')?.textContent ?? null,
    picture: box.querySelector(':scope > .avatar-pic')?.getAttribute('src') ?? null };
};

test('a partner\'s new name, shape and picture reach the header, the title, the record and the partner\'s lines', async (t) => {
  const { fw, hub } = frameworkDouble({ label: `dm-${CODE}` });
  useFramework(fw);
  t.after(() => useFramework(null));
  const titles = () => hub.callsOf('plugin:window|set_title').map((c) => c.args.value);
  await open();
  await history([
    msg(1, { username: 'River' }),
    msg(2, { username: 'River', created_at: at(0, 9, 1) }),
    msg(3, { user_id: 1, username: 'Demo', created_at: at(0, 9, 2) }),
  ]);
  const [first, grouped, own] = lines();
  assert.ok(grouped.classList.contains('dm-float-msg-wrap-grouped'));

  runFeatures('user-profile-changed', { userId: 2, displayName: 'River Deep', username: 'river', avatarShape: 'squircle' });
  assert.equal(part('name').textContent, 'River Deep');
  assert.equal(titles().at(-1), 'River Deep');
  assert.equal(dmState(CODE).dmTarget.display_name, 'River Deep');
  assert.equal(nameOf(first), 'River Deep');
  assert.deepEqual(avatarOf(first), { classes: ['dm-float-msg-avatar', 'avatar-squircle'], initial: 'R', picture: null });
  assert.equal(grouped.querySelector('.dm-float-msg-avatar-spacer').childElementCount, 0, 'a grouped line keeps its empty column');
  assert.deepEqual([nameOf(own), avatarOf(own).initial], ['Demo', 'D'], 'the own lines are not the partner\'s');

  // A picture alone: the name and the shape stay.
  runFeatures('user-profile-changed', { userId: 2, avatar: 'https://cdn.test/r.png' });
  assert.deepEqual(avatarOf(first), { classes: ['dm-float-msg-avatar', 'avatar-squircle'], initial: null, picture: 'https://cdn.test/r.png' });
  assert.equal(part('modal').querySelector('.dm-float-avatar .avatar-pic').getAttribute('src'), 'https://cdn.test/r.png');
  assert.equal(part('modal').querySelectorAll('.dm-float-avatar .dm-float-online-dot').length, 1, 'the header keeps its online dot');
  assert.equal(nameOf(first), 'River Deep');

  // The local nickname wins in the title, the header and the lines.
  localStorage.setItem('zomel_nicknames', JSON.stringify({ 2: 'Bassist' }));
  runFeatures('user-profile-changed', { userId: 2, displayName: 'River Two' });
  assert.deepEqual([part('name').textContent, titles().at(-1), nameOf(first)], ['Bassist', 'Bassist', 'Bassist']);
  assert.equal(dmState(CODE).dmTarget.display_name, 'River Two');

  const count = titles().length;
  runFeatures('user-profile-changed', { userId: 7, displayName: 'Someone Else' });
  runFeatures('user-profile-changed', { userId: 2, bio: 'Plays bass' });
  assert.equal(titles().length, count, 'another user, or a bio, leaves the window alone');
  assert.equal(nameOf(first), 'Bassist');
});
