// Entry of the karaoke playlists page script, bundled into js/karaoke-playlists.js: publishes
// QVKaraokePlaylists, which the karaoke pop-out mounts on its view.
import { mountKaraokePlaylists } from './karaoke-playlists.js';

window.QVKaraokePlaylists = { mount: mountKaraokePlaylists };
