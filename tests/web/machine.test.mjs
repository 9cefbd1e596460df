// Machine facts: the platform rule, the device identifier, performance and low-end classes.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { detectPlatform, deviceId, machine, startMachineFacts, queryLowEnd } from '../../web/native/host/machine.js';

beforeEach(() => installDom());
afterEach(() => useFramework(undefined));

test('the platform comes from the platform text, else the user agent', () => {
  const cases = [
    [{ platform: 'MacIntel' }, 'macos'], [{ platform: 'Win32' }, 'windows'], [{ platform: 'Linux x86_64' }, 'other'],
    [{ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)' }, 'macos'],
    [{ userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64)' }, 'windows'], [{}, 'other'],
    [{ platform: 'Linux', userAgent: 'Macintosh' }, 'other'],
  ];
  for (const [nav, expected] of cases) assert.equal(detectPlatform(nav), expected, JSON.stringify(nav));
});

test('a stored device identifier is kept only when it has the right form', () => {
  const good = 'AbCdEf01-2345-4678-9abc-def012345678';
  localStorage.setItem('zomel_device_id', good);
  assert.equal(deviceId(), good);
  for (const bad of ['1234', `${good}0`, good.replace('A', 'g'), good.replace(/-/g, '_')]) {
    localStorage.setItem('zomel_device_id', bad);
    const id = deviceId();
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(localStorage.getItem('zomel_device_id'), id, 'the new one is stored');
    assert.equal(deviceId(), id, 'and kept');
  }
});

test('a storage failure yields an empty device identifier', () => {
  const store = Object.getPrototypeOf(localStorage);
  const setItem = store.setItem;
  store.setItem = () => { throw new Error('QuotaExceededError'); };
  try {
    localStorage.removeItem('zomel_device_id');
    assert.equal(deviceId(), '');
  } finally {
    store.setItem = setItem;
  }
});

test('root classes follow the stored preferences; no top-up on any platform', async () => {
  localStorage.setItem('zomel_perf_mode', 'false');
  localStorage.setItem('zomel-perf-room', 'names, avatars');
  localStorage.setItem('zomel_low_end_active', 'true');
  const { fw, hub } = frameworkDouble({ commands: { get_mac_addresses: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'] } });
  useFramework(fw);
  startMachineFacts();
  const root = document.documentElement.classList;
  assert.ok(root.contains('qv-no-topup'));
  assert.ok(!root.contains('perf-mode'));
  assert.ok(root.contains('pm-no-avatars'));
  assert.ok(root.contains('low-end'), 'the last known state applies at once');
  await machine.lowEndReady;
  assert.ok(!root.contains('low-end'), 'the shell answer replaces it');
  assert.equal(localStorage.getItem('zomel_low_end_active'), 'false');
  assert.equal(await machine.perfTierReady, 'modern');
  assert.equal(localStorage.getItem('zomel_os_perf_tier'), 'modern');
  await hub.waitFor(() => machine.macAddresses.length);
  assert.deepEqual(machine.macAddresses, ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']);
  assert.deepEqual(hub.calls.map((c) => c.cmd).sort(), ['get_mac_addresses', 'is_app_store', 'low_end_info', 'os_perf_tier']);

  // Another window changes the preferences.
  localStorage.setItem('zomel_perf_mode', 'true');
  window.dispatchEvent(new window.StorageEvent('storage', { key: 'zomel_perf_mode', newValue: 'true' }));
  assert.ok(root.contains('perf-mode'));
  window.dispatchEvent(new window.StorageEvent('storage', { key: 'zomel_low_end_active', newValue: 'true' }));
  assert.ok(root.contains('low-end'));
});

test('failing commands keep what is stored', async () => {
  localStorage.setItem('zomel_os_perf_tier', 'legacy');
  localStorage.setItem('zomel_low_end_active', 'true');
  const { fw } = frameworkDouble({ commands: {
    os_perf_tier: () => { throw 'sysctl failed'; }, low_end_info: () => { throw 'nope'; },
    get_mac_addresses: () => { throw 'nope'; }, is_app_store: () => { throw 'nope'; },
  } });
  useFramework(fw);
  machine.macAddresses = [];
  startMachineFacts();
  assert.equal(await machine.perfTierReady, 'legacy');
  assert.equal(await machine.lowEndReady, null);
  assert.equal(await machine.appStoreReady, false);
  assert.ok(document.documentElement.classList.contains('low-end'));
  assert.deepEqual(machine.macAddresses, []);
  assert.equal(await queryLowEnd(), null);
});
