// Entry of the screen-area crop page script, bundled into js/screen-crop.js: publishes ScreenCrop,
// which every screen capture passes through; a second copy of the script does nothing.
import { ScreenCrop } from './screen-crop.js';

if (!window.ScreenCrop) window.ScreenCrop = ScreenCrop;
