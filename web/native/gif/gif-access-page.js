// Entry of the GIF access and picker page script, bundled into js/gif-access.js: publishes
// __openGifServices and __gifAccessRefresh and keeps the rooms' GIF buttons for the life of the page.
import { openServices, refreshAccess, startGifAccess } from './gif-access.js';

window.__openGifServices = openServices;
window.__gifAccessRefresh = refreshAccess;
startGifAccess();
