// The seams as the assembled client wires them: every window kind, started as the entry script starts
// it, provides each seam its features can call (the kinds that lack a feature are named next to the
// defaults), handles each server event whose effect it shows and has on its page every element its
// code looks up (the elements a kind goes without are named below); and, read from the modules
// themselves, every declared seam is both provided and called, through forms this reading follows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { JSDOM } from 'jsdom';
import { mainPage, root } from './support/dom.mjs';
import { copyOf, formText, HOLE, sameShape, scanElements } from './support/element-scan.mjs';
import { clientModules, scanSeams, withoutComments } from './support/seam-scan.mjs';
import { SEAM_KINDS, seams } from '../../web/native/core/seams.js';
import { EVENT_TABLE } from '../../web/native/net/events/table.js';
import { featuresOf, FEATURE_NAMES } from '../../web/native/kind-starts.js';
import { sectionsDropped } from '../../web/native/page-sections.js';
import { POPOUT_KINDS } from '../../web/native/host/window-kind.js';
import { popoutSize } from '../../web/native/windows/popout-options.js';

const run = promisify(execFile);
const KINDS = ['main', ...POPOUT_KINDS];
const DECLARED = Object.keys(seams);

// The kinds in which a seam must be provided (when the code a kind loads can call it).
const starts = (kind, feature) => featuresOf(kind).some(([name]) => name === feature);
const needsIn = (name) => {
  const k = SEAM_KINDS[name];
  if (!k) return KINDS;
  if (k.with) return KINDS.filter((kind) => starts(kind, k.with));
  return k.only ? k.only : KINDS.filter((kind) => !k.except.includes(kind));
};

// "name: the kinds" lines, a kind list that is all of them said once.
const report = (byName, all) => [...byName].map(([name, kinds]) =>
  `  ${name}: ${kinds.length === all(name).length && all(name) === KINDS ? 'every window kind' : kinds.join(', ')}`).join('\n');

test('the table of kinds names real seams, real kinds and real features, each with only, except or with; every pop-out kind has its size and its starts', () => {
  for (const [name, k] of Object.entries(SEAM_KINDS)) {
    assert.ok(DECLARED.includes(name), `${name} is a seam`);
    assert.equal(('only' in k) + ('except' in k) + ('with' in k), 1, `${name}: only, except or with`);
    if (k.with) assert.ok(FEATURE_NAMES.includes(k.with), `${name}: ${k.with} is a feature`);
    else for (const kind of k.only || k.except) assert.ok(KINDS.includes(kind), `${name}: ${kind} is a window kind`);
  }
  for (const kind of KINDS) assert.ok(featuresOf(kind, { strict: true }), `${kind} has its starts`);
  assert.equal(new Set(KINDS).size, KINDS.length);
  for (const kind of POPOUT_KINDS) assert.ok(popoutSize(kind), `${kind} has a window size`);
});

