// Signing in in a running instance: its main page pointed at a test server, the sign-in form, and
// the screens that show.
import { attach, waitFor } from './desktop.mjs';

export const js = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})`;

// The main page of an instance, pointed at the test server (outside the allowed origins: no probe).
export async function mainPage(app, serverUrl, local = {}) {
  const page = await attach(app.port);
  await page.client.Page.enable();
  await page.evaluate(js((url, extra) => {
    localStorage.setItem('quelvane_server_url', url);
    for (const [k, v] of Object.entries(extra)) localStorage.setItem(k, v);
  }, serverUrl, local));
  await page.client.Page.reload();
  await waitFor(() => page.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen').style.display === ''`),
    { what: 'the sign-in screen' });
  return page;
}

export const fill = (page, username, password) => page.evaluate(js((u, p) => {
  document.getElementById('login-username').value = u;
  document.getElementById('login-password').value = p;
  document.getElementById('age-verify-login').checked = true;
}, username, password));
export const submit = (page) => page.evaluate(`document.querySelector('#login-form button[type=submit]').click()`);
export const shown = (page, id) => waitFor(() => page.evaluate(`document.getElementById(${JSON.stringify(id)}).style.display === ''`),
  { what: `#${id} shown` });

// The main page of an instance signed in as that user, on the home screen.
export async function signedIn(app, serverUrl, username, password) {
  const page = await mainPage(app, serverUrl);
  await fill(page, username, password);
  await submit(page);
  await shown(page, 'home-screen');
  return page;
}
