// What other features may use of media: the outside services' hosts and pictures, and the one player seam.
// The stream pop-out listens on its own socket with `onSocketCreated(fn)` too: its "stream-window-*"
// events are not the global table's.
export { coverElement, isVideoId, musicWatchUrl, thumbnailOf, watchUrl } from './hosts.js';
export { ALIVE_WAIT_MS, djPagePlayer, embedPlayer, videoPlayer, widgetPlayer } from './player.js';
