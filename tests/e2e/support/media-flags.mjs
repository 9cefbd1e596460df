// The Chromium switches of the tests with media between two peers on one machine: fake devices that
// ask no permission, and WebRTC over loopback with the local addresses not hidden behind mDNS names.
// The product compiles none of them in. A browser test passes PEER_MEDIA_FLAGS as its chromiumArgs; a
// whole-app test starts its instances with PEER_MEDIA_ENV (on top of the harness's own switches).
export const PEER_MEDIA_FLAGS = Object.freeze(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns']);
export const PEER_MEDIA_ENV = Object.freeze({ QTWEBENGINE_CHROMIUM_FLAGS: PEER_MEDIA_FLAGS.join(' ') });
