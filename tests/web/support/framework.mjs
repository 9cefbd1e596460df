// The framework double for node tests: the browser double's own code, run in-process against a hub.
import fs from 'node:fs';
import path from 'node:path';
import { root } from './dom.mjs';
import { createHub } from '../../e2e/support/double-hub.mjs';

const script = fs.readFileSync(path.join(root, 'tests', 'e2e', 'support', 'framework-double.js'), 'utf8');
const createFrameworkDouble = new Function(`${script}\nreturn createFrameworkDouble;`)();

// Returns { fw, hub }: fw has the surface of window.__FRAMEWORK__, hub answers and records.
export function frameworkDouble({ label = 'main', ...hubOptions } = {}) {
  const hub = createHub(hubOptions);
  let fw;
  const endpoint = { label, deliver: (d) => fw.__deliver(d) };
  hub.attach(endpoint);
  fw = createFrameworkDouble({ call: (msg) => hub.handle(msg) }, () => label);
  return { fw, hub };
}

// The title of the sign-in notice where the user sees it: the card in the page, or, in the shell's main
// window, the newest notice window the page opened (its options travel in its address); null for none.
export function noticeTitle(hub) {
  const card = document.querySelector('.qvan-card .qvan-title');
  if (card) return card.textContent;
  const opened = hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args?.options || {})
    .filter((o) => String(o.label).startsWith('authnotice-'));
  if (!opened.length) return null;
  const options = JSON.parse(new URL(opened.at(-1).url, 'http://127.0.0.1/').searchParams.get('o') || '{}');
  return options.title ?? null;
}
