// The media permission the shell is asked for once per page; a refusal is asked again next time.
import { hasFramework, invoke } from '../host/framework.js';

let kept = null;

export function mediaPermission() {
  if (!hasFramework()) return Promise.resolve(null);
  if (!kept) {
    const origin = typeof location !== 'undefined' ? location.origin : '';
    kept = invoke('grant_media_permissions', { origin }).catch((e) => {
      console.warn('[RoomVoice] grant_media_permissions failed:', e);
      kept = null;
      return null;
    });
  }
  return kept;
}
