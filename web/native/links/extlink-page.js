// StatusLinks.mountWindow: the confirmation in the extlink window, built from the window's query;
// the window sizes itself to the dialog, shows itself, and closes after a choice.
import { checkColour } from '../messages/colour.js';
import { currentWindow, logicalSize } from '../host/framework.js';
import { nextFrame } from '../util/dom.js';
import { buildLinkDialog, trapKeys } from './link-dialog.js';
import { ensureLinkStyle } from './link-style.js';
import { copyAddress, httpAddress, openAddress } from './link-open.js';
import { LinkRiskCheck } from './risk.js';
import { trustForRun } from './trust.js';

const WIDTH = 460;
const SCREEN_MARGIN = 60;
const NO_SCREEN_HEIGHT = 800;

const quiet = async (fn) => { try { return await fn(); } catch { return undefined; } };

function closeWindow() {
  const win = currentWindow();
  if (win) quiet(() => win.close());
  else quiet(() => window.close());
}

const RGB = /^\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*$/;
const isRgbTriple = (v) => {
  const m = RGB.exec(v);
  return !!m && [m[1], m[2], m[3]].every((n) => Number(n) <= 255);
};

// The opener's theme colours, only in forms a colour property can hold.
function applyAccent(q) {
  const root = document.documentElement.style;
  const accent = checkColour(q.get('accent'));
  if (accent) root.setProperty('--accent', accent);
  const rgb = q.get('accent-rgb');
  if (rgb && isRgbTriple(rgb)) root.setProperty('--accent-rgb', rgb.trim());
}

function wireDragging(root) {
  root.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !e.target?.closest?.('[data-framework-drag-region]')) return;
    const win = currentWindow();
    if (win) quiet(() => win.startDragging());
  });
}

async function fitAndShow(box, back) {
  back.focus();
  const win = currentWindow();
  const avail = Number(globalThis.screen?.availHeight);
  const cap = avail > 0 ? avail - SCREEN_MARGIN : NO_SCREEN_HEIGHT;
  const height = Math.min(Math.ceil(box.getBoundingClientRect().height), cap);
  if (win) {
    await quiet(() => win.setSize(logicalSize(WIDTH, height)));
    await quiet(() => win.center());
    await quiet(() => win.show());
    await quiet(() => win.setFocus());
  }
  back.focus();
}

export function mountWindow() {
  const q = new URLSearchParams(location.search);
  const u = httpAddress(q.get('url'));
  if (!q.get('url') || !u) {
    closeWindow();
    return null;
  }
  ensureLinkStyle();
  document.documentElement.classList.add('ext-link-page');
  applyAccent(q);
  const reasons = LinkRiskCheck(u.href, q.get('shown') || '');
  const dialog = buildLinkDialog({
    url: u.href, source: q.get('src') || 'a user’s custom status', reasons, dragRegions: true, copy: copyAddress,
    onBack: closeWindow,
    onOpen: async ({ trust }) => {
      if (trust) trustForRun(u.hostname.toLowerCase().replace(/\.$/, ''));
      await openAddress(u.href);
      closeWindow();
    },
  });
  const box = document.createElement('div');
  box.className = dialog.danger ? 'ext-link-window is-danger' : 'ext-link-window';
  box.append(dialog.root);
  document.body.appendChild(box);
  wireDragging(box);
  trapKeys(dialog.root, closeWindow);
  nextFrame().then(() => fitAndShow(box, dialog.backButton));
  return dialog;
}