// The server events of the table by the window kinds that show their effect: after its start, each of
// those kinds has a feature's handler for the event (the table's own share alone is not the effect).
const ROOM_WINDOWS = ['main', 'room'];
const ROOM_LIST = ['main', 'rooms'];
const MESSAGE_VIEWS = ['main', 'room', 'dm'];
// The wallet, the profile and the rooms list show their one panel, with what the economy draws in it
// (balances, what is bought and given, name colours, patron tiers, room colours and crowns) and, the
// profile, its user: no friends, conversations, notice list, chat text or own status. A gift card is
// shown once across the windows, in the main window at least.
const PANELS = ['wallet', 'profile', 'rooms'];
const PEOPLE_VIEWS = KINDS.filter((kind) => !PANELS.includes(kind));
const SHOWN_BY = [
  // Every window draws the own record, its subscriptions, the wallet and name colours, and ends with the
  // session.
  [KINDS, ['force-logout', 'banned', 'renamed', 'badge-display-updated', 'server-settings', 'server-setting-changed',
    'my-subscription', 'my-room-subscription', 'my-crown-subscription', 'my-room-crown-subscription', 'my-id-subscriptions',
    'my-highlight-subscriptions', 'my-voicerec-subscription', 'my-gif-subscription', 'my-soundfx-subscription',
    'my-badge-subscriptions', 'my-highlight-subscription', 'user-sub-updated', 'user-highlight-updated', 'wallet-balance',
    'wallet-credited', 'wallet-coins-credited', 'wallet-coins-updated', 'wallet-purchase-success', 'wallet-insufficient',
    'wallet-history', 'gcash-payment-rejected', 'soundfx-access-changed', 'studio-access-changed', 'my-namecolor',
    'namecolor-gradients', 'rankings-updated']],
  [[...PEOPLE_VIEWS, 'profile'], ['user-profile-changed', 'user-profile']],
  // Every other window draws people, their names, colours and pictures, the gifts of the user menus, the
  // notice list and the gift cards.
  [PEOPLE_VIEWS, ['session-info', 'status-updated', 'roles-updated', 'reports-count', 'user-privacy-setting-updated',
    'user-search-results', 'global-online-users', 'friend:presence', 'friends-list', 'friend-request-received',
    'friend-request-sent', 'friend-request-accepted', 'friend-removed', 'friend-status-changed', 'blocked-users-list',
    'ignored-users-list', 'user-blocked', 'user-unblocked', 'user-ignored', 'user-unignored', 'channels-list',
    'gift-color-received', 'gift-badge-received', 'gift-crown-received', 'gift-highlight-received', 'gift-namecolor-received',
    'gift-room-color-received', 'gift-room-crown-received', 'mic-gift-fx', 'emoji-categories-updated', 'emoji-picks-updated',
    'emoji-updated', 'notification:new', 'notification:read', 'notification:clear', 'notification:count',
    'notification:bulk']],
  // Chat text: the fonts, the default text style, the lines of rooms and conversations.
  [[...MESSAGE_VIEWS, 'settings'], ['fonts-updated']],
  [MESSAGE_VIEWS, ['preferences', 'new-message', 'message-history', 'message-edited', 'message-deleted', 'reactions-updated']],
  // The room list, and the records its rows and My Connections' favourites show.
  [ROOM_LIST, ['channel-created', 'channel-user-counts', 'active-rooms']],
  [[...ROOM_LIST, 'room'], ['channel-renamed', 'room:settings_updated', 'room:sub_updated']],
  [[...ROOM_LIST, 'room', 'connections'], ['channel-avatar-changed']],
  [[...ROOM_LIST, 'room', 'dm', 'connections'], ['channel-deleted']],
  [[...ROOM_WINDOWS, 'connections'], ['room-favorited', 'room-unfavorited']],
  // Room windows: header, moderation, options, members, lines, voice, cameras, games.
  [ROOM_WINDOWS, ['channel-topic-changed', 'room-options-data', 'room-logs-data', 'room:enforcer-updated', 'room:user_banned',
    'room:user_kicked', 'room:invisible-blocked', 'room:user_disabled', 'room:user_enabled', 'room:user-restriction-updated',
    'global-announcement', 'global-announcement-rescinded', 'whisper-message', 'whisper-deleted', 'message-pinned',
    'message-unpinned', 'message-archived', 'message-unarchived', 'user-typing', 'online-users', 'room-modal-online-users',
    'link-preview-ready', 'voice-users-update', 'mic-owner-update', 'mic-locked', 'mic-unlocked', 'raised-hands-update',
    'pod-speaking-update', 'voice-refresh-requested', 'active-webcam-users', 'webcam-started', 'webcam-stopped',
    'webcam-viewers-update', 'stream-viewers-update', 'ntt-state', 'ntt-active', 'ntt-round-win', 'trivia-loading',
    'trivia-load-error', 'trivia-state', 'trivia-active', 'room-trivia-batches-updated']],
  [['main', 'room', 'karaoke', 'music'], ['music-shared', 'music-queue-update', 'music-stopped', 'music-control', 'music-seek',
    'music-search-results']],
  // Conversations: the pop-out of each, which the main window opens.
  [['dm'], ['dm-message-read', 'dm-friends-grace']],
  [['main', 'dm'], ['dm-buzz']],
  [['main'], ['dm-opened', 'offline-dms', 'room-invitation', 'room-invite-received', 'remote-control-request',
    'remote-control-response', 'remote-offer', 'remote-answer', 'remote-ice-candidate', 'remote-control-end']],
  // Administration: the settings window's Admin pages and managers, the subscriptions window.
  [['main', 'settings'], ['gifts-updated', 'gatekeeper-list', 'gatekeeper-user-search-results', 'account-created',
    'admin-username-availability', 'admin-error', 'admin-success', 'ban-list', 'deleted-users-list']],
  [['main', 'subscriptions'], ['admin-subscriptions', 'admin-gcash-payments', 'admin-wallet-richlist']],
  // The table's own share is all of it (state, a notice, a reload, a new token), or a view listens for the
  // answer only while it waits for one (the shop's room gifts, the karaoke pop-out's search).
  [[], ['admin-renamed-you', 'admin-username-changed-you', 'temp-channel-created', 'channel-code-rotated',
    'channel-greeter-settings-updated', 'room-invitation-response', 'gift-color-insufficient', 'gift-badge-insufficient',
    'gift-crown-insufficient', 'gift-highlight-insufficient', 'gift-namecolor-insufficient', 'service-catalog-updated',
    'admin-gcash-payment-submitted', 'admin-gcash-payments-refresh', 'error-msg', 'toast', 'gift-room-color-sent',
    'gift-room-crown-sent', 'gift-room-color-insufficient', 'gift-room-crown-insufficient', 'karaoke-search-results']],
];

