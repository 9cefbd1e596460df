// Every destructive administration step that asks first, refused every way its question can be
// refused (declined, closed, left to time out), sends nothing; the same step answered yes sends its
// request once, so each row shows that its question stands between the button and the server.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { serverSocket } from './support/server-events.mjs';
import { flush, tick } from './support/wait.mjs';
import { startAdmin } from '../../web/native/admin/start-admin.js';
import { directory, closeMembersDirectory, openMembersDirectory } from '../../web/native/admin/members-directory.js';
import { openRoleManager } from '../../web/native/admin/role-manager.js';
import { closeSubscriptionsPanel, openSubscriptionsPanel } from '../../web/native/admin/subscriptions-panel.js';
import { openRevokeColours } from '../../web/native/people/moderation-colours.js';
import { openUserMenu, startUserMenu } from '../../web/native/people/user-menu.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { resetNotifications } from '../../web/native/state/notifications.js';

installDom();
window.CSS ??= { escape: (s) => s };
globalThis.CSS = window.CSS;
startAdmin();
startUserMenu();

const $ = (id) => document.getElementById(id);
const q = (sel) => document.querySelector(sel);
let socket;

beforeEach(() => {
  mock.timers.reset();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: Date.parse('2026-05-01T12:00:00Z') });
  resetClientState();
  resetNotifications();
  closeMembersDirectory();
  closeSubscriptionsPanel();
  for (const id of ['role-modal', 'admin-action-modal', 'native-dialog']) if ($(id)) $(id).style.display = 'none';
  for (const el of document.querySelectorAll('.aml-channel-picker, #revoke-color-dialog, #transfer-admin-dialog, .user-context-menu')) el.remove();
  Object.assign(directory, { members: null, callerPerms: {}, requestNo: 0, drawn: 0, filtered: [] });
  clientState.me = { id: 3, username: 'admin', isAdmin: true, effectiveLevel: 100, permissions: [] };
  clientState.friends = [{ friend_id: 7, username: 'river', status: 'accepted', direction: 'sent' }];
  socket = serverSocket();
});
afterEach(() => mock.timers.reset());

// The server's answers to what the windows ask for on their way to the step.
function answerAsked() {
  for (const e of socket.emitted) {
    if (!e.ack || e.answered) continue;
    e.answered = true;
    if (e.event === 'get-all-members') {
      e.ack({ success: true, members: [{ id: 7, username: 'river', displayName: 'River', roles: [], channelList: [{ id: 20, name: 'Lobby' }] }],
        callerPerms: { canBan: true, canKick: true }, allChannels: [{ id: 20, name: 'Lobby' }] });
    } else if (e.event === 'get-roles') {
      e.ack({ success: true, roles: [{ id: 5, name: 'Helper', level: 10, color: '#22CC88', permissions: [] }] });
    } else if (e.event === 'admin-get-user-colors') {
      e.ack({ success: true, holdings: { user: { color: '#3BA7FF', name: 'Ocean', expires_at: null },
        rooms: [{ room_id: 10, room_name: 'Lobby', color: '#22CC88', name: 'Mint', expires_at: null }] } });
    } else {
      e.ack({ success: true });
    }
  }
}
async function settle() {
  for (let i = 0; i < 3; i += 1) {
    answerAsked();
    await flush();
  }
}
async function memberAction(label) {
  openMembersDirectory();
  await settle();
  await tick(50);
  q(`#all-members-list .aml-row[data-user-id="7"] [data-action="${label}"]`).click();
  await flush();
}
async function roleManager() {
  openRoleManager();
  await settle();
  q('#role-list .role-row, #role-list [data-role-id]').click();
}
async function subscriptions(tab) {
  openSubscriptionsPanel();
  socket.fire('admin-subscriptions', [{ user_id: 7, username: 'river', tier: 'gold', sub_type: 'user', expires_at: null }]);
  if (tab === 'gcash') {
    $('subs-badge-gcash').click();
    socket.fire('admin-gcash-payments', [{ ref_code: 'GC-1', tier: 'gold', sub_type: 'user', username: 'river', status: 'pending',
      amount_php: 99 }]);
  }
  await flush();
}
async function revokeColours() {
  openRevokeColours({ userId: 7, name: 'River' });
  await settle();
}
const buttonIn = (root, text) => [...(typeof root === 'string' ? q(root) : root).querySelectorAll('button')].find((b) => b.textContent === text);
const menuEntry = async (label) => {
  openUserMenu({ clientX: 0, clientY: 0 }, 7, null);
  await flush();
  [...document.querySelectorAll('.user-context-menu button')].find((b) => b.textContent === label).click();
  await flush();
};

// The client's own question (title, text, OK and Cancel) answered each way.
const shared = () => $('native-dialog').style.display !== 'none';
const DIALOG = {
  yes: () => $('native-dialog-ok').click(),
  Cancel: () => $('native-dialog-cancel').click(),
  Escape: () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
  'a click beside it': () => $('native-dialog').click(),
};
const asked = (words) => () => {
  assert.ok(shared(), 'the question is up');
  assert.equal($('native-dialog-text').textContent, words);
};

