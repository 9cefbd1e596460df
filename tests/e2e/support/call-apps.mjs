// Two running instances in a direct video call: demo calls River from the conversation opened in the
// friends panel, River answers in the call window that rings, and both call windows are attached.
import { press, signedInApp } from './chat-app.mjs';
import { attach, targets, waitFor } from './desktop.mjs';
import { PEER_MEDIA_ENV } from './media-flags.mjs';

const WAIT = { timeout: 60000 };
const CODE = 'dm-demo-river';

export async function appPage(app, match) {
  await waitFor(async () => (await targets(app.port)).some((t) => t.type === 'page' && match.test(t.url)), { ...WAIT, what: `a page matching ${match}` });
  return attach(app.port, match);
}
export const callState = (p) => p.evaluate(`document.querySelector('.dm-call-win')?.dataset.state || ''`);

// open: withDesktop's; resolves once both call windows are active. Close dm, demoMain and riverMain when done.
export async function answeredCall(open, server) {
  const env = PEER_MEDIA_ENV;
  const { app: demoApp, main: demoMain } = await signedInApp(open, server, 'demo', 'demo1234', { env });
  const { app: riverApp, main: riverMain } = await signedInApp(open, server, 'river', 'river1234', { env });
  const message = `.friend-row[data-friend-id="${server.state.users.get('river').id}"] [data-action="message"]`;
  await press(demoMain, message, WAIT);
  const dm = await appPage(demoApp, /popout=dm&code=dm-demo-river/);
  const button = `document.getElementById('dm-float-call-btn-${CODE}')`;
  await waitFor(() => dm.evaluate(`!!${button} && ${button}.title === 'Start video call'`), { ...WAIT, what: 'the call button' });
  await press(dm, `#dm-float-call-btn-${CODE}`, WAIT);
  const demoCall = await appPage(demoApp, /popout=dmcall/);
  const riverCall = await appPage(riverApp, /popout=dmcall/);
  await waitFor(async () => (await callState(riverCall)) === 'incoming', { ...WAIT, what: "River's ringing window" });
  await press(riverCall, '.dm-call-accept', WAIT);
  for (const p of [demoCall, riverCall]) await waitFor(async () => (await callState(p)) === 'active', { ...WAIT, what: 'both active' });
  return { demoApp, riverApp, demoMain, riverMain, dm, demoCall, riverCall };
}