test('the census of server events names each event of the table once, and only window kinds', () => {
  const named = SHOWN_BY.flatMap(([, events]) => events);
  assert.deepEqual(named.filter((e, i) => named.indexOf(e) !== i), [], 'named twice');
  assert.deepEqual(EVENT_TABLE.filter((e) => !named.includes(e)), [], 'events of the table the census does not place');
  assert.deepEqual(named.filter((e) => !EVENT_TABLE.includes(e)), [], 'events the table does not have');
  for (const [kinds] of SHOWN_BY) for (const kind of kinds) assert.ok(KINDS.includes(kind), `${kind} is a window kind`);
});

// Every kind started once, each in a process of its own: [{ kind, unprovided, modules, dropped, handled }].
let census;
const censusResults = () => census ??= (async () => {
  const script = path.join(root, 'tests', 'web', 'support', 'census-window.mjs');
  const results = [];
  const queue = [...KINDS];
  const worker = async () => {
    while (queue.length) {
      const kind = queue.shift();
      const { stdout } = await run(process.execPath, [script, kind], { cwd: root, timeout: 60000 });
      results.push(JSON.parse(stdout.trim().split('\n').at(-1)));
    }
  };
  await Promise.all(Array.from({ length: Math.min(8, os.availableParallelism?.() ?? 4) }, worker));
  return results;
})();

test('every window kind, started as the entry script starts it, provides each seam the code it loads can call', async () => {
  const results = await censusResults();
  assert.deepEqual(results.map((r) => r.kind).sort(), [...KINDS].sort());

  const missing = new Map();  // seam -> kinds whose loaded code calls it and where it is still its default
  for (const { kind, unprovided, modules } of results) {
    const { called } = scanSeams(modules);
    for (const name of unprovided) {
      if (!called.has(name) || !needsIn(name).includes(kind)) continue;
      if (!missing.has(name)) missing.set(name, []);
      missing.get(name).push(kind);
    }
  }
  for (const kinds of missing.values()) kinds.sort((a, b) => KINDS.indexOf(a) - KINDS.indexOf(b));

  // The sections a kind drops are the page's own, and just those its table names.
  for (const { kind, dropped } of results) {
    assert.deepEqual([...dropped].sort(), sectionsDropped(kind).sort(), `${kind} drops its sections`);
  }

  assert.equal(missing.size, 0,
    `seams that product code can call and no product module provides, by window kind:\n${report(missing, needsIn)}`);
});