// step; how it is reached; the questions on its way, each [check it is up, { answer name: answer }];
// the requests a yes sends.
const STEPS = [
  { step: 'deleting a member from the server', reach: () => memberAction('Delete from Server'), sends: ['delete-user'],
    questions: [
      ['the deletion dialog', () => assert.equal($('admin-action-title').textContent, 'Delete User — River'), {
        yes: () => $('confirm-admin-action-btn').click(),
        Cancel: () => $('cancel-admin-action-btn').click(),
        'a click beside it': () => $('admin-action-modal').click(),
      }],
      ['the second question', asked('Permanently delete this account? This cannot be undone.'), DIALOG],
    ] },
  { step: 'banning a member', reach: () => memberAction('Ban'), sends: ['ban-user'],
    questions: [['the ban dialog', () => assert.equal($('admin-action-title').textContent, 'Ban — River'), {
      yes: () => $('confirm-admin-action-btn').click(),
      Cancel: () => $('cancel-admin-action-btn').click(),
      'a click beside it': () => $('admin-action-modal').click(),
    }]] },
  { step: 'removing a member from channels', reach: () => memberAction('Remove from Channel'), sends: ['remove-from-channel'],
    questions: [['the channel picker', () => assert.ok(q('.aml-channel-picker')), {
      yes: () => { q('.aml-channel-picker input[value="20"]').click(); buttonIn('.aml-channel-picker', 'Remove').click(); },
      Cancel: () => buttonIn('.aml-channel-picker', 'Cancel').click(),
      'a click beside it': () => q('.aml-channel-picker').click(),
      'Remove with no channel ticked': () => { buttonIn('.aml-channel-picker', 'Remove').click(); buttonIn('.aml-channel-picker', 'Cancel').click(); },
    }]] },
  { step: 'deleting a role', reach: async () => { await roleManager(); $('role-delete-btn').click(); }, sends: ['delete-role'],
    questions: [['its question', asked('Delete this role? This cannot be undone.'), DIALOG]] },
  { step: 'resetting the roles to the defaults', reach: async () => { await roleManager(); $('reset-roles-btn').click(); },
    sends: ['reset-roles-to-default'],
    questions: [['its question', asked('This replaces all custom roles with deployment defaults. Continue?'), DIALOG]] },
  { step: 'revoking a subscription', reach: async () => { await subscriptions('user'); q('#subs-list-user .subs-revoke').click(); },
    sends: ['admin-revoke-subscription', 'admin-get-subscriptions'],
    questions: [['its question', asked('Revoke this subscription?'), DIALOG]] },
  { step: 'approving a GCash payment', reach: async () => { await subscriptions('gcash'); buttonIn('#subs-list-gcash', 'Approve').click(); },
    sends: ['admin-approve-gcash-payment'], questions: [['its question', asked('Approve GCash payment GC-1?'), DIALOG]] },
  { step: 'rejecting a GCash payment', reach: async () => { await subscriptions('gcash'); buttonIn('#subs-list-gcash', 'Reject').click(); },
    sends: ['admin-reject-gcash-payment'], questions: [['its reason', asked('Reason for rejecting GC-1 (optional):'), DIALOG]] },
  { step: 'revoking a colour', reach: async () => { await revokeColours(); q('#revoke-color-dialog .revoke-color-row button').click(); },
    sends: ['admin-revoke-color'],
    questions: [['the armed button', () => assert.ok(q('#revoke-color-dialog .revoke-color-armed')), {
      yes: async () => { await tick(3480); q('#revoke-color-dialog .revoke-color-row button').click(); },
      'its 3.5 s passing, then one click': async () => { await tick(3500); q('#revoke-color-dialog .revoke-color-row button').click(); },
      Escape: () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
    }]] },
  { step: 'revoking every colour', reach: async () => { await revokeColours(); buttonIn('#revoke-color-dialog', 'Revoke All (2)').click(); },
    sends: ['admin-revoke-color'],
    questions: [['the armed button', () => assert.ok(buttonIn('#revoke-color-dialog', 'Confirm Revoke All')), {
      yes: async () => { await tick(3480); buttonIn('#revoke-color-dialog', 'Confirm Revoke All').click(); },
      'its 3.5 s passing, then one click': async () => { await tick(3500); buttonIn('#revoke-color-dialog', 'Revoke All (2)').click(); },
      Close: () => buttonIn('#revoke-color-dialog', 'Close').click(),
    }]] },
  { step: 'removing a friend', reach: () => menuEntry('Remove Friend'), sends: ['remove-friend'],
    questions: [['its question', asked('Remove river from your friends list?'), DIALOG]] },
  { step: 'blocking a user', reach: () => menuEntry('Block User'), sends: ['block-user'],
    questions: [['its question', () => assert.match($('native-dialog-text').textContent, /^Block river\?/), DIALOG]] },
];

test('a destructive step refused at any of its questions sends nothing; yes to all sends it', async (t) => {
  for (const { step, reach, sends, questions } of STEPS) {
    // Each question refused in turn every way it can be, with yes to the ones before it; then yes to all.
    const paths = [];
    questions.forEach(([, , answers], at) => {
      for (const how of Object.keys(answers).filter((a) => a !== 'yes')) paths.push({ refusedAt: at, how });
    });
    paths.push({ refusedAt: -1, how: 'yes' });
    for (const { refusedAt, how } of paths) {
      const name = refusedAt < 0 ? `${step}: yes to every question` : `${step}: ${questions[refusedAt][0]} refused by ${how}`;
      await t.test(name, async () => {
        const outcome = ({ event }) => sends.includes(event);
        await reach();
        const from = socket.emitted.length;
        for (const [at, [, isUp, answers]] of questions.entries()) {
          isUp();
          await answers[refusedAt === at ? how : 'yes']();
          await flush();
          if (refusedAt === at) break;
        }
        await settle();
        await tick(1000);
        const sent = socket.emitted.slice(from).filter(outcome).map((e) => e.event);
        assert.deepEqual(sent, refusedAt < 0 ? sends : []);
      });
    }
  }
});
