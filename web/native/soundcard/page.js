// Entry of the Sound Card window's script, bundled into js/sound-card.js: it publishes nothing.
import { startSoundCard } from './sound-card-window.js';

startSoundCard();
