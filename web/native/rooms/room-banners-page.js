// Entry of the room banners page script, bundled into js/room-banners.js: publishes VuskRoomBanners,
// which the main client script starts; a second copy of the script does nothing.
import { VuskRoomBanners } from './room-banners.js';

if (!window.VuskRoomBanners) window.VuskRoomBanners = VuskRoomBanners;
