// The economy between two real instances under Xvfb with openbox, each with its own HOME: demo's
// wallet, a week's colour for River (River's app shows the card), a second gift refused in place by
// a wallet emptied on the server, a badge from the shop with its receipt and the reference on the
// display's clipboard, the leaderboard, the Color Studio, and the Studio page only after access.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { allowedOrigins, attach, run, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { js, signIn } from './support/chat-app.mjs';
import { fakeOpener } from './support/hostile.mjs';

const WAIT = { timeout: 30000 };
const click = (page, selector) => page.evaluate(js((s) => { document.querySelector(s).click(); return true; }, selector));
// A click the page takes as the user's own (the clipboard wants one).
const userClick = (page, selector) => page.client.Runtime.evaluate({ userGesture: true, awaitPromise: true,
  expression: js((s) => { document.querySelector(s).click(); return true; }, selector) });
const textOf = (page, selector) => page.evaluate(js((s) => document.querySelector(s)?.textContent ?? null, selector));

test('two instances: wallet, a gift to River, a refused gift, a badge with its receipt, the leaderboard, the studio and the Studio', async () => {
  const server = await startServer({ port: 0 });
  const post = (path, json) => fetch(`${server.url}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(json) }).then((r) => r.json());
  const opener = fakeOpener();
  try {
    await withDesktop(async ({ display, open }) => {
      const demoApp = await open(tempHome('qv-demo-'), { server: server.url });
      const riverApp = await open(tempHome('qv-river-'), { server: server.url, env: opener.env() });
      const demo = await signIn(demoApp, 'demo', 'demo1234');
      const river = await signIn(riverApp, 'river', 'river1234');

      // The wallet: the server's balance, its history, and no top-ups anywhere.
      await waitFor(() => demo.evaluate(`document.getElementById('home-wallet-balance').textContent === '128 QV'`), { ...WAIT, what: 'demo\'s balance on the home chip' });
      assert.equal(await demo.evaluate(`getComputedStyle(document.querySelector('#home-wallet-btn .wallet-chip-label')).display`), 'none');
      assert.equal(await demo.evaluate(`document.getElementById('home-wallet-btn').title`), 'QV Coins — balance and history');
      await click(demo, '#home-wallet-btn');
      const wallet = await attach(demoApp.port, /popout=wallet/);
      await waitFor(() => wallet.evaluate(`[...document.querySelectorAll('.wm-tx-desc')].some((d) => d.textContent === 'Welcome bonus')`), { ...WAIT, what: 'the history' });
      assert.deepEqual(await wallet.evaluate(`[document.title, document.getElementById('wm-balance').textContent,
        document.querySelectorAll('[data-wtab]').length, !!document.querySelector('[data-wtab="deposit"]')]`), ['QV Coins', '128 QV', 1, false]);
      // The window goes with its close button: the click runs after this call has its answer.
      await wallet.evaluate(`setTimeout(() => document.querySelector('.wallet-modal-close').click(), 0); true`);
      await waitFor(async () => !(await targets(demoApp.port)).some((t) => /popout=wallet/.test(t.url)), { ...WAIT, what: 'the wallet closed' });
      await wallet.close().catch(() => {});

      // A week's colour for River, from the gift window: the balance follows the server, River sees the card.
      const giftUrl = 'index.html?popout=gift&code=self&giftKind=color&targetUserId=2&name=River&tier=&room=&bal=128';
      const socketsBefore = new Set(server.log.map((e) => e.sid));
      await demo.evaluate(js((url) => { new window.__FRAMEWORK__.webviewWindow.WebviewWindow('gift-self',
        { url, title: 'Gift a Color', width: 460, height: 600, decorations: false }); }, giftUrl));
      const gift = await attach(demoApp.port, /popout=gift/);
      await waitFor(() => gift.evaluate(`!!document.querySelector('.gift-tier-btn[data-tier="basic"]')`), { ...WAIT, what: 'the gift window' });
      // The tiers come over HTTP, the sending needs the window's own socket: it asks for the balance
      // once connected, and a gift sent before would be refused as not connected.
      await waitFor(() => server.log.some((e) => e.event === 'get-wallet-balance' && !socketsBefore.has(e.sid)),
        { ...WAIT, what: 'the gift window connected' });
      await click(gift, '.gift-tier-btn[data-tier="basic"]');
      await click(gift, '.gift-dur-btn[data-duration="w1"]');
      assert.deepEqual(await gift.evaluate(`[document.querySelector('.gift-total-value').textContent,
        document.querySelector('.gift-window-hint').textContent]`), ['7 QV', 'Basic color · 1 Week']);
      await click(gift, '.gift-window-send');
      await waitFor(() => demo.evaluate(`document.getElementById('home-wallet-balance').textContent === '121 QV'`), { ...WAIT, what: 'the balance after the gift' });
      await waitFor(() => river.evaluate(`[...document.querySelectorAll('.gift-popup-text')].some((t) => t.textContent === 'Demo gifted you a Basic Color for 1 week!')`), { ...WAIT,
        what: 'River\'s gift card' });
      const gifts = (await (await fetch(`${server.url}/__test/gifts`)).json()).gifts;
      assert.deepEqual(gifts.at(-1), { from: 'demo', to: 'river', kind: 'color', tier: 'basic', duration: 'w1', cost: 7 });
      await waitFor(() => gift.evaluate(`document.querySelector('.gift-window') === null`), { ...WAIT, what: 'the gift window put away after its wait' });

      // The server's wallet emptied behind the app's back: the next gift is refused in place and nothing changes.
      await post('/__test/wallet', { username: 'demo', balance: 0, coins: 0 });
      await demo.evaluate(js((record) => window.__FRAMEWORK__.event.emitTo('gift-self', 'quelvane-gift-retarget', record),
        { kind: 'color', uid: '2', name: 'River', tier: '', code: '', bal: 121 }));
      await waitFor(() => gift.evaluate(`!!document.querySelector('.gift-tier-btn[data-tier="basic"]')`), { ...WAIT, what: 'the retargeted gift window' });
      await click(gift, '.gift-tier-btn[data-tier="basic"]');
      await click(gift, '.gift-dur-btn[data-duration="w1"]');
      await click(gift, '.gift-window-send');
      await waitFor(() => gift.evaluate(`document.querySelector('.gift-window-hint')?.textContent === 'Not enough QV — need 7 QV'`), { ...WAIT, what: 'the refusal in place' });
      assert.equal(await textOf(demo, '#home-wallet-balance'), '121 QV', 'the balance the server sent stays');
      assert.equal((await (await fetch(`${server.url}/__test/gifts`)).json()).gifts.length, gifts.length, 'nothing recorded');
      await click(gift, '.gift-window-cancel');
      await gift.close();

      // A badge from the shop: confirmation, the server's receipt in the main window, the new balance.
      await post('/__test/wallet', { username: 'demo', balance: 11645, coins: 5 });
      await demo.evaluate(`window.__openSoundFxServices()`);
      const shop = await attach(demoApp.port, /popout=services/);
      await waitFor(() => shop.evaluate(`!!document.querySelector('.svc-type-tab[data-tab="badge"]') && document.querySelector('.svc-type-tab.active')?.dataset.tab === 'soundfx'`), { ...WAIT,
        what: 'the shop on its sound-effects tab' });
      await click(shop, '.svc-type-tab[data-tab="badge"]');
      await waitFor(() => shop.evaluate(`document.querySelector('[data-tier="star"] .svc-pay-btn')?.textContent === 'Collect · 10 QV'`), { ...WAIT, what: 'the badge card' });
      await click(shop, '[data-tier="star"] .svc-pay-btn');
      await waitFor(() => shop.evaluate(`document.querySelector('#svc-confirm-modal .svc-confirm-title')?.textContent === 'Collect Star Badge?'`), { ...WAIT, what: 'the confirmation' });
      await click(shop, '.svc-confirm-yes');
      await waitFor(() => demo.evaluate(`document.querySelector('#wallet-receipt-modal .wallet-receipt-line')?.textContent === 'Star Badge · 1 Month'`), { ...WAIT, what: 'the receipt' });
      const rows = await demo.evaluate(`Object.fromEntries([...document.querySelectorAll('.wallet-receipt-row')]
        .map((r) => [r.querySelector('.wallet-receipt-label').textContent, r.querySelector('.wallet-receipt-value').textContent]))`);
      assert.deepEqual([rows['Amount Paid'], rows['New Balance']], ['10 QV', '111 QV']);
      assert.match(rows['Reference #'], /^QV-[0-9A-F]{8}$/);
      await waitFor(() => demo.evaluate(`document.getElementById('home-wallet-balance').textContent === '111 QV'`), { ...WAIT, what: 'the balance after the badge' });
      await waitFor(async () => !(await targets(demoApp.port)).some((t) => /popout=services/.test(t.url)),
        { ...WAIT, what: 'the shop closed by the receipt' });
      await shop.close().catch(() => {});
      await demo.evaluate(`window.__FRAMEWORK__.window.getCurrentWindow().setFocus()`);
      await userClick(demo, '.wallet-receipt-copy');
      await waitFor(() => demo.evaluate(`document.querySelector('.wallet-receipt-copy').textContent === '✓'`), { ...WAIT, what: 'the copy confirmed' });
      const clip = await run('xclip', ['-selection', 'clipboard', '-o'], { DISPLAY: display });
      assert.equal(clip.stdout, rows['Reference #'], 'the display\'s clipboard holds the reference');

      // The leaderboard lists the gift.
      await click(demo, '#home-leaderboard-btn');
      const board = await attach(demoApp.port, /popout=leaderboard/);
      await waitFor(() => board.evaluate(`[...document.querySelectorAll('.lb-row')].some((r) => r.querySelector('.lb-name').textContent === 'Demo' &&
        r.querySelector('.lb-total').textContent === '7 QV total')`), { ...WAIT, what: 'demo on the leaderboard' });
      assert.equal(await textOf(board, '.lb-row .lb-name'), 'River');
      assert.equal(await textOf(board, '.lb-row .lb-parts'), '0 QV spent · 1.5k QV received');
      await board.close();

      // The Color Studio refuses a colour that is no colour and saves a real one.
      await demo.evaluate(`window.__openSoundFxServices()`);
      const shop2 = await attach(demoApp.port, /popout=services/);
      await waitFor(() => shop2.evaluate(`!!document.querySelector('.svc-type-tab[data-tab="user"]')`), { ...WAIT, what: 'the shop again' });
      await click(shop2, '.svc-type-tab[data-tab="user"]');
      await waitFor(() => shop2.evaluate(`!!document.querySelector('.nc-open-studio')`), { ...WAIT, what: 'the name-colour panel' });
      await click(shop2, '.nc-open-studio');
      await waitFor(() => shop2.evaluate(`!!document.getElementById('color-studio-overlay')`), { ...WAIT, what: 'the studio' });
      const typeHex = (value) => shop2.evaluate(js((v) => {
        const f = document.querySelector('.ncs-hex');
        f.focus();
        f.value = v;
        f.dispatchEvent(new Event('input'));
        return document.querySelector('.ncs-save').disabled;
      }, value));
      assert.equal(await typeHex('red;background:url(x)'), true, 'no colour, nothing to save');
      assert.equal(await typeHex('#1C7ED6'), false);
      await click(shop2, '.ncs-save');
      await waitFor(() => shop2.evaluate(`document.querySelector('.ncs-status')?.textContent === '✓ Saved — everyone sees your new color now.'`), { ...WAIT, what: 'saved' });
      assert.equal(server.state.users.get('demo').subColor, '#1C7ED6');
      await waitFor(() => demo.evaluate(`document.getElementById('home-username').style.color === 'rgb(28, 126, 214)'`), { ...WAIT, what: 'the own name in the new colour' });
      await shop2.close();

      // The Studio page opens in the browser only once the server grants access.
      assert.equal(await river.evaluate(`document.documentElement.classList.contains('qv-studio-off')`), true);
      // Refused at once, before anything would reach the opener; the one address logged below proves it.
      await click(river, '#home-studio-btn');
      server.commands.setStudioAccess('river', true);
      server.commands.push('river', 'studio-access-changed');
      await waitFor(() => river.evaluate(`!document.documentElement.classList.contains('qv-studio-off')`), { ...WAIT, what: 'Studio access' });
      await click(river, '#home-studio-btn');
      await waitFor(() => opener.opened().length > 0, { ...WAIT, what: 'the Studio in the browser' });
      assert.equal(opener.opened().length, 1, 'nothing was opened without access');
      // The app speaks to the origin it was built for, which the engine maps to the test server.
      assert.match(opener.opened()[0], new RegExp(`^${allowedOrigins()[0].replace(/[.]/g, '\\.')}/Studio#token=[0-9a-f]+$`));
      for (const p of [demo, river]) await p.close();
    });
  } finally {
    await server.close();
  }
});