test('every window kind, started as the entry script starts it, handles each server event whose effect it shows', async () => {
  const results = await censusResults();
  const missing = [];
  for (const { kind, handled } of results) {
    for (const [kinds, events] of SHOWN_BY) {
      if (!kinds.includes(kind)) continue;
      for (const event of events) if (!handled.includes(event)) missing.push(`  ${kind}: ${event}`);
    }
  }
  missing.sort();
  assert.equal(missing.length, 0, `server events without a handler where their effect shows:\n${missing.join('\n')}`);
});

// The elements a kind's code looks up and its page goes without, by the section of the whole page they
// sit in (or by id, for one no page has): the kinds, the code (folders or files under web/native) and
// why that kind goes without them. Everything else a kind's code looks up is on its page once started,
// or made by code the kind loads.
const lacks = (feature) => KINDS.filter((kind) => !starts(kind, feature));
const MAIN_SCREENS = ['auth-screen', 'tou-modal', 'admin-gate-overlay', 'mic-welcome-overlay', 'update-gate-screen', 'home-screen'];
const ABSENT = [
  { kinds: POPOUT_KINDS, sections: MAIN_SCREENS,
    code: ['auth/', 'home/', 'client.js', 'host/main-window-fit.js', 'windows/frame.js', 'windows/dm-call-bindings.js',
      'ui/connection-signs.js', 'net/events/account.js', 'update/update-gate.js', 'notify/mic-welcome.js',
      'notify/minimised-strip.js', 'notify/notification-events.js', 'notify/notification-panel.js', 'state/notifications.js',
      'people/friends-panel.js', 'people/add-friend.js', 'economy/', 'rooms/room-list.js', 'admin/start-admin.js',
      'settings/settings-window.js', 'whatsnew/whats-new.js'],
    why: "the main window's own screens (the sign-in with its terms, server line, administrator gate and microphone " +
      'welcome; the update gate; the home screen with its dock, bell, friends and frame buttons): a pop-out takes the ' +
      "main window's session and shows its own view instead, and the sign-in's and the home's code, which every " +
      'window shares, finds none of them there and draws nothing' },
  { kinds: lacks('settings'), sections: ['update-available-modal'], code: ['update/update-gate.js'],
    why: "the update offer opens from the main window's checks and from the settings window's App section alone" },
  { kinds: lacks('settings'), sections: ['native-settings-modal'], code: ['settings/', 'admin/', 'notify/sound-settings.js'],
    why: "the settings page, with its Sounds and Admin pages, is the settings window's and the main window's; other " +
      'kinds load some of its code (the administration pop-outs for their own panel, every window the binding of the ' +
      'Sounds section, which looks for the section first) and show none of it' },
  { kinds: lacks('connections'), sections: ['connections-modal'], code: ['connections/', 'home/home-actions.js'],
    why: "My Connections is its own pop-out's and the main window's; elsewhere its code comes with the home's controls " +
      'that open it, which are not there either' },
  { kinds: lacks('rooms'), sections: ['room-float-modal'],
    code: ['rooms/', 'remote/', 'games/', 'music/', 'people/user-menu.js', 'notify/minimised-reporter.js', 'ui/connection-signs.js'],
    why: "a room window and its parts are copies of the room window's template, which only the kinds that open rooms " +
      'keep; elsewhere no room window exists (a game or music pop-out draws its own panel, and the room window its ' +
      'toolbar and music bar)' },
  { kinds: KINDS.filter((kind) => kind !== 'rooms'), sections: ['rooms-popout-view'], code: ['notify/minimised-reporter.js'],
    why: "a minimised pop-out's report reads its own kind's view, the room list only in the rooms window" },
  { kinds: KINDS, ids: ['notif-join-sound', 'notif-leave-sound'], code: ['notify/sound-settings.js'],
    why: 'the join and leave sounds have no control on the page; the Sounds section serves one with these ids as it serves the others' },
];

