// Opens http(s) addresses in the system browser: the opener first, a new browser window else.
import { openWithOpener } from './framework.js';

export async function openExternal(url) {
  if (!/^https?:\/\//i.test(String(url))) return false;
  if (await openWithOpener(url)) return true;
  try {
    return !!window.open(url, '_blank', 'noopener');
  } catch {
    return false;
  }
}
