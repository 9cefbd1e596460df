// The state of every control a room's settings, the user's own restrictions and rights switch: one
// pure function, run again on every change. Parts are named as in the template ("sb-raise" is
// "room-float-sb-raise-" + code); menu items by their action.
import { switchOn } from './room-state.js';

export const SWITCHES = ['voice_enabled', 'mic_enabled', 'cameras_enabled', 'streams_enabled', 'games_enabled',
  'queue_enabled', 'text_enabled', 'music_enabled', 'media_enabled', 'youtube_enabled', 'ytmusic_enabled', 'ntt_enabled',
  'trivia_enabled', 'podcast_enabled', 'snatch_enabled'];

const TEXT_OFF = 'Chat has been disabled in this room';
const TEXT_RESTRICTED = 'You have been restricted from texting in this room';

const NO_RESTRICTION = { voice: false, text: false, camera: false };

// settings: the room's switches; restriction: the own { voice, text, camera }; rights: of rooms/rights.js;
// micHeld: the own user holds the mic. Answers { parts, actions, lowerHand, leaveSnatch }: each control's
// { hidden, disabled, placeholder } (hidden undefined: left to its feature; placeholder null: the
// composer's own), whether "lower-hand" goes out, whether the user leaves the snatch group.
export function roomControls({ settings = {}, restriction = NO_RESTRICTION, rights = {}, micHeld = false } = {}) {
  const on = (key) => switchOn(settings, key);
  const r = { ...NO_RESTRICTION, ...(restriction || {}) };
  const micOn = on('mic_enabled') && !r.voice;
  const textOn = on('text_enabled') && !r.text;
  let placeholder = null;
  if (!on('text_enabled')) placeholder = TEXT_OFF;
  else if (r.text) placeholder = TEXT_RESTRICTED;
  const screenAllowed = !!rights.screen;

  const parts = {
    'voice-join': { hidden: true },
    'sb-raise': { disabled: !(micOn && on('queue_enabled')) },
    'sb-lock': { disabled: !micOn },
    'sb-selfmute': { disabled: !micOn },
    input: { disabled: !textOn, placeholder },
    'send-btn': { disabled: !textOn },
    'emoji-btn': { disabled: !textOn },
    'attach-btn': { disabled: !(on('media_enabled') && on('text_enabled')) },
    'tb-cam': { disabled: !on('cameras_enabled') || r.camera },
    'tb-screen': { hidden: !screenAllowed, disabled: !on('streams_enabled') },
    'tb-karaoke': { hidden: !rights.karaoke, disabled: !on('youtube_enabled') },
    'tb-ytmusic': { hidden: !rights.ytmusic, disabled: !on('ytmusic_enabled') },
    'tb-ntt': { hidden: !rights.nttButton, disabled: !on('ntt_enabled') || !rights.games },
    'tb-trivia': { hidden: !rights.triviaButton, disabled: !on('trivia_enabled') || !rights.games },
    'tb-owner': { hidden: !rights.roomOptions },
  };
  const actions = {
    'toggle-screen': { hidden: !screenAllowed },
    // Shown by the screen-share feature while sharing; never while sharing is not allowed.
    'change-screen-source': { hidden: screenAllowed ? undefined : true },
    'change-screen-area': { hidden: screenAllowed ? undefined : true },
    'set-topic': { hidden: !rights.setTopic },
    'open-greeter': { hidden: !rights.greeter },
  };
  return { parts, actions, lowerHand: !!micHeld && !micOn, leaveSnatch: !on('snatch_enabled') };
}
