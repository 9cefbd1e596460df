// Secondary windows: the injected window script on its own (in a VM context with a stand-in of
// the framework interface), and a pop-out of a second instance of the real application landing
// in that instance's data store.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { attach, createWindowExpr, invokeExpr, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { flush } from '../web/support/wait.mjs';

const scriptFile = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/shell/js/secondary-window.js');
const script = fs.readFileSync(scriptFile, 'utf8');

// A page with a stand-in framework: the base constructor records what it was given, the command
// call answers from `answer`.
function page({ answer = () => Promise.resolve(null), withInvoke = true } = {}) {
  const calls = [];
  const bases = [];
  class WebviewWindow {
    constructor(label, options = {}) {
      this.label = label;
      this.events = [];
      bases.push({ label, options });
    }

    emitLocal(event, payload) { this.events.push({ event, payload }); }
  }
  const getByLabel = () => null;
  const framework = { core: {}, webviewWindow: { WebviewWindow, getByLabel } };
  if (withInvoke) framework.core.invoke = (cmd, args) => { calls.push({ cmd, args }); return answer(args); };
  const context = vm.createContext({ window: { __FRAMEWORK__: framework } });
  const run = () => vm.runInContext(script, context);
  return { framework, calls, bases, Base: WebviewWindow, getByLabel, run };
}

// Objects made inside the VM context have that context's prototypes; compare their content.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the script routes the window constructor through the shell', async () => {
  const p = page();
  p.run();
  const ns = p.framework.webviewWindow;
  assert.equal(ns.__quelvaneSecondary, true);
  assert.equal(ns.getByLabel, p.getByLabel);
  assert.notEqual(ns.WebviewWindow, p.Base);

  const parent = new ns.WebviewWindow('main', { skip: true });  // a handle: nothing is created
  const w = new ns.WebviewWindow('dm-7', { url: 'index.html?popout=dm', skip: false, parent });
  const child = new ns.WebviewWindow('cam-1', { parent: 'room-2' });
  const bare = new ns.WebviewWindow('gift-1');
  await flush();
  assert.ok(w instanceof p.Base);
  assert.deepEqual(p.bases.map((b) => b.options.skip), [true, true, true, true]);
  assert.deepEqual(plain(p.calls), [
    { cmd: 'create_secondary_window', args: { options: { url: 'index.html?popout=dm', parent: 'main', label: 'dm-7' } } },
    { cmd: 'create_secondary_window', args: { options: { parent: 'room-2', label: 'cam-1' } } },
    { cmd: 'create_secondary_window', args: { options: { label: 'gift-1' } } },
  ]);
  assert.deepEqual(parent.events, []);
  for (const x of [w, child, bare]) assert.deepEqual(x.events, [{ event: 'framework://created', payload: null }]);
});

test('a refusal becomes the error event, and the script changes nothing a second time or without the interface', async () => {
  const p = page({ answer: () => Promise.reject('a webview with label `dm-1` already exists') });
  p.run();
  const Secondary = p.framework.webviewWindow.WebviewWindow;
  const w = new Secondary('dm-1', {});
  await flush();
  assert.deepEqual(w.events, [{ event: 'framework://error', payload: 'a webview with label `dm-1` already exists' }]);

  p.run();
  assert.equal(p.framework.webviewWindow.WebviewWindow, Secondary);

  const noInvoke = page({ withInvoke: false });
  noInvoke.run();
  assert.equal(noInvoke.framework.webviewWindow.WebviewWindow, noInvoke.Base);
  assert.equal(noInvoke.framework.webviewWindow.__quelvaneSecondary, undefined);
  vm.runInContext(script, vm.createContext({ window: {} }));  // a foreign page: no interface, no error
});

test('a pop-out of a second instance opens in that instance\'s data store', async () => {
  await withDesktop(async ({ open }) => {
    const home = tempHome();
    const apps = [await open(home)];
    const first = await attach(apps[0].port);
    assert.equal(await first.evaluate('String(window.__FRAMEWORK__.webviewWindow.__quelvaneSecondary)'), 'undefined');
    assert.deepEqual(await first.evaluate(invokeExpr('create_secondary_window', { options: { label: 'dm-1' } })),
      { ok: false, value: 'create_secondary_window: not a secondary macOS instance' });
    await first.evaluate('localStorage.setItem("qv-e2e-store", "first"), true');

    apps.push(await open(home, { further: true }));
    const second = await attach(apps[1].port);
    assert.equal(await second.evaluate('window.__FRAMEWORK__.webviewWindow.__quelvaneSecondary'), true);
    await second.evaluate('localStorage.setItem("qv-e2e-store", "second"), true');

    const options = { url: 'index.html?popout=room', title: 'Pop-out', width: 480, height: 360, dataStoreIdentifier: Array(16).fill(0) };
    assert.equal(await second.evaluate(createWindowExpr('room-e2e', options)), 'created');
    const popout = await attach(apps[1].port, /popout=room/);
    await waitFor(() => popout.evaluate('document.readyState !== "loading"'), { what: 'the pop-out page' });
    assert.equal(await popout.evaluate('localStorage.getItem("qv-e2e-store")'), 'second');
    assert.equal(await popout.evaluate('window.__FRAMEWORK__.webviewWindow.__quelvaneSecondary'), true);

    assert.equal(await second.evaluate(createWindowExpr('room-e2e', options)), 'error: a webview with label `room-e2e` already exists');
    for (const p of [first, second, popout]) await p.close();
  });
});
