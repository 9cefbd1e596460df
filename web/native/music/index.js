// What other features may use of room music: the bar's redraw for a game, and who asked a room's last search.
export { claimSearch, releaseSearch, searchOwner } from './music-state.js';
export { redrawMusicForGame } from './room-music.js';