// The section of the whole page an id lies in (a top-level element's id), or null.
const pageDoc = new JSDOM(mainPage()).window.document;
const PAGE_SECTIONS = new Set([...pageDoc.body.children].map((el) => el.id).filter(Boolean));
function sectionOf(id) {
  let el = id === null ? null : pageDoc.getElementById(id);
  while (el && el.parentElement !== pageDoc.body) el = el.parentElement;
  return el?.id || null;
}

test('every window kind has on its page each element its code looks up, or the table of absent elements says why not', async () => {
  const results = await censusResults();
  const loadedSomewhere = [...new Set(results.flatMap((r) => r.modules))].sort();
  const { lookups, made, copiers, problems } = scanElements(loadedSomewhere);
  assert.deepEqual(problems, [], 'lookups this reading cannot follow');

  const missing = [];  // { kind, file, line, form, id, section }
  for (const { kind, modules, ids } of results) {
    const loaded = new Set(modules);
    const onPage = new Set(ids);
    const makes = made.filter((m) => loaded.has(m.file));
    const copies = [...copiers].some((f) => loaded.has(f));
    const present = (form) => {
      const id = form.includes(HOLE) ? null : form.join('');
      if (id !== null && onPage.has(id)) return true;
      if (makes.some((m) => sameShape(m.form, form))) return true;
      return copies && copyOf(form) !== null && onPage.has(copyOf(form));
    };
    for (const l of lookups) {
      if (!loaded.has(l.file)) continue;
      // The sections a window drops are looked up before anything starts, on the whole page.
      if (l.file === 'web/native/page-sections.js') {
        assert.ok(PAGE_SECTIONS.has(l.form.join('')), `${formText(l.form)} is a section of the page`);
        continue;
      }
      if (present(l.form)) continue;
      const id = l.form.includes(HOLE) ? copyOf(l.form) : l.form.join('');
      missing.push({ kind, file: l.file.replace('web/native/', ''), line: l.line, form: formText(l.form), id, section: sectionOf(id) });
    }
  }
  const covers = (entry, m) => entry.kinds.includes(m.kind) && entry.code.some((c) => m.file.startsWith(c))
    && (entry.sections?.includes(m.section) || entry.ids?.includes(m.id));
  const unexplained = new Map();  // "kind: file (section)" -> ids
  for (const m of missing) {
    if (ABSENT.some((entry) => covers(entry, m))) continue;
    const key = `${m.kind}: ${m.file} (${m.section ? `in ${m.section}` : 'on no page'})`;
    if (!unexplained.has(key)) unexplained.set(key, new Set());
    unexplained.get(key).add(`${m.form}:${m.line}`);
  }
  assert.equal(unexplained.size, 0, `elements a kind's code looks up and its page lacks:\n${
    [...unexplained].sort().map(([key, forms]) => `  ${key}: ${[...forms].join(' ')}`).join('\n')}`);
  const stale = ABSENT.filter((entry) => !missing.some((m) => covers(entry, m)));
  assert.deepEqual(stale.map((entry) => entry.why), [], 'entries of the table that no lookup needs');
  for (const entry of ABSENT) for (const s of entry.sections || []) assert.ok(PAGE_SECTIONS.has(s), `${s} is a section of the page`);
});

