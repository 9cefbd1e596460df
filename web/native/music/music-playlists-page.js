// Entry of the music playlists page script, bundled into js/music-playlists.js: publishes
// QVMusicPlaylists, which the music pop-out mounts on its panel.
import { mountMusicPlaylists, toTrack, videoIdOf } from './music-playlists.js';

window.QVMusicPlaylists = { mount: mountMusicPlaylists, videoIdOf, toTrack };
