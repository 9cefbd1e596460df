// Picture addresses from the server: an http(s) address, or a plain server path put through the
// asset-URL rule; anything else (another scheme, odd characters) gives no picture.
import { safeUrl } from '../messages/sanitise.js';
import { assetUrl } from '../net/api.js';

const SERVER_PATH = /^\/?(?!\/)[A-Za-z0-9_\-./%]+(?:\?[A-Za-z0-9_\-.=&%]*)?$/;

export function assetImageUrl(value) {
  if (typeof value !== 'string' || !value) return null;
  if (/^https?:\/\//i.test(value)) return safeUrl(value);
  return SERVER_PATH.test(value) ? safeUrl(assetUrl(value)) : null;
}
