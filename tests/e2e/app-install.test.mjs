// The installed application: `cmake --install` into a temporary prefix and the Debian package of
// `cpack -G DEB` unpacked into a folder, each signed with a key of the test's own. The installed
// launcher starts the bundle, whose windows carry the class the desktop entry names; on a desktop
// with a tray "New Login Window" starts a further instance, a second start brings the hidden main
// window forward and ends with 0, and with the window on screen it starts a sign-in window in the
// slot 1; and
// each layout takes a signed update image and comes back as the new version from where it is
// installed. A copy whose executable an upgrade replaced still starts further instances, from the
// new file.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  attach, buildDir, exitedWithin, invokeExpr, launchApp, onlyWindow, processesOf, run, slotHeld, startDisplay, stopProcesses,
  tempHome, visibleWindows, waitFor,
} from './support/desktop.mjs';
import { chooseNewLoginWindow, printWindows, startTray } from './support/tray.mjs';
import {
  bundle, makeCertificates, packImage, serveImages, signedVersion, signingKey,
} from './support/updates.mjs';

const WAIT = { timeout: 30000 };
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const appVersion = JSON.parse(fs.readFileSync(path.join(root, 'config', 'app.json'), 'utf8')).version;
const BUNDLE = 'lib/quelvane/Quelvane.app';

let work, key, certs;
const layouts = {};  // name -> the prefix the application is installed under

async function must(cmd, args, options) {
  const r = await run(cmd, args, options);
  assert.equal(r.code, 0, `${cmd} ${args.join(' ')}\n${r.stdout}\n${r.stderr}`);
  return r;
}

before(async () => {
  work = tempHome('qv-install-');
  key = await signingKey(work);
  certs = await makeCertificates(work);
  await must('cmake', ['--install', buildDir, '--prefix', path.join(work, 'prefix')], { QV_SIGNING_KEY: key });
  layouts.install = path.join(work, 'prefix');
  const debs = path.join(work, 'deb');
  await must('cpack', ['-G', 'DEB', '-B', debs, '--config', path.join(buildDir, 'CPackConfig.cmake')], { QV_SIGNING_KEY: key });
  const [deb] = fs.readdirSync(debs).filter((f) => f.endsWith('.deb'));
  await must('dpkg-deb', ['-x', path.join(debs, deb), path.join(work, 'deb-root')]);
  layouts.deb = path.join(work, 'deb-root', 'usr');
});

const launcher = (prefix) => path.join(prefix, 'bin', 'quelvane');
const executable = (prefix) => path.join(prefix, BUNDLE, 'Contents/MacOS/quelvane');

test('from the installed launcher: the window class of the desktop entry, New Login Window, and reopen', async () => {
  const prefix = layouts.install;
  const entry = fs.readFileSync(path.join(prefix, 'share/applications/com.quelvane.native.desktop'), 'utf8');
  const wmClass = /^StartupWMClass=(.+)$/m.exec(entry)?.[1];
  const display = await startDisplay();
  const tray = await startTray(display.display);
  const home = tempHome();
  const start = () => launchApp({ display: display.display, home, binary: launcher(prefix) });
  const app = await start();
  try {
    const page = await attach(app.port);
    const shown = () => visibleWindows(display.display, 'Quelvane');
    const id = await onlyWindow(display.display, 'Quelvane');
    const cls = await run('xprop', ['-id', id, 'WM_CLASS'], { DISPLAY: display.display });
    assert.match(cls.stdout, new RegExp(`"${wmClass.replace(/\./g, '\\.')}"\\s*$`), 'the class the desktop entry names');

    // "New Login Window" from the installed layout (while this copy's icon is the tray's only one).
    await chooseNewLoginWindow(display.display, tray, () => slotHeld(home, 1));
    assert.equal((await processesOf(executable(prefix), { home })).length, 1, 'started from the installed bundle');
    stopProcesses(await processesOf(executable(prefix), { home }));
    await waitFor(async () => !(await slotHeld(home, 1)), { ...WAIT, what: 'the further instance gone' });

    // Hidden into the tray: a second start brings it forward, and ends.
    await page.evaluate(invokeExpr('plugin:window|hide'));
    await waitFor(async () => !(await shown()).includes(id), { ...WAIT, what: 'the main window hidden' });
    assert.equal(await exitedWithin(await start(), 15000), 0);
    await waitFor(async () => (await shown()).includes(id), { ...WAIT, what: 'the main window brought forward' });
    assert.equal(await slotHeld(home, 1), false, 'no further instance');

    // On screen: a second start gives another sign-in, in slot 1.
    assert.equal(await exitedWithin(await start(), 15000), 0);
    await waitFor(() => slotHeld(home, 1), { ...WAIT, what: 'a further instance in slot 1' });
    assert.equal((await processesOf(executable(prefix), { home })).length, 1);
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    stopProcesses(await processesOf(executable(prefix), { home }));
    await tray.stop();
    await display.stop();
  }
});

