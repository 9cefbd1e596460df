// The page scripts built from modules of web/native: each entry is bundled on its own (an IIFE) into the
// classic file under js/ that its pages load, and its parts are the modules that only its own bundle may
// hold (paths under web/native; a folder ends in "/"; a part two entries list is in both bundles and
// keeps no state). tools/build-web.mjs builds them; .dependency-cruiser.cjs and knip.config.js check them.
module.exports = [
  // Writes the page scripts of this window's kind (kind-table.js) into the page.
  { entry: 'page-loader.js', out: 'page-loader.js', parts: [] },
  { entry: 'links/page.js', out: 'status-tip.js', parts: ['links/'] },
  { entry: 'calls/page.js', out: 'dm-call.js', parts: ['calls/'] },
  { entry: 'avsettings/page.js', out: 'av-settings.js', parts: ['avsettings/'] },
  { entry: 'soundcard/page.js', out: 'sound-card.js', parts: ['soundcard/'] },
  { entry: 'whatsnew/page.js', out: 'whats-new.js',
    parts: ['whatsnew/vusk-whats-new.js', 'whatsnew/feed-view.js', 'whatsnew/feed-text.js'] },
  { entry: 'dm/e2e-page.js', out: 'e2e.js', parts: ['dm/qirn-chat-e2e.js'] },
  { entry: 'economy/colour-studio-page.js', out: 'color-studio.js',
    parts: ['economy/colour-studio.js', 'economy/colour-studio-dialog.js', 'economy/name-gradients.js'] },
  { entry: 'music/music-playlists-page.js', out: 'music-playlists.js',
    parts: ['music/music-playlists.js', 'music/playlist-parts.js', 'music/playlist-sheet.js'] },
  { entry: 'music/karaoke-playlists-page.js', out: 'karaoke-playlists.js',
    parts: ['music/karaoke-playlists.js', 'music/playlist-parts.js', 'music/playlist-sheet.js'] },
  { entry: 'rooms/room-banners-page.js', out: 'room-banners.js', parts: ['rooms/room-banners.js'] },
  { entry: 'rooms/adult-rooms-page.js', out: 'adult-rooms.js', parts: ['rooms/adult-rooms.js'] },
  { entry: 'rooms/room-region-page.js', out: 'room-region.js', parts: ['rooms/room-region.js'] },
  { entry: 'rooms/room-stage-page.js', out: 'room-stage.js', parts: ['rooms/room-stage.js'] },
  { entry: 'rooms/whisper-delete-modal-page.js', out: 'whisper-delete-modal.js', parts: ['rooms/whisper-delete-modal.js'] },
  { entry: 'auth/auth-notice-page.js', out: 'auth-notice.js',
    parts: ['auth/auth-notice.js', 'auth/notice-card.js', 'auth/notice-texts.js'] },
  { entry: 'gif/gif-settings-page.js', out: 'gif-settings.js', parts: ['gif/gif-settings.js'] },
  { entry: 'gif/gif-access-page.js', out: 'gif-access.js', parts: ['gif/gif-access.js'] },
  { entry: 'media/screen-crop-page.js', out: 'screen-crop.js', parts: ['media/screen-crop.js', 'media/crop-picker.js'] },
];
