// Benchmark of the friends panel and profile changes in Chromium: a user with 2,000 friends takes a
// burst of 500 presence and status events (time until the panel shows the last one, panel redraws
// per burst), and one "user-profile-changed" of a user who is no friend reaches 1,000 messages on screen.
//   node bench/people.mjs [--runs N]
import { startHarness, demoSession } from '../tests/e2e/support/harness.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 5;
const FRIENDS = 2000;
const BURST = 500;
const MESSAGES = 1000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function seedFriends(state) {
  for (let i = 0; i < FRIENDS; i++) {
    const id = 1000 + i;
    state.users.set(`friend${i}`, { id, username: `friend${i}`, password: 'x', displayName: `Friend ${i}`, status: 'online',
      statusText: `status ${i}`, avatar: null, roles: [], permissions: [] });
    state.friendships.push({ a: 1, b: id, status: 'accepted', requester: 1 });
  }
}

async function once() {
  const h = await startHarness({ openCreatedWindows: false });
  try {
    seedFriends(h.chat.state);
    const page = await h.open({ session: demoSession(h.chat) });
    await page.waitForFunction((n) => document.querySelectorAll('.friend-row[data-friend-id]').length > n, FRIENDS,
      { timeout: 60000 });
    await page.evaluate(() => {
      window.__redraws = 0;
      new MutationObserver((records) => { window.__redraws += records.filter((r) => r.type === 'childList').length; })
        .observe(document.getElementById('friends-list-offline'), { childList: true });
    });
    // Half the events bring friends online, half change their statuses; the last one is a status.
    const push = (event, payload) => h.chat.commands.push('demo', event, payload);
    push('global-online-users', { userIds: [1] });
    await page.waitForFunction(() => window.__redraws > 0);
    await page.evaluate(() => { window.__redraws = 0; });
    const started = Date.now();
    for (let i = 0; i < BURST; i++) {
      const id = 1000 + (i % FRIENDS);
      if (i % 2 === 0) push('friend:presence', { userId: id, online: true, display_name: `Friend ${i}`, username: `friend${i}` });
      else push('friend-status-changed', { userId: id, status: 'away', statusText: `burst ${i}` });
    }
    const lastId = 1000 + ((BURST - 1) % FRIENDS);
    await page.waitForFunction(({ id, text }) => document.querySelector(`.friend-row[data-friend-id="${id}"] .friend-status-text`)
      ?.textContent === text, { id: lastId, text: `burst ${BURST - 1}` }, { timeout: 120000, polling: 'raf' });
    const settle = Date.now() - started;
    const redraws = await page.evaluate(() => window.__redraws);

    await page.evaluate((n) => {
      const list = document.createElement('div');
      list.id = 'bench-messages';
      for (let i = 0; i < n; i++) {
        list.insertAdjacentHTML('beforeend', `<div class="message" data-user-id="${i % 2 ? 3 : 4}">` +
          '<div class="message-avatar avatar-circle"><span class="avatar-initial">F</span></div><span class="message-author">Friend</span></div>');
      }
      document.body.appendChild(list);
    }, MESSAGES);
    const sent = Date.now();
    push('user-profile-changed', { userId: 3, displayName: 'Renamed Member', avatarShape: 'hex' });
    await page.waitForFunction(() => [...document.querySelectorAll('#bench-messages [data-user-id="3"] .message-author')]
      .every((e) => e.textContent === 'Renamed Member'), null, { timeout: 60000, polling: 'raf' });
    const profile = Date.now() - sent;
    return { settle, redraws, profile };
  } finally {
    await h.close();
  }
}

const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
const row = (name, key, unit) => `${name.padEnd(58)} ${String(median(results.map((r) => r[key]))).padStart(8)} ${unit}`;
process.stdout.write([
  `people benchmark, median of ${runs} runs (Chromium, ${FRIENDS} friends)`,
  row(`burst of ${BURST} presence and status events: time to settle`, 'settle', 'ms'),
  row(`burst of ${BURST} events: redraws of the offline list`, 'redraws', ''),
  row(`"user-profile-changed" over ${MESSAGES} messages on screen`, 'profile', 'ms'),
].join('\n') + '\n');