// A package upgrade writes the new executable beside the old one and renames it over it, while the
// copy runs on from the old file: the link to its executable then reads "… (deleted)".
test('with the installed executable replaced under the running copy, a second start and "New Login Window" each ' +
  'open a sign-in window; with the program removed, "New Login Window" says it could not', async () => {
  const prefix = path.join(work, 'upgraded');
  await must('cmake', ['--install', buildDir, '--prefix', prefix], { QV_SIGNING_KEY: key });
  const exe = executable(prefix);
  const display = await startDisplay();
  const tray = await startTray(display.display);
  const home = tempHome();
  const start = () => launchApp({ display: display.display, home, binary: launcher(prefix) });
  const app = await start();
  const windows = () => visibleWindows(display.display, 'Quelvane');
  // A further instance runs in slot 1 with its sign-in window on screen; then it is ended again.
  const signInWindowOpened = async (what) => {
    await waitFor(() => slotHeld(home, 1), { ...WAIT, what: `${what}: a further instance in slot 1` });
    await waitFor(async () => (await windows()).length === 2, { ...WAIT, what: `${what}: its sign-in window` });
    stopProcesses(await processesOf(exe, { home }));
    await waitFor(async () => !(await slotHeld(home, 1)), { ...WAIT, what: `${what}: the further instance gone` });
  };
  try {
    await attach(app.port);
    await onlyWindow(display.display, 'Quelvane');
    fs.copyFileSync(exe, `${exe}.dpkg-new`);
    fs.renameSync(`${exe}.dpkg-new`, exe);
    assert.match(fs.readlinkSync(`/proc/${app.proc.pid}/exe`), / \(deleted\)$/, 'the copy runs from the replaced file');

    assert.equal(await exitedWithin(await start(), 15000), 0, 'the second start is handed to the copy');
    await signInWindowOpened('a second start');
    await chooseNewLoginWindow(display.display, tray, () => slotHeld(home, 1));
    await signInWindowOpened('"New Login Window"');

    fs.rmSync(exe);
    await chooseNewLoginWindow(display.display, tray, async () => (await visibleWindows(display.display, 'New Login Window')).length > 0);
    assert.equal(await slotHeld(home, 1), false, 'nothing started');
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    stopProcesses(await processesOf(exe, { home }));
    await tray.stop();
    await display.stop();
  }
});

for (const layout of ['install', 'deb']) {
  test(`the ${layout === 'install' ? 'cmake --install' : 'Debian package'} layout takes a signed update and comes back as the new version`, async () => {
    const prefix = layouts[layout];
    const installed = path.join(prefix, BUNDLE);
    assert.equal(signedVersion(installed), appVersion, 'signed at install as the version built');
    const next = bundle(path.join(work, `next-${layout}`), 'Quelvane.app', 'new', executable(prefix));
    const image = await packImage(key, '4.8.0', next, path.join(work, `Quelvane-${layout}-4.8.0.dmg`));
    const server = await serveImages(certs, { '/Quelvane-4.8.0.dmg': fs.readFileSync(image) });
    const display = await startDisplay().catch((e) => { server.close(); throw e; });
    const home = tempHome();
    const app = await launchApp({ display: display.display, home, binary: launcher(prefix), env: { QV_TEST_CA_FILE: certs.ca } });
    try {
      const page = await attach(app.port);
      await waitFor(() => slotHeld(home), WAIT);
      page.evaluate(invokeExpr('download_and_install_update', { url: server.url('/Quelvane-4.8.0.dmg') })).catch(() => {});
      assert.equal(await exitedWithin(app, 30000), 0);

      assert.equal(signedVersion(installed), '4.8.0');
      assert.equal(fs.readFileSync(path.join(installed, 'Contents/Resources/marker'), 'utf8'), 'new');
      await waitFor(() => slotHeld(home), { ...WAIT, what: 'the new copy in slot 0' });
      const [pid] = await processesOf(executable(prefix), { home });
      assert.ok(pid, 'the new copy runs');
      assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), executable(prefix), 'from the installed location');
      // Its page runs and shows the main window.
      await waitFor(async () => (await visibleWindows(display.display, 'Quelvane')).length === 1,
        { ...WAIT, what: 'the new copy\'s main window' });
    } catch (e) {
      await printWindows(display.display);
      throw e;
    } finally {
      await app.stop();
      stopProcesses(await processesOf(executable(prefix), { home }));
      server.close();
      await display.stop();
    }
  });
}
