// What the server tells a RoomVoice of cameras and screens in its room: who has a camera on, who
// shares a screen (with names), the viewer connections it brokers and the video renegotiations.
import { renegotiateWebcam } from './room-camera.js';
import { renegotiateScreen } from './room-screen.js';
import { userIdOf } from './signalling.js';
import { viewerEvents } from './viewer-connections.js';

// A sharer without a name is named later from the roster, else "Someone".
const nameOf = (value) => (typeof value === 'string' && value.trim() ? value : '');

export function registerVideoEvents(v, on) {
  const sharersChanged = () => v.onScreenSharersChange?.();
  on('webcam-started', (p) => {
    const id = userIdOf(p?.userId);
    if (id !== null && id !== v.localUserId) v.webcamUsers.add(id);
  });
  on('webcam-stopped', (p) => {
    const id = userIdOf(p?.userId);
    if (id === null || id === v.localUserId) return;
    v.webcamUsers.delete(id);
    v.onWebcamStream?.(id, null);
  });
  on('active-webcam-users', (p) => {
    for (const u of Array.isArray(p?.users) ? p.users : []) {
      const id = userIdOf(u?.id);
      if (id !== null && id !== v.localUserId) v.webcamUsers.add(id);
    }
  });
  on('screen-share-started', (p) => {
    const id = userIdOf(p?.userId);
    if (id === null || id === v.localUserId) return;
    v.screenSharers.set(id, nameOf(p.username));
    sharersChanged();
  });
  on('screen-share-stopped', (p) => {
    const id = userIdOf(p?.userId);
    if (id === null || id === v.localUserId) return;
    v.screenSharers.delete(id);
    v.onScreenStream?.(id, null);
    sharersChanged();
  });
  on('active-screen-sharers', (p) => {
    for (const s of Array.isArray(p?.sharers) ? p.sharers : []) {
      const id = userIdOf(s?.id);
      if (id !== null && id !== v.localUserId) v.screenSharers.set(id, nameOf(s.username));
    }
    sharersChanged();
  });
  viewerEvents(v, on);
  on('renegotiate-webcam', (p) => renegotiateWebcam(v, v.peers.get(userIdOf(p?.targetUserId))));
  on('renegotiate-screen', (p) => renegotiateScreen(v, v.peers.get(userIdOf(p?.targetUserId))));
}