// What a kind never loads: the voice engine, and the folders of features it does not show.
const ENGINE = 'voice/room-voice.js';
const NOT_LOADED = [
  [['wallet', 'profile', 'leaderboard', 'gift', 'addfriend', 'editprofile', 'whatsnew'], ['voice/', 'admin/', 'music/', 'games/', 'media/', 'settings/']],
  // A panel of its own: no home screen, friends, conversations, call engine, notice list or remote control.
  [['wallet', 'profile', 'rooms'], ['home/home.js', 'people/friends.js', 'dm/dm-start.js', 'windows/dm-call-bindings.js', 'calls/',
    'notify/start-notify.js', 'notify/notification-events.js', 'remote/']],
  [['settings', 'members', 'subscriptions', 'auditlogs'], ['voice/', 'music/', 'games/', 'media/']],
  [['dm', 'dmcall'], ['voice/', 'admin/', 'music/', 'games/', 'media/', 'settings/']],
  // The stream windows use the peer-connection helpers of voice/, not its engine.
  [['cam', 'screen', 'viewers'], [ENGINE, 'admin/', 'music/', 'games/', 'settings/']],
];

test('a pop-out loads only its share: a wallet or profile window no voice engine, administration or music player; a panel no home screen or conversations', async () => {
  const results = await censusResults();
  const modulesOf = (kind) => results.find((r) => r.kind === kind).modules.map((f) => f.replace('web/native/', ''));
  const all = modulesOf('main');
  const under = (f, prefixes) => prefixes.some((p) => f.startsWith(p));
  for (const [kinds, prefixes] of NOT_LOADED) {
    for (const kind of kinds) {
      assert.deepEqual(modulesOf(kind).filter((f) => under(f, prefixes)), [], `${kind} loads none of ${prefixes.join(', ')}`);
    }
  }
  for (const prefix of new Set(NOT_LOADED.flatMap(([, p]) => p))) {
    assert.ok(all.some((f) => f.startsWith(prefix)), `the main window loads ${prefix}`);
  }
  assert.ok(modulesOf('room').includes(ENGINE), 'a room window loads the voice engine');
});

test('every declared seam is called by product code, through forms this check reads', async () => {
  const { called, provided, listened, problems } = scanSeams(await clientModules());
  assert.deepEqual(problems, []);
  const unknown = [...new Set([...called.keys(), ...provided.keys(), ...listened.keys()])].filter((n) => !DECLARED.includes(n));
  assert.deepEqual(unknown, [], 'names used that core/seams.js does not declare');
  assert.deepEqual(DECLARED.filter((n) => !called.has(n)), [], 'declared, perhaps provided, and never called');
});

test('every declared seam is provided, or as a hook listened to, by product code', async () => {
  const { provided, listened } = scanSeams(await clientModules());
  const none = DECLARED.filter((n) => !provided.has(n) && !listened.has(n));
  assert.equal(none.length, 0, `called and never provided:\n${none.map((n) => `  ${n}`).join('\n')}`);
});

test('the reading of the modules: every form of providing, listening and calling, and the forms it refuses', () => {
  const sources = {
    'a.js': `import { onHook, provide, seams } from '../core/seams.js';
      // seams.inAComment() is no call, nor is provide({ inAComment })
      const re = /seams.inARegex/;
      provide({
        one,
        two: () => seams.three(),
        'four': 1, async five() {}, six(x) { return { notAKey: x }; },
      });
      onHook('roomWired', () => \`\${seams.seven(\`\${'}'}\`)}\`);
      safe(seams.eight);`,
    'b.js': `import { provide, seams } from '../core/seams.js';
      provide(parts);
      provide({ ...more });
      seams.nine = () => {};
      const { ten } = seams;
      onHook(name, fn);
      seams[key]();`,
  };
  const r = scanSeams(Object.keys(sources), (f) => sources[f]);
  assert.deepEqual([...r.provided.keys()], ['one', 'two', 'four', 'five', 'six']);
  assert.deepEqual([...r.called.keys()], ['three', 'seven', 'eight']);
  assert.deepEqual([...r.listened.keys()], ['roomWired']);
  assert.deepEqual(r.problems.map((p) => p.replace(/:\d+:/, ':')), [
    'b.js: seams.nine is assigned; provide({ nine }) is the one way in',
    'b.js: seams used whole or by a computed name',
    'b.js: seams used whole or by a computed name',
    'b.js: provide without an object literal',
    'b.js: provide entry "...more" names no seam',
    'b.js: onHook without a hook named as text',
  ]);
  assert.equal(withoutComments('a // b\n/* c */d'), 'a     \n       d');
});

