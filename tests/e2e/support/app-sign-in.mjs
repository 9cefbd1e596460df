// Signing an instance of the real application in: its main page pointed at the test server, the
// credentials submitted, and the home of that user shown.
import { attach, waitFor } from './desktop.mjs';

const js = (fn, ...args) => `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})`;
const WAIT = { timeout: 30000 };

export const homeShown = (page, username) => waitFor(() => page.evaluate(js((u) => document.getElementById('home-screen').style.display === '' &&
  JSON.parse(sessionStorage.getItem('zomel_user') || '{}').username === u, username)), { ...WAIT, what: `${username}'s home` });

// Resolves with the attached main page once the user's home shows.
export async function signedIn(app, serverUrl, username, password) {
  const page = await attach(app.port);
  await page.client.Page.enable();
  await page.evaluate(js((url) => localStorage.setItem('quelvane_server_url', url), serverUrl));
  await page.client.Page.reload();
  await waitFor(() => page.evaluate(`document.readyState === 'complete' && document.getElementById('auth-screen').style.display === ''`),
    { ...WAIT, what: 'the sign-in screen' });
  await page.evaluate(js((u, p) => {
    document.getElementById('login-username').value = u;
    document.getElementById('login-password').value = p;
    document.getElementById('age-verify-login').checked = true;
    document.querySelector('#login-form button[type=submit]').click();
  }, username, password));
  await homeShown(page, username);
  return page;
}
