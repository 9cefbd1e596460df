// The labels, titles and enabled states of a room's voice buttons, from its engine's state.

// engine: the room's engine in voice, or null. snatchOff: the room's snatch_enabled is 0.
export function voiceButtonStates(engine, { snatchOff = false } = {}) {
  const inVoice = !!engine?.inVoice;
  const owner = inVoice && engine.isMicOwner();
  const armed = inVoice && engine.isJumpActivated();
  const other = inVoice && !owner && engine.getMicOwnerId() !== null;
  const muted = inVoice && !!engine.isMuted;
  const raised = inVoice && (engine.isHandRaised || armed);

  let lock;
  if (!inVoice) lock = { label: '🎙️ LOCK', enabled: false };
  else if (armed) lock = { label: '🎙️ SNATCHING', enabled: false };
  else if (owner) lock = { label: '🎙️ USED', enabled: false };
  else if (other) lock = { label: 'MIC USED', enabled: false };
  else lock = { label: '🎙️ LOCK', enabled: true };

  const selfMute = muted
    ? { label: '🔇 MIC MUTED', title: 'Unmute your microphone', enabled: inVoice }
    : { label: '🎤 MUTE MIC', title: 'Mute your microphone', enabled: inVoice };

  let raise;
  if (owner) raise = { label: '🎤 HAS MIC', title: '', enabled: false };
  else if (raised) raise = { label: '✋ LOWER', title: armed ? 'Deactivate SNATCH first to lower your hand' : 'LOWER', enabled: !armed };
  else raise = { label: '✋ RAISE', title: 'RAISE', enabled: inVoice };

  let snatch;
  if (owner) snatch = { label: 'Release Mic', enabled: true };
  else if (inVoice && snatchOff) snatch = { label: 'SNATCH OFF', enabled: false };
  else if (armed) snatch = { label: '⚡ ACTIVATED', enabled: true };
  else snatch = { label: '⚡ SNATCH', enabled: inVoice };

  return { lock, selfMute, raise, snatch };
}

// The mark the room's settings put on a control they switch off (the mic off, the user's voice
// restricted): it stays disabled whatever the voice state would allow.
export const SWITCHED_OFF = 'room-setting-disabled';

function paint(button, state) {
  if (!button || !state) return;
  if (button.textContent !== state.label) button.textContent = state.label;
  if (state.title !== undefined && button.title !== state.title) button.title = state.title;
  button.disabled = !state.enabled || button.classList.contains(SWITCHED_OFF);
}

// part: the template id part of each button.
const PARTS = { lock: 'sb-lock', selfMute: 'sb-selfmute', raise: 'sb-raise', snatch: 'sb-jump' };

export function paintVoiceButtons(partOf, states) {
  for (const [name, part] of Object.entries(PARTS)) paint(partOf(part), states[name]);
  const refresh = partOf('sb-leave');
  if (refresh) refresh.disabled = false;
}