test('the reading of the lookups: every form of naming an id, the ids code makes, and the forms it refuses', () => {
  const sources = {
    'web/native/util/dom.js': 'export const byId = (id) => document.getElementById(id);',
    'web/native/a/index.js': "export { part } from './parts.js';",
    'web/native/a/parts.js': `import { byId } from '../util/dom.js';
      export const part = (code, name) => byId(\`box-\${name}-\${code}\`);`,
    'web/native/a/a.js': `import { byId } from '../util/dom.js';
      import { part } from './index.js';
      const MODAL = 'modal';
      const on = (id, key) => ({ id, key });
      const SWITCHES = [on('one', 'k1'), { ...on('two', 'k2'), extra: 1 }];
      const LABELS = { 'three': 'Three', four: 'Four' };
      const KINDS = ['x', 'y'].map((k) => \`five-\${k}\`);
      export function draw(code, row) {
        byId(MODAL);
        for (const s of SWITCHES) byId(s.id);
        for (const [id] of Object.entries(LABELS)) byId(id);
        KINDS.forEach((id) => byId(id));
        document.querySelector(\`#six .x, #seven-\${CSS.escape(code)} > b[data-id="\${code}"]\`);
        part(code, 'head');
        byId(row.closest('.item').dataset.target);
        [...document.querySelectorAll('section')].map((s) => s.id).forEach((id) => byId(id));
        const el = document.createElement('div');
        el.id = \`made-\${code}-\${row}\`;
        byId(\`made-\${code}-\${row}\`);
        for (const d of el.querySelectorAll('[id]')) d.id = \`\${d.id}-\${code}\`;
        el.innerHTML = '<span id="marked"></span>';
      }`,
    'web/native/b.js': `import { byId } from './util/dom.js';
      export function refused(name, list) {
        byId(name.toUpperCase());
        byId(\`a-\${name}-b\`);
        byId(\`x-\${name}-\${name}\`);
        const keep = byId;
        document.querySelectorAll(list[0]);
      }`,
  };
  const r = scanElements(Object.keys(sources), (f) => sources[f]);
  const at = (l) => `${l.file.replace('web/native/', '')}:${l.line} ${formText(l.form)}`;
  assert.deepEqual(r.lookups.map(at).sort(), ['a/a.js:10 one', 'a/a.js:10 two', 'a/a.js:11 four', 'a/a.js:11 three',
    'a/a.js:12 five-x', 'a/a.js:12 five-y', 'a/a.js:13 seven-…', 'a/a.js:13 six', 'a/a.js:14 box-head-…', 'a/a.js:19 made-…-…',
    'a/a.js:9 modal']);
  assert.deepEqual(r.made.map((m) => formText(m.form)).sort(), ['made-…-…', 'marked']);
  assert.deepEqual([...r.copiers], ['web/native/a/a.js']);
  assert.deepEqual(r.problems.map((p) => p.replace(/:\d+:/, ':')).sort(), [
    'b.js: the id … is built from what this reading cannot follow',
    'b.js: the id a-…-b is built from what this reading cannot follow',
    'b.js: the id x-…-… is built from what this reading cannot follow',
    'b.js: the selector … is built from what this reading cannot follow',
    'util/dom.js: the id … is built from what this reading cannot follow (byId is handed on at web/native/b.js:6)',
  ].map((p) => `web/native/${p}`).sort());
  assert.deepEqual([copyOf(['box-', HOLE]), copyOf(['box-', HOLE, '-x']), copyOf(['box', HOLE])], ['box', null, null]);
});
