// Remote control in the main window: its server events, the user menu's request (a pop-out hands it to
// the main window, whose socket alone takes part) and the end of both roles at sign-out.
import { provide } from '../core/seams.js';
import { emitTo, listen } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { isPopout } from '../host/window-kind.js';
import { notice } from '../state/notice.js';
import * as controlled from './controlled.js';
import * as controlling from './controlling.js';

// The window event that carries a pop-out's request to the main window.
export const ASK_EVENT = 'remote-control-ask';

function onEnd(p) {
  const id = p?.sessionId;
  if (typeof id !== 'string' || !id) return;
  const mine = controlling.controller.session;
  if (mine?.sessionId === id) {
    notice(`${mine.targetName} ended the remote control session`, 'info');
    controlling.stopControlling(mine);
  }
  const theirs = controlled.controlled.session;
  if (theirs?.sessionId === id) {
    notice('Remote control session ended', 'info');
    controlled.endControlled(theirs);
  }
}

export function endRemoteControl() {
  controlling.endControlling({ tell: true });
  controlled.endAllControlled({ tell: true });
}

export function startRemoteControl() {
  if (isPopout()) {
    provide({ requestRemoteControl: (userId, code, name) => emitTo('main', ASK_EVENT, { userId, code, name }) });
    return;
  }
  provide({ requestRemoteControl: controlling.requestRemoteControl, endRemoteControl });
  listen(ASK_EVENT, (e) => {
    const p = e?.payload;
    if (p && p.userId !== undefined) controlling.requestRemoteControl(p.userId, p.code, typeof p.name === 'string' ? p.name : undefined);
  });
  onServerEvent('remote-control-request', controlled.onRequest);
  onServerEvent('remote-control-response', controlling.onResponse);
  onServerEvent('remote-offer', controlled.onOffer);
  onServerEvent('remote-answer', controlling.onAnswer);
  onServerEvent('remote-ice-candidate', (p) => {
    controlling.onCandidate(p);
    controlled.onCandidate(p);
  });
  onServerEvent('remote-control-end', onEnd);
}
