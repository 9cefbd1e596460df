// Music wired in: the room music, the music pop-out's host in room windows, and the music and karaoke
// pop-outs' own views.
import { registerPopoutView } from '../windows/popout-views.js';
import { popoutKind } from '../host/window-kind.js';
import { startKaraoke } from './karaoke.js';
import { openMusicPopout } from './music-panel.js';
import { startPanelHost } from './panel-host.js';
import { startRoomMusic } from './room-music.js';

export function startMusic() {
  startRoomMusic();
  startPanelHost();
  startKaraoke();
  if (popoutKind() === 'music') registerPopoutView('music', () => { openMusicPopout().catch((e) => console.error(e)); });
}
