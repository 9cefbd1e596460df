// Entry of the audio and video settings page's script, bundled into js/av-settings.js: it publishes
// nothing, the page's parts meet by import.
import { startAvSettings } from './av-settings.js';

startAvSettings();
