// Entry of the GIF settings page script, bundled into js/gif-settings.js: publishes GifSettings, the
// administrators' dialog that the GIF picker and the settings open.
import { GifSettings } from './gif-settings.js';

window.GifSettings = GifSettings;
