// Entry of the link script of every page, bundled into js/status-tip.js: publishes StatusLinks,
// names the run in the main window, intercepts rendered links, puts the addresses the shell was
// asked new windows for through the confirmation and shows status tooltips. A script tag with
// data-mount="window" (the external-link page) also builds the confirmation there.
import { currentWindow } from '../host/framework.js';
import { mountWindow } from './extlink-page.js';
import { startLinkInterception } from './intercept.js';
import { openLink, startNewWindowRequests } from './link-open.js';
import { linkifyMessageHtml, statusHtml } from './linkify.js';
import { startStatusTooltip } from './status-tooltip.js';
import { startRun } from './trust.js';

const mountHere = document.currentScript?.dataset?.mount === 'window';

window.StatusLinks = Object.freeze({ html: statusHtml, linkifyMessageHtml, open: openLink, mountWindow });

try { startRun(currentWindow()?.label); } catch { /* no run named: nothing trusted */ }
startLinkInterception();
startNewWindowRequests();
startStatusTooltip();

if (mountHere) {
  if (document.body) mountWindow();
  else document.addEventListener('DOMContentLoaded', () => mountWindow(), { once: true });
}
