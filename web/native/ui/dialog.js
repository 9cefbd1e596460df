// The one shared confirm-and-prompt dialog: answers true, the trimmed text (a password as typed), or null.
import { byId } from '../util/dom.js';
import { aboveRoomWindows } from './stacking.js';

let settleOpen = null;

function topStackOrder(overlay) {
  let z = aboveRoomWindows(0);
  for (const el of document.querySelectorAll('.modal-overlay')) {
    if (el === overlay || el.style.display === 'none') continue;
    if (getComputedStyle(el).display === 'none') continue;
    z = Math.max(z, parseInt(getComputedStyle(el).zIndex, 10) || 0);
  }
  return z;
}

export function dialog(options = {}) {
  const overlay = byId('native-dialog');
  if (!overlay) return Promise.resolve(null);
  const title = byId('native-dialog-title');
  const text = byId('native-dialog-text');
  const input = byId('native-dialog-input');
  const ok = byId('native-dialog-ok');
  const cancel = byId('native-dialog-cancel');

  // Callers do not overlap dialogs; if one is still open it is answered "cancel" so that
  // every caller gets exactly one answer.
  if (settleOpen) settleOpen(null);

  const prompt = options.value !== undefined;
  title.textContent = options.title || '';
  text.textContent = options.text || '';
  text.style.display = options.text ? '' : 'none';
  input.style.display = prompt ? '' : 'none';
  if (prompt) {
    input.type = options.inputType || 'text';
    input.value = String(options.value);
    input.placeholder = options.placeholder || '';
  }
  ok.textContent = options.okLabel || 'OK';
  ok.classList.toggle('danger', !!options.danger);

  overlay.style.zIndex = String(topStackOrder(overlay) + 1000);
  overlay.style.display = '';
  if (prompt) {
    input.focus();
    input.select();
  } else {
    ok.focus();
  }

  return new Promise((resolve) => {
    // A password is what was typed, blanks and all.
    const secret = prompt && input.type === 'password';
    const onOk = () => settle(prompt ? (secret ? input.value : input.value.trim()) : true);
    const onCancel = () => settle(null);
    const onOverlay = (e) => { if (e.target === overlay) settle(null); };
    const onKey = (e) => {
      if (e.key === 'Enter') { e.preventDefault(); onOk(); }
      else if (e.key === 'Escape') { e.preventDefault(); settle(null); }
    };
    function settle(answer) {
      settleOpen = null;
      overlay.style.display = 'none';
      if (secret) input.value = '';
      ok.removeEventListener('click', onOk);
      cancel.removeEventListener('click', onCancel);
      overlay.removeEventListener('click', onOverlay);
      document.removeEventListener('keydown', onKey, true);
      resolve(answer);
    }
    settleOpen = settle;
    ok.addEventListener('click', onOk);
    cancel.addEventListener('click', onCancel);
    overlay.addEventListener('click', onOverlay);
    document.addEventListener('keydown', onKey, true);
  });
}

// The page's plain yes/no question, shown in the client's own dialog (the native one is not ours to use).
export async function plainConfirm(text) {
  return (await dialog({ text })) === true;
}

// The page's plain text question: the typed text, or null when cancelled.
export function plainPrompt(text, value = '') {
  return dialog({ text, value });
}
