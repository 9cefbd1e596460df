// The real application's machine-fact, low-end, sign-in lock and saved-password commands through
// the bridge, with two instances sharing one HOME and the session's real keyring.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { attach, invokeExpr, tempHome, withDesktop } from './support/desktop.mjs';

test('machine facts, low-end mode, sign-in locks across instances and saved passwords', async () => {
  await withDesktop(async ({ open }) => {
    const home = tempHome();
    const apps = [await open(home)];
    const a = await attach(apps[0].port);
    const call = (page, cmd, args) => page.evaluate(invokeExpr(cmd, args));

    assert.deepEqual(await call(a, 'os_perf_tier'), { ok: true, value: 'modern' });
    const info = (await call(a, 'low_end_info')).value;
    assert.deepEqual(Object.keys(info), ['active', 'pref', 'detected', 'launchActive', 'ramMb', 'cores']);
    assert.equal(info.pref, 'auto');
    assert.ok(info.ramMb > 0 && info.cores >= 1, JSON.stringify(info));

    assert.deepEqual(await call(a, 'set_low_end_pref', { pref: 'on' }), { ok: true, value: null });
    const prefFile = path.join(home, '.local/share/com.quelvane.native/low-end-mode.txt');
    assert.equal(fs.readFileSync(prefFile, 'utf8'), 'on');
    const on = (await call(a, 'low_end_info')).value;
    assert.deepEqual([on.pref, on.active, on.launchActive], ['on', true, true]);
    assert.deepEqual(await call(a, 'set_low_end_pref', { pref: 'Auto' }), { ok: false, value: 'invalid pref' });

    const macs = (await call(a, 'get_mac_addresses')).value;
    assert.ok(Array.isArray(macs) && macs.length <= 8);
    for (const m of macs) assert.match(m, /^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/);

    // One account in one instance at a time.
    apps.push(await open(home, { further: true }));
    const b = await attach(apps[1].port);
    assert.deepEqual(await call(a, 'acquire_login_lock', { username: 'Alice' }), { ok: true, value: true });
    assert.deepEqual(await call(b, 'acquire_login_lock', { username: 'alice' }), { ok: true, value: false });
    assert.deepEqual(await call(b, 'acquire_login_lock', { username: '...' }), { ok: false, value: 'Invalid username' });
    assert.deepEqual(await call(a, 'release_login_lock'), { ok: true, value: null });
    assert.deepEqual(await call(b, 'acquire_login_lock', { username: 'alice' }), { ok: true, value: true });

    // Saved passwords live in the keychain under the account exactly as given.
    assert.deepEqual(await call(a, 'get_saved_password', { username: 'Alice' }), { ok: true, value: null });
    assert.deepEqual(await call(a, 'save_saved_password', { username: 'Alice', password: 'correct horse' }), { ok: true, value: null });
    assert.deepEqual(await call(b, 'get_saved_password', { username: 'Alice' }), { ok: true, value: 'correct horse' });
    assert.deepEqual(await call(b, 'get_saved_password', { username: 'alice' }), { ok: true, value: null });
    assert.deepEqual(await call(a, 'delete_saved_password', { username: 'Alice' }), { ok: true, value: null });
    assert.deepEqual(await call(a, 'get_saved_password', { username: 'Alice' }), { ok: true, value: null });
    for (const p of [a, b]) await p.close();
  });
});
